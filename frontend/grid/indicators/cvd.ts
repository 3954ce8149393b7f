// Cumulative volume delta: the running sum of the delta candles' closes from the
// first bar of the series, never reset.

import type { DeltaSeries } from "../series/timeframes";
import { AlignedFold } from "./alignedFold";

/** Folds the delta closes (`DeltaSeries.close`). */
export class CvdFold extends AlignedFold<number, { cum: number }, "values"> {
  constructor() {
    super(["values"]);
  }
  protected init() {
    return { cum: 0 };
  }
  protected copy(s: { cum: number }) {
    return { ...s };
  }
  protected step(s: { cum: number }, closes: ArrayLike<number>, i: number): void {
    s.cum += closes[i];
    this.out.values.push(s.cum);
  }
}

export function cvdSeries(deltas: DeltaSeries): number[] {
  return Array.from(new CvdFold().update(deltas.close, 0).values);
}
