import { describe, expect, it } from "vitest";
import type { Bar, Trade } from "../analytics/types";
import { allVapRows, foldTrades, tradesToVapRows, type MinuteRows } from "./tradeFold";

const MIN = 60_000;
const t0 = Date.UTC(2026, 2, 13, 14, 30);
const tr = (ms: number, price: number, size: number, s = 0): Trade => ({ tMs: t0 + ms, price, size, s });

describe("the one trade fold", () => {
  const trades = [
    tr(61_000, 5700.5, 2, 1),
    tr(1_000, 5700.25, 3, 1),
    tr(2_000, 5700.0, 1, -1),
    tr(3_000, 5700.25, 4, 0),
    tr(4_000, 5700.25, 1, -1),
  ];

  it("sums volume at price per minute and tick, by aggressor side, ordered by minute then tick", () => {
    expect(tradesToVapRows(trades, 0.25)).toEqual([
      { t: t0, p: 22800, v: 1, bv: 0, av: 1 },
      { t: t0, p: 22801, v: 8, bv: 3, av: 1 },
      { t: t0 + MIN, p: 22802, v: 2, bv: 2, av: 0 },
    ]);
  });

  it("folds into the bars already held without changing a bar handed out, and skips bad trades", () => {
    const held: Bar = { time: t0, open: 5699, high: 5699.5, low: 5698, close: 5699, volume: 10 };
    const bars = new Map<number, Bar>([[t0, held]]);
    const bad = [
      tr(5_000, 0, 100),
      tr(5_000, NaN, 1),
      tr(5_000, 5700, -1),
      tr(5_000, 5700, Infinity),
      { tMs: NaN, price: 5700, size: 1, s: 0 },
    ];
    const dirty = new Set<number>();
    const r = foldTrades([...trades.slice(1), ...bad, trades[0]], { bars, rows: null, tickSize: 0.25, dirty });
    expect(held).toEqual({ time: t0, open: 5699, high: 5699.5, low: 5698, close: 5699, volume: 10 });
    expect(bars.get(t0)).toEqual({ time: t0, open: 5699, high: 5700.25, low: 5698, close: 5700.25, volume: 19 });
    expect(bars.get(t0 + MIN)).toEqual({
      time: t0 + MIN,
      open: 5700.5,
      high: 5700.5,
      low: 5700.5,
      close: 5700.5,
      volume: 2,
    });
    expect(r).toMatchObject({ folded: 5, touched: 2, lastMs: t0 + 61_000, newestMinute: t0 + MIN });
    expect(r.changed.map((b) => b.time)).toEqual([t0, t0 + MIN]);
    expect([...dirty].sort()).toEqual([t0, t0 + MIN]);
  });

  it("keeps list order for the close, and a size-0 trade only opens a row", () => {
    const bars = new Map<number, Bar>();
    const rows: MinuteRows = new Map();
    foldTrades([tr(30_000, 5001, 1), tr(10_000, 5000, 1)], { bars, rows, tickSize: 1 });
    expect(bars.get(t0)?.close).toBe(5000);
    const dirty = new Set<number>();
    const again = foldTrades([tr(40_000, 5000, 0), tr(41_000, 5003, 0)], { bars, rows, tickSize: 1, dirty });
    // Same price, no size: nothing changed; a new price of size 0 opens a row and moves the high.
    expect(again.changed).toHaveLength(1);
    expect(bars.get(t0)).toMatchObject({ high: 5003, close: 5003, volume: 2 });
    expect(allVapRows(rows)).toEqual([
      { t: t0, p: 5000, v: 1, bv: 0, av: 0 },
      { t: t0, p: 5001, v: 1, bv: 0, av: 0 },
      { t: t0, p: 5003, v: 0, bv: 0, av: 0 },
    ]);
  });

  it("refuses rows without a positive tick size, and answers nothing for nothing", () => {
    expect(() => foldTrades([], { bars: new Map(), rows: new Map(), tickSize: 0 })).toThrow(RangeError);
    expect(foldTrades([], { bars: new Map(), rows: null, tickSize: 0 })).toEqual({
      changed: [],
      folded: 0,
      touched: 0,
      lastMs: -Infinity,
      newestMinute: -Infinity,
    });
  });
});
