// Randomised live tails: after every change at the end of the minute bars, the
// resumed timeframe, chart-type series and indicators equal a build from scratch.

import { describe, expect, it } from "vitest";
import { mulberry32, splitSessions, type Bar, type Session } from "../../analytics";
import { CvdFold, cvdSeries } from "../indicators/cvd";
import { EmaFold, SmaFold } from "../indicators/movingAverages";
import { MacdFold, RsiFold, StochFold } from "../indicators/oscillators";
import { AtrFold, BollingerFold, KeltnerFold, SupertrendFold } from "../indicators/volatility";
import { VwapFold } from "../indicators/vwap";
import { chartTypes } from "./chartTypes";
import type { GridSeries } from "./gridSeries";
import { barExtents, createSeriesBuilder, transformSeries } from "./seriesBuilder";
import { buildTimeframeSeries, createTimeframeBuilder, type TimeframeDataset } from "./timeframeSeries";
import { timeframes } from "./timeframes";

const MIN = 60_000;

/** A random walk of minutes on a 0.25 tick from Sunday 18:00 exchange time. */
function walk(rand: () => number, count: number): Bar[] {
  const out: Bar[] = [];
  let p = 5000;
  const t0 = Date.parse("2026-06-14T18:00:00-04:00");
  for (let i = 0; i < count; i++) out.push(minute(rand, t0 + i * MIN, (p = nextPrice(rand, p))));
  return out;
}

function nextPrice(rand: () => number, p: number): number {
  return p + Math.round((rand() - 0.5) * 8) * 0.25;
}

function minute(rand: () => number, time: number, open: number): Bar {
  const close = nextPrice(rand, open);
  const high = Math.max(open, close) + Math.floor(rand() * 3) * 0.25;
  const low = Math.min(open, close) - Math.floor(rand() * 3) * 0.25;
  return { time, open, high, low, close, volume: Math.floor(rand() * 50) };
}

/** One live change at the end: the last minute replaced, minutes appended, or a spike that moves the box. */
function tailChange(rand: () => number, bars: Bar[]): Bar[] {
  const next = bars.slice();
  const last = next[next.length - 1];
  const r = rand();
  if (r < 0.4) next[next.length - 1] = minute(rand, last.time, last.open);
  else if (r < 0.75) next.push(minute(rand, last.time + MIN, last.close));
  else if (r < 0.9) {
    const k = 1 + Math.floor(rand() * 5);
    next.length -= k;
    for (let i = 0; i < k + 2; i++) {
      const prev = next[next.length - 1];
      next.push(minute(rand, prev.time + MIN, prev.close));
    }
  } else {
    const spike = minute(rand, last.time + MIN, last.close);
    next.push({ ...spike, high: spike.high + 60 * rand(), low: spike.low - 60 * rand() });
  }
  return next;
}

/** The dataset of a bar list: trading-day sessions whose older lists stay the identical objects. */
function datasetOf(bars: readonly Bar[], previous: readonly Session[]): Session[] {
  const fresh = splitSessions(bars, {}, 960);
  return fresh.map((s, i) => {
    const old = previous[i];
    return old && old.key === s.key && old.bars.length === s.bars.length && old.bars.every((b, k) => b === s.bars[k])
      ? old
      : s;
  });
}

/** A series as text, maps as entry lists: comparing texts is far quicker than a deep comparison. */
const text = (v: unknown): string =>
  JSON.stringify(v, (_k, x) => (x instanceof Map ? [...x] : x instanceof Float64Array ? Array.from(x) : x));

describe("tail updates equal full rebuilds", () => {
  it.each(timeframes.map((t) => t.id))("timeframe %s with every chart type", (tfId) => {
    const rand = mulberry32(tfId.length * 7919 + tfId.charCodeAt(0));
    let bars = walk(rand, 2 * 1380);
    let sessions = datasetOf(bars, []);
    const tf = createTimeframeBuilder();
    const builders = chartTypes.map((c) => [c.id, createSeriesBuilder()] as const);
    for (let step = 0; step < 15; step++) {
      const dataset: TimeframeDataset = { sessions };
      const live = tf.update(dataset, tfId, null);
      const full = buildTimeframeSeries(dataset, tfId, null);
      expect(text(live.bars) === text(full.bars) && text(live.deltas) === text(full.deltas)).toBe(true);
      const { hi, lo } = barExtents(full.bars);
      for (const [type, builder] of builders) {
        const resumed = builder.update(type, live.bars, live.changedFrom);
        const rebuilt = transformSeries(type, full.bars, hi, lo);
        // Series that show the input bars hold the list itself (already compared above).
        const own = (s: GridSeries, input: unknown) => text({ ...s, bars: s.bars === input ? "input" : s.bars });
        expect(own(resumed, live.bars) === own(rebuilt, full.bars), `${type} at step ${step}`).toBe(true);
      }
      bars = tailChange(rand, bars);
      sessions = datasetOf(bars, sessions);
    }
  });

  it("every indicator", () => {
    const rand = mulberry32(42);
    let bars = walk(rand, 1500);
    let sessions = datasetOf(bars, []);
    const tf = createTimeframeBuilder();
    const makers: Record<string, () => { update(b: readonly Bar[], from: number): unknown }> = {
      sma: () => new SmaFold(20),
      ema: () => new EmaFold(9),
      rsi: () => new RsiFold(14),
      stoch: () => new StochFold(14, 3, 3),
      macd: () => new MacdFold(12, 26, 9),
      atr: () => new AtrFold(14),
      bollinger: () => new BollingerFold(20, 2),
      keltner: () => new KeltnerFold(20, 10, 2),
      supertrend: () => new SupertrendFold(10, 3),
      vwap: () => new VwapFold(),
    };
    const live = Object.entries(makers).map(([name, make]) => [name, make(), make] as const);
    const cvd = new CvdFold();
    for (let step = 0; step < 30; step++) {
      const tfs = tf.update({ sessions }, "1m", null);
      for (const [name, fold, make] of live) {
        const resumed = JSON.stringify(fold.update(tfs.bars, tfs.changedFrom));
        expect(resumed === JSON.stringify(make().update(tfs.bars, 0)), `${name} at step ${step}`).toBe(true);
      }
      expect(Array.from(cvd.update(tfs.deltas.close, tfs.changedFrom).values)).toEqual(cvdSeries(tfs.deltas));
      bars = tailChange(rand, bars);
      sessions = datasetOf(bars, sessions);
    }
  });
});
