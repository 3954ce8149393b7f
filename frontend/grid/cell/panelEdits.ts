// The rules of the settings panel and the indicator menu that are not views: the
// colour input's value, the pattern glyphs, a line's style patch, a row's swatch,
// where the menu opens and how typed parameters are read.

import { formatColor, parseColor, type ChartTheme } from "../../chart/themes";
import {
  indicatorEntry,
  primaryStyleKey,
  resolveLineStyle,
  type IndicatorInstance,
  type IndicatorParamField,
  type LineDash,
  type LineStyle,
  type NumberField,
} from "../indicators";

/** A colour text as the system colour input takes it (#rrggbb; alpha dropped). */
export function colorInputValue(color: string): string {
  const c = parseColor(color);
  return c ? formatColor({ ...c, a: 1 }) : "#000000";
}

/** The glyphs of the three line patterns. */
export const patternGlyphs: Readonly<Record<LineDash, string>> = { solid: "───", dashed: "╌ ╌", dotted: "· · ·" };

/** The instance's styles with the key's entry merged with the change. */
export function patchLineStyle(
  inst: IndicatorInstance,
  key: string,
  change: LineStyle,
): { styles: Record<string, LineStyle> } {
  return { styles: { ...(inst.styles ?? {}), [key]: { ...(inst.styles?.[key] ?? {}), ...change } } };
}

/** The colour of an instance's row in the menu. */
export function indicatorSwatchColor(inst: IndicatorInstance, theme: ChartTheme): string {
  const entry = indicatorEntry(inst.type);
  if (entry?.swatch) return entry.swatch(theme);
  const color = inst.color ?? entry?.menuColor ?? theme.textMuted;
  return resolveLineStyle(inst, primaryStyleKey(inst.type), { color, dash: "solid", width: 1 }).color;
}

export const indicatorMenuWidth = 268;
export const indicatorMenuMaxHeight = 460;
const edge = 8;

/** Under the button, 4 px below it, kept 8 px inside the window. */
export function placeIndicatorMenu(
  button: { left: number; bottom: number },
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const left = Math.max(edge, Math.min(button.left, windowWidth - indicatorMenuWidth - edge));
  const top = Math.max(edge, Math.min(button.bottom + 4, windowHeight - indicatorMenuMaxHeight - edge));
  return { left, top };
}

/**
 * A typed number parameter: decimal when the field steps below 1, else whole; null
 * (ignored) when not finite or below the minimum; capped at the maximum.
 */
export function readParamInput(text: string, field: NumberField): number | null {
  const step = field.step ?? 1;
  const v = step < 1 ? parseFloat(text) : parseInt(text, 10);
  if (!Number.isFinite(v) || v < field.min) return null;
  return Math.min(field.max, v);
}

/** The patch of a number field's new value: {length} or {params} with the key replaced. */
export function paramPatch(
  inst: IndicatorInstance,
  field: IndicatorParamField,
  value: number,
): Partial<IndicatorInstance> {
  if (field.key === "length") return { length: value };
  return { params: { ...(inst.params ?? {}), [field.key]: value } };
}

/** σ bands with one toggled, ascending. */
export function toggleBand(bands: readonly number[], n: number): number[] {
  const set = new Set(bands);
  if (set.has(n)) set.delete(n);
  else set.add(n);
  return [...set].sort((a, b) => a - b);
}
