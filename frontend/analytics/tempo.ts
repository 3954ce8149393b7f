// Tempo of the developing session: how far price travelled over the last few
// minutes against the day's own (and the prior session's) pace, whether the
// period ranges keep shrinking, and whether volume is growing or tapering.
//
// A pace sample is a travel in rows over a fixed look-back; samples whose
// look-back spans a hole in the tape are not taken, since price moved unseen.

import { findDataGaps, overlapsDataGap } from "./dataGaps";
import { knobDefaults, type TempoKnobs } from "./knobs";
import { usableVolume, type Bar } from "./types";
import { PRICE_EPSILON, round8 } from "./profileUnits";
import { quantileOfSorted, sortedValues } from "./quantiles";

const MINUTE_MS = 60_000;

export type PaceClass = "fast" | "normal" | "slow";

export interface TempoRead {
  readonly paceClass: PaceClass;
  /** Latest sample of today, in rows; not-a-number when there is none. */
  readonly pace: number;
  /** Quartiles of all samples. */
  readonly q1: number;
  readonly q3: number;
  readonly samples: number;
  /** Enough samples to speak a class. */
  readonly paceSpeaking: boolean;
  readonly shrinkingPeriods: number;
  readonly shrinkFloor: number;
}

/** What the tempo read takes of a TPO period (a `ProfilePeriod` will do). */
export interface TempoPeriod {
  readonly high: number;
  readonly low: number;
  /** End of the period's last bar. */
  readonly endTime: number;
}

export interface TempoOptions {
  /** Row height in price (0.25 when not above 0). */
  readonly letterHeight: number;
  /** The session's TPO periods. */
  readonly periods?: readonly TempoPeriod[];
  readonly knobs?: TempoKnobs;
  /** Bars before the session (the overnight), whose samples join the distribution. */
  readonly priorBars?: readonly Bar[];
}

export interface ResolvedTempoKnobs {
  readonly windowMin: number;
  readonly minSample: number;
  readonly hysteresis: number;
  readonly shrinkMin: number;
}

function finiteOr(v: number | undefined, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** The tempo knobs with the coded defaults for absent ones. */
export function resolveTempoKnobs(knobs: TempoKnobs | undefined): ResolvedTempoKnobs {
  return {
    windowMin: finiteOr(knobs?.windowMin, knobDefaults["tempo.windowMin"]),
    minSample: finiteOr(knobs?.minSample, knobDefaults["tempo.minSample"]),
    hysteresis: finiteOr(knobs?.hysteresis, knobDefaults["tempo.hysteresis"]),
    shrinkMin: finiteOr(knobs?.shrinkMin, knobDefaults["tempo.shrinkMin"]),
  };
}

/** Pace samples (rows travelled over the look-back) of one bar list, each list with its own holes. */
function paceSamples(bars: readonly Bar[], windowMs: number, letter: number): number[] {
  const gaps = findDataGaps(bars);
  const out: number[] = [];
  let j = -1; // latest bar at or before the look-back start
  for (let i = 0; i < bars.length; i++) {
    const start = bars[i].time - windowMs;
    while (j + 1 <= i && bars[j + 1].time <= start) j++;
    if (j < 0) continue;
    if (overlapsDataGap(gaps, start, bars[i].time)) continue;
    // Rounded so that equal travels on ticks without an exact binary form
    // (0.1) are equal samples and sit on the same side of a quartile.
    out.push(round8(Math.abs(bars[i].close - bars[j].close) / letter));
  }
  return out;
}

function neutralRead(shrinkFloor: number): TempoRead {
  return {
    paceClass: "normal",
    pace: NaN,
    q1: NaN,
    q3: NaN,
    samples: 0,
    paceSpeaking: false,
    shrinkingPeriods: 0,
    shrinkFloor,
  };
}

/** The tempo read over today's minute bars (sorted by time). */
export function computeTempo(bars: readonly Bar[], options: TempoOptions): TempoRead {
  const k = resolveTempoKnobs(options.knobs);
  if (bars.length === 0) return neutralRead(k.shrinkMin);
  const letter = options.letterHeight > 0 && Number.isFinite(options.letterHeight) ? options.letterHeight : 0.25;
  const windowMs = k.windowMin * MINUTE_MS;
  const today = paceSamples(bars, windowMs, letter);
  const prior =
    options.priorBars && options.priorBars.length > 0 ? paceSamples(options.priorBars, windowMs, letter) : [];
  const all = prior.concat(today);
  const shrinking = countShrinkingPeriods(options.periods ?? [], bars[bars.length - 1].time + MINUTE_MS);
  const pace = today.length > 0 ? today[today.length - 1] : NaN;
  if (all.length < k.minSample) {
    return { ...neutralRead(k.shrinkMin), pace, samples: all.length, shrinkingPeriods: shrinking };
  }
  const sorted = sortedValues(all);
  const q1 = quantileOfSorted(sorted, 0.25);
  const q3 = quantileOfSorted(sorted, 0.75);
  const classOf = (s: number): PaceClass => (s >= q3 ? "fast" : s <= q1 ? "slow" : "normal");
  // At least one sample must agree, or the class would be spoken from nothing.
  const need = Math.max(1, Math.round(k.hysteresis));
  let paceClass: PaceClass = "normal";
  if (today.length >= need) {
    const first = classOf(today[today.length - 1]);
    let agree = true;
    for (let i = today.length - need; i < today.length; i++) if (classOf(today[i]) !== first) agree = false;
    if (agree) paceClass = first;
  }
  return {
    paceClass,
    pace,
    q1,
    q3,
    samples: all.length,
    paceSpeaking: true,
    shrinkingPeriods: shrinking,
    shrinkFloor: k.shrinkMin,
  };
}

export type TempoLabel = "slowing" | "slow" | "fast";

/** "slowing" once enough periods shrank in a row; else the spoken pace class when it is slow or fast; else null. */
export function tempoLabel(
  read: Pick<TempoRead, "paceClass" | "paceSpeaking" | "shrinkingPeriods"> & { readonly shrinkFloor?: number },
): TempoLabel | null {
  const floor = finiteOr(read.shrinkFloor, knobDefaults["tempo.shrinkMin"]);
  if (read.shrinkingPeriods >= floor) return "slowing";
  if (read.paceSpeaking && (read.paceClass === "slow" || read.paceClass === "fast")) return read.paceClass;
  return null;
}

/**
 * How many of the latest periods ended by `instant` each had a strictly smaller
 * range than the period before. Equal ranges computed from prices without an
 * exact binary form differ in their last bits, so "smaller" means smaller by
 * more than that noise.
 */
export function countShrinkingPeriods(periods: readonly TempoPeriod[], instant: number): number {
  const ranges: number[] = [];
  for (const p of periods) {
    if (p.endTime <= instant && Number.isFinite(p.high) && Number.isFinite(p.low)) ranges.push(p.high - p.low);
  }
  if (ranges.length < 2) return 0;
  let count = 0;
  for (let i = ranges.length - 1; i > 0; i--) {
    if (ranges[i] < ranges[i - 1] - PRICE_EPSILON) count++;
    else break;
  }
  return count;
}

export type VolumeTrend = "growing" | "tapering" | "flat";

/**
 * Whether the rolling volume over the last `windowMin` minutes is in the top or
 * bottom quarter of its own history this session. Null without volume or with
 * fewer than four full windows.
 */
export function volumeTrend(bars: readonly Bar[], windowMin = 5): VolumeTrend | null {
  const windowMs = windowMin * MINUTE_MS;
  const fullSpan = (windowMin - 1) * MINUTE_MS;
  const sums: number[] = [];
  let total = 0;
  let lo = 0;
  for (let i = 0; i < bars.length; i++) {
    total += usableVolume(bars[i].volume);
    while (lo <= i && !(bars[lo].time > bars[i].time - windowMs)) lo++;
    if (lo > i || bars[i].time - bars[lo].time < fullSpan) continue;
    // Summed afresh (a window holds a handful of bars) so that equal windows
    // of fractional volumes are equal sums, which a running sum would not keep.
    let sum = 0;
    for (let j = lo; j <= i; j++) sum += usableVolume(bars[j].volume);
    sums.push(sum);
  }
  if (!(total > 0) || sums.length < 4) return null;
  const latest = sums[sums.length - 1];
  const sorted = sortedValues(sums);
  if (latest >= quantileOfSorted(sorted, 0.75)) return "growing";
  if (latest <= quantileOfSorted(sorted, 0.25)) return "tapering";
  return "flat";
}
