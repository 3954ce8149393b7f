import { describe, expect, it } from "vitest";
import {
  defaultProfileConfig,
  levelIndexOf,
  levelIndexOfTick,
  levelPrice,
  resolveProfileConfig,
  rowFunctions,
  tickIndexOf,
} from "./profileConfig";
import { buildRawProfile, dropOutlierBars, isUsableBar, tpoLetterFor, vwapContribution } from "./rawProfile";
import type { Bar, VapRow } from "./types";
import { asRowIndex } from "./profileUnits";

const MIN = 60_000;
const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const T0 = Date.UTC(2026, 5, 18, 14, 0);
const bar = (time: number, low: number, high: number, volume = 10, open = low, close = high): Bar => ({
  time,
  open,
  high,
  low,
  close,
  volume,
});

describe("price rows", () => {
  it.each([
    // price, tick, tick index
    [10.125, 0.25, 41], // halves round up
    [-10.125, 0.25, -40], // toward +infinity
    [2000.3, 0.1, 20003],
    [1.0005, 0.0005, 2001],
    [0.49999999999999994, 1, 0],
  ])("tick index of %d at tick %d is %d", (price, tick, want) => {
    expect(tickIndexOf(price, tick)).toBe(want);
  });

  it.each([
    // ticks per row k, tick indices that share one row r
    [1, [5], 5],
    [1, [-5], -5],
    [3, [2, 3, 4], 1],
    [3, [-1, 0, 1], 0],
    [3, [-4, -3, -2], -1],
    [3, [-7, -6, -5], -2],
    [4, [38, 39, 40, 41], 10],
    [4, [-2, -1, 0, 1], 0],
    [4, [-6, -5, -4, -3], -1],
    [4, [-10, -9, -8, -7], -2],
  ])("with %d ticks per row, ticks %j fall in row %d", (k, ticks, row) => {
    for (const t of ticks) expect(levelIndexOfTick(t, k)).toBe(row);
    const rows = rowFunctions(k * 0.25, 0.25);
    expect(rows.ticksPerRow).toBe(k);
    expect(rows.rowBottom(asRowIndex(row))).toBe(Math.min(...ticks) * 0.25);
    expect(rows.rowTop(asRowIndex(row))).toBe(Math.max(...ticks) * 0.25);
    for (const t of ticks) expect(rows.rowOf(t * 0.25)).toBe(row);
  });

  it("prices 9.5 .. 10.25 fall into level 10 priced 10 with 4 ticks per row", () => {
    for (const p of [9.5, 9.75, 10, 10.25]) expect(levelIndexOf(p, 0.25, 4)).toBe(10);
    expect(levelPrice(asRowIndex(10), 0.25, 4)).toBe(10);
    expect(levelIndexOf(9.25, 0.25, 4)).toBe(9);
    expect(levelIndexOf(10.5, 0.25, 4)).toBe(11);
  });

  it("level prices are rounded to 8 decimals and row functions fall back to the row height", () => {
    expect(levelPrice(asRowIndex(3), 0.1, 1)).toBe(0.3);
    expect(rowFunctions(0.3, 0.1).rowTop(asRowIndex(1))).toBe(0.4);
    const noTick = rowFunctions(0.5, 0);
    expect(noTick.tick).toBe(0.5);
    expect(noTick.ticksPerRow).toBe(1);
  });

  it("an empty alphabet or period length keeps the defaults", () => {
    const c = resolveProfileConfig({ tpoCharacters: "", periodMinutes: 0, tickSize: undefined });
    expect(c.tpoCharacters).toBe(defaultProfileConfig.tpoCharacters);
    expect(c.periodMinutes).toBe(30);
    expect(c.tickSize).toBe(0.25);
  });

  it("settings equal field by field share one frozen config; any difference, or volume at price, does not", () => {
    const vap = { key: "k", at: () => null };
    const base = { tickSize: 0.25, ticksPerLevel: 2, sessionStartMinuteUtc: 570 };
    const a = resolveProfileConfig({ ...base });
    expect(Object.isFrozen(a)).toBe(true);
    expect(resolveProfileConfig({ ...base })).toBe(a);
    // Leaving a field out and giving its default resolve alike.
    expect(resolveProfileConfig({ ...base, periodMinutes: 30 })).toBe(a);
    expect(resolveProfileConfig(a)).toBe(a);
    for (const other of [
      { ...base, ticksPerLevel: 3 },
      { ...base, sessionStartMinuteUtc: 571 },
      { ...base, tickSize: 0.1 },
      { ...base, sessionZone: "America/Chicago" },
    ])
      expect(resolveProfileConfig(other)).not.toBe(a);
    const withVap = resolveProfileConfig({ ...base, vap });
    expect(withVap.vap).toBe(vap);
    expect(resolveProfileConfig({ ...base, vap })).not.toBe(withVap);
    expect(resolveProfileConfig({ tickSize: 0 })).not.toBe(resolveProfileConfig({ tickSize: -0 }));
  });
});

describe("letters", () => {
  it.each([
    [0, undefined, "A"],
    [23, undefined, "X"],
    [24, undefined, "a"],
    [47, undefined, "x"],
    [48, undefined, "AA"],
    [49, undefined, "AB"],
    [96, undefined, "BA"],
    [25, "", "Z"],
    [26, "", "a"],
    [52, "", "AA"],
    [2, "xyz", "z"],
    [3, "xyz", "xx"],
  ])("period %d with alphabet %j is %s", (n, alphabet, want) => {
    expect(tpoLetterFor(n, alphabet ?? defaultProfileConfig.tpoCharacters)).toBe(want);
  });
});

describe("outlier filter", () => {
  const base = Array.from({ length: 30 }, (_, i) => bar(T0 + i * MIN, 100, 101));

  it("drops a bar 20,000 ticks from the median, keeps a 10,000-tick gap and measures later bars from the last kept one", () => {
    const far = bar(T0 + 30 * MIN, 5100, 5101); // 20,000 ticks above
    const gap = bar(T0 + 31 * MIN, 101 + 2500, 101 + 2501); // exactly 10,000 ticks above the last kept high
    const after = bar(T0 + 32 * MIN, 101 + 2501, 101 + 2502); // near the gap bar, far from the median
    const kept = dropOutlierBars([...base, far, gap, after], 0.25);
    expect(kept).toContain(gap);
    expect(kept).toContain(after);
    expect(kept).not.toContain(far);
    expect(kept.length).toBe(32);
  });

  it("drops impossible bars and sorts by time, stably", () => {
    const a = bar(T0 + 2 * MIN, 100, 101);
    const b = bar(T0 + MIN, 100, 101);
    const c = bar(T0 + MIN, 100.5, 101);
    const wide = bar(T0, 0, 3000); // 12,000 ticks of range
    const nan = bar(T0, NaN, 101);
    expect(dropOutlierBars([a, wide, b, nan, c], 0.25)).toEqual([b, c, a]);
    expect(dropOutlierBars([], 0.25)).toEqual([]);
  });

  it("counts a gold range or step of exactly 10,000 ticks (tick 0.1) as within the limit", () => {
    // 3000.3 - 2000.3 is 1000.0000000000002 in binary: 10,000.000000000002 ticks.
    expect(isUsableBar(bar(T0, 2000.3, 3000.3), 0.1)).toBe(true);
    const first = bar(T0, 2000.0, 2000.3);
    const step = bar(T0 + MIN, 3000.3, 3000.4);
    expect(dropOutlierBars([first, step], 0.1)).toEqual([first, step]);
  });
});

describe("vwap contribution", () => {
  it("uses the typical price, or the volume-at-price rows", () => {
    expect(vwapContribution(bar(T0, 9, 12, 10, 10, 9), 0.25)).toEqual({ pv: 100, v: 10, pv2: 1000 });
    expect(vwapContribution(bar(T0, 9, 12, -1), 0.25)).toBeNull();
    expect(vwapContribution(bar(T0, 9, 12, NaN), 0.25)).toBeNull();
    const rows: VapRow[] = [
      { t: T0, p: 40, v: 2, bv: 1, av: 1 },
      { t: T0, p: 41, v: -1, bv: 0, av: 0 },
      { t: T0, p: 42, v: NaN, bv: 0, av: 0 },
    ];
    expect(vwapContribution(bar(T0, 9, 12), 0.25, rows)).toEqual({ pv: 20, v: 2, pv2: 200 });
  });
});

const cfg = (over: Partial<typeof defaultProfileConfig> = {}) => resolveProfileConfig(over);

describe("buildRawProfile", () => {
  it("spreads a bar's volume evenly over its rows", () => {
    const raw = buildRawProfile([bar(T0, 100, 101, 100)], cfg());
    expect(raw.levels.map((l) => [l.price, l.volume, l.tpoCount, l.letters])).toEqual([
      [100, 20, 1, ["A"]],
      [100.25, 20, 1, ["A"]],
      [100.5, 20, 1, ["A"]],
      [100.75, 20, 1, ["A"]],
      [101, 20, 1, ["A"]],
    ]);
    expect(raw.totalVolume).toBe(100);
    expect(raw.totalTpo).toBe(5);
    expect(raw.hasSide).toBe(false);
  });

  it("takes each volume-at-price row's own volume and side, even outside the bar's range", () => {
    const rows: VapRow[] = [
      { t: T0, p: 400, v: 30, bv: 20, av: 10 },
      { t: T0, p: 402, v: 50, bv: 0, av: 50 },
      { t: T0, p: 410, v: 20, bv: 20, av: 0 }, // 102.5, above the bar
    ];
    const vap = { key: "k1", at: (t: number) => (t === T0 ? rows : undefined) };
    const raw = buildRawProfile([bar(T0, 100, 101, 100), bar(T0 + MIN, 100, 100.25, 8)], cfg({ vap }));
    const byPrice = new Map<number, (typeof raw.levels)[number]>(raw.levels.map((l) => [l.price, l]));
    expect(byPrice.get(100)).toMatchObject({ volume: 30 + 4, bv: 20, av: 10, tpoCount: 1 });
    expect(byPrice.get(100.25)).toMatchObject({ volume: 4, bv: 0, av: 0 });
    expect(byPrice.get(100.5)).toMatchObject({ volume: 50, bv: 0, av: 50 });
    expect(byPrice.get(100.75)).toMatchObject({ volume: 0, tpoCount: 1 });
    expect(byPrice.get(102.5)).toMatchObject({ volume: 20, tpoCount: 0, letters: [] });
    expect(byPrice.has(101.5)).toBe(false);
    expect(raw.hasSide).toBe(true);
    expect(raw.totalVolume).toBe(108);
    expect(raw.periodVolumes[0].byTick.get(410)).toBe(20);
    expect(raw.periodVolumes[0].byTick.get(401)).toBe(4);
    // the bar with rows spreads nothing over its own range
    expect(raw.periodVolumes[0].byTick.has(403)).toBe(false);
    expect(raw.periodVolumes[0].byTick.has(401.5)).toBe(false);
    expect(raw.periodVolumes[0].byTick.size).toBe(4);
    expect(Array.from(raw.periodVolumes[0].sorted)).toEqual([4, 20, 34, 50]);
    expect(raw.vwapSums.v).toBe(100 + 8);
  });

  it("adds nothing for bars or rows with negative or non-finite volume", () => {
    const rows: VapRow[] = [
      { t: T0, p: 400, v: -1, bv: -1, av: NaN },
      { t: T0, p: 401, v: 6, bv: Infinity, av: 2 },
    ];
    const vap = { key: "bad", at: (t: number) => (t === T0 ? rows : undefined) };
    const bars = [bar(T0, 100, 100.25, 4), bar(T0 + MIN, 100, 100.25, -1), bar(T0 + 2 * MIN, 100, 100.25, NaN)];
    const raw = buildRawProfile(bars, cfg({ vap }));
    expect(raw.levels.map((l) => [l.price, l.volume, l.bv, l.av])).toEqual([
      [100, 0, 0, 0],
      [100.25, 6, 0, 2],
    ]);
    expect(raw.totalVolume).toBe(6);
    expect(raw.periods[0].volume).toBe(4);
    expect(raw.vwapSums).toEqual({ pv: 6 * 100.25, v: 6 });
  });

  it("letters periods from the session start and lets an empty slot use up its letter", () => {
    const config = cfg({ sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: "America/New_York" });
    const bars = [
      bar(edt("2026-06-18T09:00"), 99, 100), // before the window
      bar(edt("2026-06-18T10:05"), 100, 101),
      bar(edt("2026-06-18T10:29"), 100, 101),
      bar(edt("2026-06-18T10:30"), 101, 102),
      bar(edt("2026-06-18T11:30"), 100, 100.5), // 11:00 slot is empty
    ];
    const raw = buildRawProfile(bars, config);
    expect(raw.periods.map((p) => [p.letter, p.startTime, p.endTime])).toEqual([
      ["A", edt("2026-06-18T10:05"), edt("2026-06-18T10:30")],
      ["B", edt("2026-06-18T10:30"), edt("2026-06-18T10:31")],
      ["D", edt("2026-06-18T11:30"), edt("2026-06-18T11:31")],
    ]);
    expect(raw.open).toBe(100);
    expect(raw.rangeLow).toBe(100);
  });

  it("anchors periods at the first bar without a window and keeps every bar", () => {
    const bars = [bar(T0 + 7 * MIN, 100, 101), bar(T0 + 36 * MIN, 100, 101), bar(T0 + 37 * MIN, 100, 101)];
    const raw = buildRawProfile(bars, cfg());
    // +7 and +36 share the first 30 minutes counted from the first bar; +37 starts B
    expect(raw.periods.map((p) => [p.letter, p.startTime])).toEqual([
      ["A", T0 + 7 * MIN],
      ["B", T0 + 37 * MIN],
    ]);
  });

  it("an empty alphabet letters with the default one", () => {
    const raw = buildRawProfile([bar(T0, 100, 101)], { ...cfg(), tpoCharacters: "" });
    expect(raw.periods[0].letter).toBe("A");
  });

  it("records the order in which a period made its extremes", () => {
    const bars = [
      bar(T0, 100, 101),
      bar(T0 + MIN, 99, 100.5),
      bar(T0 + 2 * MIN, 99.5, 102),
      bar(T0 + 3 * MIN, 99.75, 101),
    ];
    const order = buildRawProfile(bars, cfg()).periods[0].order;
    expect(order.ups).toEqual([101, 99, 0, 102, 99.75, 2]);
    expect(order.downs).toEqual([100, 102, 0, 99, 102, 1]);
  });

  it("a bar whose low lies above its high adds no row volume but counts in its period", () => {
    const raw = buildRawProfile([bar(T0, 100, 101, 10), bar(T0 + MIN, 100.5, 100.25, 7)], cfg());
    expect(raw.totalVolume).toBeCloseTo(10);
    expect(raw.periods[0].volume).toBe(17);
  });

  it("answers the empty raw profile when no bar is kept", () => {
    const raw = buildRawProfile([bar(T0, NaN, NaN)], cfg());
    expect(raw.levels).toEqual([]);
    expect(raw.vwap).toBeNaN();
    expect(raw.vwapSums).toEqual({ pv: 0, v: 0 });
  });

  it.each([
    // period ranges (low, high) in period order, volume-at-price rows (price), the rows that exist
    [
      "nested and overlapping",
      [
        [100, 101],
        [100.25, 100.5],
        [100.75, 101.5],
      ],
      [],
      [100, 101.5],
    ],
    [
      "touching rows join",
      [
        [100, 100.25],
        [100.5, 100.75],
      ],
      [],
      [100, 100.75],
    ],
    [
      "a gap of one row splits",
      [
        [100, 100.25],
        [100.75, 101],
      ],
      [],
      [100, 100.25, 100.75, 101],
    ],
    [
      "a lower period later",
      [
        [105, 105.25],
        [100, 100.25],
      ],
      [],
      [100, 100.25, 105, 105.25],
    ],
    ["rows outside every range", [[100, 100.25]], [99, 100.5, 103], [99, 99, 100, 100.5, 103, 103]],
  ])("lays out the rows of %s", (_name, ranges, vapPrices, spans) => {
    const bars = (ranges as number[][]).map(([lo, hi], i) => bar(T0 + i * 30 * MIN, lo, hi));
    const rows = (vapPrices as number[]).map((p): VapRow => ({ t: T0, p: p / 0.25, v: 1, bv: 0, av: 0 }));
    const vap = rows.length > 0 ? { key: "rows", at: (t: number) => (t === T0 ? rows : undefined) } : undefined;
    const got = buildRawProfile(bars, cfg({ vap })).levels.map((l) => l.price);
    const want: number[] = [];
    const s = spans as number[];
    for (let i = 0; i < s.length; i += 2) for (let p = s[i]; p <= s[i + 1]; p += 0.25) want.push(p);
    expect(got).toEqual(want);
  });

  it("lays out rows spread over 72,000 ticks (steps of 9,000 stay within the outlier limit)", () => {
    const first = Array.from({ length: 20 }, (_, i) => bar(T0 + i * MIN, 100, 100.25));
    const steps = Array.from({ length: 8 }, (_, i) =>
      bar(T0 + (30 + 30 * i) * MIN, 2350 + i * 2250, 2350.25 + i * 2250),
    );
    const raw = buildRawProfile([...first, ...steps], cfg());
    const want = [100, 100.25, ...steps.flatMap((b) => [b.low, b.high])];
    expect(raw.levels.map((l) => l.price)).toEqual(want);
    expect(raw.levels.map((l) => l.tpoCount)).toEqual(want.map(() => 1));
  });

  it("skips the empty rows of a price gap between periods", () => {
    const raw = buildRawProfile([bar(T0, 100, 100.25), bar(T0 + 30 * MIN, 105, 105.25)], cfg());
    expect(raw.levels.map((l) => l.price)).toEqual([100, 100.25, 105, 105.25]);
    expect(raw.periods.map((p) => p.letter)).toEqual(["A", "B"]);
    expect([...raw.periodVolumes[1].byTick.entries()]).toEqual([
      [420, 5],
      [421, 5],
    ]);
  });
});
