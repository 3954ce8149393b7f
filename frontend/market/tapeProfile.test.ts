// @vitest-environment node
import { describe, expect, it } from "vitest";
import { addTapeTrade, createTapeProfile, groupTapeRows, rebaseTape, tapeSnapshot } from "./tapeProfile";

describe("tape profile", () => {
  it("collects ticks by price and answers an ascending snapshot", () => {
    const p = createTapeProfile(0.25);
    expect(addTapeTrade(p, { price: 5000.25, size: 2, at: 10 })).toBe(true);
    expect(addTapeTrade(p, { price: 5000, size: 1, at: 30 })).toBe(true);
    expect(addTapeTrade(p, { price: 5000.25, size: 3, at: 20 })).toBe(true);
    expect(tapeSnapshot(p)).toEqual({
      rows: [
        { price: 5000, volume: 1 },
        { price: 5000.25, volume: 5 },
      ],
      tickSize: 0.25,
      low: 5000,
      high: 5000.25,
      trades: 3,
      lastPrice: 5000.25,
      lastAt: 30,
      rebasedAt: 0,
    });
  });

  it.each([0, NaN, -1])("refuses price %d and changes nothing", (price) => {
    const p = createTapeProfile(0.25);
    expect(addTapeTrade(p, { price, size: 1, at: 5 })).toBe(false);
    expect(tapeSnapshot(p)).toMatchObject({ rows: [], trades: 0, lastAt: 0, low: NaN, high: NaN });
  });

  it("counts a trade without a usable size with size 0, and rebases", () => {
    const p = createTapeProfile(NaN);
    expect(p.priceStep).toBe(0.25);
    expect(addTapeTrade(p, { price: 10, size: NaN, at: NaN })).toBe(true);
    expect(addTapeTrade(p, { price: 10, at: 7 })).toBe(true);
    expect(tapeSnapshot(p)).toMatchObject({ rows: [{ price: 10, volume: 0 }], trades: 2, lastAt: 7 });
    rebaseTape(p, 99);
    expect(tapeSnapshot(p)).toMatchObject({ rows: [], trades: 0, rebasedAt: 99, lastPrice: 10 });
    rebaseTape(p, NaN);
    expect(p.rebasedAt).toBe(0);
  });
});

describe("grouping tape rows to the chart's step", () => {
  const rowsAt = (tick: number, from: number, n: number) =>
    Array.from({ length: n }, (_, i) => ({ price: Math.round((from + i * tick) * 1e8) / 1e8, volume: i + 1 }));

  it("tick 0.25, step 1.0: four tick rows into each row", () => {
    const snap = { tickSize: 0.25, rows: rowsAt(0.25, 5000.5, 8) };
    // Ticks 20002..20009; group round(i / 4): 20002..20005 are 5001, 20006..20009 are 5002.
    expect(groupTapeRows(snap, 1)).toEqual([
      { tickIndex: 5001, price: 5001, volume: 1 + 2 + 3 + 4 },
      { tickIndex: 5002, price: 5002, volume: 5 + 6 + 7 + 8 },
    ]);
  });

  it("tick 0.3, step 1.0: rows of three ticks sit on their ticks", () => {
    const snap = { tickSize: 0.3, rows: rowsAt(0.3, 30, 6) };
    const rows = groupTapeRows(snap, 1);
    // Ticks 100..105, group size round(1.0 / 0.3) = 3: group g holds ticks 3g-1 .. 3g+1 and
    // sits at 3g ticks = 0.9 g (index x step would put group 34 at 34, between ticks).
    expect(rows).toEqual([
      { tickIndex: 33, price: 29.7, volume: 1 },
      { tickIndex: 34, price: 30.6, volume: 2 + 3 + 4 },
      { tickIndex: 35, price: 31.5, volume: 5 + 6 },
    ]);
    for (const r of rows) expect(Math.abs(r.price / 0.3 - Math.round(r.price / 0.3))).toBeLessThan(1e-9);
  });

  it("a step below one tick or not positive keeps single ticks or falls back to 0.25", () => {
    const snap = { tickSize: 0.25, rows: rowsAt(0.25, 100, 2) };
    expect(groupTapeRows(snap, 0.1).map((r) => r.price)).toEqual([100, 100.25]);
    expect(groupTapeRows(snap, -3)).toEqual(groupTapeRows(snap, 0.25));
    expect(groupTapeRows({ tickSize: 0.25, rows: [] }, 1)).toEqual([]);
  });
});
