// Read moments: instants of a finished (or replayed) session at which a trader
// forms a view. This module holds the kinds with their weights, prompts and
// answers, the ranking that keeps the most telling few, the scoring against what
// followed, the texts shown after an answer, the moment log and the debrief text.

import { openTypeId, type RateRow } from "./baseRates";
import type { ClosingSpike } from "./dataGaps";
import { planCallLabels, type PlanSummary } from "./gamePlans";
import type { LiquidationBreak } from "./liquidation";
import type { TempoLabel, VolumeTrend } from "./tempo";
import type { Bar } from "./types";

export type MomentKind =
  | "open-resolved"
  | "ib-complete"
  | "prior-va-breach-up"
  | "prior-va-breach-down"
  | "poor-repair-high"
  | "poor-repair-low"
  | "otf-break"
  | "poor-formed-high"
  | "poor-formed-low"
  | "open-recovery-up"
  | "open-recovery-down"
  | "ib-breakout-up"
  | "ib-breakout-down"
  | "late-spike-up"
  | "late-spike-down"
  | "liquidation-break"
  | "short-covering-rally";

export interface ReadMoment {
  /** Epoch ms: a bar end or a period end. */
  readonly at: number;
  readonly kind: MomentKind;
  readonly title: string;
  /** The last price at that instant. */
  readonly price: number;
  readonly rank?: number;
}

export type Direction = "up" | "down" | "flat";
export type MomentCall = Direction | "pass";
export type MomentScore = "right" | "wrong" | "pass";

interface KindInfo {
  readonly weight: number;
  readonly prompt: string;
  readonly up: string;
  readonly down: string;
  readonly flat: string;
}

const recovery = "Recovery through the open just printed. Your read from here?";
const ibBreak = "The initial balance just broke. Your read from here?";
const spike = "The market just started a spike. Your read into the close?";

export const momentKinds: Readonly<Record<MomentKind, KindInfo>> = Object.freeze({
  "open-resolved": {
    weight: 2,
    prompt: "The open just resolved. Your read from here?",
    up: "Higher: the opening direction holds",
    down: "Lower: the open fades",
    flat: "Two sided: rotation from here",
  },
  "ib-complete": {
    weight: 1,
    prompt: "The initial balance is set. Your read from here?",
    up: "Range extends higher",
    down: "Range extends lower",
    flat: "It stays inside the balance",
  },
  "prior-va-breach-up": {
    weight: 1,
    prompt: "First trade through the prior value high. Your read from here?",
    up: "Acceptance: it holds above",
    down: "Rejection: back inside value",
    flat: "Chop around the previous day's value area high",
  },
  "prior-va-breach-down": {
    weight: 1,
    prompt: "First trade through the prior value low. Your read from here?",
    up: "Acceptance: it holds below",
    down: "Rejection: back inside value",
    flat: "Chop around the previous day's value area low",
  },
  "poor-repair-high": {
    weight: 2,
    prompt: "The prior poor high just repaired. Your read from here?",
    up: "Continuation higher",
    down: "The repair finishes it: lower",
    flat: "Two sided after the repair",
  },
  "poor-repair-low": {
    weight: 2,
    prompt: "The prior poor low just repaired. Your read from here?",
    up: "The repair finishes it: higher",
    down: "Continuation lower",
    flat: "Two sided after the repair",
  },
  "otf-break": {
    weight: 3,
    prompt: "Trend cessation just printed. Your read from here?",
    up: "Higher from here",
    down: "Lower from here",
    flat: "Balance: the break starts rotation",
  },
  "poor-formed-high": {
    weight: 2,
    prompt: "A poor high just formed. Your read from here?",
    up: "Continuation: it trades on through",
    down: "The poor high holds: lower from here",
    flat: "Two sided under the poor high",
  },
  "poor-formed-low": {
    weight: 2,
    prompt: "A poor low just formed. Your read from here?",
    up: "The poor low holds: higher from here",
    down: "Continuation: it trades on through",
    flat: "Two sided above the poor low",
  },
  "open-recovery-up": {
    weight: 2,
    prompt: recovery,
    up: "Gap-fill-and-go holds: higher from here",
    down: "The recovery fails: back down through the open",
    flat: "It keeps crossing the open: two sided",
  },
  "open-recovery-down": {
    weight: 2,
    prompt: recovery,
    up: "The recovery fails: back up through the open",
    down: "Gap-fill-and-go holds: lower from here",
    flat: "It keeps crossing the open: two sided",
  },
  "ib-breakout-up": {
    weight: 3,
    prompt: ibBreak,
    up: "The break holds: higher from here",
    down: "Failed break: back inside the balance",
    flat: "It stalls at the edge: two sided",
  },
  "ib-breakout-down": {
    weight: 3,
    prompt: ibBreak,
    up: "Failed break: back inside the balance",
    down: "The break holds: lower from here",
    flat: "It stalls at the edge: two sided",
  },
  "late-spike-up": {
    weight: 2,
    prompt: spike,
    up: "Spike: it closes in the new territory",
    down: "The poke fails: back inside into the close",
    flat: "It stalls here: two sided into the close",
  },
  "late-spike-down": {
    weight: 2,
    prompt: spike,
    up: "The poke fails: back inside into the close",
    down: "Spike: it closes in the new territory",
    flat: "It stalls here: two sided into the close",
  },
  "liquidation-break": {
    weight: 3,
    prompt: "The liquidation break just halted. Your read from here?",
    up: "The turn: back toward the origin",
    down: "New money selling: it keeps going",
    flat: "It stalls here: two sided",
  },
  "short-covering-rally": {
    weight: 3,
    prompt: "The short-covering rally just halted. Your read from here?",
    up: "The squeeze keeps going",
    down: "The turn: back toward the origin",
    flat: "It stalls here: two sided",
  },
});

export function momentPrompt(kind: MomentKind): string {
  return momentKinds[kind].prompt;
}

/** The four choices of a moment: up, down, flat, then "No opinion". */
export function momentAnswers(kind: MomentKind): readonly { readonly id: MomentCall; readonly text: string }[] {
  const k = momentKinds[kind];
  return [
    { id: "up", text: k.up },
    { id: "down", text: k.down },
    { id: "flat", text: k.flat },
    { id: "pass", text: "No opinion" },
  ];
}

export interface RankOptions {
  readonly momentsN: number;
  readonly minSpacingMin: number;
  readonly followMin: number;
  readonly excursionWeight: number;
  readonly kindWeight: Readonly<Record<MomentKind, number>>;
}

export const defaultRankOptions: RankOptions = Object.freeze({
  momentsN: 3,
  minSpacingMin: 45,
  followMin: 60,
  excursionWeight: 3,
  kindWeight: Object.freeze(
    Object.fromEntries(Object.entries(momentKinds).map(([k, v]) => [k, v.weight])) as Record<MomentKind, number>,
  ),
});

const MIN = 60_000;

/** The day's range: highest high minus lowest low of its bars (0 without bars). */
export function dayRange(bars: readonly Bar[]): number {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return bars.length > 0 && hi >= lo ? hi - lo : 0;
}

/** How far price travelled within `followMin` minutes after the moment, as a share of the day's range. */
function excursion(bars: readonly Bar[], m: ReadMoment, followMin: number, range: number): number {
  if (!(range > 0)) return 0;
  let hi = m.price;
  let lo = m.price;
  const until = m.at + followMin * MIN;
  for (const b of bars) {
    if (b.time + MIN <= m.at || b.time >= until) continue;
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return Math.max(hi - m.price, m.price - lo) / range;
}

/**
 * The most telling moments: ranked by kind weight plus the weighted excursion
 * that followed (ties to the earlier), kept best first while at least
 * `minSpacingMin` minutes from every kept one, answered in time order.
 */
export function rankMoments(
  moments: readonly ReadMoment[],
  bars: readonly Bar[],
  options: Partial<RankOptions> = {},
): ReadMoment[] {
  const o = { ...defaultRankOptions, ...options };
  const range = dayRange(bars);
  const ranked = moments
    .filter((m) => Number.isFinite(m.price))
    .map((m) => ({
      ...m,
      rank: (o.kindWeight[m.kind] ?? 0) + o.excursionWeight * excursion(bars, m, o.followMin, range),
    }))
    .sort((a, b) => b.rank - a.rank || a.at - b.at);
  const kept: ReadMoment[] = [];
  for (const m of ranked) {
    if (kept.length >= o.momentsN) break;
    if (kept.some((k) => Math.abs(k.at - m.at) < o.minSpacingMin * MIN)) continue;
    kept.push(m);
  }
  return kept.sort((a, b) => a.at - b.at);
}

export interface FollowThrough {
  readonly maxUp: number;
  readonly maxDown: number;
  readonly closeDelta: number;
}

/** What followed a moment over the bars ending after it, measured from its price. */
export function followThrough(bars: readonly Bar[], moment: Pick<ReadMoment, "at" | "price">): FollowThrough {
  let hi = moment.price;
  let lo = moment.price;
  let last = moment.price;
  for (const b of bars) {
    if (b.time + MIN <= moment.at) continue;
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
    last = b.close;
  }
  return { maxUp: hi - moment.price, maxDown: moment.price - lo, closeDelta: last - moment.price };
}

/** Flat when the close moved less than 15 % of the day's range from the moment; else its sign. */
export function actualDirection(ft: FollowThrough, range: number): Direction {
  if (!(range > 0) || Math.abs(ft.closeDelta) < 0.15 * range) return "flat";
  return ft.closeDelta > 0 ? "up" : "down";
}

export function scoreCall(call: MomentCall, actual: Direction): MomentScore {
  if (call === "pass") return "pass";
  return call === actual ? "right" : "wrong";
}

export const marketDirectionText: Readonly<Record<Direction, string>> = Object.freeze({
  up: "The market: higher from here.",
  down: "The market: lower from here.",
  flat: "The market: two sided from here.",
});

export const scoreText: Readonly<Record<MomentScore, string>> = Object.freeze({
  right: "Your read matched.",
  wrong: "The market went the other way this time.",
  pass: "No call on this one.",
});

function signed(v: number, decimals: number): string {
  const x = Math.abs(v) <= 1e-9 ? 0 : v;
  return (x >= 0 ? "+" : "") + x.toFixed(decimals);
}

export function followThroughText(price: number, ft: FollowThrough, decimals: number): string {
  return `From ${price.toFixed(decimals)}: ${signed(ft.maxUp, decimals)} high, ${signed(-ft.maxDown, decimals)} low, closed ${signed(ft.closeDelta, decimals)} from the moment.`;
}

/** The breakout's travel beyond the IB edge; null for other kinds or without an IB. */
export function ibBreakText(
  kind: MomentKind,
  price: number,
  ft: FollowThrough,
  ib: { readonly high: number; readonly low: number } | null,
  decimals: number,
): string | null {
  if ((kind !== "ib-breakout-up" && kind !== "ib-breakout-down") || ib === null) return null;
  if (!Number.isFinite(ib.high) || !Number.isFinite(ib.low)) return null;
  const travel =
    kind === "ib-breakout-up" ? Math.max(0, price + ft.maxUp - ib.high) : Math.max(0, ib.low - (price - ft.maxDown));
  return `Initial balance ${(ib.high - ib.low).toFixed(decimals)} points wide; the break traveled ${travel.toFixed(decimals)} beyond the edge.`;
}

/** The late spike's outcome; null for other kinds or without a spike of finite size. */
export function spikeText(
  kind: MomentKind,
  spike: Pick<ClosingSpike, "size" | "confirmed"> | null,
  decimals: number,
): string | null {
  if ((kind !== "late-spike-up" && kind !== "late-spike-down") || spike === null || !Number.isFinite(spike.size)) {
    return null;
  }
  return spike.confirmed
    ? `Spike confirmed at the close: ${spike.size.toFixed(decimals)} points from the 3 PM range edge.`
    : "The poke closed back inside the 3 PM range: a tail, not a spike.";
}

/** What became of a halted break's origin; null unless the break halted at the moment. */
export function liquidationText(
  kind: MomentKind,
  at: number,
  breaks: readonly LiquidationBreak[],
  decimals: number,
): string | null {
  if (kind !== "liquidation-break" && kind !== "short-covering-rally") return null;
  const b = breaks.find((x) => x.haltAt === at);
  if (b === undefined) return null;
  const origin = b.originPrice.toFixed(decimals);
  if (b.recoveredOrigin) return `The origin ${origin} was recovered after the halt.`;
  if (b.extremeBrokeAfterHalt) {
    return b.dir === "down"
      ? `The origin ${origin} was never recovered and the low broke again: new money selling.`
      : `The origin ${origin} was never recovered and the high broke again: new money buying.`;
  }
  return `The origin ${origin} was not recovered by the close; the halt extreme held.`;
}

/** The tempo into a trend cessation, from the tempo read over the bars ended by the moment. */
export function cessationTempoText(label: TempoLabel | null, shrinkingPeriods: number): string | null {
  if (label === "slowing") {
    return `Tempo was slowing into the cessation: ${shrinkingPeriods} shrinking period${shrinkingPeriods === 1 ? "" : "s"}.`;
  }
  if (label === "slow") return "Tempo had slowed into the cessation.";
  if (label === "fast") return "Tempo was still fast into the cessation.";
  return null;
}

/** Tempo and volume into an open recovery ("Tempo picked up and volume grew into the recovery."); null when neither speaks. */
export function recoveryTempoText(label: TempoLabel | null, volume: VolumeTrend | null): string | null {
  const parts: string[] = [];
  if (label === "fast") parts.push("tempo picked up");
  else if (label === "slow" || label === "slowing") parts.push("tempo eased");
  if (volume === "growing") parts.push("volume grew");
  else if (volume === "tapering") parts.push("volume tapered");
  if (parts.length === 0) return null;
  const text = parts.join(" and ");
  return `${text[0].toUpperCase()}${text.slice(1)} into the recovery.`;
}

const historyIds: Partial<Record<MomentKind, readonly string[]>> = {
  "poor-repair-high": ["poor-high-repaired-1", "poor-high-repaired-3"],
  "poor-repair-low": ["poor-low-repaired-1", "poor-low-repaired-3"],
  "otf-break": ["ces-resumed", "ces-poc", "ces-balanced"],
  "ib-breakout-up": ["ib-retrace-25", "ib-retrace-50", "ib-retrace-75"],
  "ib-breakout-down": ["ib-retrace-25", "ib-retrace-50", "ib-retrace-75"],
  "open-recovery-up": ["gap-fillgo-held"],
  "open-recovery-down": ["gap-fillgo-held"],
};

export interface MomentHistoryContext {
  /** The late spike read, for the spike kinds. */
  readonly spike?: Pick<ClosingSpike, "dir" | "confirmed"> | null;
  /** The traditional open type, for "open-resolved". */
  readonly openType?: string | null;
  readonly openFramework?: "tolvane" | "traditional" | "both";
}

/** The base-rate rows (with samples) that speak to a moment's kind. */
export function momentHistoryRows(
  kind: MomentKind,
  rows: readonly RateRow[],
  context: MomentHistoryContext = {},
): RateRow[] {
  let ids: readonly string[] = historyIds[kind] ?? [];
  if ((kind === "late-spike-up" || kind === "late-spike-down") && context.spike?.confirmed) {
    const dir = context.spike.dir;
    ids = ["behind", "inside", "beyond"].map((w) => `spike-${dir}-${w}`);
  } else if (kind === "open-resolved" && context.openType && (context.openFramework ?? "tolvane") !== "tolvane") {
    ids = [`${openTypeId(context.openType)}-held`];
  }
  return rows.filter((r) => r.n > 0 && ids.includes(r.id));
}

/** A base-rate row as a history line. */
export function historyRowText(row: {
  readonly group: string;
  readonly label: string;
  readonly hits: number;
  readonly n: number;
}): string {
  return `History: ${row.group}, ${row.label}: ${row.hits}/${row.n}.`;
}

// ---------------------------------------------------------------------------
// The moment log, kept per ticker

export interface ScoredMoment {
  readonly at: number;
  readonly kind: MomentKind;
  readonly title: string;
  readonly call: MomentCall;
  readonly actual: Direction;
  readonly score: MomentScore;
}

export interface MomentDay {
  readonly day: string;
  /** When the review finished. */
  readonly at: number;
  readonly moments: readonly ScoredMoment[];
}

export interface MomentLog {
  readonly days: Readonly<Record<string, MomentDay>>;
}

export function emptyMomentLog(): MomentLog {
  return { days: {} };
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** A stored log as a log: day entries that are not records with a text day and a list of moments are dropped. */
export function normalizeMomentLog(stored: unknown): MomentLog {
  if (!isRecord(stored) || !isRecord(stored.days)) return emptyMomentLog();
  const days: Record<string, MomentDay> = {};
  for (const [key, entry] of Object.entries(stored.days)) {
    if (isRecord(entry) && typeof entry.day === "string" && Array.isArray(entry.moments)) {
      days[key] = entry as unknown as MomentDay;
    }
  }
  return { days };
}

/** The log with the day's entry replaced. */
export function putMomentDay(log: MomentLog, entry: MomentDay): MomentLog {
  return { days: { ...log.days, [entry.day]: entry } };
}

// ---------------------------------------------------------------------------
// The debrief

const callWords: Readonly<Record<MomentCall, string>> = Object.freeze({
  up: "higher",
  down: "lower",
  flat: "two sided",
  pass: "no call",
});

/** The drafted debrief of a reviewed day: each moment with the call and the market, the tally, then the plans. */
export function debriefText(
  dayLabel: string,
  headline: string,
  moments: readonly ScoredMoment[],
  plans: readonly PlanSummary[],
  formatTime: (ms: number) => string,
): string {
  const lines = [`Session Debrief, ${dayLabel.trim()}`];
  if (headline) lines.push(headline);
  lines.push("");
  for (const m of moments) {
    const call = m.call === "pass" ? "No call from me" : `My read: ${callWords[m.call]}`;
    lines.push(`${formatTime(m.at)} ${m.title}. ${call}; the market: ${callWords[m.actual]}.`);
  }
  const right = moments.filter((m) => m.score === "right").length;
  const passes = moments.filter((m) => m.call === "pass").length;
  const answered = moments.length - passes;
  lines.push("", `Reads: ${right} of ${answered} matched${passes > 0 ? `, ${passes} passed` : ""}.`);
  if (plans.length > 0) {
    lines.push("");
    for (const p of plans) {
      const outcome = p.outcome ? ` Outcome: ${planCallLabels[p.outcome.call]}.` : "";
      lines.push(`Plan '${p.title || "scenario"}': ${p.state}.${outcome}`);
    }
  }
  return lines.join("\n");
}
