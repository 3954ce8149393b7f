// The indicator values a cell paints: one fold per instance, kept between updates so
// that a live tail change costs only the changed bars. The folds' columns are reused
// (an answer is valid until the next update); NaN marks a gap.

import type { Bar } from "../../../analytics";
import {
  AtrFold,
  BollingerFold,
  CvdFold,
  EmaFold,
  KeltnerFold,
  MacdFold,
  RsiFold,
  SmaFold,
  StochFold,
  SupertrendFold,
  VwapFold,
  indicatorParam,
  type IndicatorInstance,
} from "../../indicators";
import type { DeltaSeries, GridTimeframe } from "../../series";

export type IndicatorValues =
  | { readonly type: "vwap"; readonly vwap: Float64Array; readonly sd: Float64Array }
  | { readonly type: "ema" | "sma" | "rsi" | "atr" | "cvd"; readonly values: Float64Array }
  | {
      readonly type: "bollinger" | "keltner";
      readonly basis: Float64Array;
      readonly upper: Float64Array;
      readonly lower: Float64Array;
    }
  | { readonly type: "supertrend"; readonly line: Float64Array; readonly dir: Float64Array }
  | { readonly type: "stoch"; readonly k: Float64Array; readonly d: Float64Array }
  | {
      readonly type: "macd";
      readonly macd: Float64Array;
      readonly signal: Float64Array;
      readonly histogram: Float64Array;
    };

/** Indicator id → its values, for the instances that have any on these bars. */
export type OverlayData = ReadonlyMap<string, IndicatorValues>;

/** The parameters each type reads, with their defaults when the instance lacks them. */
export function indicatorSettings(inst: IndicatorInstance): number[] {
  const p = (key: string, fallback: number) => indicatorParam(inst, key, fallback);
  switch (inst.type) {
    case "ema":
    case "sma":
      return [p("length", 20)];
    case "bollinger":
      return [p("length", 20), p("mult", 2)];
    case "keltner":
      return [p("length", 20), p("atrlen", 10), p("mult", 2)];
    case "supertrend":
      return [p("length", 10), p("mult", 3)];
    case "rsi":
      return [p("length", 14)];
    case "stoch":
      return [p("length", 14), p("smooth", 3), p("dlen", 3)];
    case "macd":
      return [p("fast", 12), p("slow", 26), p("signal", 9)];
    case "atr":
      return [p("length", 14)];
    default:
      return [];
  }
}

interface Worker {
  readonly key: string;
  update(bars: readonly Bar[], deltas: DeltaSeries, from: number): IndicatorValues;
}

function workerFor(inst: IndicatorInstance): Worker | null {
  const s = indicatorSettings(inst);
  const key = `${inst.type}:${s.join(",")}`;
  const on = <T>(fold: { update(bars: readonly Bar[], from: number): T }, wrap: (v: T) => IndicatorValues): Worker => ({
    key,
    update: (bars, _d, from) => wrap(fold.update(bars, from)),
  });
  switch (inst.type) {
    case "vwap":
      return on(new VwapFold(), (v) => ({ type: "vwap", ...v }));
    case "ema":
      return on(new EmaFold(s[0]), (v) => ({ type: "ema", values: v.values }));
    case "sma":
      return on(new SmaFold(s[0]), (v) => ({ type: "sma", values: v.values }));
    case "bollinger":
      return on(new BollingerFold(s[0], s[1]), (v) => ({ type: "bollinger", ...v }));
    case "keltner":
      return on(new KeltnerFold(s[0], s[1], s[2]), (v) => ({ type: "keltner", ...v }));
    case "supertrend":
      return on(new SupertrendFold(s[0], s[1]), (v) => ({ type: "supertrend", line: v.line, dir: v.dir }));
    case "rsi":
      return on(new RsiFold(s[0]), (v) => ({ type: "rsi", values: v.values }));
    case "stoch":
      return on(new StochFold(s[0], s[1], s[2]), (v) => ({ type: "stoch", k: v.k, d: v.d }));
    case "macd":
      return on(new MacdFold(s[0], s[1], s[2]), (v) => ({ type: "macd", ...v }));
    case "atr":
      return on(new AtrFold(s[0]), (v) => ({ type: "atr", values: v.values }));
    case "cvd": {
      const fold = new CvdFold();
      return { key, update: (_b, d, from) => ({ type: "cvd", values: fold.update(d.close, from).values }) };
    }
    default:
      return null;
  }
}

export interface OverlayBuilder {
  /**
   * The values of every instance for the bars, of which those before `changedFrom`
   * are the same as in the previous update (pass 0 for other bars). VWAP only on
   * intraday timeframes; nothing without bars.
   */
  update(
    bars: readonly Bar[],
    deltas: DeltaSeries,
    indicators: readonly IndicatorInstance[],
    tf: GridTimeframe,
    changedFrom: number,
  ): OverlayData;
}

export function createOverlayBuilder(): OverlayBuilder {
  let workers = new Map<string, Worker>();
  return {
    update(bars, deltas, indicators, tf, changedFrom) {
      const next = new Map<string, Worker>();
      const out = new Map<string, IndicatorValues>();
      for (const inst of indicators) {
        if (bars.length === 0 || (inst.type === "vwap" && tf.kind !== "intraday")) continue;
        const fresh = workerFor(inst);
        if (fresh === null) continue;
        const kept = workers.get(inst.id);
        // A kept fold resumes; a new instance or changed parameters start over.
        const worker = kept && kept.key === fresh.key ? kept : fresh;
        next.set(inst.id, worker);
        out.set(inst.id, worker.update(bars, deltas, worker === kept ? changedFrom : 0));
      }
      workers = next;
      return out;
    },
  };
}
