// RSI (Wilder), the stochastic oscillator and MACD.

import type { Bar } from "../../analytics";
import {
  AlignedFold,
  emaStep,
  newEma,
  newWilder,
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
export class RsiFold extends AlignedFold<Bar, RsiState, { values: Values }> {
  constructor(private readonly n: number) {
    super({ values: [] });
  }
  protected init(): RsiState {
    return { gain: newWilder(), loss: newWilder() };
  }
  protected copy(s: RsiState): RsiState {
    return { gain: { ...s.gain }, loss: { ...s.loss } };
  }
  protected step(s: RsiState, bars: readonly Bar[], i: number): void {
    if (i === 0 || this.n <= 0) {
      this.out.values.push(null);
      return;
    }
    const d = bars[i].close - bars[i - 1].close;
    const gain = wilderStep(s.gain, this.n, Math.max(d, 0));
    const loss = wilderStep(s.loss, this.n, Math.max(-d, 0));
    this.out.values.push(gain === null || loss === null ? null : loss === 0 ? 100 : 100 - 100 / (1 + gain / loss));
  }
}

export interface StochValues {
  /** Raw %K: where the close stands in the range of the last n bars. */
  readonly raw: Values;
  readonly k: Values;
  readonly d: Values;
}

/** %K = the mean of `smooth` raw values, %D = the mean of `dlen` %K values; 50 over a flat range. */
export class StochFold extends AlignedFold<Bar, null, { raw: Values; k: Values; d: Values }> {
  constructor(
    private readonly n: number,
    private readonly smooth: number,
    private readonly dlen: number,
  ) {
    super({ raw: [], k: [], d: [] });
  }
  protected init() {
    return null;
  }
  protected copy() {
    return null;
  }
  protected step(_s: null, bars: readonly Bar[], i: number): void {
    const n = this.n;
    let raw: number | null = null;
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
    out.k.push(windowMean(out.raw, this.smooth, i));
    out.d.push(windowMean(out.k, this.dlen, i));
  }
}

interface MacdState {
  fast: EmaState;
  slow: EmaState;
  signal: EmaState;
}

export interface MacdValues {
  readonly macd: Values;
  readonly signal: Values;
  readonly histogram: Values;
}

/** MACD line = EMA(fast) − EMA(slow); signal = its EMA seeded with the mean of its first values. */
export class MacdFold extends AlignedFold<Bar, MacdState, { macd: Values; signal: Values; histogram: Values }> {
  constructor(
    private readonly fast: number,
    private readonly slow: number,
    private readonly signalLength: number,
  ) {
    super({ macd: [], signal: [], histogram: [] });
  }
  protected init(): MacdState {
    return { fast: newEma(), slow: newEma(), signal: newEma() };
  }
  protected copy(s: MacdState): MacdState {
    return { fast: { ...s.fast }, slow: { ...s.slow }, signal: { ...s.signal } };
  }
  protected step(s: MacdState, bars: readonly Bar[], i: number): void {
    const c = bars[i].close;
    const f = emaStep(s.fast, this.fast, c);
    const sl = emaStep(s.slow, this.slow, c);
    const line = f === null || sl === null ? null : f - sl;
    const signal = line === null ? null : emaStep(s.signal, this.signalLength, line);
    this.out.macd.push(line);
    this.out.signal.push(signal);
    this.out.histogram.push(line === null || signal === null ? null : line - signal);
  }
}

export function rsiSeries(bars: readonly Bar[], n: number): Values {
  return new RsiFold(n).update(bars, 0).values;
}

export function stochSeries(bars: readonly Bar[], n: number, smooth: number, dlen: number): StochValues {
  return new StochFold(n, smooth, dlen).update(bars, 0);
}

export function macdSeries(bars: readonly Bar[], fast: number, slow: number, signal: number): MacdValues {
  return new MacdFold(fast, slow, signal).update(bars, 0);
}
