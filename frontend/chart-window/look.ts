// A chart's "look": the part of its settings that workspaces, presets and the
// per-symbol memory capture and apply again. The preference fields are read from
// and written to `ChartViewPrefs` here; the anchored VWAP and the drawing lists
// belong to the chart state that owns them and pass through as they are.

import { themeIdOf } from "../chart/themes";
import { patchedPrefs, type ChartViewPrefs } from "./prefs/viewPrefs";

/** The look's fields that are chart preferences (`theme` is `themeName`). */
export const lookPrefKeys = Object.freeze([
  "view",
  "showComposite",
  "display",
  "vaPercent",
  "metric",
  "autoRefsOn",
  "periodMinutes",
  "ticksPerLevel",
  "sessionStart",
  "sessionEnd",
  "ibPeriods",
  "showVwap",
  "cvdOn",
  "cvdPosColor",
  "cvdNegColor",
  "cvdLineWidth",
  "cvdStripHeight",
  "cvdOpacity",
  "styleOverrides",
  "profileSets",
  "showSetLegend",
  "timezone",
] as const satisfies readonly (keyof ChartViewPrefs)[]);

/** The look's fields kept by other parts of the chart's state. */
export const lookStateKeys = Object.freeze([
  "vwapAnchored",
  "vwapAnchorPeriod",
  "drawings",
  "cameraDrawings",
  "manualLines",
  "manualZones",
] as const);

type LookPrefKey = (typeof lookPrefKeys)[number];
type LookStateKey = (typeof lookStateKeys)[number];

export type LookState = Partial<Record<LookStateKey, unknown>>;

export type ChartLook = Partial<Pick<ChartViewPrefs, LookPrefKey>> & { theme?: string } & LookState;

/** The look of the current settings, with the given state fields. */
export function captureLook(prefs: ChartViewPrefs, state: LookState = {}): ChartLook {
  const look: Record<string, unknown> = { theme: prefs.themeName };
  for (const k of lookPrefKeys) look[k] = prefs[k];
  for (const k of lookStateKeys) if (state[k] !== undefined) look[k] = state[k];
  return look as ChartLook;
}

/**
 * The settings with a look applied: every preference field the look holds replaces
 * the chart's (the theme through `themeIdOf`, a "single" view as "multi", sets
 * normalised as at load); fields it lacks stay. The state fields it holds are
 * answered for their owners.
 */
export function applyLook(
  prefs: ChartViewPrefs,
  look: Readonly<Record<string, unknown>>,
): { prefs: ChartViewPrefs; state: LookState } {
  const patch: Record<string, unknown> = {};
  if ("theme" in look) patch.themeName = themeIdOf(look.theme);
  for (const k of lookPrefKeys) if (k in look) patch[k] = look[k];
  if (patch.view === "single") patch.view = "multi";
  const state: Record<string, unknown> = {};
  for (const k of lookStateKeys) if (k in look) state[k] = look[k];
  return { prefs: patchedPrefs(prefs, patch), state };
}
