// The chart's profile settings the watch profiles follow: its active session
// window's period, rows and hours, its value area and initial balance.

import type { ChartDerived } from "../../chart/derive/pipeline";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { WatchSettings } from "./watchFeed";

/** The regular session when the chart has no derived view yet. */
const regular = { start: 570, end: 960, period: 30, ticks: 1 };

export function watchSettingsOf(
  prefs: Pick<ChartViewPrefs, "vaPercent" | "metric" | "ibPeriods">,
  derived: Pick<ChartDerived, "activeWindow"> | null,
): WatchSettings {
  const w = derived?.activeWindow ?? regular;
  return {
    periodMinutes: w.period,
    ticksPerLevel: w.ticks,
    valueAreaPercent: prefs.vaPercent / 100,
    valueAreaMetric: prefs.metric,
    sessionStart: w.start,
    sessionEnd: w.end,
    initialBalancePeriods: prefs.ibPeriods,
  };
}
