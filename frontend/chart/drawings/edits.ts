// The edits of a chart's two drawing lists, as plain functions from the lists to
// the new lists. A list that an edit does not touch keeps its identity, so only
// the changed list is written back. Pure.

import type { TpoDrawing } from "../tpoDrawing";
import type { DrawingSnapshot } from "./history";

export type DrawingLists = DrawingSnapshot;

/** The fields an edit may change (everything but the id). */
export type DrawingPatch = Partial<Omit<TpoDrawing, "id">>;

function patchList(list: readonly TpoDrawing[], id: string, patch: (d: TpoDrawing) => TpoDrawing) {
  let changed = false;
  const out = list.map((d) => {
    if (d.id !== id) return d;
    changed = true;
    return patch(d);
  });
  return changed ? out : list;
}

function withPatch(d: TpoDrawing, patch: DrawingPatch): TpoDrawing {
  const next: Record<string, unknown> = { ...d };
  for (const [k, v] of Object.entries(patch)) {
    if (k === "id") continue;
    // An absent field is omitted from the record (and from its stored form).
    if (v === undefined) delete next[k];
    else next[k] = v;
  }
  return next as unknown as TpoDrawing;
}

export function addLevel(lists: DrawingLists, d: TpoDrawing): DrawingLists {
  return { level: [...lists.level, d], chart: lists.chart };
}

export function addChart(lists: DrawingLists, d: TpoDrawing): DrawingLists {
  return { level: lists.level, chart: [...lists.chart, d] };
}

/** The drawing with that id, in either list, gets the patch's fields. */
export function updateIn(lists: DrawingLists, id: string, patch: DrawingPatch): DrawingLists {
  const level = patchList(lists.level, id, (d) => withPatch(d, patch));
  const chart = patchList(lists.chart, id, (d) => withPatch(d, patch));
  return level === lists.level && chart === lists.chart ? lists : { level, chart };
}

export function deleteIn(lists: DrawingLists, id: string): DrawingLists {
  const level = lists.level.some((d) => d.id === id) ? lists.level.filter((d) => d.id !== id) : lists.level;
  const chart = lists.chart.some((d) => d.id === id) ? lists.chart.filter((d) => d.id !== id) : lists.chart;
  return level === lists.level && chart === lists.chart ? lists : { level, chart };
}

export function toggleHiddenIn(lists: DrawingLists, id: string): DrawingLists {
  const flip = (d: TpoDrawing) => withPatch(d, { hidden: d.hidden === true ? undefined : true });
  const level = patchList(lists.level, id, flip);
  const chart = patchList(lists.chart, id, flip);
  return level === lists.level && chart === lists.chart ? lists : { level, chart };
}

export function recolorIn(lists: DrawingLists, id: string, color: string): DrawingLists {
  return updateIn(lists, id, { color });
}

export function findDrawing(lists: DrawingLists, id: string): TpoDrawing | undefined {
  return lists.chart.find((d) => d.id === id) ?? lists.level.find((d) => d.id === id);
}
