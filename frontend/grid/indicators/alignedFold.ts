// Indicator folds: one value per input in each output, kept between updates so
// that a live tail change costs only the changed bars (see series/tailFold.ts).
//
// A fold's outputs are columns of doubles, NaN where the indicator is not yet
// defined: a cell's series run to 100,000 bars and more, and an array holding
// numbers and nulls stores every number as its own heap object, which costs more
// than the maths. The pure `<name>Series` functions answer plain lists with null
// in the gaps.

import { Column } from "../series/column";
import { TailFold } from "../series/tailFold";

/** Values aligned with the bars; null where the indicator is not yet defined. */
export type Values = (number | null)[];

/** NaN gaps as null. */
export function toValues(column: Float64Array): Values {
  const out: Values = new Array(column.length);
  for (let i = 0; i < column.length; i++) out[i] = Number.isNaN(column[i]) ? null : column[i];
  return out;
}

type Views<K extends string> = { [P in K]: Float64Array };

export abstract class AlignedFold<In, S, K extends string> extends TailFold<In, S> {
  protected readonly out: { [P in K]: Column };
  private readonly columns: Column[];
  private readonly keys: readonly K[];

  protected constructor(keys: readonly K[]) {
    super();
    this.keys = keys;
    this.out = Object.fromEntries(keys.map((k) => [k, new Column()])) as { [P in K]: Column };
    this.columns = keys.map((k) => this.out[k]);
  }

  protected lengths(): number[] {
    return this.columns.map((c) => c.length);
  }

  protected cut(lens: readonly number[] | null): void {
    this.columns.forEach((c, k) => {
      const len = lens === null ? 0 : lens[k];
      if (c.length > len) c.length = len;
    });
  }

  /** The outputs for `input`, of which the items before `changedFrom` are those of the previous update. */
  update(input: ArrayLike<In>, changedFrom: number): Views<K> {
    // Sized once for the whole list, rather than grown bar by bar.
    for (const c of this.columns) c.reserve(input.length);
    this.run(input, changedFrom);
    return Object.fromEntries(this.keys.map((k) => [k, this.out[k].values])) as Views<K>;
  }
}

/** The mean of values[i − n + 1 .. i], or NaN when any of them is NaN or there are fewer than n. */
export function windowMean(values: ArrayLike<number>, n: number, i: number): number {
  if (n <= 0 || i < n - 1) return NaN;
  if (n === 1) return values[i];
  let sum = 0;
  for (let k = i - n + 1; k <= i; k++) sum += values[k];
  return sum / n;
}

/** State of a moving average seeded with the simple mean of its first n values. */
export interface EmaState {
  count: number;
  sum: number;
  value: number;
}

export const newEma = (): EmaState => ({ count: 0, sum: 0, value: NaN });

/**
 * Feeds one value to an average seeded with the mean of the first n values, then
 * smoothed exponentially (α = 2 / (n + 1)) or Wilder's way ((value × (n − 1) + x) / n);
 * answers the average, or NaN while fewer than n values were fed.
 */
function seededStep(s: EmaState, n: number, x: number, wilder: boolean): number {
  if (n <= 0) return NaN;
  s.count++;
  if (s.count < n) {
    s.sum += x;
    return NaN;
  }
  if (s.count === n) {
    s.sum += x;
    s.value = s.sum / n;
  } else if (wilder) s.value = (s.value * (n - 1) + x) / n;
  else {
    const alpha = 2 / (n + 1);
    s.value = x * alpha + s.value * (1 - alpha);
  }
  return s.value;
}

export const emaStep = (s: EmaState, n: number, x: number): number => seededStep(s, n, x, false);

/** State of a Wilder average. */
export type WilderState = EmaState;

export const newWilder = newEma;

export const wilderStep = (s: WilderState, n: number, x: number): number => seededStep(s, n, x, true);
