// What the rail hands a style panel besides the style: the theme's letter and POC
// colours shown while a style has none of its own, and which tick data the chart has.

import type { ChartDataset } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import { darkTheme, type ChartTheme } from "../../chart/themes";

export interface StyleDefaults {
  readonly letters: { letter: string; single: string; out: string };
  readonly poc: { vpoc: string; tpoc: string; trail: string };
}

export function styleDefaultsOf(view: Pick<ChartDerived, "theme"> | null): StyleDefaults {
  const t: ChartTheme = view?.theme ?? darkTheme;
  return {
    letters: { letter: t.tpoIn, single: t.tpoSingle, out: t.tpoOut },
    poc: { vpoc: t.vpoc, tpoc: t.poc, trail: t.dynamicPoc },
  };
}

/**
 * Whether the chart's minute volume at price comes from trades (tick data) and so
 * carries the buyer and seller side: only a dataset of tick-feed trades has it.
 */
export function tickDataOf(dataset: Pick<ChartDataset, "source">): { data: boolean; sided: boolean } {
  const tick = dataset.source === "tick";
  return { data: tick, sided: tick };
}
