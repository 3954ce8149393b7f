// The grid's layout: the board's track sizes and, per slot, the cell record with
// its chart's symbol, timeframe, chart type, sync group, indicators, pane
// heights, look, drawings and view. The actions that change a layout, the six
// board presets, the default cells, and the one gate every stored layout passes
// through on reading.
//
// Pure: no React, no DOM, no storage.

import type { GridAppearance } from "../cell/plot/appearance";
import { normalizeGridAppearance } from "../cell/plot/appearance";
import type { GridView } from "../cell/plot/view";
import { clampVScale } from "../cell/plot/view";
import { asSlot } from "../cell/plot/units";
import { normalizeGridDrawings, type GridDrawing } from "../drawings/gridDrawing";
import type { IndicatorInstance } from "../indicators/indicatorEntry";
import { normalizeIndicators } from "../indicators/indicatorList";
import { isChartTypeId } from "../series/chartTypes";
import { defaultTimeframeId, timeframes } from "../series/timeframes";

export interface GridCellState {
  /** Identity inside the open window only: every cell created or read gets a fresh one. */
  readonly id: string;
  /** "ib": a listed root read through the grid's lane; "csv": a CSV feed of this window. */
  readonly feedId: string;
  readonly symbol: string;
  readonly timeframe: string;
  /** A chart-type id. */
  readonly type: string;
  /** 0: not linked; 1..3: that sync group. */
  readonly syncGroup: number;
  readonly indicators: readonly IndicatorInstance[];
  /** Pane id -> fraction of the plot-and-pane area (0 < fraction < 0.95). */
  readonly paneHeights?: Readonly<Record<string, number>>;
  readonly appearance?: GridAppearance;
  readonly drawings?: readonly GridDrawing[];
  readonly view?: GridView;
}

export interface GridLayout {
  readonly rows: number;
  readonly cols: number;
  readonly rowFr: readonly number[];
  readonly colFr: readonly number[];
  /** rows × cols cells, row-major: slot = row × cols + column. */
  readonly cells: readonly GridCellState[];
}

export interface SavedGridLayout {
  readonly name: string;
  readonly layout: GridLayout;
  readonly savedAt: number;
}

export interface GridPreset {
  readonly label: string;
  readonly rows: number;
  readonly cols: number;
}

/** The board shapes offered to the user; the labels use the multiplication sign. */
export const gridPresets: readonly GridPreset[] = Object.freeze(
  (
    [
      [1, 1],
      [1, 2],
      [2, 1],
      [2, 2],
      [2, 3],
      [3, 3],
    ] as const
  ).map(([rows, cols]) => Object.freeze({ label: `${rows}\u00d7${cols}`, rows, cols })),
);

/** The roots of new cells by slot index (index modulo 9). */
export const defaultGridSymbols: readonly string[] = Object.freeze([
  "ES",
  "NQ",
  "YM",
  "RTY",
  "CL",
  "GC",
  "SI",
  "ZB",
  "ZN",
]);

export const gridTracksMax = 8;
export const syncGroupCount = 3;
export const paneHeightMax = 0.95;

export function defaultGridSymbol(index: number): string {
  const n = defaultGridSymbols.length;
  return defaultGridSymbols[((Math.floor(index) % n) + n) % n];
}

let cellCounter = 0;

/** "cell-" and a per-page counter, increased before each use. */
export function nextGridCellId(): string {
  cellCounter += 1;
  return `cell-${cellCounter}`;
}

export function defaultGridCell(index: number): GridCellState {
  return {
    id: nextGridCellId(),
    feedId: "ib",
    symbol: defaultGridSymbol(index),
    timeframe: defaultTimeframeId,
    type: "candles",
    syncGroup: 0,
    indicators: [],
  };
}

const ones = (n: number): number[] => Array.from({ length: n }, () => 1);

/** rows × cols slots; slot i takes cells[i] when given, else a default cell; all tracks 1. */
export function makeGridLayout(rows: number, cols: number, cells: readonly GridCellState[] = []): GridLayout {
  const out: GridCellState[] = [];
  for (let i = 0; i < rows * cols; i++) out.push(cells[i] ?? defaultGridCell(i));
  return { rows, cols, rowFr: ones(rows), colFr: ones(cols), cells: out };
}

/** 0 -> 1 -> 2 -> 3 -> 0. */
export function nextSyncGroup(group: number): number {
  return (group + 1) % (syncGroupCount + 1);
}

export type GridAction =
  | { readonly type: "preset"; readonly rows: number; readonly cols: number }
  | { readonly type: "load"; readonly layout: GridLayout }
  | { readonly type: "patchCell"; readonly index: number; readonly patch: Partial<GridCellState> }
  | { readonly type: "matchAll"; readonly index: number }
  | { readonly type: "setTracks"; readonly colFr?: readonly number[]; readonly rowFr?: readonly number[] };

const sameList = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => x === b[i]);
const allOnes = (list: readonly number[]) => list.every((x) => x === 1);
const isTrackCount = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 1 && n <= 8;

/** The cell with the patch laid over it; a key set to nothing clears that field. */
function patchedCell(cell: GridCellState, patch: Partial<GridCellState>): GridCellState | null {
  let changed = false;
  const next: Record<string, unknown> = { ...cell };
  for (const [key, value] of Object.entries(patch)) {
    if ((cell as unknown as Record<string, unknown>)[key] === value) continue;
    changed = true;
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return changed ? (next as unknown as GridCellState) : null;
}

/** Every other cell takes the timeframe and type of the cell at `index`; a changed cell loses its view. */
export function matchAllCells(layout: GridLayout, index: number): GridLayout {
  const source = layout.cells[index];
  if (source === undefined) return layout;
  let changed = false;
  const cells = layout.cells.map((c, i) => {
    if (i === index || (c.timeframe === source.timeframe && c.type === source.type)) return c;
    changed = true;
    const next: GridCellState = { ...c, timeframe: source.timeframe, type: source.type };
    delete (next as { view?: GridView }).view;
    return next;
  });
  return changed ? { ...layout, cells } : layout;
}

/** The layout after an action; the very same value when nothing changes (then nothing is saved or redrawn). */
export function gridReducer(layout: GridLayout, action: GridAction): GridLayout {
  switch (action.type) {
    case "preset": {
      if (!isTrackCount(action.rows) || !isTrackCount(action.cols)) return layout;
      if (action.rows === layout.rows && action.cols === layout.cols && allOnes(layout.rowFr) && allOnes(layout.colFr))
        return layout;
      return makeGridLayout(action.rows, action.cols, layout.cells);
    }
    case "load":
      return action.layout;
    case "patchCell": {
      const cell = layout.cells[action.index];
      if (cell === undefined) return layout;
      const next = patchedCell(cell, action.patch);
      if (next === null) return layout;
      const cells = [...layout.cells];
      cells[action.index] = next;
      return { ...layout, cells };
    }
    case "matchAll":
      return matchAllCells(layout, action.index);
    case "setTracks": {
      const colFr = action.colFr ?? layout.colFr;
      const rowFr = action.rowFr ?? layout.rowFr;
      if (colFr.length !== layout.cols || rowFr.length !== layout.rows) return layout;
      if (sameList(colFr, layout.colFr) && sameList(rowFr, layout.rowFr)) return layout;
      return {
        ...layout,
        colFr: action.colFr ? [...action.colFr] : layout.colFr,
        rowFr: action.rowFr ? [...action.rowFr] : layout.rowFr,
      };
    }
    default:
      return layout;
  }
}

// ---------------------------------------------------------------------------
// Reading stored layouts

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const timeframeIds: ReadonlySet<string> = new Set(timeframes.map((t) => t.id));

/** Minutes of the older cell records to timeframe ids. */
const minuteTimeframes: Readonly<Record<number, string>> = Object.freeze({
  1: "1m",
  2: "2m",
  5: "5m",
  15: "15m",
  30: "30m",
  60: "1h",
  120: "2h",
  240: "4h",
});

function timeframeOfStored(c: Record<string, unknown>): string {
  if (typeof c.timeframe === "string" && timeframeIds.has(c.timeframe)) return c.timeframe;
  if (typeof c.timeframeMin === "number" && Object.prototype.hasOwnProperty.call(minuteTimeframes, c.timeframeMin))
    return minuteTimeframes[c.timeframeMin];
  return defaultTimeframeId;
}

function feedIdOfStored(v: unknown): string {
  if (typeof v !== "string" || v === "sample") return "ib";
  return v;
}

function syncGroupOfStored(v: unknown): number {
  if (typeof v !== "number" || !Number.isInteger(v)) return 0;
  return Math.min(syncGroupCount, Math.max(0, v));
}

function paneHeightsOfStored(v: unknown): Record<string, number> | undefined {
  if (!isRecord(v)) return undefined;
  const out: Record<string, number> = {};
  for (const [id, h] of Object.entries(v))
    if (typeof h === "number" && Number.isFinite(h) && h > 0 && h < paneHeightMax) out[id] = h;
  return Object.keys(out).length > 0 ? out : undefined;
}

/** A stored view, or undefined when `first` or `count` is missing, not finite, first < 0 or count <= 0. */
export function normalizeGridView(v: unknown): GridView | undefined {
  if (!isRecord(v)) return undefined;
  const { first, count, vScale } = v;
  if (typeof first !== "number" || !Number.isFinite(first) || first < 0) return undefined;
  if (typeof count !== "number" || !Number.isFinite(count) || count <= 0) return undefined;
  return {
    first: asSlot(first),
    count,
    vScale: typeof vScale === "number" && Number.isFinite(vScale) ? clampVScale(vScale) : 1,
  };
}

function cellOfStored(v: unknown): GridCellState | null {
  if (!isRecord(v) || typeof v.symbol !== "string" || v.symbol.trim() === "") return null;
  const cell: { -readonly [K in keyof GridCellState]: GridCellState[K] } = {
    id: nextGridCellId(),
    feedId: feedIdOfStored(v.feedId),
    symbol: v.symbol,
    timeframe: timeframeOfStored(v),
    type: isChartTypeId(v.type) ? v.type : "candles",
    syncGroup: syncGroupOfStored(v.syncGroup),
    indicators: normalizeIndicators(v.indicators),
  };
  const paneHeights = paneHeightsOfStored(v.paneHeights);
  if (paneHeights) cell.paneHeights = paneHeights;
  const appearance = normalizeGridAppearance(v.appearance);
  if (appearance) cell.appearance = appearance;
  const drawings = normalizeGridDrawings(v.drawings);
  if (drawings.length > 0) cell.drawings = drawings;
  const view = normalizeGridView(v.view);
  if (view) cell.view = view;
  return cell;
}

function tracksOfStored(v: unknown, n: number): number[] | null {
  if (!Array.isArray(v) || v.length !== n) return null;
  for (const x of v) if (typeof x !== "number" || !Number.isFinite(x) || x <= 0) return null;
  return [...(v as number[])];
}

/** The one gate of stored layouts: the layout rebuilt field by field, or null when any part is invalid. */
export function normalizeGridLayout(stored: unknown): GridLayout | null {
  if (!isRecord(stored)) return null;
  const { rows, cols } = stored;
  if (!isTrackCount(rows) || !isTrackCount(cols)) return null;
  const rowFr = tracksOfStored(stored.rowFr, rows);
  const colFr = tracksOfStored(stored.colFr, cols);
  if (rowFr === null || colFr === null) return null;
  if (!Array.isArray(stored.cells) || stored.cells.length !== rows * cols) return null;
  const cells: GridCellState[] = [];
  for (const c of stored.cells) {
    const cell = cellOfStored(c);
    if (cell === null) return null;
    cells.push(cell);
  }
  return { rows, cols, rowFr, colFr, cells };
}
