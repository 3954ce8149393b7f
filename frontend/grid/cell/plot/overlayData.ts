// The indicator values a cell paints: one fold per instance, from its registry
// entry's calculation, kept between updates so that a live tail change costs only
// the changed bars. The folds' columns are reused (an answer is valid until the
// next update); NaN marks a gap.

import type { Bar } from "../../../analytics/types";
import { indicatorEntry, indicatorParam, type IndicatorFold, type IndicatorInstance } from "../../indicators";
import type { DeltaSeries, GridTimeframe } from "../../series";

/** What an instance's calculation answered; its entry's painter knows the shape. */
export type IndicatorValues = unknown;

/** Indicator id → its values, for the instances that have any on these bars. */
export type OverlayData = ReadonlyMap<string, IndicatorValues>;

/** The parameters the instance's calculation reads, with its defaults when the instance lacks them. */
export function indicatorSettings(inst: IndicatorInstance): number[] {
  const calc = indicatorEntry(inst.type)?.calculation;
  return calc ? calc.settings((key, fallback) => indicatorParam(inst, key, fallback)) : [];
}

interface Worker {
  readonly key: string;
  readonly fold: IndicatorFold<IndicatorValues>;
}

function workerFor(inst: IndicatorInstance): Worker | null {
  const calc = indicatorEntry(inst.type)?.calculation;
  if (!calc) return null;
  const s = indicatorSettings(inst);
  return { key: `${inst.type}:${s.join(",")}`, fold: calc.fold(s) };
}

export interface OverlayBuilder {
  /**
   * The values of every instance for the bars, of which those before `changedFrom`
   * are the same as in the previous update (pass 0 for other bars). Intraday-only
   * indicators (VWAP) on intraday timeframes only; nothing without bars.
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
        if (bars.length === 0) continue;
        if (indicatorEntry(inst.type)?.calculation?.intradayOnly && tf.kind !== "intraday") continue;
        const fresh = workerFor(inst);
        if (fresh === null) continue;
        const kept = workers.get(inst.id);
        // A kept fold resumes; a new instance or changed parameters start over.
        const worker = kept && kept.key === fresh.key ? kept : fresh;
        next.set(inst.id, worker);
        out.set(inst.id, worker.fold.update(bars, deltas, worker === kept ? changedFrom : 0));
      }
      workers = next;
      return out;
    },
  };
}
