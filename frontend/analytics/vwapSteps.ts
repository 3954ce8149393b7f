// VWAP through the session: its value at the end of each TPO period, the current
// value with its standard deviation (for the 1, 2 and 3 deviation bands), a VWAP
// anchored at a chosen period, and the sentence comparing VWAP with the POC.

import type { ProfileConfig } from "./profileConfig";
import { rowHeightOf } from "./profileConfig";
import { dropOutlierBars, vwapContribution } from "./rawProfile";
import type { Bar } from "./types";
import { PRICE_EPSILON } from "./profileUnits";

/** Multiples of the standard deviation the VWAP bands are drawn at. */
export const vwapBandMultiples = Object.freeze([1, 2, 3] as const);

export interface VwapStep {
  readonly letter: string;
  readonly endTime: number;
  readonly vwap: number;
}

export interface VwapSteps {
  readonly steps: readonly VwapStep[];
  readonly current: number | null;
  readonly sd: number | null;
}

type VwapConfig = Partial<Pick<ProfileConfig, "tickSize" | "vap">>;
/** What the steps read of a period (a `ProfilePeriod` will do). */
interface StepPeriod {
  readonly letter: string;
  readonly startTime: number;
  readonly endTime: number;
}

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function tickOf(config: VwapConfig | undefined): number {
  const t = config?.tickSize;
  return isNum(t) && t > 0 ? t : 0.25;
}

/** The bars a VWAP reads: with a profile configuration, the outlier-filtered bars with a finite time. */
function vwapBars(bars: readonly Bar[], config: VwapConfig | undefined): readonly Bar[] {
  return config === undefined ? bars : dropOutlierBars(bars, tickOf(config));
}

class Sums {
  pv = 0;
  v = 0;
  pv2 = 0;

  add(bar: Bar, config: VwapConfig | undefined): void {
    const rows = config?.vap?.at(bar.time);
    const c = vwapContribution(bar, tickOf(config), rows);
    if (c === null) return;
    this.pv += c.pv;
    this.v += c.v;
    this.pv2 += c.pv2;
  }
}

/** The session VWAP at the end of each period (no step before any volume) and now. */
export function periodVwapSteps(bars: readonly Bar[], periods: readonly StepPeriod[], config?: VwapConfig): VwapSteps {
  const list = vwapBars(bars, config);
  const sums = new Sums();
  const steps: VwapStep[] = [];
  let next = 0;
  for (const bar of list) {
    // A period's step is the VWAP of the bars before the first bar at or after its end,
    // so the last period gets one only once a later bar exists.
    while (next < periods.length && periods[next].endTime <= bar.time) {
      if (sums.v > 0)
        steps.push({ letter: periods[next].letter, endTime: periods[next].endTime, vwap: sums.pv / sums.v });
      next++;
    }
    sums.add(bar, config);
  }
  if (!(sums.v > 0)) return { steps, current: null, sd: null };
  const mean = sums.pv / sums.v;
  return { steps, current: mean, sd: Math.sqrt(Math.max(0, sums.pv2 / sums.v - mean * mean)) };
}

/** VWAP anchored at the start of period `period` (1-based, clamped to the periods); null without volume. */
export function vwapFromPeriod(
  bars: readonly Bar[],
  periods: readonly StepPeriod[],
  period: number,
  config?: VwapConfig,
): number | null {
  if (periods.length === 0) return null;
  const n = Math.floor(period) || 1;
  const from = periods[Math.min(Math.max(1, n), periods.length) - 1].startTime;
  const sums = new Sums();
  for (const bar of vwapBars(bars, config)) if (bar.time >= from) sums.add(bar, config);
  return sums.v > 0 ? sums.pv / sums.v : null;
}

/** Label of the anchored VWAP of period n. */
export function anchoredVwapLabel(n: number): string {
  return `aVWAP·P${n}`;
}

/** The chart's sentence on VWAP against the POC; null when either is missing. */
export function vwapPocSentence(
  vwap: number,
  poc: number,
  config: Partial<Pick<ProfileConfig, "tickSize" | "ticksPerLevel">> | undefined,
  format: (price: number) => string,
): string | null {
  if (!isNum(vwap) || !isNum(poc)) return null;
  const row = rowHeightOf(config);
  const diff = vwap - poc;
  // One row exactly (0.1 x 1 on gold is not exact in floats) still sits on the POC.
  if (Math.abs(diff) <= row + PRICE_EPSILON)
    return `VWAP ${format(vwap)} sits on the POC: two sided, symmetric business so far.`;
  return diff > 0
    ? `VWAP ${format(vwap)} sits ${format(diff)} above the POC: the day's business paid above the time price.`
    : `VWAP ${format(vwap)} sits ${format(-diff)} below the POC: the day's business paid below the time price.`;
}
