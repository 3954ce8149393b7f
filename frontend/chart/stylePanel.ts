// The rules of the style panel, apart from its view: the part names of a column,
// what the number boxes take, the paint from a set colour with its undo, the
// edits of the volume column list and of the part order, and the short summary of
// a set's style. Pure: no DOM, no React.

import { normalizeObjectOrder } from "./layout";
import { colorSetKeys, stampSetColor } from "./profileSets";
import { volumeOnlyStyle } from "./spanComposites";
import {
  defaultVolumeStyle,
  footprintVolumeStyle,
  volumeColumns,
  type PartId,
  type ProfileStyle,
  type VolumeColumnStyle,
} from "./style";

/** The name of each part of a column, as the order list shows it. */
export const displayModeLabels: Readonly<Record<PartId, string>> = Object.freeze({
  data: "Data numbers",
  volume: "Volume",
  footprint: "Footprint",
  tpo: "TPO letters",
  cp: "Current-period vol",
  cpdata: "Current-period data",
  expanded: "Expanded",
});

/** The parts a span set draws (a volume-only composite): its order list shows only these. */
export const spanSetParts: readonly PartId[] = Object.freeze(["data", "volume"]);

// ---------------------------------------------------------------------------
// Number boxes

function typed(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/**
 * A typed tier percentage (top or bottom): rounded and kept within 0 .. 100 minus
 * the other one; a non-number counts 0.
 */
export function tierPctFromEntry(text: string, other: number): number {
  const n = typed(text) ?? 0;
  const room = Math.max(0, 100 - (Number.isFinite(other) ? other : 0));
  return Math.min(room, Math.max(0, Math.round(n)));
}

/** The mid share between the two cuts: max(0, 100 - top - bottom). */
export function tierMidPct(top: number, bottom: number): number {
  return Math.max(0, 100 - top - bottom);
}

/** "Ratio %" of the imbalances: rounded, 100 .. 1000; a non-number counts 300. */
export function imbalanceRatioFromEntry(text: string): number {
  const n = typed(text);
  return n === null ? 300 : Math.min(1000, Math.max(100, Math.round(n)));
}

/** "Min volume" of the imbalances: rounded, 0 .. 100000; a non-number counts 0. */
export function imbalanceFloorFromEntry(text: string): number {
  const n = typed(text);
  return n === null ? 0 : Math.min(100_000, Math.max(0, Math.round(n)));
}

// ---------------------------------------------------------------------------
// Paint from the set colour, and its undo

/** The volume column list as the panel edits it: the style's own, else one column from the legacy keys. */
export function editableColumns(style: ProfileStyle): VolumeColumnStyle[] {
  if (style.volumes !== undefined && style.volumes.length > 0) return [...style.volumes];
  return [volumeColumns(style)[0]];
}

/**
 * The patch of "Paint from set color": every colour `stampSetColor` writes, over the
 * style with its current volume columns, and `stampUndo` holding what they were
 * (null for a key the style did not have, so the undo can remove it again, also
 * after the style was stored and read back).
 */
export function paintFromSetPatch(style: ProfileStyle, color: string): Partial<ProfileStyle> {
  const painted = stampSetColor({ ...style, volumes: editableColumns(style) }, color) as unknown as Record<
    string,
    unknown
  >;
  const before = style as unknown as Record<string, unknown>;
  const patch: Record<string, unknown> = {};
  const undo: Record<string, unknown> = {};
  for (const key of colorSetKeys) {
    undo[key] = before[key] === undefined ? null : before[key];
    if (painted[key] !== undefined) patch[key] = painted[key];
  }
  patch.stampUndo = undo;
  return patch as Partial<ProfileStyle>;
}

/** The patch of "Undo paint": every value the paint overwrote back (null ones removed), and no `stampUndo`. */
export function undoPaintPatch(style: ProfileStyle): Partial<ProfileStyle> {
  const undo = style.stampUndo;
  const patch: Record<string, unknown> = { stampUndo: undefined };
  if (undo === undefined || undo === null || typeof undo !== "object") return patch as Partial<ProfileStyle>;
  for (const key of colorSetKeys) {
    if (!(key in undo)) continue;
    const v = undo[key];
    patch[key] = v === null ? undefined : v;
  }
  return patch as Partial<ProfileStyle>;
}

// ---------------------------------------------------------------------------
// The volume column list

/** Indices (into the whole list) of the columns that are not footprints. */
export function plainColumnIndices(cols: readonly VolumeColumnStyle[]): number[] {
  const out: number[] = [];
  cols.forEach((c, i) => {
    if (!c.footprint) out.push(i);
  });
  return out;
}

/** Column i with a patch laid over it; a key the patch sets to undefined is removed. */
export function patchColumn(
  cols: readonly VolumeColumnStyle[],
  i: number,
  patch: Partial<VolumeColumnStyle>,
): VolumeColumnStyle[] {
  return cols.map((c, k) => {
    if (k !== i) return c;
    const out: Record<string, unknown> = { ...c };
    for (const [key, v] of Object.entries(patch)) {
      if (v === undefined) delete out[key];
      else out[key] = v;
    }
    return out as VolumeColumnStyle;
  });
}

/** Swaps column i with the previous (-1) or next (+1) non-footprint column; unchanged at either end. */
export function moveColumn(cols: readonly VolumeColumnStyle[], i: number, dir: -1 | 1): VolumeColumnStyle[] {
  const plain = plainColumnIndices(cols);
  const at = plain.indexOf(i);
  const j = at < 0 ? undefined : plain[at + dir];
  if (j === undefined) return [...cols];
  const next = [...cols];
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}

export function removeColumn(cols: readonly VolumeColumnStyle[], i: number): VolumeColumnStyle[] {
  return cols.filter((_, k) => k !== i);
}

export function addVolumeColumn(cols: readonly VolumeColumnStyle[]): VolumeColumnStyle[] {
  return [...cols, { ...defaultVolumeStyle }];
}

/** "Show footprint": on appends a footprint column, off removes every one. */
export function withFootprint(cols: readonly VolumeColumnStyle[], on: boolean): VolumeColumnStyle[] {
  return on ? [...cols, { ...footprintVolumeStyle }] : cols.filter((c) => !c.footprint);
}

/** The index of the first footprint column, or -1. */
export function footprintIndex(cols: readonly VolumeColumnStyle[]): number {
  return cols.findIndex((c) => c.footprint === true);
}

// ---------------------------------------------------------------------------
// The part order

/** The rows of the order list: the normalised order, only data and volume for a span set. */
export function orderRows(style: ProfileStyle, spanSet: boolean): readonly PartId[] {
  const order = normalizeObjectOrder(style.objectOrder);
  return spanSet ? order.filter((id) => spanSetParts.includes(id)) : order;
}

/**
 * The order after moving a part up (-1) or down (+1) the list: it swaps with its
 * neighbour in the list shown, wherever the two stand in the whole order (hidden
 * parts in between stay in place). Unchanged at either end.
 */
export function movedOrder(style: ProfileStyle, id: PartId, dir: -1 | 1, spanSet: boolean): PartId[] {
  const order = [...normalizeObjectOrder(style.objectOrder)];
  const rows = orderRows(style, spanSet);
  const at = rows.indexOf(id);
  const other = at < 0 ? undefined : rows[at + dir];
  if (other === undefined) return order;
  const a = order.indexOf(id);
  const b = order.indexOf(other);
  [order[a], order[b]] = [order[b], order[a]];
  return order;
}

// ---------------------------------------------------------------------------
// Summary

/**
 * "Tolvane" or "Classic" by the letter scheme, then ", vol", ", exp", ", cp",
 * ", data", ", VA" for each part that is on; a span set's of its volume-only form.
 */
export function styleSummary(style: ProfileStyle, spanSet: boolean): string {
  const s = spanSet ? volumeOnlyStyle(style) : style;
  let out = s.tpoColorScheme === "tolvane" ? "Tolvane" : "Classic";
  if (s.showVolume) out += ", vol";
  if (s.showExpanded) out += ", exp";
  if (s.showCurrentVol) out += ", cp";
  if (s.showData) out += ", data";
  if (s.showValueArea) out += ", VA";
  return out;
}
