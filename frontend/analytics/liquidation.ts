// The liquidation and halt detector: fast one-directional legs of the minute
// tape (a liquidation break down, a short-covering rally up) that make a fresh
// extreme and travel far more than the usual bar-to-bar movement, and the bar
// at which each one halted, by price returning to the leg's origin ("retrace")
// or by a run of bars without a new extreme ("quiet"). A leg still running at
// the last bar is not reported.

import { findDataGaps, overlapsDataGap } from "./dataGaps";
import { knobDefaults, type LiqKnobs } from "./knobs";
import type { Bar } from "./types";
import { asEpochMs, asPrice, PRICE_EPSILON, type EpochMs, type Price } from "./profileUnits";

const MINUTE_MS = 60_000;

export type LiquidationDir = "down" | "up";
export type HaltReason = "retrace" | "quiet";

export interface LiquidationBreak {
  readonly dir: LiquidationDir;
  readonly originPrice: Price;
  /** All instants are bar ends (bar start + one minute). */
  readonly originAt: EpochMs;
  readonly extremePrice: Price;
  readonly extremeAt: EpochMs;
  /** |origin - extreme|. */
  readonly sizePts: number;
  /** Bars from the origin to the extreme, at least 1. */
  readonly minutes: number;
  readonly triggerAt: EpochMs;
  readonly haltAt: EpochMs;
  readonly haltReason: HaltReason;
  /** Price came back to the origin (at the halt or later). */
  readonly recoveredOrigin: boolean;
  /** Price went beyond the extreme after the halt. */
  readonly extremeBrokeAfterHalt: boolean;
}

export interface LiquidationOptions {
  /** Row height in price (0.25 when not above 0). */
  readonly rowHeight: number;
  /** Bars of the overnight session, the preferred baseline of bar-to-bar travel. */
  readonly overnightBars?: readonly Bar[];
  readonly knobs?: LiqKnobs;
}

export interface ResolvedLiqKnobs {
  readonly baselineMin: number;
  readonly windowMin: number;
  readonly tempoMult: number;
  readonly minLetters: number;
  readonly minLegMin: number;
  readonly haltMin: number;
}

function finiteOr(v: number | undefined, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** The liquidation knobs with the coded defaults for absent ones. */
export function resolveLiqKnobs(knobs: LiqKnobs | undefined): ResolvedLiqKnobs {
  return {
    baselineMin: finiteOr(knobs?.baselineMin, knobDefaults["liq.baselineMin"]),
    windowMin: finiteOr(knobs?.windowMin, knobDefaults["liq.windowMin"]),
    tempoMult: finiteOr(knobs?.tempoMult, knobDefaults["liq.tempoMult"]),
    minLetters: finiteOr(knobs?.minLetters, knobDefaults["liq.minLetters"]),
    minLegMin: finiteOr(knobs?.minLegMin, knobDefaults["liq.minLegMin"]),
    haltMin: finiteOr(knobs?.haltMin, knobDefaults["liq.haltMin"]),
  };
}

/** What the reads call a break of each direction. */
export function liquidationBreakName(dir: LiquidationDir): string {
  return dir === "down" ? "Liquidation break" : "Short-covering rally";
}

function step(a: Bar, b: Bar): number {
  const d = Math.abs(b.close - a.close);
  return Number.isFinite(d) ? d : 0;
}

/** Breaks of both directions over today's minute bars (sorted by time), ascending by halt. */
export function detectLiquidationBreaks(bars: readonly Bar[], options: LiquidationOptions): LiquidationBreak[] {
  const k = resolveLiqKnobs(options.knobs);
  const overnight = options.overnightBars ?? [];
  let onSum = 0;
  let onCount = 0;
  for (let i = 1; i < overnight.length; i++) {
    onSum += step(overnight[i - 1], overnight[i]);
    onCount++;
  }
  // Without enough overnight steps the first minutes of the day are the baseline.
  const first = onCount >= k.baselineMin ? Math.max(2, k.minLegMin) : k.baselineMin;
  if (bars.length < first + 2) return [];

  const rowHeight = options.rowHeight > 0 && Number.isFinite(options.rowHeight) ? options.rowHeight : 0.25;
  const minLeg = k.minLetters * rowHeight;
  // travel[j]: mean per-bar travel up to bar j, overnight steps included.
  const travel = new Float64Array(bars.length);
  let daySum = 0;
  travel[0] = onCount > 0 ? onSum / onCount : 0;
  for (let j = 1; j < bars.length; j++) {
    daySum += step(bars[j - 1], bars[j]);
    travel[j] = (onSum + daySum) / (onCount + j);
  }
  const gaps = findDataGaps(bars);

  const out: LiquidationBreak[] = [];
  for (const dir of ["down", "up"] as const) {
    let t = first;
    while (t < bars.length) {
      const found = scanFrom(bars, t, dir, k, minLeg, travel, gaps);
      if (found === null) break;
      out.push(found.brk);
      t = found.haltIndex + 1;
    }
  }
  // Stable: on equal halts the break down stays first.
  return out.sort((a, b) => a.haltAt - b.haltAt);
}

/** The first break of one direction triggering at or after `from`, with its halt; null when none halts. */
function scanFrom(
  bars: readonly Bar[],
  from: number,
  dir: LiquidationDir,
  k: ResolvedLiqKnobs,
  minLeg: number,
  travel: Float64Array,
  gaps: ReturnType<typeof findDataGaps>,
): { brk: LiquidationBreak; haltIndex: number } | null {
  const down = dir === "down";
  const windowBars = Math.max(1, Math.floor(k.windowMin));
  for (let t = from; t < bars.length; t++) {
    const trig = bars[t];
    const start = Math.max(0, t - windowBars + 1);
    // The trigger bar must be a fresh extreme of its window.
    let fresh = true;
    for (let i = start; i < t; i++) {
      if (down ? !(bars[i].low > trig.low) : !(bars[i].high < trig.high)) {
        fresh = false;
        break;
      }
    }
    if (!fresh) continue;
    let o = start;
    for (let i = start + 1; i <= t; i++) {
      if (down ? bars[i].high >= bars[o].high : bars[i].low <= bars[o].low) o = i;
    }
    const len = t - o;
    if (len < k.minLegMin) continue;
    if (overlapsDataGap(gaps, bars[o].time, trig.time + MINUTE_MS)) continue;
    const size = down ? bars[o].high - trig.low : trig.high - bars[o].low;
    // The leg length is counted in rows; a leg of exactly the minimum rows on a
    // tick without an exact binary form must still count.
    if (!(size >= Math.max(minLeg, k.tempoMult * travel[t] * len) - PRICE_EPSILON)) continue;

    const origin = down ? bars[o].high : bars[o].low;
    let c = o;
    for (let i = o + 1; i <= t; i++) {
      if (down ? bars[i].low <= bars[c].low : bars[i].high >= bars[c].high) c = i;
    }
    let haltIndex = -1;
    let reason: HaltReason = "quiet";
    for (let i = t + 1; i < bars.length; i++) {
      const b = bars[i];
      if (down ? b.low < bars[c].low : b.high > bars[c].high) c = i;
      if (down ? b.high >= origin - PRICE_EPSILON : b.low <= origin + PRICE_EPSILON) {
        haltIndex = i;
        reason = "retrace";
        break;
      }
      if (i - c >= k.haltMin) {
        haltIndex = i;
        reason = "quiet";
        break;
      }
    }
    if (haltIndex < 0) return null;

    const extreme = down ? bars[c].low : bars[c].high;
    let recovered = reason === "retrace";
    let brokeAfter = false;
    for (let i = haltIndex + 1; i < bars.length; i++) {
      const b = bars[i];
      if (down ? b.high >= origin : b.low <= origin) recovered = true;
      if (down ? b.low < extreme : b.high > extreme) brokeAfter = true;
    }
    const end = (i: number): EpochMs => asEpochMs(bars[i].time + MINUTE_MS);
    return {
      haltIndex,
      brk: {
        dir,
        originPrice: asPrice(origin),
        originAt: end(o),
        extremePrice: asPrice(extreme),
        extremeAt: end(c),
        sizePts: Math.abs(origin - extreme),
        minutes: Math.max(1, c - o),
        triggerAt: end(t),
        haltAt: end(haltIndex),
        haltReason: reason,
        recoveredOrigin: recovered,
        extremeBrokeAfterHalt: brokeAfter,
      },
    };
  }
  return null;
}
