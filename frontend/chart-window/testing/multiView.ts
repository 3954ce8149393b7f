// The multi-day chart of a stored preference record, as the canvas's tests and
// benchmarks draw it: the record read as a chart reads it at start, then the
// chart pipeline's display options, effective theme and day groups. Each derived
// value is the same object while its inputs are, so the canvas neither lays out
// nor builds a profile again.

import type { ChartDataset } from "../../chart/chartDefaults";
import type { ProfileGroup } from "../../chart/layout";
import type { DisplayOptions } from "../../chart/style";
import type { ChartTheme } from "../../chart/themes";
import { createChartPipeline } from "../../chart/derive/pipeline";
import { readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";

/** A stored preference record (only the fields it holds are read). */
export type MultiViewPrefs = Readonly<Record<string, unknown>>;

export interface MultiView {
  readonly options: DisplayOptions;
  readonly theme: ChartTheme;
  readonly groups: readonly ProfileGroup[];
}

const asStored = {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: true,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
} as const;

/** A derivation with its own memo: one per chart. */
export function createMultiView(): (prefs: MultiViewPrefs, dataset: ChartDataset) => MultiView {
  const pipeline = createChartPipeline();
  let lastStored: MultiViewPrefs | undefined;
  let read: ChartViewPrefs | undefined;
  return (stored, dataset) => {
    if (read === undefined || stored !== lastStored) {
      lastStored = stored;
      read = { ...readChartPrefs(stored, asStored).prefs, view: "multi" };
    }
    const d = pipeline({ dataset, prefs: read, now: Date.now });
    return { options: d.options, theme: d.theme, groups: d.dayGroups };
  };
}
