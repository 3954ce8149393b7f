// The chart's level list (naked POC levels, the VWAP line, plan lines, the
// user's lines) and the user's own level operations on the levels store's lists,
// and the standing full-width lines of the prior periods and of the trend's
// cessation. Pure: the clock comes in.

import { autoLevelColors, nakedPocLevels } from "../../analytics/carriedRefs";
import type { LevelLine } from "../../analytics/levelLines";
import type { Profile } from "../../analytics/profile";
import type { CessationLevel } from "../../analytics/sessionPhase";
import { anchoredVwapLabel } from "../../analytics/vwapSteps";
import type { ReferenceRay } from "../../chart/paint/overlays";
import type { PriorLevelLine } from "../../chart/priorLevels";
import { adaptColor } from "../../chart/themes";
import type { ManualZone } from "../prefs/levelSets";

/** The VWAP line's value and name: "VWAP", or "aVWAP·P<n>" for an anchored one. */
export interface VwapLineValue {
  readonly price: number;
  readonly anchoredPeriod: number | null;
}

export function vwapLevelLine(v: VwapLineValue): LevelLine {
  return {
    id: "auto:vwap",
    price: v.price,
    label: v.anchoredPeriod === null ? "VWAP" : anchoredVwapLabel(v.anchoredPeriod),
    color: autoLevelColors.vwap,
    style: "solid",
    source: "auto",
    kind: "vwap",
  };
}

export interface LevelListInput {
  readonly nakedPocs: readonly LevelLine[];
  readonly vwap: VwapLineValue | null;
  readonly planLines: readonly LevelLine[];
  readonly manualLines: readonly LevelLine[];
}

/** The level lines in their order: naked POCs, VWAP, plans, the user's own. */
export function levelList(input: LevelListInput): LevelLine[] {
  return [
    ...input.nakedPocs,
    ...(input.vwap !== null && Number.isFinite(input.vwap.price) ? [vwapLevelLine(input.vwap)] : []),
    ...input.planLines,
    ...input.manualLines,
  ];
}

/** Naked POC levels of the main profiles up to a position (the newest in the multi view, else the focus). */
export function nakedPocLines(main: readonly Profile[], upTo: number): LevelLine[] {
  return nakedPocLevels(main, upTo);
}

// ---------------------------------------------------------------------------
// The user's own levels

const finite = (v: number | undefined): v is number => typeof v === "number" && Number.isFinite(v);

/** A line at the focus profile's POC; the list unchanged when it has none. */
export function addLineAtPoc(lines: readonly LevelLine[], focus: Profile | undefined, now: number): LevelLine[] {
  if (focus === undefined || !finite(focus.poc)) return [...lines];
  return [
    ...lines,
    {
      id: `m:${now}`,
      price: focus.poc,
      label: "Line",
      color: autoLevelColors.custom,
      style: "solid",
      source: "manual",
      kind: "custom",
      createdAt: now,
    },
  ];
}

export function removeLine(lines: readonly LevelLine[], id: string): LevelLine[] {
  return lines.filter((l) => l.id !== id);
}

export function updateLine(lines: readonly LevelLine[], id: string, patch: Partial<LevelLine>): LevelLine[] {
  return lines.map((l) => (l.id === id ? { ...l, ...patch, id: l.id } : l));
}

/** A zone over the focus profile's value area; the list unchanged without a VAH. */
export function addVaZone(zones: readonly ManualZone[], focus: Profile | undefined, now: number): ManualZone[] {
  if (focus === undefined || !finite(focus.vah)) return [...zones];
  return [
    ...zones,
    {
      id: `z:${now}`,
      top: focus.vah,
      bottom: focus.val,
      label: "VA zone",
      color: autoLevelColors.custom,
      source: "manual",
    },
  ];
}

export function removeZone(zones: readonly ManualZone[], id: string): ManualZone[] {
  return zones.filter((z) => z.id !== id);
}

/** `styleOverrides` with one colour key set, the rest kept. */
export function withStyleOverride(
  overrides: Readonly<Record<string, string>>,
  key: string,
  color: string,
): Record<string, string> {
  return { ...overrides, [key]: color };
}

// ---------------------------------------------------------------------------
// Standing lines

/** The prior-period levels as full-width lines: the same colour for line and text. */
export function priorRays(lines: readonly PriorLevelLine[]): ReferenceRay[] {
  return lines.map((l) => ({
    price: l.price,
    color: l.color,
    lineColor: l.color,
    textColor: l.color,
    lineWidth: l.width,
    ...(l.dash === "solid" ? {} : { dash: l.dash }),
    ...(l.dimmed ? { dim: true } : {}),
    label: l.label,
    fullWidth: true,
  }));
}

export function cessationRay(
  level: CessationLevel | null,
  lineColors: Readonly<Record<string, string>>,
  textColors: Readonly<Record<string, string>>,
  mode: string,
): ReferenceRay | null {
  if (level === null || !finite(level.price)) return null;
  const line = adaptColor(lineColors.cessation ?? "#a855f7", mode);
  return {
    price: level.price,
    color: line,
    lineColor: line,
    textColor: adaptColor(textColors.cessation ?? "#a855f7", mode),
    label: "Cessation",
    fullWidth: true,
  };
}
