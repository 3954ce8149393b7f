// The Morning Brief: a one-page record of what a trader reads before the open,
// built from the profiles a chart has loaded. Yesterday's auction, the multi-day
// balance area, the overnight session so far, the untested levels nearby, what
// history says about a day like yesterday and a short if/then list. Everything in
// it is descriptive; the record always carries the disclaimer.
//
// The modules are imported one by one (not through the analytics barrel) so that
// the chart window loads only what the brief needs.

import { bracketPosition, findBalanceAreas, type BalanceDay, type BalancePosition } from "./balanceAreas";
import {
  computeBaseRates,
  formatRate,
  previousProfile,
  smallHistorySessions,
  statKeysForDay,
  type BaseRateCache,
} from "./baseRates";
import { closingSpike, type ClosingSpike } from "./dataGaps";
import { classifyDayType, type DayTypeRead, type ScenarioArm } from "./dayType";
import { magnetLadder, type Magnet, type MagnetKind, type MagnetLadder, type WeakStack } from "./magnets";
import { classifyGap, type GapClock } from "./openType";
import type { Profile } from "./profile";
import { rowHeightOf } from "./profileConfig";
import { PRICE_EPSILON } from "./profileUnits";
import type { Bar } from "./types";
import { windowBarsCached } from "./windowBars";

export type BriefTone = "up" | "down" | "warn" | "neutral";

export interface BriefLine {
  readonly label?: string;
  readonly text: string;
  readonly tone?: BriefTone;
  /** The day-type read's arm record of the scenario this row shows. */
  readonly arm?: ScenarioArm;
}

export interface BriefSection {
  readonly id: "yesterday" | "balance" | "overnight" | "magnets" | "history" | "gameplan";
  readonly title: string;
  /** Never empty. */
  readonly lines: readonly BriefLine[];
  readonly footnote?: string;
}

export interface MorningBrief {
  readonly symbol: string;
  /** The label of the reviewed session. */
  readonly dateLabel: string;
  /** When it was built, as a display text; may be empty. */
  readonly generatedAt: string;
  readonly sections: readonly BriefSection[];
  readonly disclaimer: string;
}

export interface MorningBriefOptions {
  readonly symbol?: string;
  /** The last profile is today's developing session. */
  readonly lastIsDeveloping?: boolean;
  /** Price decimals; yesterday's configured precision when absent. */
  readonly precision?: number;
  /** The display text of `generatedAt`. */
  readonly now?: string;
  /** The bars of each profile's session, by the same index. */
  readonly sessionBars?: readonly (readonly Bar[] | null | undefined)[];
  readonly readKnobs?: {
    readonly evidenceLetters?: number;
    readonly weakStackMin?: number;
    readonly pushawayLetters?: number;
  };
  readonly weakStacks?: readonly WeakStack[];
  /** The chart's base-rate cache, kept between builds so that an unchanged history is not recounted. */
  readonly baseRateCache?: BaseRateCache;
}

export const briefDisclaimer =
  "Descriptive statistics about market structure. History, not a signal, never trade advice.";

export const briefMagnetKindLabels: Readonly<Record<MagnetKind, string>> = Object.freeze({
  poc: "nPOC",
  vpoc: "nVPOC",
  poorHigh: "poor high",
  poorLow: "poor low",
  gap: "gap fill",
  lvnInterior: "interior LVN",
  lvnEdge: "edge LVN",
});

/** Magnets shown on each side of the reference line. */
const magnetsPerSide = 3;
/** Lines of base rates shown. */
const historyRows = 6;
const MINUTE_MS = 60_000;

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const hasRows = (p: Profile | null | undefined): p is Profile => p != null && p.levels.length > 0;

/** Volume written short: 1.25M, 812k, 640. */
export function shortVolume(v: number): string {
  if (!isNum(v)) return "0";
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(2)}M`;
  if (v >= 1_000) return `${Math.round(v / 1_000)}k`;
  return String(Math.round(v));
}

interface Ctx {
  readonly fmt: (v: number) => string;
  readonly profiles: readonly (Profile | null | undefined)[];
  readonly yesterday: Profile;
  readonly developing: Profile | null;
  readonly read: DayTypeRead;
  readonly spike: ClosingSpike | null;
  readonly gap: GapClock | null;
  readonly lastIsDeveloping: boolean;
}

function tickOf(p: Profile | null | undefined): number {
  const t = p?.config?.tickSize;
  return isNum(t) && t > 0 ? t : 0.25;
}

/** A profile's bars inside its own session window (0 to 1440 in its zone when unset). */
function windowBars(p: Profile, bars: readonly Bar[] | null | undefined): readonly Bar[] {
  if (!bars || bars.length === 0) return [];
  const start = isNum(p.config?.sessionStartMinuteUtc) ? p.config.sessionStartMinuteUtc : 0;
  const end = isNum(p.config?.sessionEndMinuteUtc) ? p.config.sessionEndMinuteUtc : 1440;
  return windowBarsCached(bars, start, end, p.config?.sessionZone);
}

/** Builds the brief; null when no completed session has rows. */
export function buildMorningBrief(
  profiles: readonly (Profile | null | undefined)[],
  options: MorningBriefOptions = {},
): MorningBrief | null {
  const n = profiles.length;
  const lastIsDeveloping = options.lastIsDeveloping === true;
  let yIndex = -1;
  for (let i = lastIsDeveloping ? n - 2 : n - 1; i >= 0; i--) {
    if (hasRows(profiles[i])) {
      yIndex = i;
      break;
    }
  }
  if (yIndex < 0) return null;
  const yesterday = profiles[yIndex]!;
  const prior = previousProfile(profiles, yIndex);
  const ownPrecision = yesterday.config?.pricePrecision;
  const decimals = Number.isInteger(options.precision)
    ? options.precision!
    : Number.isInteger(ownPrecision)
      ? ownPrecision
      : 2;
  const fmt = (v: number) => (isNum(v) ? v.toFixed(decimals) : "–");
  const last = n > 0 ? profiles[n - 1] : null;
  const developing = lastIsDeveloping && hasRows(last) ? last : null;
  const barsOf = (i: number) => {
    const p = profiles[i];
    return p ? windowBars(p, options.sessionBars?.[i]) : [];
  };

  let gap: GapClock | null = null;
  if (developing !== null) {
    const devBars = barsOf(n - 1);
    if (devBars.length > 0) {
      gap = classifyGap(devBars, {
        open: developing.open,
        prevHigh: yesterday.rangeHigh,
        prevLow: yesterday.rangeLow,
        tick: tickOf(developing),
        ibPeriods: developing.config?.initialBalancePeriods,
        periodMinutes: developing.config?.periodMinutes,
        sessionOver: false,
      });
    }
  }
  const yBars = barsOf(yIndex);
  // The last hour of the session: from the end of the last bar back 60 minutes.
  const spike =
    yBars.length > 0
      ? closingSpike(yBars, { cutoffMs: yBars[yBars.length - 1].time + MINUTE_MS - 60 * MINUTE_MS })
      : null;

  const knobs = options.readKnobs ?? {};
  const read = classifyDayType(yesterday, { precision: decimals, prior });
  const rates = computeBaseRates(
    profiles,
    {
      bars: profiles.map((_, i) => barsOf(i)),
      lastIsDeveloping,
      pushawayLetters: knobs.pushawayLetters,
    },
    options.baseRateCache,
  );
  const ladder = magnetLadder(profiles, {
    evidenceLetters: knobs.evidenceLetters,
    weakStackMin: knobs.weakStackMin,
    weakStacks: options.weakStacks,
  });

  const ctx: Ctx = { fmt, profiles, yesterday, developing, read, spike, gap, lastIsDeveloping };
  const sections = [
    yesterdaySection(ctx),
    balanceSection(ctx),
    overnightSection(ctx),
    briefMagnetSection(ladder, fmt),
    historySection(ctx, statKeysForDay(rates, yIndex)),
    gameplanSection(ctx),
  ].filter((s): s is BriefSection => s !== null && s.lines.length > 0);

  return {
    symbol: options.symbol || yesterday.label || "",
    dateLabel: yesterday.label || "last session",
    generatedAt: options.now ?? "",
    sections,
    disclaimer: briefDisclaimer,
  };
}

// ---------------------------------------------------------------------------
// Sections

const SPIKE_OPEN = {
  up: {
    beyond: ["gap up beyond the spike", "most bullish"],
    inside: ["inside the spike", "bullish"],
    behind: ["below the spike base", "slightly bullish"],
  },
  down: {
    beyond: ["gap down beyond the spike", "most bearish"],
    inside: ["inside the spike", "bearish"],
    behind: ["above the spike base", "slightly bearish"],
  },
} as const;

/** Where today opened against yesterday's late spike: beyond its extreme, inside it (its base included), or behind its base. */
export function spikeOpenPlace(
  spike: Pick<ClosingSpike, "dir" | "base" | "extreme">,
  open: number,
): "beyond" | "inside" | "behind" {
  if (spike.dir === "up") {
    if (open > spike.extreme + PRICE_EPSILON) return "beyond";
    return open >= spike.base - PRICE_EPSILON ? "inside" : "behind";
  }
  if (open < spike.extreme - PRICE_EPSILON) return "beyond";
  return open <= spike.base + PRICE_EPSILON ? "inside" : "behind";
}

function yesterdaySection(c: Ctx): BriefSection {
  const { fmt, yesterday: y, read } = c;
  const lines: BriefLine[] = [
    { label: "Read", text: read.headline },
    { label: "Close", text: read.closeLocation },
  ];
  if (read.valueMigration) lines.push({ label: "Value", text: read.valueMigration });
  lines.push({
    label: "Levels",
    text: `POC ${fmt(y.poc)} · Value ${fmt(y.val)}–${fmt(y.vah)}` + (isNum(y.vwap) ? ` · VWAP ${fmt(y.vwap)}` : ""),
  });
  lines.push({
    label: "Session",
    text:
      `Range ${fmt(y.rangeLow)}–${fmt(y.rangeHigh)} (${fmt(y.rangeHigh - y.rangeLow)} pts)` +
      (isNum(y.ibLow) && isNum(y.ibHigh) ? ` · IB ${fmt(y.ibLow)}–${fmt(y.ibHigh)}` : "") +
      ` · Volume ${shortVolume(y.totalVolume)}`,
  });
  if (read.structures.length > 0)
    lines.push({ label: "Structure", text: read.structures.map((s) => s.label).join(" · ") });
  const spike = c.spike;
  if (spike !== null && spike.confirmed) {
    let text = `Late spike ${spike.dir} ${fmt(spike.size)} pts to ${fmt(spike.extreme)} (after 3 PM)`;
    const open = c.developing?.open;
    if (isNum(open)) {
      const [place, verdict] = SPIKE_OPEN[spike.dir][spikeOpenPlace(spike, open)];
      text += `; today opened ${place}, ${verdict}`;
    }
    lines.push({ label: "Spike", text, tone: spike.dir === "up" ? "up" : "down" });
  }
  return { id: "yesterday", title: `Yesterday's auction (${y.label || "last session"})`, lines };
}

const NOW_TEXTS = {
  upper: "price in the upper third",
  middle: "price in the middle",
  lower: "price in the lower third",
  "poking-above": "poking above the area, unaccepted",
  "poking-below": "poking below the area, unaccepted",
} as const;

function balanceSection(c: Ctx): BriefSection | null {
  const { fmt, profiles, developing } = c;
  const days: BalanceDay[] = [];
  const completed = c.lastIsDeveloping ? profiles.length - 1 : profiles.length;
  for (let i = 0; i < completed; i++) {
    const p = profiles[i];
    if (!hasRows(p) || !isNum(p.vah) || !isNum(p.val)) continue;
    days.push({
      day: p.label || String(i),
      vah: p.vah,
      val: p.val,
      high: p.rangeHigh,
      low: p.rangeLow,
      close: p.close,
    });
  }
  const price = developing !== null && isNum(developing.close) ? developing.close : c.yesterday.close;
  const result = findBalanceAreas(days, { letterSize: rowHeightOf(c.yesterday.config) });
  const pos: BalancePosition = bracketPosition(result, developing !== null, price);
  if (pos.kind === "balance") {
    const notes: string[] = [];
    if (pos.topTests + pos.bottomTests > 0)
      notes.push(`edges turned back ${pos.topTests} top and ${pos.bottomTests} bottom`);
    if (pos.lastLook !== null) notes.push(`last looked ${pos.lastLook.side === "top" ? "above" : "below"} and failed`);
    if (pos.unconfirmedShift) notes.push("value shift unconfirmed");
    return {
      id: "balance",
      title: "Balance area",
      lines: [
        {
          label: "Area",
          text: `Day ${pos.daysWithToday} in the ${fmt(pos.valueLow)}–${fmt(pos.valueHigh)} balance area`,
        },
        { label: "Now", text: NOW_TEXTS[pos.position] },
      ],
      ...(notes.length > 0 ? { footnote: `${notes.join("; ")}.` } : {}),
    };
  }
  if (pos.kind === "initiative") {
    const { ref } = pos;
    return {
      id: "balance",
      title: "Balance area",
      lines: [
        {
          label: "Initiative",
          text:
            `Day ${pos.daysOutWithToday} ${pos.side} the prior ${ref.days}-day balance area, ` +
            `${fmt(ref.valueLow)}–${fmt(ref.valueHigh)}`,
        },
      ],
    };
  }
  return null;
}

/** The opening gap's line from its clock. */
function gapClockLine(g: GapClock, fmt: (v: number) => string): BriefLine {
  const size = fmt(g.gapPts);
  const target = fmt(g.fillLevel);
  switch (g.phase) {
    case "unfilled":
      return {
        label: "Gap",
        tone: "warn",
        text: `Gap ${g.dir} ${size} pts, unfilled (fill target ${target}): the gap-and-go path, final if the IB completes unfilled`,
      };
    case "filling":
      return {
        label: "Gap",
        tone: "warn",
        text:
          `Gap ${g.dir} ${size} pts, filling: ${g.insideMinutes} min inside yesterday's range (fill target ${target}). ` +
          "A recross of the open under 30 min inside is fill-and-go; 30 min inside turns it to chop",
      };
    case "go":
      return {
        label: "Gap",
        tone: "warn",
        text: `Gap-and-go: ${size} pts, unfilled through IB completion (fill target ${target} still open)`,
      };
    case "fill-and-go":
      return {
        label: "Gap",
        tone: "neutral",
        text: `Gap-fill-and-go: filled at ${target}, under 30 min inside, then recrossed the open`,
      };
    case "chop":
      return {
        label: "Gap",
        tone: "neutral",
        text: `Gap-and-chop: filled at ${target}, the go path died (30 min inside, or closed unconfirmed)`,
      };
  }
}

/**
 * The opening gap without a clock: the open 2 ticks or more beyond yesterday's
 * range. Counted in ticks, so that an exact 2-tick gap (78.02 over 78.00 is
 * 0.0199999... in floating point) is one.
 */
export function plainGap(
  open: number,
  yHigh: number,
  yLow: number,
  tick: number,
): { dir: "up" | "down"; size: number; level: number } | null {
  if (!isNum(open) || !(tick > 0)) return null;
  const up = open - yHigh;
  const down = yLow - open;
  if (isNum(up) && up / tick >= 2 - PRICE_EPSILON) return { dir: "up", size: up, level: yHigh };
  if (isNum(down) && down / tick >= 2 - PRICE_EPSILON) return { dir: "down", size: down, level: yLow };
  return null;
}

function overnightSection(c: Ctx): BriefSection | null {
  const { fmt, developing: d, yesterday: y } = c;
  if (d === null) return null;
  const last = d.close;
  const tick = tickOf(d);
  const change = last - y.close;
  const flat = Math.abs(change) < PRICE_EPSILON;
  const lines: BriefLine[] = [
    {
      label: "So far",
      text:
        `Ranged ${fmt(d.rangeLow)}–${fmt(d.rangeHigh)} · last ${fmt(last)} ` +
        `(${change >= 0 || flat ? "+" : ""}${fmt(flat ? 0 : change)} vs yesterday's close)`,
      tone: flat ? "neutral" : change > 0 ? "up" : "down",
    },
  ];

  const mid = (d.rangeHigh + d.rangeLow) / 2;
  const margin = Math.max(tick, 0.2 * (y.rangeHigh - y.rangeLow));
  const inventory =
    mid > y.close + margin + PRICE_EPSILON ? "up" : mid < y.close - margin - PRICE_EPSILON ? "down" : "neutral";
  lines.push({
    label: "Inventory",
    text: `Overnight inventory ${inventory === "up" ? "net long" : inventory === "down" ? "net short" : "roughly balanced"}`,
    tone: inventory,
  });

  const open = d.open;
  let balance: BriefLine;
  if (open > y.rangeHigh + PRICE_EPSILON) {
    balance = {
      label: "Balance",
      tone: "up",
      text:
        `Opening out of balance, above yesterday's range; yesterday's high ${fmt(y.rangeHigh)} is the change in the ` +
        "market level: holding above it argues higher, failing back inside argues lower",
    };
  } else if (open < y.rangeLow - PRICE_EPSILON) {
    balance = {
      label: "Balance",
      tone: "down",
      text:
        `Opening out of balance, below yesterday's range; yesterday's low ${fmt(y.rangeLow)} is the change in the ` +
        "market level: holding below it argues lower, failing back inside argues higher",
    };
  } else if (open > y.vah + PRICE_EPSILON) {
    balance = { label: "Balance", tone: "neutral", text: "Opening in range, above value" };
  } else if (open < y.val - PRICE_EPSILON) {
    balance = { label: "Balance", tone: "neutral", text: "Opening in range, below value" };
  } else {
    balance = { label: "Balance", tone: "neutral", text: "Opening in balance, inside value" };
  }
  lines.push(balance);

  if (c.gap !== null) {
    lines.push(gapClockLine(c.gap, fmt));
  } else {
    const g = plainGap(open, y.rangeHigh, y.rangeLow, tick);
    if (g !== null) {
      const tradedBack = d.rangeLow <= g.level + PRICE_EPSILON && d.rangeHigh >= g.level - PRICE_EPSILON;
      lines.push(
        tradedBack
          ? {
              label: "Gap",
              tone: "neutral",
              text: `Opening gap ${g.dir} ${fmt(g.size)} pts already traded back to ${fmt(g.level)}`,
            }
          : {
              label: "Gap",
              tone: "warn",
              text: `Gap ${g.dir} ${fmt(g.size)} pts in play (fill target ${fmt(g.level)})`,
            },
      );
    }
  }

  lines.push({
    label: "POC",
    text:
      `Developing POC ${fmt(d.poc)} · opening ${last >= d.poc - PRICE_EPSILON ? "above" : "below"} it ` +
      "(momentum first at the open; the POC matters after cessation)",
  });
  return {
    id: "overnight",
    title: "Overnight, so far",
    lines,
    footnote: "Inventory reads the overnight midpoint against yesterday’s close.",
  };
}

function magnetAge(sessions: number): string {
  if (sessions === 0) return "today";
  return `${sessions} ${sessions === 1 ? "session" : "sessions"} old`;
}

function magnetLine(m: Magnet, fmt: (v: number) => string): BriefLine {
  const kinds = m.kinds.map((k) => briefMagnetKindLabels[k]).join(" + ");
  const origin = m.originLabel ? ` (${m.originLabel})` : "";
  const text =
    `${fmt(m.price)} · ${kinds}${origin} · ${fmt(m.distance)} pts away · ${magnetAge(m.ageSessions)}` +
    (m.cluster !== undefined ? " · confluence" : "") +
    (m.weakStack !== undefined ? ` · weak stack ${m.weakStack}` : "");
  return m.side === "above" ? { label: "▲", text, tone: "up" } : { label: "▼", text, tone: "down" };
}

/** The magnet section of a ladder: three levels each side of the reference line. */
export function briefMagnetSection(ladder: MagnetLadder, fmt: (v: number) => string): BriefSection | null {
  if (ladder.above.length === 0 && ladder.below.length === 0) return null;
  const above = ladder.above.slice(0, magnetsPerSide);
  const below = ladder.below.slice(0, magnetsPerSide);
  const lines: BriefLine[] = [
    ...above
      .slice()
      .reverse()
      .map((m) => magnetLine(m, fmt)),
    { label: "·", text: `last ${fmt(ladder.refPrice)}`, tone: "neutral" },
    ...below.map((m) => magnetLine(m, fmt)),
  ];
  const hidden =
    ladder.moreAbove +
    Math.max(0, ladder.above.length - magnetsPerSide) +
    ladder.moreBelow +
    Math.max(0, ladder.below.length - magnetsPerSide);
  const notes: string[] = [];
  if ([...above, ...below].some((m) => m.weakStack !== undefined))
    notes.push("A lone weak reference is no magnet; a stack pulls, and the pull compounds with each added member.");
  if (hidden > 0) notes.push(`+${hidden} more in the Zare'v Udiv Levels tab.`);
  return {
    id: "magnets",
    title: "Untested levels (magnets)",
    lines,
    ...(notes.length > 0 ? { footnote: notes.join(" ") } : {}),
  };
}

function historySection(c: Ctx, rows: ReturnType<typeof statKeysForDay>): BriefSection | null {
  // statKeysForDay keeps only rows with at least one case.
  const shown = rows.slice(0, historyRows);
  if (shown.length === 0) return null;
  const count = c.profiles.length;
  return {
    id: "history",
    title: "What history says about a day like yesterday",
    lines: shown.map((r) => ({ text: `${r.group}: ${r.label} ${formatRate(r.hits, r.n)}` })),
    footnote:
      count < smallHistorySessions
        ? `Small history (${count} sessions): treat these as anecdotes, not rates.`
        : "Base rates over the loaded history. History, not a signal.",
  };
}

function gameplanSection(c: Ctx): BriefSection | null {
  const { fmt, read, spike } = c;
  const lines: BriefLine[] = read.scenarios.map((s) => ({
    text: `${s.trigger} → ${s.then}`,
    ...(s.arm ? { arm: s.arm } : {}),
  }));
  if (spike !== null && spike.confirmed) {
    const base = fmt(spike.base);
    const extreme = fmt(spike.extreme);
    if (spike.dir === "up") {
      lines.push(
        { text: `Open below the spike base ${base} → slightly bullish` },
        { text: `Open inside the spike ${base}–${extreme} → bullish` },
        { text: `Gap up beyond ${extreme} → most bullish` },
      );
    } else {
      lines.push(
        { text: `Open above the spike base ${base} → slightly bearish` },
        { text: `Open inside the spike ${extreme}–${base} → bearish` },
        { text: `Gap down beyond ${extreme} → most bearish` },
      );
    }
  }
  if (lines.length === 0) return null;
  return { id: "gameplan", title: "If / then, from yesterday’s structure", lines };
}
