// Wilder's ATR and the bands built on deviations and ranges: Bollinger, Keltner
// and Supertrend.

import type { Bar } from "../../analytics/types";
import {
  AlignedFold,
  emaStep,
  newEma,
  newWilder,
  toValues,
  wilderStep,
  type EmaState,
  type Values,
  type WilderState,
} from "./alignedFold";

function trueRange(bars: ArrayLike<Bar>, i: number): number {
  const b = bars[i];
  const pc = bars[i - 1].close;
  return Math.max(b.high - b.low, Math.abs(b.high - pc), Math.abs(b.low - pc));
}

/** One ATR step: NaN for the first bar (it has no true range) and until n true ranges were seen. */
function atrStep(s: WilderState, n: number, bars: ArrayLike<Bar>, i: number): number {
  return i === 0 || n <= 0 ? NaN : wilderStep(s, n, trueRange(bars, i));
}

export class AtrFold extends AlignedFold<Bar, WilderState, "values"> {
  constructor(private readonly n: number) {
    super(["values"]);
  }
  protected init() {
    return newWilder();
  }
  protected copy(s: WilderState) {
    return { ...s };
  }
  protected step(s: WilderState, bars: ArrayLike<Bar>, i: number): void {
    this.out.values.push(atrStep(s, this.n, bars, i));
  }
}

/** Mean of the last n closes ± mult population standard deviations. */
export class BollingerFold extends AlignedFold<Bar, null, "basis" | "upper" | "lower"> {
  constructor(
    private readonly n: number,
    private readonly mult: number,
  ) {
    super(["basis", "upper", "lower"]);
  }
  protected init() {
    return null;
  }
  protected copy() {
    return null;
  }
  protected step(_s: null, bars: ArrayLike<Bar>, i: number): void {
    const n = this.n;
    const out = this.out;
    if (n <= 0 || i < n - 1) {
      out.basis.push(NaN);
      out.upper.push(NaN);
      out.lower.push(NaN);
      return;
    }
    let sum = 0;
    for (let k = i - n + 1; k <= i; k++) sum += bars[k].close;
    const m = sum / n;
    let sq = 0;
    for (let k = i - n + 1; k <= i; k++) sq += (bars[k].close - m) ** 2;
    const sd = Math.sqrt(sq / n);
    out.basis.push(m);
    out.upper.push(m + this.mult * sd);
    out.lower.push(m - this.mult * sd);
  }
}

interface KeltnerState {
  ema: EmaState;
  atr: WilderState;
}

/** EMA basis ± mult × ATR. */
export class KeltnerFold extends AlignedFold<Bar, KeltnerState, "basis" | "upper" | "lower"> {
  constructor(
    private readonly n: number,
    private readonly atrLength: number,
    private readonly mult: number,
  ) {
    super(["basis", "upper", "lower"]);
  }
  protected init(): KeltnerState {
    return { ema: newEma(), atr: newWilder() };
  }
  protected copy(s: KeltnerState): KeltnerState {
    return { ema: { ...s.ema }, atr: { ...s.atr } };
  }
  protected step(s: KeltnerState, bars: ArrayLike<Bar>, i: number): void {
    const basis = emaStep(s.ema, this.n, bars[i].close);
    const atr = atrStep(s.atr, this.atrLength, bars, i);
    this.out.basis.push(basis);
    // NaN where either is missing.
    this.out.upper.push(basis + this.mult * atr);
    this.out.lower.push(basis - this.mult * atr);
  }
}

interface SupertrendState {
  atr: WilderState;
  started: boolean;
  upper: number;
  lower: number;
  dir: 1 | -1;
}

/** ATR bands about the bar's middle that only tighten until the close crosses them. */
export class SupertrendFold extends AlignedFold<Bar, SupertrendState, "line" | "dir" | "upper" | "lower"> {
  constructor(
    private readonly atrLength: number,
    private readonly mult: number,
  ) {
    super(["line", "dir", "upper", "lower"]);
  }
  protected init(): SupertrendState {
    return { atr: newWilder(), started: false, upper: NaN, lower: NaN, dir: 1 };
  }
  protected copy(s: SupertrendState): SupertrendState {
    return { ...s, atr: { ...s.atr } };
  }
  protected step(s: SupertrendState, bars: ArrayLike<Bar>, i: number): void {
    const out = this.out;
    const atr = atrStep(s.atr, this.atrLength, bars, i);
    if (Number.isNaN(atr)) {
      out.line.push(NaN);
      out.dir.push(NaN);
      out.upper.push(NaN);
      out.lower.push(NaN);
      return;
    }
    const b = bars[i];
    const mid = (b.high + b.low) / 2;
    const basicUpper = mid + this.mult * atr;
    const basicLower = mid - this.mult * atr;
    if (!s.started) {
      s.started = true;
      s.upper = basicUpper;
      s.lower = basicLower;
      s.dir = b.close >= mid ? 1 : -1;
    } else {
      const prevClose = bars[i - 1].close;
      if (basicUpper < s.upper || prevClose > s.upper) s.upper = basicUpper;
      if (basicLower > s.lower || prevClose < s.lower) s.lower = basicLower;
      if (s.dir === 1 && b.close < s.lower) s.dir = -1;
      else if (s.dir === -1 && b.close > s.upper) s.dir = 1;
    }
    out.line.push(s.dir === 1 ? s.lower : s.upper);
    out.dir.push(s.dir);
    out.upper.push(s.upper);
    out.lower.push(s.lower);
  }
}

export function atrSeries(bars: readonly Bar[], n: number): Values {
  return toValues(new AtrFold(n).update(bars, 0).values);
}

export interface BandValues {
  readonly basis: Values;
  readonly upper: Values;
  readonly lower: Values;
}

const bands = (v: { basis: Float64Array; upper: Float64Array; lower: Float64Array }): BandValues => ({
  basis: toValues(v.basis),
  upper: toValues(v.upper),
  lower: toValues(v.lower),
});

export function bollingerSeries(bars: readonly Bar[], n: number, mult: number): BandValues {
  return bands(new BollingerFold(n, mult).update(bars, 0));
}

export function keltnerSeries(bars: readonly Bar[], n: number, atrLength: number, mult: number): BandValues {
  return bands(new KeltnerFold(n, atrLength, mult).update(bars, 0));
}

export interface SupertrendValues {
  /** The lower band while the trend is up, the upper band while it is down. */
  readonly line: Values;
  /** +1 up, −1 down; null before the first ATR. */
  readonly dir: (1 | -1 | null)[];
  readonly upper: Values;
  readonly lower: Values;
}

export function supertrendSeries(bars: readonly Bar[], atrLength: number, mult: number): SupertrendValues {
  const v = new SupertrendFold(atrLength, mult).update(bars, 0);
  return {
    line: toValues(v.line),
    dir: toValues(v.dir) as (1 | -1 | null)[],
    upper: toValues(v.upper),
    lower: toValues(v.lower),
  };
}
