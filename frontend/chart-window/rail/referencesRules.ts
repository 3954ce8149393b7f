// The References section's rules apart from its view: the families and their keys,
// the set lists, the weak-reference sources, the typed thresholds and widths, the
// held-level button and the folds. Plain functions over the chart's settings.

import type { ChartViewPrefs, Scope } from "../../chart/chartViewPrefs";
import type { RailFold } from "./railRules";

/** The section's fold: open by default. */
export const referencesFold: RailFold = Object.freeze({ key: "References", open: true });

/** Fold ids of the section's families. */
export type RefFamilyId =
  "virgin" | "weak" | "poor" | "sessionhilo" | "single" | "lvn" | "gaps" | "prior" | "cessation";

type Keys<T> = { [K in keyof ChartViewPrefs]-?: ChartViewPrefs[K] extends T ? K : never }[keyof ChartViewPrefs];
export type SwitchKey = Keys<boolean>;
export type SetListKey = Keys<readonly string[]>;
export type ScopeKey = Keys<Scope>;

/** A family that generates for sets and clears by a scope. */
export interface ClearingFamily {
  readonly gen: SetListKey;
  readonly scope: ScopeKey;
  readonly repair: SetListKey;
  /** The accessible name of its "Clears when" list. */
  readonly scopeName: string;
  /** The note under its clearing sets. */
  readonly repairNote: string;
}

const lettersNote = "Whichever checked set trades 2 letters through clears it.";

export const clearingFamilies = Object.freeze({
  virgin: {
    gen: "virginGenSets",
    scope: "virginScope",
    repair: "virginRepairSets",
    scopeName: "Naked VPOC return scope",
    repairNote: "Whichever checked set reaches the level first clears the ray.",
  },
  weak: {
    gen: "weakGenSets",
    scope: "weakScope",
    repair: "weakRepairSets",
    scopeName: "Weak reference return scope",
    repairNote: lettersNote,
  },
  poor: {
    gen: "poorGenSets",
    scope: "poorScope",
    repair: "poorRepairSets",
    scopeName: "Poor reference return scope",
    repairNote: lettersNote,
  },
  sessionhilo: {
    gen: "sessionHiLoGenSets",
    scope: "sessionHiLoScope",
    repair: "sessionHiLoRepairSets",
    scopeName: "Session High/Low return scope",
    repairNote: lettersNote,
  },
  single: {
    gen: "spGenSets",
    scope: "spScope",
    repair: "spRepairSets",
    scopeName: "Single prints return scope",
    repairNote: "Whichever checked set reaches the level first clears the ray.",
  },
  lvn: {
    gen: "lvnGenSets",
    scope: "lvnScope",
    repair: "lvnRepairSets",
    scopeName: "Low volume node return scope",
    repairNote: "Whichever checked set trades the level first clears the ray.",
  },
} satisfies Record<string, ClearingFamily>);

export const scopeChoices: readonly { value: Scope; label: string }[] = Object.freeze([
  { value: "same", label: "Same set returns" },
  { value: "any", label: "Any set returns" },
  { value: "specific", label: "Specific set(s)…" },
]);

/** A list with the id added once (at the end) or removed. */
export function withListed(list: readonly string[], id: string, on: boolean): string[] {
  const rest = list.filter((x) => x !== id);
  return on ? [...rest, id] : rest;
}

/**
 * A generating set's check in a weak set's "Reference sources": on while the set's
 * entry holds it, or always without an entry (an absent entry reads every set).
 */
export function sourceChecked(sources: Readonly<Record<string, unknown>>, genId: string, id: string): boolean {
  const entry = sources[genId];
  return !Array.isArray(entry) || entry.includes(id);
}

/**
 * `weakSourceSets` after one check: the entry (every set without one) with the id
 * moved to the end or removed; an entry that then holds every set is removed, so
 * the default "everything" is what is stored again.
 */
export function withSource(
  sources: Readonly<Record<string, unknown>>,
  genId: string,
  id: string,
  on: boolean,
  allIds: readonly string[],
): Record<string, unknown> {
  const entry = sources[genId];
  const from = Array.isArray(entry) ? entry.filter((x): x is string => typeof x === "string") : allIds;
  const next = withListed(from, id, on);
  const { [genId]: _old, ...rest } = sources;
  return allIds.every((x) => next.includes(x)) ? rest : { ...rest, [genId]: next };
}

/** An LVN threshold typed in its box: rounded down and at least 1; a non-number gives 1. */
export function lvnThresholdOf(text: string): number {
  const n = text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(n) ? Math.max(1, Math.floor(n)) : 1;
}

/** A prior-level line width typed in its box: within 0.5..6; a non-number gives 1.5. */
export function priorWidthOf(text: string): number {
  const n = text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(n) ? Math.min(6, Math.max(0.5, n)) : 1.5;
}

/** The held-levels button: "Clear 1 held level", "Clear 3 held levels". */
export function clearHeldText(n: number): string {
  return `Clear ${n} held level${n === 1 ? "" : "s"}`;
}

/** The fold ids with one flipped. */
export function toggledFold(folded: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(folded);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** A colour map with one key written (the rest kept). */
export function withColor(
  colors: Readonly<Record<string, string>>,
  key: string,
  color: string,
): Record<string, string> {
  return { ...colors, [key]: color };
}
