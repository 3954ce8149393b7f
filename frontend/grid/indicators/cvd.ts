// Cumulative volume delta: the running sum of the delta candles' closes from the
// first bar of the series, never reset.

import type { DeltaCandle } from "../series/timeframes";
import { AlignedFold } from "./alignedFold";

export class CvdFold extends AlignedFold<DeltaCandle, { cum: number }, "values"> {
  constructor() {
    super(["values"]);
  }
  protected init() {
    return { cum: 0 };
  }
  protected copy(s: { cum: number }) {
    return { ...s };
  }
  protected step(s: { cum: number }, deltas: ArrayLike<DeltaCandle>, i: number): void {
    s.cum += deltas[i].close;
    this.out.values.push(s.cum);
  }
}

export function cvdSeries(deltas: readonly DeltaCandle[]): number[] {
  return Array.from(new CvdFold().update(deltas, 0).values);
}
