// RSI (Wilder), the stochastic oscillator and MACD.

import type { Bar } from "../../analytics/types";
import {
  AlignedFold,
  emaStep,
  newEma,
  newWilder,
  toValues,
  wilderStep,
  windowMean,
  type EmaState,
  type Values,
  type WilderState,
} from "./alignedFold";

interface RsiState {
  gain: WilderState;
  loss: WilderState;
}

/** Wilder's RSI: first defined at index n, from the mean gain and loss of the first n changes. */
export class RsiFold extends AlignedFold<Bar, RsiState, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init(): RsiState {
    return { gain: newWilder(), loss: newWilder() };
  }
  protected copy(s: RsiState): RsiState {
    return { gain: { ...s.gain }, loss: { ...s.loss } };
  }
  protected step(s: RsiState, bars: ArrayLike<Bar>, i: number): void {
    if (i === 0 || this.n <= 0) {
      this.out.values.push(NaN);
      return;
    }
    const d = bars[i].close - bars[i - 1].close;
    const gain = wilderStep(s.gain, this.n, Math.max(d, 0));
    const loss = wilderStep(s.loss, this.n, Math.max(-d, 0));
    this.out.values.push(loss === 0 ? 100 : 100 - 100 / (1 + gain / loss));
  }
}

/** %K = the mean of `smooth` raw values, %D = the mean of `dlen` %K values; 50 over a flat range. */
export class StochFold extends AlignedFold<Bar, null, "raw" | "k" | "d"> {
  constructor(
    private readonly n: number,
    private readonly smooth: number,
    private readonly dlen: number,
  ) {
    super(["raw", "k", "d"]);
  }
  protected init() {
    return null;
  }
  protected copy() {
    return null;
  }
  protected step(_s: null, bars: ArrayLike<Bar>, i: number): void {
    const n = this.n;
    let raw = NaN;
    if (n > 0 && i >= n - 1) {
      let hi = -Infinity;
      let lo = Infinity;
      for (let k = i - n + 1; k <= i; k++) {
        if (bars[k].high > hi) hi = bars[k].high;
        if (bars[k].low < lo) lo = bars[k].low;
      }
      raw = hi - lo <= 0 ? 50 : (100 * (bars[i].close - lo)) / (hi - lo);
    }
    const out = this.out;
    out.raw.push(raw);
    out.k.push(windowMean(out.raw.raw, this.smooth, i));
    out.d.push(windowMean(out.k.raw, this.dlen, i));
  }
}

interface MacdState {
  fast: EmaState;
  slow: EmaState;
  signal: EmaState;
}

/** MACD line = EMA(fast) − EMA(slow); signal = its EMA seeded with the mean of its first values. */
export class MacdFold extends AlignedFold<Bar, MacdState, "macd" | "signal" | "histogram"> {
  constructor(
    private readonly fast: number,
    private readonly slow: number,
    private readonly signalLength: number,
  ) {
    super(["macd", "signal", "histogram"]);
  }
  protected init(): MacdState {
    return { fast: newEma(), slow: newEma(), signal: newEma() };
  }
  protected copy(s: MacdState): MacdState {
    return { fast: { ...s.fast }, slow: { ...s.slow }, signal: { ...s.signal } };
  }
  protected step(s: MacdState, bars: ArrayLike<Bar>, i: number): void {
    const c = bars[i].close;
    const line = emaStep(s.fast, this.fast, c) - emaStep(s.slow, this.slow, c);
    const signal = Number.isNaN(line) ? NaN : emaStep(s.signal, this.signalLength, line);
    this.out.macd.push(line);
    this.out.signal.push(signal);
    this.out.histogram.push(line - signal);
  }
}

export function rsiSeries(bars: readonly Bar[], n: number): Values {
  return toValues(new RsiFold(n).update(bars, 0).values);
}

export interface StochValues {
  /** Raw %K: where the close stands in the range of the last n bars. */
  readonly raw: Values;
  readonly k: Values;
  readonly d: Values;
}

export function stochSeries(bars: readonly Bar[], n: number, smooth: number, dlen: number): StochValues {
  const v = new StochFold(n, smooth, dlen).update(bars, 0);
  return { raw: toValues(v.raw), k: toValues(v.k), d: toValues(v.d) };
}

export interface MacdValues {
  readonly macd: Values;
  readonly signal: Values;
  readonly histogram: Values;
}

export function macdSeries(bars: readonly Bar[], fast: number, slow: number, signal: number): MacdValues {
  const v = new MacdFold(fast, slow, signal).update(bars, 0);
  return { macd: toValues(v.macd), signal: toValues(v.signal), histogram: toValues(v.histogram) };
}
