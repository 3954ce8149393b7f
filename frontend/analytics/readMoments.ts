// Read moments: instants of a finished (or replayed) session at which a trader
// forms a view. This module holds the kinds with their weights, prompts and
// answers, the ranking that keeps the most telling few, the scoring against what
// followed, the texts shown after an answer, the moment log and the debrief text.

import { openTypeId, type RateRow } from "./baseRates";
import { profileTails } from "./composite";
import { closingSpike, type ClosingSpike } from "./dataGaps";
import { classifyDayType, type DayTypeRead, type OpenFramework } from "./dayType";
import { planCallLabels, type PlanSummary } from "./gamePlans";
import type { LiqKnobs } from "./knobs";
import { detectLiquidationBreaks, liquidationBreakName, type LiquidationBreak } from "./liquidation";
import { chopZone, classifyGap, openingGapLine } from "./openType";
import { buildProfile, cachedProfile, type Profile } from "./profile";
import { rowHeightOf, type ProfileConfigInput } from "./profileConfig";
import { classifyPhase, phaseInputOf, twoRowsAbove, twoRowsBelow } from "./sessionPhase";
import type { TempoLabel, VolumeTrend } from "./tempo";
import type { Bar } from "./types";
import { PRICE_EPSILON } from "./profileUnits";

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

// ---------------------------------------------------------------------------
// Finding the moments of a day

/** What the detector knows beyond the day's bars: the prior session, the overnight and the knobs. */
export interface MomentContext {
  readonly openFramework?: OpenFramework;
  readonly priorHigh?: number | null;
  readonly priorLow?: number | null;
  readonly priorVah?: number | null;
  readonly priorVal?: number | null;
  /** The prior session's high when it was poor. */
  readonly priorPoorHigh?: number | null;
  /** The prior session's low when it was poor. */
  readonly priorPoorLow?: number | null;
  readonly onHigh?: number | null;
  readonly onLow?: number | null;
  readonly overnightBars?: readonly Bar[];
  readonly liqKnobs?: LiqKnobs;
}

/** The prior session's part of the context: its range, value area and poor extremes. */
export function priorMomentContext(
  prior: Profile,
): Pick<MomentContext, "priorHigh" | "priorLow" | "priorVah" | "priorVal" | "priorPoorHigh" | "priorPoorLow"> {
  const tails = profileTails(prior);
  return {
    priorHigh: prior.rangeHigh,
    priorLow: prior.rangeLow,
    priorVah: prior.vah,
    priorVal: prior.val,
    priorPoorHigh: tails.poorHigh ? prior.rangeHigh : null,
    priorPoorLow: tails.poorLow ? prior.rangeLow : null,
  };
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** How many of the (sorted) bars have ended by the instant: a bar ends a minute after its time. */
export function barsEndedBy(bars: readonly Bar[], instant: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bars[mid].time + MIN <= instant) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The close of the last bar ended by the instant; not a number when none has. */
export function lastPriceAt(bars: readonly Bar[], instant: number): number {
  const n = barsEndedBy(bars, instant);
  return n > 0 ? bars[n - 1].close : NaN;
}

/** The bars ended by the instant: the list itself when every bar has, so that its memoised profile is shared. */
function endedBars(bars: readonly Bar[], instant: number): readonly Bar[] {
  const n = barsEndedBy(bars, instant);
  return n === bars.length ? bars : bars.slice(0, n);
}

export interface SessionReadAt {
  /** Bars ended by the instant. */
  readonly bars: number;
  readonly profile: Profile;
  /** The day-type read of that profile; null while it has no rows. */
  readonly read: DayTypeRead | null;
}

/**
 * The session as it stood at the instant: the profile of the bars ended by then
 * and its day-type read, made against the prior session when one is given (the
 * chart's own read of the day is, so the two headlines agree).
 */
export function sessionReadAt(
  bars: readonly Bar[],
  instant: number,
  config: ProfileConfigInput = {},
  prior: Profile | null = null,
): SessionReadAt {
  const seen = endedBars(bars, instant);
  const profile = cachedProfile(seen, config);
  const read =
    profile.levels.length > 0
      ? classifyDayType(profile, {
          precision: profile.config.pricePrecision,
          developing: seen.length < bars.length,
          prior,
        })
      : null;
  return { bars: seen.length, profile, read };
}

/**
 * The most telling few moments of one day (finished or replayed to its end), in
 * time order: the open resolving, the initial balance set, first trades through
 * the prior value and poor extremes, trend cessations, the IB breakout, a
 * recovery through the open, poor extremes forming, a late spike and halted
 * liquidation breaks, ranked and spaced by `rankMoments`.
 */
export function detectReadMoments(
  bars: readonly Bar[],
  config: ProfileConfigInput = {},
  context: MomentContext = {},
  options: Partial<RankOptions> = {},
): ReadMoment[] {
  if (bars.length === 0) return [];
  const profile = cachedProfile(bars, config);
  const periods = profile.periods;
  if (profile.levels.length === 0 || periods.length === 0) return [];
  const cfg = profile.config;
  const decimals = cfg.pricePrecision;
  const fmt = (v: number): string => v.toFixed(decimals);
  const ibPeriods = Math.max(1, Math.floor(isNum(cfg.initialBalancePeriods) ? cfg.initialBalancePeriods : 2));
  const framework = context.openFramework ?? "tolvane";
  const tick = cfg.tickSize > 0 ? cfg.tickSize : 0.25;
  const { open, ibHigh, ibLow } = profile;
  const ibKnown = isNum(ibHigh) && isNum(ibLow);
  const priorHigh = context.priorHigh;
  const priorLow = context.priorLow;
  const gapKnown = isNum(priorHigh) && isNum(priorLow) && isNum(open);
  const out: ReadMoment[] = [];
  const push = (at: number, kind: MomentKind, title: string, price = lastPriceAt(bars, at)): void => {
    out.push({ at, kind, title, price });
  };

  // The open, once two periods have traded.
  if (periods.length >= 2) {
    const t = periods[1].endTime;
    const openType = sessionReadAt(bars, t, config).read?.openType ?? "Open developing";
    let title = `Open resolved: ${openType}`;
    if (framework !== "traditional" && gapKnown) {
      const gap = classifyGap(endedBars(bars, t), {
        open,
        prevHigh: priorHigh,
        prevLow: priorLow,
        tick,
        ibPeriods,
        periodMinutes: cfg.periodMinutes,
        sessionOver: false,
      });
      const zone = chopZone({
        open,
        prevHigh: priorHigh,
        prevLow: priorLow,
        onHigh: context.onHigh,
        onLow: context.onLow,
      });
      const label = openingGapLine({
        gap,
        open,
        prevHigh: priorHigh,
        prevLow: priorLow,
        tick,
        insideZone: zone !== null,
      });
      title = framework === "both" ? `Open resolved: ${label} · Traditional: ${openType}` : `Open resolved: ${label}`;
    }
    push(t, "open-resolved", title);
  }

  if (periods.length > ibPeriods && ibKnown) {
    push(periods[ibPeriods - 1].endTime, "ib-complete", `Initial balance set: ${fmt(ibLow)} to ${fmt(ibHigh)}`);
  }

  // First touches of the prior session's levels, the day's first bar included.
  const touches: { level: number | null | undefined; up: boolean; kind: MomentKind; text: string }[] = [
    { level: context.priorVah, up: true, kind: "prior-va-breach-up", text: "Traded through prior value high" },
    { level: context.priorVal, up: false, kind: "prior-va-breach-down", text: "Traded through prior value low" },
    { level: context.priorPoorHigh, up: true, kind: "poor-repair-high", text: "Repaired the prior poor high" },
    { level: context.priorPoorLow, up: false, kind: "poor-repair-low", text: "Repaired the prior poor low" },
  ];
  for (const touch of touches) {
    const level = touch.level;
    if (!isNum(level)) continue;
    const bar = bars.find((b) => (touch.up ? b.high >= level : b.low <= level));
    if (bar !== undefined) push(bar.time + MIN, touch.kind, `${touch.text} ${fmt(bar.close)}`, bar.close);
  }

  // The phase after each prefix of periods: cessations, and the first trend fixing the breakout.
  const phaseInput = phaseInputOf(profile);
  let breakout: { period: (typeof periods)[number]; dir: "up" | "down" } | null = null;
  for (let n = 2; n <= periods.length; n++) {
    const st = classifyPhase(periods.slice(0, n), phaseInput);
    const last = periods[n - 1];
    if (st.ceasedBy !== null && st.ceasedDir !== null) {
      push(last.endTime, "otf-break", `Trend ${st.ceasedDir} cessation (${st.ceasedBy} period)`);
    }
    const dir = st.dir ?? st.ceasedDir;
    if (breakout === null && st.iteration === 1 && (st.phase === "trend" || st.ceasedBy !== null) && dir !== null) {
      breakout = { period: last, dir };
    }
  }

  if (breakout !== null && ibKnown) {
    const up = breakout.dir === "up";
    const threshold = up ? twoRowsAbove(ibHigh, phaseInput) : twoRowsBelow(ibLow, phaseInput);
    const { startTime, endTime } = breakout.period;
    const bar = bars.find(
      (b) =>
        b.time >= startTime &&
        b.time + MIN <= endTime &&
        (up ? b.high >= threshold - PRICE_EPSILON : b.low <= threshold + PRICE_EPSILON),
    );
    if (bar !== undefined) {
      const kind = up ? "ib-breakout-up" : "ib-breakout-down";
      push(bar.time + MIN, kind, `Initial balance broke ${breakout.dir} at ${fmt(up ? ibHigh : ibLow)}`, bar.close);
    }
  }

  if (gapKnown) {
    const gap = classifyGap(bars, {
      open,
      prevHigh: priorHigh,
      prevLow: priorLow,
      tick,
      ibPeriods,
      periodMinutes: cfg.periodMinutes,
      sessionOver: true,
    });
    if (gap !== null && gap.phase === "fill-and-go" && gap.confirmedAt !== null) {
      const kind = gap.dir === "up" ? "open-recovery-up" : "open-recovery-down";
      push(gap.confirmedAt, kind, `Recovery through the open ${fmt(open)} (gap ${gap.dir})`);
    }
  }

  // Poor extremes as each prefix of periods showed them; one that comes back after fading counts again.
  let poorHigh = false;
  let poorLow = false;
  for (let n = 2; n <= periods.length; n++) {
    const t = periods[n - 1].endTime;
    const seen = endedBars(bars, t);
    const p = seen === bars ? profile : buildProfile(seen, config);
    const tails = profileTails(p);
    const letter = periods[n - 1].letter;
    if (tails.poorHigh && !poorHigh)
      push(t, "poor-formed-high", `Poor high formed (${letter} period) at ${fmt(p.rangeHigh)}`);
    if (tails.poorLow && !poorLow)
      push(t, "poor-formed-low", `Poor low formed (${letter} period) at ${fmt(p.rangeLow)}`);
    poorHigh = tails.poorHigh;
    poorLow = tails.poorLow;
  }

  const cutoff = bars[bars.length - 1].time + MIN - 60 * MIN;
  if (cutoff > bars[0].time) {
    const spike = closingSpike(bars, { cutoffMs: cutoff });
    if (spike !== null && isNum(spike.startAt)) {
      const up = spike.dir === "up";
      push(
        spike.startAt,
        up ? "late-spike-up" : "late-spike-down",
        `New ${up ? "high" : "low"} after 3 PM through ${fmt(spike.base)}`,
      );
    }
  }

  const breaks = detectLiquidationBreaks(bars, {
    rowHeight: rowHeightOf(cfg),
    overnightBars: context.overnightBars,
    knobs: context.liqKnobs,
  });
  for (const b of breaks) {
    push(
      b.haltAt,
      b.dir === "down" ? "liquidation-break" : "short-covering-rally",
      `${liquidationBreakName(b.dir)} halted: ${b.sizePts.toFixed(decimals)} points in ${b.minutes} minute${b.minutes === 1 ? "" : "s"}`,
    );
  }

  return rankMoments(out, bars, options);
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
