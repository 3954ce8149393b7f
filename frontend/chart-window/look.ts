// A chart's "look": the part of its settings that workspaces, presets and the
// per-symbol memory capture and apply again. The preference fields are read from
// and written to `ChartViewPrefs` here; the anchored VWAP and the drawing lists
// belong to the chart state that owns them and pass through as they are.

import type { LevelLine } from "../analytics/levelLines";
import { themeIdOf } from "../chart/themes";
import { normalizeTpoDrawings, type TpoDrawing } from "../chart/tpoDrawing";
import { normalizeManualLines, normalizeManualZones, type ManualZone } from "./prefs/levelSets";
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

/** The look's fields kept by other parts of the chart's state, as `applyLook` answers them. */
export type LookState = {
  readonly vwapAnchored?: boolean;
  readonly vwapAnchorPeriod?: number;
  readonly drawings?: readonly TpoDrawing[];
  readonly cameraDrawings?: readonly TpoDrawing[];
  readonly manualLines?: readonly LevelLine[];
  readonly manualZones?: readonly ManualZone[];
};

export type ChartLook = Partial<Pick<ChartViewPrefs, LookPrefKey>> & { theme?: string } & LookState;

/** The look of the current settings, with the given state fields. */
export function captureLook(prefs: ChartViewPrefs, state: LookState = {}): ChartLook {
  const look: Record<string, unknown> = { theme: prefs.themeName };
  for (const k of lookPrefKeys) look[k] = prefs[k];
  for (const k of lookStateKeys) if (state[k] !== undefined) look[k] = state[k];
  return look as ChartLook;
}

export interface AppliedLook {
  readonly prefs: ChartViewPrefs;
  readonly state: LookState;
  /** Drawings of the look that could not be read and were left out. */
  readonly droppedDrawings: number;
}

/**
 * The look's state fields read as the stored lists are: drawings through the
 * drawings' reader, lines and zones by the level-set file's rules, the anchored VWAP
 * as a switch and a period. A field of the wrong type is left out (the chart keeps
 * its own); entries that cannot be read are left out of their list.
 */
function lookStateOf(look: Readonly<Record<string, unknown>>): { state: LookState; dropped: number } {
  const state: { -readonly [K in keyof LookState]: LookState[K] } = {};
  let dropped = 0;
  if (typeof look.vwapAnchored === "boolean") state.vwapAnchored = look.vwapAnchored;
  const period = look.vwapAnchorPeriod;
  if (typeof period === "number" && Number.isFinite(period) && period >= 0) state.vwapAnchorPeriod = Math.floor(period);
  for (const [key, list] of [
    ["drawings", "level"],
    ["cameraDrawings", "chart"],
  ] as const) {
    if (!(key in look) || look[key] === undefined) continue;
    const read = normalizeTpoDrawings(look[key], list);
    state[key] = read.drawings;
    dropped += read.dropped;
  }
  if ("manualLines" in look && look.manualLines !== undefined)
    state.manualLines = normalizeManualLines(look.manualLines);
  if ("manualZones" in look && look.manualZones !== undefined)
    state.manualZones = normalizeManualZones(look.manualZones);
  return { state, dropped };
}

/**
 * The settings with a look applied: every preference field the look holds replaces
 * the chart's (the theme through `themeIdOf`, a "single" view as "multi", sets
 * normalised as at load); fields it lacks stay. The state fields it holds are
 * answered, read as stored lists are, for their owners.
 */
export function applyLook(prefs: ChartViewPrefs, look: Readonly<Record<string, unknown>>): AppliedLook {
  const patch: Record<string, unknown> = {};
  if ("theme" in look) patch.themeName = themeIdOf(look.theme);
  for (const k of lookPrefKeys) if (k in look) patch[k] = look[k];
  if (patch.view === "single") patch.view = "multi";
  const { state, dropped } = lookStateOf(look);
  return { prefs: patchedPrefs(prefs, patch), state, droppedDrawings: dropped };
}
