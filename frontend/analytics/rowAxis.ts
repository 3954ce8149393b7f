// The dense row axis of a profile build: the rows the periods' ranges cover
// (and the odd volume-at-price row outside them), laid end to end so that a
// session with a price gap does not pay for the empty rows inside it. Every pass
// after the periods are cut indexes its rows by their dense position on it.

import type { VapColumns } from "./vapColumns";

/** Row indices, dense positions and period numbers of a build. */
export type Indices = Int32Array | Float64Array;

/**
 * Segments of consecutive rows laid end to end: row base[i] + j sits at dense
 * position off[i] + j. The segments are one list of (base, offset, length)
 * triples, and a built profile keeps them at the end of its own numbers: every
 * profile keeps its axis, and each typed array costs the engine three objects
 * and a buffer of its own.
 */
export class RowAxis {
  constructor(
    /** base, offset and length of segment i at at + 3i, at + 3i + 1 and at + 3i + 2. */
    readonly segments: Float64Array,
    readonly at: number,
    readonly count: number,
    readonly total: number,
  ) {}

  /** First row of segment `seg`. */
  segmentBase(seg: number): number {
    return this.segments[this.at + 3 * seg];
  }

  /** Dense position of segment `seg`'s first row. */
  segmentOffset(seg: number): number {
    return this.segments[this.at + 3 * seg + 1];
  }

  /** Rows on segment `seg`. */
  segmentLength(seg: number): number {
    return this.segments[this.at + 3 * seg + 2];
  }

  /** Dense position of a row, or -1 when the row is on no segment. */
  denseOf(level: number): number {
    const segs = this.segments;
    const at = this.at;
    let lo = 0,
      hi = this.count - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const base = segs[at + 3 * mid];
      if (level < base) hi = mid - 1;
      else if (level >= base + segs[at + 3 * mid + 2]) lo = mid + 1;
      else return segs[at + 3 * mid + 1] + (level - base);
    }
    return -1;
  }

  levelAt(dense: number): number {
    const segs = this.segments;
    const at = this.at;
    let lo = 0,
      hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (segs[at + 3 * mid + 1] <= dense) lo = mid;
      else hi = mid - 1;
    }
    return segs[at + 3 * lo] + (dense - segs[at + 3 * lo + 1]);
  }
}

/** The axis of no row. */
export const NO_AXIS = new RowAxis(new Float64Array(0), 0, 0, 0);

/** The buffers `coveredAxis` takes from its build's scratch. */
export interface AxisScratch {
  int(name: string, n: number): Int32Array;
  float(name: string, n: number): Float64Array;
}

/** Row intervals (flat pairs): each period's range, plus volume-at-price rows outside their period's range. */
export function rowIntervals(
  slotCount: number,
  begin: Int32Array,
  slotLo: Indices,
  slotHi: Indices,
  vap: VapColumns | null,
): number[] {
  const intervals: number[] = [];
  for (let s = 0; s < slotCount; s++) if (slotLo[s] <= slotHi[s]) intervals.push(slotLo[s], slotHi[s]);
  if (vap === null) return intervals;
  const level = vap.level;
  for (let s = 0; s < slotCount; s++) {
    const from = vap.first[begin[s]];
    const to = vap.first[begin[s + 1]];
    const sLo = slotLo[s];
    const sHi = slotHi[s];
    for (let r = from; r < to; r++) {
      const l = level[r];
      if (l < sLo || l > sHi) intervals.push(l, l);
    }
  }
  return intervals;
}

/** Widest span of rows that `coveredAxis` lays out on a map of rows. */
const COVER_LIMIT = 1 << 16;

/**
 * The dense axis from a map of the rows between the lowest and the highest: every
 * period's range and every volume-at-price row marked, then the runs of marked
 * rows read off (the same runs `buildAxis` merges, with no list or sort). Null
 * when the rows span more than `COVER_LIMIT` (outliers kept apart by a gap).
 */
export function coveredAxis(
  slotCount: number,
  slotLo: Indices,
  slotHi: Indices,
  vap: VapColumns | null,
  barCount: number,
  scratch: AxisScratch,
): RowAxis | null {
  let min = Infinity;
  let max = -Infinity;
  for (let s = 0; s < slotCount; s++) {
    if (slotLo[s] > slotHi[s]) continue;
    if (slotLo[s] < min) min = slotLo[s];
    if (slotHi[s] > max) max = slotHi[s];
  }
  const rowsFrom = vap === null ? 0 : vap.first[0];
  const rowsTo = vap === null ? 0 : vap.first[barCount];
  const level = vap === null ? null : vap.level;
  for (let r = rowsFrom; r < rowsTo; r++) {
    if (level![r] < min) min = level![r];
    if (level![r] > max) max = level![r];
  }
  if (!(max >= min)) return NO_AXIS;
  const span = max - min + 1;
  if (span > COVER_LIMIT) return null;
  const cover = scratch.int("cover", span);
  for (let s = 0; s < slotCount; s++) if (slotLo[s] <= slotHi[s]) cover.fill(1, slotLo[s] - min, slotHi[s] - min + 1);
  for (let r = rowsFrom; r < rowsTo; r++) cover[level![r] - min] = 1;
  let runs = 0;
  for (let i = 0; i < span; i++) if (cover[i] === 1 && (i === 0 || cover[i - 1] === 0)) runs++;
  // The build's axis is scratch: the profile's columns keep a copy of it.
  const segments = scratch.float("segments", 3 * runs);
  let seg = 0;
  let total = 0;
  for (let i = 0; i < span;) {
    if (cover[i] === 0) {
      i++;
      continue;
    }
    let j = i;
    while (j < span && cover[j] === 1) j++;
    segments[3 * seg] = min + i;
    segments[3 * seg + 1] = total;
    segments[3 * seg + 2] = j - i;
    total += j - i;
    seg++;
    i = j;
  }
  return new RowAxis(segments, 0, runs, total);
}

/** Merges [lo, hi] row intervals (flat pairs) into the dense axis. */
export function buildAxis(flat: number[]): RowAxis {
  const count = flat.length / 2;
  const order: number[] = [];
  for (let i = 0; i < count; i++) order.push(i);
  order.sort((a, b) => flat[2 * a] - flat[2 * b]);
  const bases: number[] = [];
  const lengths: number[] = [];
  let curLo = NaN;
  let curHi = NaN;
  for (const i of order) {
    const l = flat[2 * i];
    const h = flat[2 * i + 1];
    if (curLo === curLo && l <= curHi + 1) {
      if (h > curHi) curHi = h;
      continue;
    }
    if (curLo === curLo) {
      bases.push(curLo);
      lengths.push(curHi - curLo + 1);
    }
    curLo = l;
    curHi = h;
  }
  if (curLo === curLo) {
    bases.push(curLo);
    lengths.push(curHi - curLo + 1);
  }
  const segments = new Float64Array(3 * bases.length);
  let total = 0;
  for (let i = 0; i < bases.length; i++) {
    segments[3 * i] = bases[i];
    segments[3 * i + 1] = total;
    segments[3 * i + 2] = lengths[i];
    total += lengths[i];
  }
  return new RowAxis(segments, 0, bases.length, total);
}
