// A cell's indicator list: adding, removing and patching instances, reading a
// stored list back (older names, clamped parameters, σ bands, line styles) and
// resolving a line's style.

import type { IndicatorInstance, LineDash, LineStyle, ResolvedLineStyle } from "./indicatorEntry";
import { indicatorEntry } from "./indicatorRegistry";
import { clampIndicatorParam, isIndicatorType, nextPaletteColor } from "./indicatorTypes";
import { defaultLevelKeys, normalizeLevelKeys } from "./sessionLevels";

export type { ResolvedLineStyle } from "./indicatorEntry";

/** Gives ids to new instances: the type for single types, "<type>-<n>" for repeatable ones. */
export interface IndicatorIds {
  next(type: string): string;
}

/** A counter of ids starting at 1. */
export function createIndicatorIds(): IndicatorIds {
  let n = 0;
  return {
    next: (type) => (indicatorEntry(type)?.repeatable ? `${type}-${++n}` : type),
  };
}

/** The window's own counter (every window runs its own copy of the page). */
export const windowIndicatorIds: IndicatorIds = createIndicatorIds();

/** A new instance id of a type from the window's counter (or the given one). */
export function newIndicatorId(type: string, ids: IndicatorIds = windowIndicatorIds): string {
  return ids.next(type);
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

/** A new list with an instance of `type` appended, unless the type is unknown or single and present. */
export function addIndicator(
  list: readonly IndicatorInstance[],
  type: string,
  ids: IndicatorIds = windowIndicatorIds,
): IndicatorInstance[] {
  const entry = indicatorEntry(type);
  if (!entry || (!entry.repeatable && list.some((i) => i.type === type))) return [...list];
  const inst: Mutable<IndicatorInstance> = { id: ids.next(type), type };
  const params: Record<string, number> = {};
  for (const field of entry.params) {
    if (field.kind === "number") {
      if (field.key === "length") inst.length = field.default;
      else params[field.key] = field.default;
    } else if (field.kind === "sigma") inst.bands = [1, 2];
    else if (field.kind === "levelset") inst.levels = [...defaultLevelKeys];
  }
  if (Object.keys(params).length > 0) inst.params = params;
  if (entry.colour === "palette") inst.color = nextPaletteColor(list);
  return [...list, inst];
}

export function removeIndicator(list: readonly IndicatorInstance[], id: string): IndicatorInstance[] {
  return list.filter((i) => i.id !== id);
}

/** A new list in which the instance `id` has the patch's fields laid over its own. */
export function patchIndicator(
  list: readonly IndicatorInstance[],
  id: string,
  patch: Partial<IndicatorInstance>,
): IndicatorInstance[] {
  return list.map((i) => (i.id === id ? { ...i, ...patch } : i));
}

/** σ multiples 1..5, whole, once each, ascending; a non-list gives [1, 2]. */
export function normalizeSigmaBands(stored: unknown): number[] {
  if (!Array.isArray(stored)) return [1, 2];
  const keep = new Set<number>();
  for (const v of stored) if (Number.isInteger(v) && v >= 1 && v <= 5) keep.add(v);
  return [...keep].sort((a, b) => a - b);
}

const dashes: ReadonlySet<string> = new Set(["solid", "dashed", "dotted"]);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The usable parts of stored line styles; none when nothing is usable. */
export function sanitizeLineStyles(stored: unknown): Record<string, LineStyle> | undefined {
  if (!isRecord(stored)) return undefined;
  const out: Record<string, LineStyle> = {};
  for (const [key, value] of Object.entries(stored)) {
    if (!isRecord(value)) continue;
    const style: Mutable<LineStyle> = {};
    if (typeof value.color === "string") style.color = value.color;
    if (typeof value.dash === "string" && dashes.has(value.dash)) style.dash = value.dash as LineDash;
    if (typeof value.width === "number" && Number.isFinite(value.width) && value.width > 0 && value.width <= 20) {
      style.width = value.width;
    }
    if (Object.keys(style).length > 0) out[key] = style;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

/** Older stored names of moving averages, with their length. */
const legacyNames: Readonly<Record<string, readonly [string, number]>> = {
  ema9: ["ema", 9],
  ema21: ["ema", 21],
  sma50: ["sma", 50],
  sma200: ["sma", 200],
};

/** Drops undefined fields, so a read-back list compares and stores cleanly. */
function compact(inst: Mutable<IndicatorInstance>): IndicatorInstance {
  for (const k of Object.keys(inst) as (keyof IndicatorInstance)[]) if (inst[k] === undefined) delete inst[k];
  return inst;
}

/** A stored indicator list read back; ids are given anew. */
export function normalizeIndicators(stored: unknown, ids: IndicatorIds = windowIndicatorIds): IndicatorInstance[] {
  if (!Array.isArray(stored)) return [];
  const out: IndicatorInstance[] = [];
  const seen = new Set<string>();
  const takeSingle = (type: string) => {
    if (indicatorEntry(type)?.repeatable) return true;
    if (seen.has(type)) return false;
    seen.add(type);
    return true;
  };
  const storedColor = (v: Record<string, unknown>) => (typeof v.color === "string" ? v.color : undefined);

  for (const item of stored) {
    if (typeof item === "string") {
      const legacy = Object.prototype.hasOwnProperty.call(legacyNames, item) ? legacyNames[item] : undefined;
      if (legacy) {
        const [type, length] = legacy;
        out.push({ id: ids.next(type), type, length, color: nextPaletteColor(out) });
      } else if (isIndicatorType(item) && takeSingle(item)) {
        // A bare name of an older list: σ bands get the first two, nothing else is set.
        const sigma = indicatorEntry(item)!.params.some((f) => f.kind === "sigma");
        out.push(sigma ? { id: ids.next(item), type: item, bands: [1, 2] } : { id: ids.next(item), type: item });
      }
      continue;
    }
    if (!isRecord(item) || !isIndicatorType(item.type)) continue;
    const type = item.type;
    if (!takeSingle(type)) continue;
    const entry = indicatorEntry(type)!;
    const styles = sanitizeLineStyles(item.styles);
    const inst: Mutable<IndicatorInstance> = { id: ids.next(type), type };
    const params: Record<string, number> = {};
    for (const field of entry.params) {
      if (field.kind === "number") {
        if (field.key === "length") {
          inst.length = entry.storedLength ? entry.storedLength(item.length) : clampIndicatorParam(item.length, field);
        } else {
          params[field.key] = clampIndicatorParam(isRecord(item.params) ? item.params[field.key] : undefined, field);
        }
      } else if (field.kind === "sigma") inst.bands = normalizeSigmaBands(item.bands);
      else if (field.kind === "levelset") inst.levels = normalizeLevelKeys(item.levels);
    }
    if (Object.keys(params).length > 0) inst.params = params;
    if (entry.colour === "palette") inst.color = storedColor(item) ?? nextPaletteColor(out);
    else if (entry.colour === "stored") inst.color = storedColor(item);
    inst.styles = styles;
    out.push(compact(inst));
  }
  return out;
}

/** Each of colour, dash and width from the instance's style of `key` when set there, else from the fallback. */
export function resolveLineStyle(
  instance: IndicatorInstance,
  key: string,
  fallback: ResolvedLineStyle,
): ResolvedLineStyle {
  const s = instance.styles?.[key];
  return {
    color: s?.color ?? fallback.color,
    dash: s?.dash ?? fallback.dash,
    width: s?.width ?? fallback.width,
  };
}
