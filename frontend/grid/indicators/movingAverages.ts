// Simple and exponential moving averages of closes and of value series.

import type { Bar } from "../../analytics/types";
import { AlignedFold, emaStep, newEma, toValues, windowMean, type EmaState, type Values } from "./alignedFold";

/** The mean of the last n closes from index n − 1 on, as a running sum. */
export class SmaFold extends AlignedFold<Bar, { sum: number }, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init() {
    return { sum: 0 };
  }
  protected copy(s: { sum: number }) {
    return { ...s };
  }
  protected step(s: { sum: number }, bars: ArrayLike<Bar>, i: number): void {
    const n = this.n;
    if (n <= 0) {
      this.out.values.push(NaN);
      return;
    }
    s.sum += bars[i].close;
    if (i >= n) s.sum -= bars[i - n].close;
    this.out.values.push(i >= n - 1 ? s.sum / n : NaN);
  }
}

/** α = 2 / (n + 1), seeded at index n − 1 with the mean of the first n closes. */
export class EmaFold extends AlignedFold<Bar, EmaState, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init() {
    return newEma();
  }
  protected copy(s: EmaState) {
    return { ...s };
  }
  protected step(s: EmaState, bars: ArrayLike<Bar>, i: number): void {
    this.out.values.push(emaStep(s, this.n, bars[i].close));
  }
}

/** The EMA of a value series (NaN gaps) from its first value on; later gaps stay gaps and are skipped. */
export class EmaOfValuesFold extends AlignedFold<number, EmaState, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init() {
    return newEma();
  }
  protected copy(s: EmaState) {
    return { ...s };
  }
  protected step(s: EmaState, values: ArrayLike<number>, i: number): void {
    const v = values[i];
    this.out.values.push(Number.isNaN(v) ? NaN : emaStep(s, this.n, v));
  }
}

/** The mean of the last n values when none of them is a gap; n = 1 gives the values themselves. */
export class SmaOfValuesFold extends AlignedFold<number, null, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init() {
    return null;
  }
  protected copy() {
    return null;
  }
  protected step(_s: null, values: ArrayLike<number>, i: number): void {
    this.out.values.push(windowMean(values, this.n, i));
  }
}

const gaps = (values: readonly (number | null)[]) => Float64Array.from(values, (v) => (v === null ? NaN : v));

export function smaSeries(bars: readonly Bar[], n: number): Values {
  return toValues(new SmaFold(n).update(bars, 0).values);
}

export function emaSeries(bars: readonly Bar[], n: number): Values {
  return toValues(new EmaFold(n).update(bars, 0).values);
}

export function emaOfValues(values: readonly (number | null)[], n: number): Values {
  return toValues(new EmaOfValuesFold(n).update(gaps(values), 0).values);
}

export function smaOfValues(values: readonly (number | null)[], n: number): Values {
  return toValues(new SmaOfValuesFold(n).update(gaps(values), 0).values);
}
