// Pinning: a drawing's points remember the day span (and the profile column) they
// were placed over, so that they follow their session when the layout changes
// (sessions added at the left, hidden, resized). The stored xf stays as it was until
// the drawing is next edited. Pure.

import type { ProfileLayout } from "../layout";
import type { SessionPin, TpoDrawing, TpoDrawingPoint } from "../tpoDrawing";

interface PinSpan {
  readonly date: string;
  readonly x0: number;
  readonly x1: number;
}

interface PinColumn {
  readonly setId: string;
  readonly x: number;
  readonly w: number;
}

export interface PinIndex {
  /** The first span per date (dated, not composite), by x0. */
  readonly spans: readonly PinSpan[];
  readonly spanByDate: ReadonlyMap<string, PinSpan>;
  /** Per date, the first column per set id. */
  readonly columns: ReadonlyMap<string, readonly PinColumn[]>;
}

const indexes = new WeakMap<ProfileLayout, PinIndex>();

/** The pin index of a layout, built once per layout value and released with it. */
export function layoutPinIndex(layout: ProfileLayout): PinIndex {
  const known = indexes.get(layout);
  if (known !== undefined) return known;
  const spanByDate = new Map<string, PinSpan>();
  for (const s of layout.groupSpans) {
    if (s.comp || s.date === undefined || spanByDate.has(s.date)) continue;
    spanByDate.set(s.date, { date: s.date, x0: s.x0, x1: s.x1 });
  }
  const spans = [...spanByDate.values()].sort((a, b) => a.x0 - b.x0);
  const columns = new Map<string, PinColumn[]>();
  const seen = new Set<string>();
  for (const c of layout.cols) {
    if (c.date === undefined || c.setId === undefined || !spanByDate.has(c.date)) continue;
    const key = `${c.date}\u0000${c.setId}`;
    if (seen.has(key)) continue;
    seen.add(key);
    let list = columns.get(c.date);
    if (list === undefined) columns.set(c.date, (list = []));
    list.push({ setId: c.setId, x: c.x, w: c.w });
  }
  const index = { spans, spanByDate, columns };
  indexes.set(layout, index);
  return index;
}

/** How far x lies outside [a, b]; 0 inside. */
function outside(x: number, a: number, b: number): number {
  return x < a ? a - x : x > b ? x - b : 0;
}

/** The pin of a world x, or none when the layout has no day spans. */
export function pinToSession(xf: number, index: PinIndex): SessionPin | undefined {
  const spans = index.spans;
  if (spans.length === 0) return undefined;
  // The last span starting at or before xf (the first when none does).
  let lo = 0;
  let hi = spans.length - 1;
  let at = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >>> 1;
    if (spans[mid].x0 <= xf) {
      at = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  const here = spans[at];
  const next = spans[at + 1];
  const span = next !== undefined && outside(xf, next.x0, next.x1) < outside(xf, here.x0, here.x1) ? next : here;
  const cols = index.columns.get(span.date);
  let best: PinColumn | undefined;
  let bestDist = Infinity;
  for (const c of cols ?? []) {
    const d = outside(xf, c.x, c.x + c.w);
    if (d < bestDist) {
      best = c;
      bestDist = d;
    }
  }
  const ddx = xf - span.x0;
  return best === undefined ? { date: span.date, ddx } : { date: span.date, ddx, setId: best.setId, dx: xf - best.x };
}

/** The point at xf and price, pinned when the index has day spans. */
export function pinnedPoint(xf: number, price: number, index: PinIndex | undefined): TpoDrawingPoint {
  const pin = index === undefined ? undefined : pinToSession(xf, index);
  return pin === undefined ? { xf, price } : { xf, price, pin };
}

/** Where a pinned point stands in the layout: over its column, else its day span, else its stored xf. */
export function pinnedX(p: TpoDrawingPoint, index: PinIndex): number {
  const pin = p.pin;
  if (pin === undefined) return p.xf;
  if (pin.setId !== undefined && pin.dx !== undefined) {
    const col = index.columns.get(pin.date)?.find((c) => c.setId === pin.setId);
    if (col !== undefined) return col.x + pin.dx;
  }
  const span = index.spanByDate.get(pin.date);
  return span !== undefined ? span.x0 + pin.ddx : p.xf;
}

/** The drawing as shown in the layout: pinned points moved; the same record when none moved. */
export function applyPins(d: TpoDrawing, index: PinIndex | undefined): TpoDrawing {
  if (index === undefined) return d;
  let points: TpoDrawingPoint[] | null = null;
  d.points.forEach((p, i) => {
    const x = pinnedX(p, index);
    if (x === p.xf) return;
    if (points === null) points = d.points.slice();
    points[i] = { ...p, xf: x };
  });
  return points === null ? d : { ...d, points };
}

/**
 * Every drawing as shown. A drawing whose shown record did not change since the last
 * call keeps the record it had, so the shapes of unmoved drawings are not redrawn.
 */
export class ShownDrawings {
  private lastList: readonly TpoDrawing[] | null = null;
  private lastIndex: PinIndex | undefined = undefined;
  private lastOut: readonly TpoDrawing[] = [];
  private byStored = new Map<TpoDrawing, TpoDrawing>();

  of(list: readonly TpoDrawing[], index: PinIndex | undefined): readonly TpoDrawing[] {
    if (list === this.lastList && index === this.lastIndex) return this.lastOut;
    const sameIndex = index === this.lastIndex;
    const next = new Map<TpoDrawing, TpoDrawing>();
    const out = list.map((d) => {
      const kept = sameIndex ? this.byStored.get(d) : undefined;
      let shown = kept ?? applyPins(d, index);
      if (kept === undefined && !sameIndex) {
        // A new layout: keep the earlier shown record when its points stand where they stood.
        const before = this.byStored.get(d);
        if (before !== undefined && samePoints(before, shown)) shown = before;
      }
      next.set(d, shown);
      return shown;
    });
    this.byStored = next;
    this.lastList = list;
    this.lastIndex = index;
    this.lastOut = out;
    return out;
  }
}

function samePoints(a: TpoDrawing, b: TpoDrawing): boolean {
  if (a.points.length !== b.points.length) return false;
  for (let i = 0; i < a.points.length; i++) {
    if (a.points[i].xf !== b.points[i].xf || a.points[i].price !== b.points[i].price) return false;
  }
  return true;
}
