// The bars a grid cell draws for its timeframe: minute bars of the dataset's
// sessions (inside its session window) bucketed by the timeframe, or the root's
// daily bars grouped by day, week or month, each bar with its delta candle.
//
// A live cell gets a new dataset several times a second in which only the newest
// minutes differ. `createTimeframeBuilder` keeps what it built and, when the older
// sessions are the identical bar lists as before, re-reads only from the first
// minute that changed and re-buckets only from the output bar holding it; the
// answer says from which output bar on anything may differ (`changedFrom`), so
// the chart-type series and the indicators can resume there too. Its arrays are
// reused: an answer stays valid until the builder's next update.

import { exchangeTimeZone, inSessionWindow } from "../../analytics/exchangeTime";
import type { Session, SessionWindowConfig } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import { Column } from "./column";
import type { OpenBar } from "./gridSeries";
import {
  addBarDelta,
  approxBarDelta,
  newDeltaRun,
  periodDayOf,
  periodDayTime,
  timeframeOf,
  type DeltaRun,
  type DeltaSeries,
  type GridTimeframe,
  type PeriodKind,
} from "./timeframes";

/** The part of a chart dataset a timeframe is built from. */
export interface TimeframeDataset {
  readonly sessions: readonly Session[];
  readonly window?: SessionWindowConfig | null;
}

export interface TimeframeSeries {
  readonly bars: readonly Bar[];
  /** One delta candle per bar, in the same order. */
  readonly deltas: DeltaSeries;
  readonly tf: GridTimeframe;
  /** Short text for the cell header: a session's label, or "<n> days" (weeks, months). */
  readonly label: string;
  /** The bars were cut to the dataset's session window. */
  readonly windowed: boolean;
}

export interface TimeframeUpdate extends TimeframeSeries {
  /** Bars and deltas before this index are the same as in the previous answer (0 after a full build). */
  readonly changedFrom: number;
  /** Grows by one with every answer that differs from the one before. */
  readonly revision: number;
}

const MINUTE_MS = 60_000;

/**
 * Folds bars in the given order into output bars: a bar whose bucket differs from
 * the current output bar's closes it and opens the next; a bar of the same bucket
 * widens it, sets its close and adds its volume. Without a bucket function every
 * bar is its own output bar (the input list itself is the output).
 */
class BarAggregator {
  bars: Bar[] = [];
  private readonly high = new Column();
  private readonly low = new Column();
  private readonly close = new Column();
  /** Input index at which each output bar opened. */
  private readonly starts: number[] = [];
  /**
   * The fold's state just before the last input bar: bars closed by then, the open
   * bar and its delta run (copies). A live change of that minute or a new one
   * resumes here instead of re-reading the open bar's minutes, which for a month
   * are tens of thousands.
   */
  private kept: {
    at: number;
    bars: number;
    cur: OpenBar | null;
    bucket: number;
    run: DeltaRun;
    /** The last input bar opened a bar of its own: the kept open bar was finished before it. */
    opens: boolean;
  } | null = null;

  constructor(
    private readonly bucketOf: ((time: number) => number) | null,
    private readonly timeOf: (bucket: number) => number,
  ) {}

  get deltas(): DeltaSeries {
    return { length: this.close.length, high: this.high.values, low: this.low.values, close: this.close.values };
  }

  /** Cuts the delta columns to `n` candles and makes room for `room` of them. */
  private cutDeltas(n: number, room: number): void {
    for (const c of [this.high, this.low, this.close]) {
      c.length = Math.min(c.length, n);
      c.reserve(room);
    }
  }

  private pushDelta(run: DeltaRun): void {
    this.high.push(run.hi);
    this.low.push(run.lo);
    this.close.push(run.cum);
  }

  /** Re-folds `input` from input index `from` on; answers the first output index that may have changed. */
  resume(input: readonly Bar[], from: number): number {
    if (this.bucketOf === null) {
      this.bars = input as Bar[];
      const start = Math.min(this.close.length, from);
      this.cutDeltas(start, input.length);
      for (let i = start; i < input.length; i++) {
        // A run over this bar alone: 0 + d, so that −0 reads as 0.
        const d = 0 + approxBarDelta(input[i]);
        this.high.push(d > 0 ? d : 0);
        this.low.push(d < 0 ? d : 0);
        this.close.push(d);
      }
      return start;
    }
    const starts = this.starts;
    const bucketOf = this.bucketOf;
    let cur: OpenBar | null = null;
    let curBucket = 0;
    let run: DeltaRun = newDeltaRun();
    let begin: number;
    let changed: number;
    const k = this.kept;
    if (
      k !== null &&
      k.opens &&
      k.at <= from &&
      k.at < input.length &&
      k.cur !== null &&
      bucketOf(input[k.at].time) !== k.bucket
    ) {
      // The last minute opened a bar of its own and still does: the bar before it was
      // finished by then and stays as it is (the same object); the fold resumes there.
      const kept = k.bars + 1;
      this.bars.length = kept;
      this.cutDeltas(kept, input.length);
      starts.length = kept;
      begin = k.at;
      changed = kept;
    } else if (k !== null && k.at <= from && k.at <= input.length) {
      // Resume inside the open bar from the state kept before the last minute.
      this.bars.length = k.bars;
      this.cutDeltas(k.bars, input.length);
      starts.length = k.bars + (k.cur === null ? 0 : 1);
      cur = k.cur && { ...k.cur };
      curBucket = k.bucket;
      run = { ...k.run };
      begin = k.at;
      changed = k.bars;
    } else {
      // The output bar holding `from` is rebuilt from its first input bar.
      let j = starts.length;
      while (j > 0 && starts[j - 1] > from) j--;
      j = Math.max(0, j - 1);
      begin = j < starts.length ? starts[j] : 0;
      this.bars.length = j;
      this.cutDeltas(j, j);
      starts.length = j;
      changed = j;
    }
    this.kept = null;

    const mark = input.length - 1;
    for (let i = begin; i < input.length; i++) {
      const b = input[i];
      const key = bucketOf(b.time);
      if (i === mark) {
        this.kept = {
          at: i,
          bars: this.bars.length,
          cur: cur && { ...cur },
          bucket: curBucket,
          run: { ...run },
          opens: cur !== null && key !== curBucket,
        };
      }
      if (cur === null || key !== curBucket) {
        if (cur !== null) this.finishBar(cur, run);
        cur = { time: this.timeOf(key), open: b.open, high: b.high, low: b.low, close: b.close, volume: b.volume };
        curBucket = key;
        run = newDeltaRun();
        starts.push(i);
      } else {
        if (b.high > cur.high) cur.high = b.high;
        if (b.low < cur.low) cur.low = b.low;
        cur.close = b.close;
        cur.volume += b.volume;
      }
      addBarDelta(run, b);
    }
    if (cur !== null) this.finishBar(cur, run);
    return changed;
  }

  private finishBar(bar: OpenBar, run: DeltaRun): void {
    this.bars.push(bar);
    this.pushDelta(run);
  }
}

const minuteBuckets = (minutes: number): [(t: number) => number, (k: number) => number] => {
  const period = minutes * MINUTE_MS;
  return [(t) => Math.floor(t / period), (k) => k * period];
};

const periodBuckets = (kind: PeriodKind): [(t: number) => number, (k: number) => number] => [
  (t) => periodDayOf(t, kind),
  periodDayTime,
];

/** Bars bucketed on whole multiples of `minutes` since the epoch; 1 minute or less: the bars unchanged. */
export function aggregateMinutes(bars: readonly Bar[], minutes: number): { bars: readonly Bar[]; deltas: DeltaSeries } {
  const agg =
    minutes <= 1 || bars.length === 0 ? new BarAggregator(null, Number) : new BarAggregator(...minuteBuckets(minutes));
  agg.resume(bars, 0);
  return { bars: agg.bars, deltas: agg.deltas };
}

/** Every bar of every session that passes the filter, grouped by the period of its Globex day. */
export function aggregateSessionsByPeriod(
  sessions: readonly Session[],
  kind: PeriodKind,
  filter: (time: number) => boolean = () => true,
): { bars: readonly Bar[]; deltas: DeltaSeries } {
  const input: Bar[] = [];
  for (const s of sessions) for (const b of s.bars) if (filter(b.time)) input.push(b);
  const agg = new BarAggregator(...periodBuckets(kind));
  agg.resume(input, 0);
  return { bars: agg.bars, deltas: agg.deltas };
}

/** Daily bars sorted by time: as they are for days, grouped by week or month otherwise. */
export function aggregateDailyByPeriod(
  dailyBars: readonly Bar[],
  kind: PeriodKind,
): { bars: readonly Bar[]; deltas: DeltaSeries } {
  const sorted = [...dailyBars].sort((a, b) => a.time - b.time);
  const agg = kind === "day" ? new BarAggregator(null, Number) : new BarAggregator(...periodBuckets(kind));
  agg.resume(sorted, 0);
  return { bars: agg.bars, deltas: agg.deltas };
}

function windowOf(dataset: TimeframeDataset): { start: number; end: number } | null {
  const w = dataset.window;
  if (!w) return null;
  const start = w.sessionStartMinuteUtc;
  const end = w.sessionEndMinuteUtc;
  return typeof start === "number" && Number.isFinite(start) && typeof end === "number" && Number.isFinite(end)
    ? { start, end }
    : null;
}

const noDeltas: DeltaSeries = Object.freeze({
  length: 0,
  high: new Float64Array(0),
  low: new Float64Array(0),
  close: new Float64Array(0),
});

const sameBar = (a: Bar, b: Bar): boolean =>
  a === b ||
  (a.time === b.time &&
    a.open === b.open &&
    a.high === b.high &&
    a.low === b.low &&
    a.close === b.close &&
    a.volume === b.volume);

const periodNoun: Record<PeriodKind, string> = { day: "days", week: "weeks", month: "months" };

/** A timeframe builder that resumes from what it built when only the newest minutes changed. */
export interface TimeframeBuilder {
  update(dataset: TimeframeDataset | null, timeframeId: string, dailyBars: readonly Bar[] | null): TimeframeUpdate;
}

export function createTimeframeBuilder(): TimeframeBuilder {
  let key = "";
  let agg: BarAggregator | null = null;
  let filter: ((time: number) => boolean) | null = null;
  // The minute bars read so far (window applied), the sessions' bar lists they came
  // from, and where each session's bars start in `flat` (one more entry: the end).
  let flat: Bar[] = [];
  let read: (readonly Bar[])[] = [];
  let offsets: number[] = [0];
  let daily: readonly Bar[] | null = null;
  let last: TimeframeUpdate | null = null;
  let revision = 0;

  const answer = (
    tf: GridTimeframe,
    label: string,
    windowed: boolean,
    changedFrom: number,
    bars: readonly Bar[],
    deltas: DeltaSeries,
  ): TimeframeUpdate => {
    last = { bars, deltas, tf, label, windowed, changedFrom, revision: ++revision };
    return last;
  };

  const reset = (nextKey: string, next: BarAggregator | null, nextFilter: typeof filter) => {
    key = nextKey;
    agg = next;
    filter = nextFilter;
    flat = [];
    read = [];
    offsets = [0];
    daily = null;
  };

  /** Reads the sessions from the first minute that differs from what was read; answers its index in `flat`. */
  const readSessions = (sessions: readonly Session[]): number | null => {
    const common = Math.min(read.length, sessions.length);
    let s = 0;
    while (s < common && sessions[s].bars === read[s]) s++;
    if (s === common && sessions.length === read.length) return null;
    const before = flat.length;
    let k = 0;
    let from = offsets[s];
    if (s < common) {
      const was = read[s];
      const now = sessions[s].bars;
      const m = Math.min(was.length, now.length);
      while (k < m && sameBar(was[k], now[k])) k++;
      if (filter === null) from += k;
      else for (let i = 0; i < k; i++) if (filter(now[i].time)) from++;
    }
    if (from === 0 && filter === null) {
      // A first read keeping every minute: one list of the final size instead of
      // growing it bar by bar. Later reads append to it.
      let total = 0;
      for (const session of sessions) total += session.bars.length;
      flat = new Array(total);
      let at = 0;
      for (let t = 0; t < sessions.length; t++) {
        offsets[t] = at;
        const bars = sessions[t].bars;
        for (let i = 0; i < bars.length; i++) flat[at++] = bars[i];
        read[t] = bars;
      }
    } else {
      flat.length = from;
      for (let t = s; t < sessions.length; t++) {
        if (t > s) offsets[t] = flat.length;
        const bars = sessions[t].bars;
        for (let i = t === s ? k : 0; i < bars.length; i++) {
          if (filter === null || filter(bars[i].time)) flat.push(bars[i]);
        }
        read[t] = bars;
      }
    }
    read.length = sessions.length;
    offsets.length = sessions.length + 1;
    offsets[sessions.length] = flat.length;
    // New lists holding the same minutes change nothing.
    return from === before && flat.length === before ? null : from;
  };

  return {
    update(dataset, timeframeId, dailyBars) {
      const tf = timeframeOf(timeframeId);
      const sessions = dataset?.sessions ?? [];
      const win = dataset ? windowOf(dataset) : null;
      const windowTag = win ? `${win.start}-${win.end}` : "all";

      if (tf.kind !== "intraday" && dailyBars && dailyBars.length > 0) {
        const kind = tf.kind;
        const nextKey = `daily|${tf.id}`;
        if (nextKey === key && dailyBars === daily && last) return last;
        reset(nextKey, null, null);
        daily = dailyBars;
        const built = aggregateDailyByPeriod(dailyBars, kind);
        return answer(tf, `${built.bars.length} ${periodNoun[kind]}`, false, 0, built.bars, built.deltas);
      }

      if (sessions.length === 0) {
        reset("", null, null);
        return answer(tf, "", false, 0, [], noDeltas);
      }

      const nextKey = `${tf.kind}|${tf.id}|${windowTag}`;
      if (nextKey !== key || agg === null) {
        const f = win ? (t: number) => inSessionWindow(t, win.start, win.end, exchangeTimeZone) : null;
        const a =
          tf.kind === "intraday"
            ? (tf.minutes ?? 1) <= 1
              ? new BarAggregator(null, Number)
              : new BarAggregator(...minuteBuckets(tf.minutes!))
            : new BarAggregator(...periodBuckets(tf.kind));
        reset(nextKey, a, f);
      }
      const from = readSessions(sessions);
      const aggregator = agg!;
      const changedFrom = from === null ? aggregator.bars.length : aggregator.resume(flat, from);
      const label =
        tf.kind === "intraday"
          ? sessions.length === 1
            ? sessions[0].label
            : `${sessions.length} days`
          : `${aggregator.bars.length} ${periodNoun[tf.kind]}`;
      const windowed = tf.kind === "intraday" && win !== null;
      if (from === null && last && last.label === label && last.tf === tf) return last;
      return answer(tf, label, windowed, changedFrom, aggregator.bars, aggregator.deltas);
    },
  };
}

/** The bars of a timeframe for a dataset and (for days, weeks and months) the root's daily bars. */
export function buildTimeframeSeries(
  dataset: TimeframeDataset | null,
  timeframeId: string,
  dailyBars: readonly Bar[] | null,
): TimeframeSeries {
  const { bars, deltas, tf, label, windowed } = createTimeframeBuilder().update(dataset, timeframeId, dailyBars);
  return { bars, deltas, tf, label, windowed };
}
