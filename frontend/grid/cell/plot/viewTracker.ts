// The view of a chart cell across data changes: when it first settles (from the
// stored view or home), what it shows after a change of symbol, timeframe or chart
// type, how it follows bars added in front, the board's match requests, and what it
// reports for storing. Pure: the 400 ms wait before a report is the caller's.

import type { Bar } from "../../../analytics/types";
import {
  clampGridView,
  clampVScale,
  defaultGridView,
  isHomeView,
  medianBarSpacing,
  slotAtTime,
  timeAtSlot,
  viewForTimeWindow,
  type GridView,
  type SlotView,
  type TimeWindow,
} from "./view";
import { asSlot } from "./units";

/** What the chart shows, as the view tracker needs it. */
export interface ViewData {
  /** Symbol, timeframe id and chart type. */
  readonly key: string;
  readonly symbol: string;
  /** Slots: series items plus future slots. */
  readonly total: number;
  readonly bars: readonly Bar[];
  readonly timeAligned: boolean;
  readonly futureBars: number;
}

/** The board's match-all request for one cell. */
export interface MatchRequest {
  readonly seq: number;
  readonly tf: string;
  readonly kind: string;
  readonly window: TimeWindow | null;
}

export interface StoredViewInput {
  readonly first: number;
  readonly count: number;
  readonly vScale?: number;
}

const sameReport = (a: GridView | null, b: GridView | null) =>
  a === b || (a !== null && b !== null && a.first === b.first && a.count === b.count && a.vScale === b.vScale);

export class ViewTracker {
  private data: ViewData | null = null;
  /** The data the view last settled on. */
  private settledOn: ViewData | null = null;
  private firstTime = NaN;
  private window: TimeWindow | null = null;
  private handledSeq = new Set<number>();
  private lastReport: GridView | null;
  view: SlotView = { first: asSlot(0), count: 1 };
  vScale = 1;

  constructor(private readonly savedView: StoredViewInput | null) {
    this.lastReport = savedView
      ? { first: asSlot(savedView.first), count: savedView.count, vScale: clampVScale(savedView.vScale ?? 1) }
      : null;
  }

  /** The view has settled on the current data. */
  get settled(): boolean {
    return this.data !== null && this.settledOn === this.data;
  }

  get total(): number {
    return this.data?.total ?? 1;
  }

  /** The current time window for the board; null when the series is not time-aligned or has no bars. */
  get timeWindow(): TimeWindow | null {
    return this.settled ? this.window : null;
  }

  /**
   * Takes new data; answers how many slots were added in front (a pan in progress
   * shifts by as many), 0 otherwise.
   */
  update(next: ViewData): number {
    this.data = next;
    // Until the series has more than one slot the chart waits for its data.
    if (next.total <= 1) return 0;
    const prev = this.settledOn;
    let shift = 0;
    if (prev === null) {
      const saved = this.savedView;
      this.view = saved ? clampGridView(saved, next.total) : defaultGridView(next.total);
      this.vScale = saved ? clampVScale(saved.vScale ?? 1) : 1;
    } else if (prev.key !== next.key) {
      // Another timeframe or chart type of the same symbol keeps showing the same time.
      const w = this.window;
      const keep = w !== null && prev.symbol === next.symbol && next.timeAligned && next.bars.length > 0;
      const kept = !keep ? null : w.home ? defaultGridView(next.total) : viewForTimeWindow(next.bars, w.t0, w.t1);
      if (kept) this.view = clampGridView(kept, next.total);
      else {
        this.view = defaultGridView(next.total);
        this.vScale = 1;
      }
    } else {
      const wasHome = isHomeView(this.view, prev.total);
      const firstTime = next.bars.length > 0 ? next.bars[0].time : NaN;
      if (firstTime < this.firstTime) {
        shift = next.timeAligned
          ? Math.max(0, slotAtTime(next.bars, this.firstTime))
          : Math.max(0, next.total - prev.total);
      }
      // Bars in front keep the same bars in view (a home view stays home); bars at the end move nothing.
      if (shift > 0 && wasHome) this.view = defaultGridView(next.total);
      else this.view = clampGridView({ first: this.view.first + shift, count: this.view.count }, next.total);
    }
    this.settledOn = next;
    this.firstTime = next.bars.length > 0 ? next.bars[0].time : NaN;
    this.refreshWindow();
    return shift;
  }

  /** Sets the view (zoom, pan, match) and the stretch. */
  set(view: SlotView, vScale = this.vScale): void {
    this.view = clampGridView(view, this.total);
    this.vScale = clampVScale(vScale);
    this.refreshWindow();
  }

  private refreshWindow(): void {
    const d = this.settledOn;
    if (!d || !d.timeAligned || d.bars.length === 0) {
      this.window = null;
      return;
    }
    const spacing = medianBarSpacing(d.bars);
    this.window = {
      home: isHomeView(this.view, d.total),
      t0: timeAtSlot(d.bars, this.view.first, d.futureBars, spacing),
      t1: timeAtSlot(d.bars, this.view.first + this.view.count, d.futureBars, spacing),
    };
  }

  /**
   * Acts once on a match request: answers "done" when it was handled (for another
   * timeframe or type only reported), "wait" until the view has settled, "seen"
   * for a request handled before.
   */
  match(req: MatchRequest, tf: string, kind: string): "done" | "wait" | "seen" {
    if (this.handledSeq.has(req.seq)) return "seen";
    if (req.tf !== tf || req.kind !== kind) {
      this.handledSeq.add(req.seq);
      return "done";
    }
    if (!this.settled || !this.data) return "wait";
    const d = this.data;
    const w = req.window;
    const fit = w && !w.home && d.timeAligned && d.bars.length > 0 ? viewForTimeWindow(d.bars, w.t0, w.t1) : null;
    this.set(fit ?? defaultGridView(d.total));
    this.handledSeq.add(req.seq);
    return "done";
  }

  /** What to store for the current view: nothing at home with vScale 1, else the view. */
  report(): GridView | null {
    if (isHomeView(this.view, this.total) && this.vScale === 1) return null;
    return { first: this.view.first, count: this.view.count, vScale: this.vScale };
  }

  /** The report when it differs from the last one made (or the stored view before any); else undefined. */
  takeReport(): GridView | null | undefined {
    if (!this.settled) return undefined;
    const r = this.report();
    if (sameReport(r, this.lastReport)) return undefined;
    this.lastReport = r;
    return r;
  }
}
