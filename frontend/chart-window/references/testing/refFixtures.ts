// Small charts for the reference tests: sessions written as their 30-minute
// periods [open, high, low, close] from 09:30 New York on consecutive weekdays,
// one RTH set shown on every day, a tick multiplier of 1 (rows of 0.25), and the
// chart's derivation over them.

import { tradingDayKey } from "../../../analytics/exchangeTime";
import type { Session } from "../../../analytics/sessions";
import { testBars, type TestPeriod } from "../../../analytics/testProfiles";
import type { ChartDataset } from "../../../chart/chartDefaults";
import { createChartPipeline, type ChartDerived } from "../../../chart/derive/pipeline";
import type { ProfileSet } from "../../../chart/profileSets";
import { allOffPrefs } from "../../prefs/chartPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../../prefs/viewPrefs";
import type { ChartReferencesInput } from "../chartReferences";

const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };

/** The first-start settings as a chart reads them. */
export const firstStartPrefs: ChartViewPrefs = readChartPrefs(allOffPrefs, {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: false,
  marks,
}).prefs;

const everyDay = { today: true, yesterday: true, thisWeek: true, thisMonth: true, everythingElse: true };

/** The first-start RTH set, shown on every day. */
export const rthSet: ProfileSet = {
  ...firstStartPrefs.profileSets.find((s) => s.id === "rth")!,
  display: everyDay,
};

/** Settings of one RTH set, every feature off, rows of one tick, with a patch laid over. */
export function testPrefs(patch: Readonly<Record<string, unknown>> = {}): ChartViewPrefs {
  return patchedPrefs(firstStartPrefs, {
    profileSets: [rthSet],
    display: { ...firstStartPrefs.display, tickMult: 1 },
    cumOn: false,
    showVwap: false,
    ...patch,
  });
}

/** Sessions on consecutive weekdays from Monday 2026-01-05. */
export function testDataset(days: readonly (readonly TestPeriod[])[], from = 0): ChartDataset {
  const sessions: Session[] = days.map((periods, i) => {
    const bars = testBars(from + i, periods);
    const key = tradingDayKey(bars[0].time);
    return { key, label: key.slice(5), bars };
  });
  return { source: "imported", name: "Test", sessions, warnings: [], instrument: "ES" };
}

export const testNow = Date.UTC(2026, 0, 10, 12);

/** One derivation per call: a fresh pipeline over the dataset and settings. */
export function derive(dataset: ChartDataset, prefs: ChartViewPrefs): ChartDerived {
  return createChartPipeline()({ dataset, prefs, now: () => testNow });
}

/** The references' input of a chart with nothing held, drawn, planned or live, with a patch laid over. */
export function plainRefsInput(
  derived: ChartDerived,
  prefs: ChartViewPrefs,
  dataset: ChartDataset,
  nowMs: number,
  extra: Partial<ChartReferencesInput> = {},
): ChartReferencesInput {
  return {
    derived,
    prefs,
    dataset,
    held: [],
    holdLevels: false,
    manualLines: [],
    manualZones: [],
    planLines: [],
    feedLive: false,
    nowMs,
    vwapAnchor: { on: false, period: 1 },
    ...extra,
  };
}
