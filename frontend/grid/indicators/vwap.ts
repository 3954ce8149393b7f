// VWAP with its standard deviation, running over the whole bar list from its first
// bar: a grid cell's VWAP does not restart at day boundaries.

import type { Bar } from "../../analytics/types";
import { AlignedFold } from "./alignedFold";

interface VwapState {
  w: number;
  s1: number;
  s2: number;
}

/** Per bar: the VWAP (the typical price while no volume has traded) and the deviation (0 then). */
export class VwapFold extends AlignedFold<Bar, VwapState, "vwap" | "sd"> {
  constructor() {
    super(["vwap", "sd"]);
  }
  protected init(): VwapState {
    return { w: 0, s1: 0, s2: 0 };
  }
  protected copy(s: VwapState): VwapState {
    return { ...s };
  }
  protected step(s: VwapState, bars: ArrayLike<Bar>, i: number): void {
    const b = bars[i];
    const p = (b.high + b.low + b.close) / 3;
    const w = b.volume > 0 ? b.volume : 0;
    s.w += w;
    s.s1 += p * w;
    s.s2 += p * p * w;
    if (s.w > 0) {
      const vwap = s.s1 / s.w;
      this.out.vwap.push(vwap);
      this.out.sd.push(Math.sqrt(Math.max(0, s.s2 / s.w - vwap * vwap)));
    } else {
      this.out.vwap.push(p);
      this.out.sd.push(0);
    }
  }
}

export interface VwapValues {
  readonly vwap: ArrayLike<number>;
  /** Volume-weighted standard deviation of the typical price. */
  readonly sd: ArrayLike<number>;
}

export function vwapSeries(bars: readonly Bar[]): { vwap: number[]; sd: number[] } {
  const v = new VwapFold().update(bars, 0);
  return { vwap: Array.from(v.vwap), sd: Array.from(v.sd) };
}

/** The band k standard deviations above (k > 0) or below (k < 0) the VWAP at index i. */
export function vwapBand(values: VwapValues, k: number, i: number): number {
  return values.vwap[i] + k * values.sd[i];
}
