// The readers over the indicator registry: the types in menu order, their
// parameter fields, the colour palette, labels and parameter values of instances.

import type {
  IndicatorInstance,
  IndicatorKind,
  IndicatorParamField,
  IndicatorTypeDef,
  NumberField,
} from "./indicatorEntry";
import { indicatorEntry, indicatorRegistry } from "./indicatorRegistry";

export type {
  IndicatorInstance,
  IndicatorKind,
  IndicatorParamField,
  IndicatorTypeDef,
  LevelSetField,
  LineDash,
  LineField,
  LineStyle,
  NumberField,
  SigmaField,
} from "./indicatorEntry";

/** The indicator types in menu order. */
export const indicatorTypes: readonly IndicatorTypeDef[] = indicatorRegistry;

export function indicatorDef(type: string): IndicatorTypeDef | undefined {
  return indicatorEntry(type);
}

export function isIndicatorType(value: unknown): value is string {
  return typeof value === "string" && indicatorEntry(value) !== undefined;
}

/** A type outside the registry counts as a pane. */
export function indicatorKind(type: string): IndicatorKind {
  return indicatorEntry(type)?.kind ?? "pane";
}

export function overlayIndicators<T extends IndicatorInstance>(list: readonly T[]): T[] {
  return list.filter((i) => indicatorKind(i.type) === "overlay");
}

export function paneIndicators<T extends IndicatorInstance>(list: readonly T[]): T[] {
  return list.filter((i) => indicatorKind(i.type) === "pane");
}

// ---------------------------------------------------------------------------
// Parameters

/** The editor's fields of each type, in editor order. */
export const indicatorParams: Readonly<Record<string, readonly IndicatorParamField[]>> = Object.freeze(
  Object.fromEntries(indicatorRegistry.map((e) => [e.type, e.params])),
);

/** The number fields of a type (none for an unknown type). */
export function numberFields(type: string): readonly NumberField[] {
  return (indicatorEntry(type)?.params ?? []).filter((f): f is NumberField => f.kind === "number");
}

// ---------------------------------------------------------------------------
// Colours and labels

export const indicatorPalette: readonly string[] = Object.freeze([
  "#35c5d8",
  "#7aa2ff",
  "#c77dff",
  "#e8b04b",
  "#3ecf8e",
  "#ff6ec7",
  "#d0d0d0",
  "#ff9e1b",
]);

/** The palette colour for the next instance of a list: by how many instances have a colour. */
export function nextPaletteColor(list: readonly IndicatorInstance[]): string {
  const coloured = list.filter((i) => typeof i.color === "string").length;
  return indicatorPalette[coloured % indicatorPalette.length];
}

/** The line whose default colour is the instance's colour ("line" for an unknown type). */
export function primaryStyleKey(type: string): string {
  return indicatorEntry(type)?.primaryLine ?? "line";
}

export const defaultLineWidth = 1.5;

/** "EMA 9", "BB 20", "RSI 14"; the short name for the others; the type for an unknown type. */
export function indicatorLabel(instance: IndicatorInstance): string {
  const e = indicatorEntry(instance.type);
  if (!e) return instance.type;
  if (!e.labelByLength) return e.short;
  return `${e.short} ${instance.length ?? ""}`.trim();
}

/** The "length" parameter or a `params` entry, else the fallback. */
export function indicatorParam(instance: IndicatorInstance, key: string, fallback: number): number;
export function indicatorParam(instance: IndicatorInstance, key: string, fallback?: number): number | undefined;
export function indicatorParam(instance: IndicatorInstance, key: string, fallback?: number): number | undefined {
  const v = key === "length" ? instance.length : instance.params?.[key];
  return v ?? fallback;
}

/**
 * A finite number at or above the field's minimum, capped at its maximum and
 * rounded unless the field steps in fractions; anything else gives the default.
 */
export function clampIndicatorParam(value: unknown, field: NumberField): number {
  if (typeof value !== "number" || !Number.isFinite(value) || value < field.min) return field.default;
  const capped = Math.min(value, field.max);
  return field.step < 1 ? capped : Math.round(capped);
}
