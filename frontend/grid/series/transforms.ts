// The derived series of the grid chart types: Heikin Ashi, renko, line break,
// range bars, point and figure, kagi, TPO rows and the volume profile. Each is a
// fold that resumes after a tail change (see tailFold.ts); `seriesTransforms`
// names them for the chart-type table.

import { asPrice, type Price } from "../../analytics/profileUnits";
import type { Bar } from "../../analytics/types";
import type { BreakLine, FigureColumn, GridSeries, OpenBar, RenkoBrick } from "./gridSeries";
import { TailFold, cutArrays } from "./tailFold";

/** A derived series kept between updates. */
export interface SeriesFold {
  /** Folds the bars; those before `changedFrom` are the bars of the previous run. */
  run(bars: readonly Bar[], changedFrom: number): void;
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries;
}

export interface SeriesTransform {
  /** What the series depends on besides the bars: the box size, the row height, or nothing. */
  readonly uses: "none" | "box" | "rows";
  create(size: Price): SeriesFold;
}

/** Most bricks a renko series makes; further bricks are not made. */
export const renkoBrickCap = 20_000;
/** Boxes a point-and-figure column must move against itself to reverse. */
export const figureReversalBoxes = 3;
/** Lines a new line-break line must break out of. */
export const lineBreakLines = 3;
/** Length of a TPO period. */
export const tpoPeriodMs = 1_800_000;

const slots = (n: number) => Math.max(1, n);

// ---------------------------------------------------------------------------
// Bars as they are

class PlainBars implements SeriesFold {
  constructor(
    private readonly withBase: boolean,
    private readonly timeAligned = true,
  ) {}
  run(): void {}
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    const s: GridSeries = { count: bars.length, timeAligned: this.timeAligned, bars, barVolumeMax };
    return this.withBase ? { ...s, base: asPrice(bars.length > 0 ? bars[0].close : 0) } : s;
  }
}

// ---------------------------------------------------------------------------
// Heikin Ashi

interface HeikinState {
  open: number;
  close: number;
}

class HeikinFold extends TailFold<Bar, HeikinState> implements SeriesFold {
  private readonly out: Bar[] = [];
  protected init(): HeikinState {
    return { open: NaN, close: NaN };
  }
  protected copy(s: HeikinState): HeikinState {
    return { ...s };
  }
  protected lengths() {
    return [this.out.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.out], lens);
  }
  protected step(s: HeikinState, bars: readonly Bar[], i: number): void {
    const b = bars[i];
    const close = (b.open + b.high + b.low + b.close) / 4;
    const open = i === 0 ? (b.open + b.close) / 2 : (s.open + s.close) / 2;
    this.out.push({
      time: b.time,
      open,
      high: Math.max(b.high, open, close),
      low: Math.min(b.low, open, close),
      close,
      volume: b.volume,
    });
    s.open = open;
    s.close = close;
  }
  series(_bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return { count: this.out.length, timeAligned: true, bars: this.out, barVolumeMax };
  }
}

// ---------------------------------------------------------------------------
// Renko

interface RenkoState {
  level: number;
}

class RenkoFold extends TailFold<Bar, RenkoState> implements SeriesFold {
  private readonly bricks: RenkoBrick[] = [];
  constructor(private readonly box: Price) {
    super();
  }
  protected init(): RenkoState {
    return { level: NaN };
  }
  protected copy(s: RenkoState): RenkoState {
    return { ...s };
  }
  protected lengths() {
    return [this.bricks.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.bricks], lens);
  }
  protected step(s: RenkoState, bars: readonly Bar[], i: number): void {
    const b = this.box;
    const c = bars[i].close;
    if (i === 0) s.level = Math.round(c / b) * b;
    const bricks = this.bricks;
    // A down brick needs a close one box under the level (the top of the last up
    // brick), an up brick one box over it: a reversal takes two boxes of travel.
    while (c >= s.level + b && bricks.length < renkoBrickCap) {
      bricks.push({ dir: 1, lo: asPrice(s.level), hi: asPrice(s.level + b) });
      s.level += b;
    }
    while (c <= s.level - b && bricks.length < renkoBrickCap) {
      bricks.push({ dir: -1, lo: asPrice(s.level - b), hi: asPrice(s.level) });
      s.level -= b;
    }
  }
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return {
      count: slots(this.bricks.length),
      timeAligned: false,
      bars,
      barVolumeMax,
      bricks: this.bricks,
      box: this.box,
    };
  }
}

// ---------------------------------------------------------------------------
// Line break

interface BreakState {
  ref: number;
}

class LineBreakFold extends TailFold<Bar, BreakState> implements SeriesFold {
  private readonly lines: BreakLine[] = [];
  protected init(): BreakState {
    return { ref: NaN };
  }
  protected copy(s: BreakState): BreakState {
    return { ...s };
  }
  protected lengths() {
    return [this.lines.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.lines], lens);
  }
  protected step(s: BreakState, bars: readonly Bar[], i: number): void {
    const c = bars[i].close;
    const lines = this.lines;
    if (i === 0) {
      s.ref = c;
      return;
    }
    if (lines.length === 0) {
      if (c !== s.ref) lines.push({ dir: c > s.ref ? 1 : -1, open: asPrice(s.ref), close: asPrice(c) });
      s.ref = c;
      return;
    }
    let hi = -Infinity;
    let lo = Infinity;
    for (let k = Math.max(0, lines.length - lineBreakLines); k < lines.length; k++) {
      const l = lines[k];
      hi = Math.max(hi, l.open, l.close);
      lo = Math.min(lo, l.open, l.close);
    }
    const from = lines[lines.length - 1].close;
    if (c > hi) lines.push({ dir: 1, open: from, close: asPrice(c) });
    else if (c < lo) lines.push({ dir: -1, open: from, close: asPrice(c) });
  }
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return { count: slots(this.lines.length), timeAligned: false, bars, barVolumeMax, lines: this.lines };
  }
}

// ---------------------------------------------------------------------------
// Range bars

interface RangeState {
  cur: OpenBar | null;
}

class RangeFold extends TailFold<Bar, RangeState> implements SeriesFold {
  private readonly out: Bar[] = [];
  private readonly range: number;
  constructor(private readonly box: Price) {
    super();
    this.range = 2 * box;
  }
  protected init(): RangeState {
    return { cur: null };
  }
  protected copy(s: RangeState): RangeState {
    return { cur: s.cur && { ...s.cur } };
  }
  protected lengths() {
    return [this.out.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.out], lens);
  }
  protected step(s: RangeState, bars: readonly Bar[], i: number): void {
    const b = bars[i];
    const cur = s.cur;
    if (cur === null) {
      s.cur = { time: b.time, open: b.open, high: b.high, low: b.low, close: b.close, volume: b.volume };
      return;
    }
    if (b.high > cur.high) cur.high = b.high;
    if (b.low < cur.low) cur.low = b.low;
    cur.close = b.close;
    cur.volume += b.volume;
    if (cur.high - cur.low >= this.range) {
      this.out.push(cur);
      s.cur = { time: b.time, open: b.close, high: b.close, low: b.close, close: b.close, volume: 0 };
    }
  }
  protected finish(s: RangeState): void {
    // The unfinished bar is shown too; a copy, so that folding on leaves it as it was.
    if (s.cur !== null) this.out.push({ ...s.cur });
  }
  series(_bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return { count: slots(this.out.length), timeAligned: false, bars: this.out, barVolumeMax, box: this.box };
  }
}

// ---------------------------------------------------------------------------
// Point and figure

interface FigureState {
  top: number;
  bottom: number;
  dir: 0 | 1 | -1;
}

class PointFigureFold extends TailFold<Bar, FigureState> implements SeriesFold {
  private readonly cols: FigureColumn[] = [];
  constructor(private readonly box: Price) {
    super();
  }
  protected init(): FigureState {
    return { top: NaN, bottom: NaN, dir: 0 };
  }
  protected copy(s: FigureState): FigureState {
    return { ...s };
  }
  protected lengths() {
    return [this.cols.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.cols], lens);
  }
  protected step(s: FigureState, bars: readonly Bar[], i: number): void {
    const b = this.box;
    const c = bars[i].close;
    const boxFloor = Math.floor(c / b) * b;
    if (i === 0) s.top = s.bottom = Math.round(c / b) * b;
    if (s.dir === 0) {
      if (c >= s.top + b) {
        s.dir = 1;
        s.top = boxFloor;
      } else if (c <= s.bottom - b) {
        s.dir = -1;
        s.bottom = boxFloor;
      }
    } else if (s.dir === 1) {
      if (c >= s.top + b) s.top = boxFloor;
      else if (c <= s.top - figureReversalBoxes * b) {
        this.cols.push({ up: true, bottom: asPrice(s.bottom), top: asPrice(s.top) });
        s.dir = -1;
        s.top -= b;
        s.bottom = boxFloor;
      }
    } else if (c <= s.bottom - b) s.bottom = boxFloor;
    else if (c >= s.bottom + figureReversalBoxes * b) {
      this.cols.push({ up: false, bottom: asPrice(s.bottom), top: asPrice(s.top) });
      s.dir = 1;
      s.bottom += b;
      s.top = boxFloor;
    }
  }
  protected finish(s: FigureState): void {
    if (s.dir !== 0) this.cols.push({ up: s.dir === 1, bottom: asPrice(s.bottom), top: asPrice(s.top) });
  }
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return { count: slots(this.cols.length), timeAligned: false, bars, barVolumeMax, cols: this.cols, box: this.box };
  }
}

// ---------------------------------------------------------------------------
// Kagi

interface KagiState {
  /** The newest turn, still moving with the price. */
  last: number;
  dir: 0 | 1 | -1;
}

class KagiFold extends TailFold<Bar, KagiState> implements SeriesFold {
  private readonly turns: Price[] = [];
  private readonly thick: boolean[] = [];
  constructor(private readonly box: Price) {
    super();
  }
  protected init(): KagiState {
    return { last: NaN, dir: 0 };
  }
  protected copy(s: KagiState): KagiState {
    return { ...s };
  }
  protected lengths() {
    return [this.turns.length, this.thick.length];
  }
  protected cut(lens: readonly number[] | null) {
    return cutArrays([this.turns, this.thick], lens);
  }

  /** Commits a turn: thin for the first two, else thick when it rises above or falls below the turn two back. */
  private commit(price: number): void {
    const t = this.turns;
    const i = t.length;
    this.thick.push(i >= 2 && (price > t[i - 1] ? price > t[i - 2] : price < t[i - 2]));
    t.push(asPrice(price));
  }

  protected step(s: KagiState, bars: readonly Bar[], i: number): void {
    const c = bars[i].close;
    const b = this.box;
    if (i === 0) {
      s.last = c;
      return;
    }
    if (s.dir === 0) {
      if (Math.abs(c - s.last) >= b) {
        s.dir = c > s.last ? 1 : -1;
        this.commit(s.last);
        s.last = c;
      }
    } else if (s.dir === 1) {
      if (c > s.last) s.last = c;
      else if (c <= s.last - b) {
        this.commit(s.last);
        s.last = c;
        s.dir = -1;
      }
    } else if (c < s.last) s.last = c;
    else if (c >= s.last + b) {
      this.commit(s.last);
      s.last = c;
      s.dir = 1;
    }
  }
  protected finish(s: KagiState): void {
    if (!Number.isNaN(s.last)) this.commit(s.last);
  }
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return {
      count: slots(this.turns.length),
      timeAligned: false,
      bars,
      barVolumeMax,
      kagiTurns: this.turns,
      kagiThick: this.thick,
      box: this.box,
    };
  }
}

// ---------------------------------------------------------------------------
// TPO rows

/**
 * Every bar marks its 30-minute period in each row its range touches. Rows only
 * ever gain periods at their end while the bars run forward in time, so a tail
 * update takes the period of the last unchanged bar out of every row and marks
 * that period's bars and everything after again.
 */
class TpoFold implements SeriesFold {
  private readonly rows = new Map<number, number[]>();
  private t0 = NaN;
  private marked = 0;
  private inOrder = true;
  private max = 0;

  constructor(private readonly rowHeight: Price) {}

  private periodOf(bar: Bar): number {
    return Math.floor((bar.time - this.t0) / tpoPeriodMs);
  }

  private mark(bar: Bar): void {
    const p = this.periodOf(bar);
    const r = this.rowHeight;
    const top = Math.floor(bar.high / r);
    for (let k = Math.floor(bar.low / r); k <= top; k++) {
      let list = this.rows.get(k);
      if (list === undefined) this.rows.set(k, (list = []));
      const last = list.length > 0 ? list[list.length - 1] : -Infinity;
      if (p > last) list.push(p);
      else if (p < last && !list.includes(p)) {
        // Bars out of time order: keep the row sorted; the next update rebuilds.
        this.inOrder = false;
        list.splice(
          list.findIndex((x) => x > p),
          0,
          p,
        );
      }
    }
  }

  run(bars: readonly Bar[], changedFrom: number): void {
    const n = bars.length;
    let from = Math.min(changedFrom, this.marked, n);
    if (n === 0 || from === 0 || !this.inOrder || bars[0].time !== this.t0) {
      this.rows.clear();
      this.inOrder = true;
      this.t0 = n > 0 ? bars[0].time : NaN;
      from = 0;
    } else {
      const p = this.periodOf(bars[from - 1]);
      while (from > 0 && this.periodOf(bars[from - 1]) === p) from--;
      for (const [k, list] of this.rows) {
        while (list.length > 0 && list[list.length - 1] >= p) list.pop();
        if (list.length === 0) this.rows.delete(k);
      }
    }
    for (let i = from; i < n; i++) this.mark(bars[i]);
    this.marked = n;
    let max = 0;
    for (const list of this.rows.values()) if (list.length > max) max = list.length;
    this.max = max;
  }

  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    return {
      count: bars.length,
      timeAligned: false,
      bars,
      barVolumeMax,
      tpoRows: this.rows,
      tpoMax: this.max,
      box: this.rowHeight,
    };
  }
}

// ---------------------------------------------------------------------------
// Volume profile

interface VolumeState {
  rows: Map<number, number>;
}

class VolumeProfileFold extends TailFold<Bar, VolumeState> implements SeriesFold {
  constructor(private readonly rowHeight: Price) {
    super();
  }
  protected init(): VolumeState {
    return { rows: new Map() };
  }
  protected copy(s: VolumeState): VolumeState {
    return { rows: new Map(s.rows) };
  }
  protected lengths() {
    return [];
  }
  protected cut() {
    return {};
  }
  protected step(s: VolumeState, bars: readonly Bar[], i: number): void {
    const b = bars[i];
    const r = this.rowHeight;
    const lo = Math.floor(b.low / r);
    const hi = Math.floor(b.high / r);
    if (!(hi >= lo)) return;
    const share = b.volume / (hi - lo + 1);
    for (let k = lo; k <= hi; k++) s.rows.set(k, (s.rows.get(k) ?? 0) + share);
  }
  series(bars: readonly Bar[], barVolumeMax: number): GridSeries {
    const rows = this.state.rows;
    let max = 0;
    for (const v of rows.values()) if (v > max) max = v;
    return {
      count: bars.length,
      timeAligned: false,
      bars,
      barVolumeMax,
      volRows: rows,
      volMax: max,
      box: this.rowHeight,
    };
  }
}

// ---------------------------------------------------------------------------

const plain = (withBase: boolean): SeriesTransform => ({ uses: "none", create: () => new PlainBars(withBase) });

/** The series builders of the chart types, by name. */
export const seriesTransforms = {
  bars: plain(false),
  baseline: plain(true),
  heikin: { uses: "none", create: () => new HeikinFold() },
  renko: { uses: "box", create: (box) => new RenkoFold(box) },
  lineBreak: { uses: "none", create: () => new LineBreakFold() },
  range: {
    uses: "box",
    // With no usable box the bars are used as they are.
    create: (box) => (box > 0 ? new RangeFold(box) : new PlainBars(false, false)),
  },
  pointFigure: { uses: "box", create: (box) => new PointFigureFold(box) },
  kagi: { uses: "box", create: (box) => new KagiFold(box) },
  tpo: { uses: "rows", create: (r) => new TpoFold(r) },
  volProfile: { uses: "rows", create: (r) => new VolumeProfileFold(r) },
} as const satisfies Record<string, SeriesTransform>;

export type SeriesTransformName = keyof typeof seriesTransforms;
