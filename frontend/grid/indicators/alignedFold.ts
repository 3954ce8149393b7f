// Indicator folds: one value per input in each output, kept between updates so
// that a live tail change costs only the changed bars (see series/tailFold.ts).

import { TailFold, cutArrays } from "../series/tailFold";

/** Values aligned with the bars; null where the indicator is not yet defined. */
export type Values = (number | null)[];

export abstract class AlignedFold<In, S, O extends Record<string, unknown[]>> extends TailFold<In, S> {
  private readonly arrays: unknown[][];

  protected constructor(readonly out: O) {
    super();
    this.arrays = Object.values(out);
  }

  protected lengths(): number[] {
    return this.arrays.map((a) => a.length);
  }

  protected cut(lens: readonly number[] | null): void {
    cutArrays(this.arrays, lens);
  }

  /** The outputs for `input`, of which the items before `changedFrom` are those of the previous update. */
  update(input: readonly In[], changedFrom: number): O {
    this.run(input, changedFrom);
    return this.out;
  }
}

/** The mean of values[i − n + 1 .. i], or null when any of them is null or there are fewer than n. */
export function windowMean(values: readonly (number | null)[], n: number, i: number): number | null {
  if (n <= 0 || i < n - 1) return null;
  if (n === 1) return values[i];
  let sum = 0;
  for (let k = i - n + 1; k <= i; k++) {
    const v = values[k];
    if (v === null) return null;
    sum += v;
  }
  return sum / n;
}

/** State of an exponential average seeded with the simple mean of its first n values. */
export interface EmaState {
  count: number;
  sum: number;
  value: number;
}

export const newEma = (): EmaState => ({ count: 0, sum: 0, value: NaN });

/** Feeds one value; answers the average, or null while fewer than n values were fed. */
export function emaStep(s: EmaState, n: number, x: number): number | null {
  if (n <= 0) return null;
  s.count++;
  if (s.count < n) {
    s.sum += x;
    return null;
  }
  if (s.count === n) {
    s.sum += x;
    s.value = s.sum / n;
  } else {
    const alpha = 2 / (n + 1);
    s.value = x * alpha + s.value * (1 - alpha);
  }
  return s.value;
}

/** State of a Wilder average seeded with the simple mean of its first n values. */
export type WilderState = EmaState;

export const newWilder = newEma;

/** Feeds one value; answers the average, or null while fewer than n values were fed. */
export function wilderStep(s: WilderState, n: number, x: number): number | null {
  if (n <= 0) return null;
  s.count++;
  if (s.count < n) {
    s.sum += x;
    return null;
  }
  if (s.count === n) {
    s.sum += x;
    s.value = s.sum / n;
  } else s.value = (s.value * (n - 1) + x) / n;
  return s.value;
}
