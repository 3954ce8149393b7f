// What the multi-day chart hands its canvas, derived from the chart's
// preferences and its dataset: the display options, the effective theme and the
// day groups of the enabled day sets. Each derived value is the same object while
// its inputs are, so the canvas neither lays out nor builds a profile again.

import type { ProfileConfigInput } from "../analytics/profileConfig";
import type { ChartDataset } from "../chart/chartDefaults";
import type { ProfileGroup } from "../chart/layout";
import { loadProfileSet, defaultProfileSets, type ProfileSet } from "../chart/profileSets";
import { defaultDisplayOptions, tickMultOf, type DisplayOptions } from "../chart/style";
import { colorModeOf, effectiveChartTheme, type ChartTheme } from "../chart/themes";
import { instrumentOf } from "../feeds/contracts";
import { createDayGroupsMemo } from "./dayGroups";

/** The preference fields the multi-day chart reads. */
export interface MultiViewPrefs {
  readonly themeName?: string;
  readonly chartMode?: string;
  readonly styleOverrides?: Readonly<Record<string, unknown>>;
  readonly display?: DisplayOptions;
  readonly profileSets?: readonly ProfileSet[];
  readonly vaPercent?: number;
  readonly metric?: string;
  readonly ibPeriods?: number;
  readonly afterCloseOn?: boolean;
}

export interface MultiView {
  readonly options: DisplayOptions;
  readonly theme: ChartTheme;
  readonly groups: readonly ProfileGroup[];
}

const noOverrides: ReadonlyMap<string, boolean> = new Map();

/** A derivation with its own memo: one per chart. */
export function createMultiView(): (prefs: MultiViewPrefs, dataset: ChartDataset) => MultiView {
  const dayGroups = createDayGroupsMemo();
  let lastDisplay: DisplayOptions | undefined;
  let options: DisplayOptions = defaultDisplayOptions;
  let lastSets: readonly ProfileSet[] | undefined;
  let sets: readonly ProfileSet[] = [];
  let lastInstrument: string | undefined;
  let baseConfig: ProfileConfigInput = {};
  return (prefs, dataset) => {
    if (prefs.display !== lastDisplay || lastDisplay === undefined) {
      lastDisplay = prefs.display;
      options = { ...defaultDisplayOptions, ...(prefs.display ?? {}) };
    }
    if (prefs.profileSets !== lastSets || lastSets === undefined) {
      lastSets = prefs.profileSets;
      sets = (prefs.profileSets ?? defaultProfileSets).map(loadProfileSet);
    }
    if (dataset.instrument !== lastInstrument) {
      lastInstrument = dataset.instrument;
      const { tickSize, pricePrecision } = instrumentOf(dataset.instrument);
      baseConfig = { tickSize, pricePrecision };
    }
    const chartMode = colorModeOf(prefs.chartMode);
    const theme = effectiveChartTheme(prefs.themeName, prefs.styleOverrides, chartMode);
    const groups = dayGroups({
      sessions: dataset.sessions,
      sets,
      vaPercent: prefs.vaPercent ?? 70,
      metric: prefs.metric === "volume" ? "volume" : "tpo",
      ibPeriods: prefs.ibPeriods ?? 2,
      chartMode,
      tickMult: tickMultOf(options),
      expandOverrides: noOverrides,
      baseConfig,
      afterCloseOn: prefs.afterCloseOn === true,
    });
    return { options, theme, groups };
  };
}
