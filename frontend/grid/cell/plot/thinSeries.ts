// A series with more slots than a few per pixel, drawn per device-pixel column: each
// column keeps the lowest and highest price of its items and the colour of its last
// item. The chart-type renderers would draw every item, most of them onto the same
// pixels; this draws one run per column, one path per colour.

import { chartTypeOf, isChartTypeId, isUpBar, type GridSeries, type SeriesLook, type ThinKind } from "../../series";
import type { PaintContext } from "../../series";
import {
  addRun,
  beginRuns,
  pixelColumns,
  strokeRuns,
  strokeThinLine,
  type PixelColumns,
  type SlotAxis,
} from "./paintKit";

/** How a chart type thins, from its registry entry; an unknown id does not thin. */
export function thinKindOf(kind: string): ThinKind {
  return isChartTypeId(kind) ? chartTypeOf(kind).thin : null;
}

const scratch: PixelColumns = {
  count: 0,
  x: new Float64Array(0),
  lo: new Float64Array(0),
  hi: new Float64Array(0),
  last: new Int32Array(0),
};

/** One vertical run per column, one device pixel wide: the rising items' path first, then the falling ones'. */
function columnRuns(
  ctx: PaintContext,
  cols: PixelColumns,
  yOf: (p: number) => number,
  up: (last: number) => boolean,
  upColor: string,
  downColor: string,
  pixelRatio: number,
) {
  const w = 1 / pixelRatio;
  for (const rising of [true, false]) {
    beginRuns(ctx, pixelRatio);
    for (let k = 0; k < cols.count; k++) {
      if (up(cols.last[k]) !== rising) continue;
      const top = yOf(cols.hi[k]);
      addRun(ctx, cols.x[k], top, Math.max(w, yOf(cols.lo[k]) - top));
    }
    strokeRuns(ctx, rising ? upColor : downColor);
  }
}

/** Paints the thinned series items from..to. */
export function paintThinSeries(
  ctx: PaintContext,
  kind: ThinKind,
  s: GridSeries,
  from: number,
  to: number,
  a: SlotAxis,
  yOf: (p: number) => number,
  look: SeriesLook,
): void {
  const c = look.candles;
  if (kind === "bars") {
    const bars = s.bars;
    const cols = pixelColumns(
      scratch,
      from,
      to,
      a,
      (i) => bars[i].low,
      (i) => bars[i].high,
    );
    const candleLike = c.body ? [c.bodyUp, c.bodyDown] : [c.wickUp, c.wickDown];
    columnRuns(ctx, cols, yOf, (i) => isUpBar(bars, i, c.byPrevClose), candleLike[0], candleLike[1], a.pixelRatio);
  } else if (kind === "blocks") {
    const at = s.bricks
      ? {
          lo: (i: number) => s.bricks![i].lo,
          hi: (i: number) => s.bricks![i].hi,
          up: (i: number) => s.bricks![i].dir > 0,
        }
      : {
          lo: (i: number) => Math.min(s.lines![i].open, s.lines![i].close),
          hi: (i: number) => Math.max(s.lines![i].open, s.lines![i].close),
          up: (i: number) => s.lines![i].dir > 0,
        };
    const cols = pixelColumns(scratch, from, to, a, at.lo, at.hi);
    columnRuns(ctx, cols, yOf, at.up, look.theme.up, look.theme.down, a.pixelRatio);
  } else if (kind === "closes") {
    const closes = closeColumn(s);
    strokeThinLine(ctx, closes, from, to, a, yOf, look.theme.vwap);
  }
}

const closesOf = new WeakMap<readonly object[], { length: number; last: object; values: Float64Array }>();

/** The closes of a series' bars as one column, kept while the list keeps its length and last bar. */
function closeColumn(s: GridSeries): Float64Array {
  const bars = s.bars;
  const n = bars.length;
  const kept = closesOf.get(bars);
  if (kept && kept.length === n && kept.last === bars[n - 1]) {
    // A builder may still change its open bar in place.
    for (let i = Math.max(0, n - 2); i < n; i++) kept.values[i] = bars[i].close;
    return kept.values;
  }
  const values = new Float64Array(n);
  for (let i = 0; i < n; i++) values[i] = bars[i].close;
  closesOf.set(bars, { length: n, last: bars[n - 1], values });
  return values;
}
