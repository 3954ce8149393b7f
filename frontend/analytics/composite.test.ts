import { describe, expect, it } from "vitest";
import {
  buildCompositeProfile,
  classifySinglePrints,
  findSinglePrintRuns,
  letterRank,
  profileTails,
} from "./composite";
import { buildProfile, type Profile } from "./profile";
import { resolveProfileConfig } from "./profileConfig";
import type { ProfilePeriod } from "./rawProfile";
import type { Bar } from "./types";
import { asPrice } from "./profileUnits";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 14, 0);
const bar = (time: number, low: number, high: number, volume = 10): Bar => ({
  time,
  open: low,
  high,
  low,
  close: high,
  volume,
});

/** Rows bottom to top at 0.25 apart from 100, each given as its letters. */
function rowsOf(letterRows: string[][]) {
  return letterRows.map((letters, i) => ({ price: asPrice(100 + i * 0.25), tpoCount: letters.length, letters }));
}

const period = (letter: string, low: number, high: number) => ({ letter, low: asPrice(low), high: asPrice(high) });

describe("composite profiles", () => {
  const day1 = buildProfile([bar(T0, 100, 101, 50), bar(T0 + 30 * MIN, 100.5, 101.5, 30)]);
  const day2 = buildProfile([bar(T0 + 86_400_000, 101, 102, 40)]);
  const day3 = buildProfile([
    bar(T0 + 2 * 86_400_000, 99, 100, 20),
    bar(T0 + 2 * 86_400_000 + 30 * MIN, 99.5, 100.25, 20),
  ]);

  it("merges rows by level index, summing TPOs and volume and appending letters in profile order", () => {
    const c = buildCompositeProfile([day1, day2, day3]);
    expect(c.label).toBe("Composite (3d)");
    expect(c.periods).toEqual([]);
    expect(c.periodVolumes).toBeUndefined();
    const at100 = c.levels.find((l) => l.price === 100)!;
    expect(at100.letters).toEqual(["A", "A", "B"]);
    expect(at100.tpoCount).toBe(3);
    expect(at100.bv).toBeUndefined();
    const at101 = c.levels.find((l) => l.price === 101)!;
    expect(at101.letters).toEqual(["A", "B", "A"]);
    expect(c.totalVolume).toBeCloseTo(160);
    expect(c.totalTpo).toBe(day1.totalTpo + day2.totalTpo + day3.totalTpo);
    expect(c.levels.map((l) => l.price)).toEqual([...c.levels.map((l) => l.price)].sort((a, b) => a - b));
  });

  it("takes range, open, close, initial balance and VWAP sums across the profiles", () => {
    const c = buildCompositeProfile([day1, day2, day3], {}, "Week");
    expect(c.label).toBe("Week (3d)");
    expect([c.rangeLow, c.rangeHigh]).toEqual([99, 102]);
    expect(c.open).toBe(day1.open);
    expect(c.close).toBe(day3.close);
    expect([c.ibHigh, c.ibLow]).toEqual([day1.ibHigh, day1.ibLow]);
    const v = day1.vwapSums.v + day2.vwapSums.v + day3.vwapSums.v;
    expect(c.vwapSums.v).toBe(v);
    expect(c.vwap).toBeCloseTo((day1.vwapSums.pv + day2.vwapSums.pv + day3.vwapSums.pv) / v);
    expect(c.levels.some((l) => l.inValueArea)).toBe(true);
    expect(c.valueAreaTpo).toBeGreaterThanOrEqual(0.7 * c.totalTpo);
  });

  it("lays overrides over the first profile's config", () => {
    const first = buildProfile(day1.levels.length ? [bar(T0, 100, 101)] : [], { valueAreaPercent: 0.5 });
    const c = buildCompositeProfile([first, day2], { valueAreaMetric: "volume" });
    expect(c.config.valueAreaPercent).toBe(0.5);
    expect(c.config.valueAreaMetric).toBe("volume");
  });

  it("an empty composite has no rows, not-a-number prices and the bare name", () => {
    const c = buildCompositeProfile([]);
    expect(c.label).toBe("Composite");
    expect(c.levels).toEqual([]);
    expect(c.poc).toBeNaN();
    expect(c.rangeHigh).toBeNaN();
    expect(c.totalVolume).toBe(0);
    expect(c.config).toEqual(resolveProfileConfig({}));
  });
});

describe("single prints", () => {
  it.each([
    // rows bottom to top as letters, POC, expected runs [anchor, letter, dir]
    ["a thick row above only: down", [["A"], ["C"], ["B", "D"], ["D"]], 0, [[100.25, "C", "down"]]],
    ["a thick row below only: up", [["A"], ["A", "B"], ["C"], ["E"]], 0, [[100.5, "C", "up"]]],
    [
      "both thick, the row above printed later: up",
      [["A"], ["A", "B"], ["C"], ["C"], ["B", "D", "E"], ["E"]],
      0,
      [[100.5, "C", "up"]],
    ],
    [
      "both thick, the row below printed later: down",
      [["E"], ["A", "F"], ["C"], ["C"], ["A", "B", "D"], ["D"]],
      0,
      [[100.75, "C", "down"]],
    ],
    [
      "both thick, equal latest letters, midpoint at or above the POC: up",
      [["A"], ["A", "B"], ["C"], ["A", "B"], ["A"]],
      100.5,
      [[100.5, "C", "up"]],
    ],
    [
      "both thick, equal latest letters, midpoint below the POC: down",
      [["A"], ["A", "B"], ["C"], ["A", "B"], ["A"]],
      101,
      [[100.5, "C", "down"]],
    ],
    ["a run touching the lowest row is a tail", [["C"], ["C"], ["A", "B", "C", "D"]], 0, []],
    ["a run touching the highest row is a tail", [["A", "B"], ["D"], ["D"]], 0, []],
    [
      "different letters are separate runs",
      [["A", "B"], ["C"], ["D"], ["A", "B"]],
      0,
      [
        [100.25, "C", "up"],
        [100.5, "D", "down"],
      ],
    ],
  ])("%s", (_name, letterRows, poc, want) => {
    const runs = findSinglePrintRuns(rowsOf(letterRows as string[][]), poc as number);
    expect(runs.map((r) => [r.anchor, r.letter, r.dir])).toEqual(want);
  });

  it("a one-row profile has no single prints", () => {
    expect(findSinglePrintRuns(rowsOf([["A"]]), 0)).toEqual([]);
  });

  it("ranks letters by their first character", () => {
    expect([
      letterRank("A"),
      letterRank("Z"),
      letterRank("a"),
      letterRank("x"),
      letterRank("AB"),
      letterRank("?"),
    ]).toEqual([0, 25, 26, 49, 0, -1]);
  });

  // A run printed by C in a six-period profile A .. F, moving up.
  const upRows = rowsOf([["A"], ["A", "B"], ["C"], ["C"], ["D", "E"], ["D", "E", "F"], ["F"]]);
  const sixPeriods = (eLow: number): Pick<ProfilePeriod, "letter" | "high" | "low">[] => [
    period("A", 100, 100.25),
    period("B", 100.25, 100.25),
    period("C", 100.5, 100.75),
    period("D", 101, 101.25),
    period("E", eLow, 101.25),
    period("F", 101.25, 101.5),
  ];

  it("grades a print three periods old as momentum and a reverting one as magnet-again", () => {
    const [momentum] = classifySinglePrints(upRows, 100, sixPeriods(101), 0.25);
    expect(momentum).toEqual({
      anchor: 100.5,
      letter: "C",
      dir: "up",
      state: "momentum",
      reconfirm: 0,
      postLetter: "D",
    });
    const [magnet] = classifySinglePrints(upRows, 100, sixPeriods(100.75), 0.25);
    expect(magnet).toMatchObject({ state: "magnet-again", revertBy: "E", reconfirm: 0, postLetter: "D" });
  });

  it("stays fresh within the fresh limit and counts re-confirmations after it", () => {
    const fresh = classifySinglePrints(upRows, 100, sixPeriods(101), 0.25, { freshTpo: 3 });
    expect(fresh[0]).toMatchObject({ state: "fresh", reconfirm: 0 });
    const later = classifySinglePrints(upRows, 100, sixPeriods(101), 0.25, { freshTpo: 0 });
    expect(later[0]).toMatchObject({ state: "momentum", reconfirm: 2 });
    expect(classifySinglePrints(upRows, 100, [], 0.25)).toEqual([]);
  });

  it("measures the revert distance in rows of the given height", () => {
    const twoRows = classifySinglePrints(upRows, 100, sixPeriods(100.75), 0.25, { revertLetters: 2 });
    expect(twoRows[0].state).toBe("momentum");
    const atTwo = classifySinglePrints(upRows, 100, sixPeriods(100.5), 0.25, { revertLetters: 2 });
    expect(atTwo[0].state).toBe("magnet-again");
  });

  it("a crude-oil revert of exactly one row (tick 0.01) counts", () => {
    const rows = rowsOf([["A"], ["A", "B"], ["C"], ["D", "E"], ["D", "E", "F"], ["F"]]);
    const periods = [
      period("A", 64.0, 64.01),
      period("B", 64.01, 64.01),
      period("C", 64.02, 64.03),
      period("D", 64.05, 64.06),
      period("E", 64.04, 64.06), // 64.05 - 0.01 is 64.03999999999999 in binary, below E's low
      period("F", 64.06, 64.07),
    ];
    const [run] = classifySinglePrints(rows, 0, periods, 0.01);
    expect(run).toMatchObject({ letter: "C", dir: "up", state: "magnet-again", revertBy: "E" });
  });
});

describe("tails", () => {
  const tailsOf = (
    levels: { tpoCount: number }[],
    periods: [number, number][],
    high: number,
    low: number,
    tick = 0.25,
  ) =>
    profileTails({
      levels: levels as unknown as Profile["levels"],
      periods: periods.map(([l, h]) => ({ low: asPrice(l), high: asPrice(h) })) as unknown as ProfilePeriod[],
      rangeHigh: asPrice(high),
      rangeLow: asPrice(low),
      config: resolveProfileConfig({ tickSize: tick }),
    });

  it("counts single rows from each end, rows with volume only included", () => {
    const t = tailsOf([{ tpoCount: 1 }, { tpoCount: 0 }, { tpoCount: 4 }, { tpoCount: 1 }], [], 101, 100);
    expect([t.lowSingles, t.highSingles]).toEqual([2, 1]);
  });

  it("two periods within one row of the high make it poor; one alone does not", () => {
    expect(
      tailsOf(
        [{ tpoCount: 2 }],
        [
          [100, 101],
          [100.5, 100.75],
        ],
        101,
        100,
      ).poorHigh,
    ).toBe(true);
    expect(
      tailsOf(
        [{ tpoCount: 2 }],
        [
          [100, 101],
          [100.25, 100.5],
        ],
        101,
        100,
      ).poorHigh,
    ).toBe(false);
    expect(
      tailsOf(
        [{ tpoCount: 2 }],
        [
          [100, 101],
          [100.25, 100.5],
        ],
        101,
        100,
      ).poorLow,
    ).toBe(true);
    expect(
      tailsOf(
        [],
        [
          [100, 101],
          [100, 101],
        ],
        101,
        100,
      ).poorHigh,
    ).toBe(false);
  });

  it("a gold high one row (tick 0.1) below the session high still makes it poor", () => {
    // 1900.2 - 0.1 is 1900.1000000000001 in binary: above the period high of 1900.1.
    const t = tailsOf(
      [{ tpoCount: 2 }],
      [
        [1899.5, 1900.2],
        [1899.9, 1900.1],
      ],
      1900.2,
      1899.5,
      0.1,
    );
    expect(t.poorHigh).toBe(true);
    const low = tailsOf(
      [{ tpoCount: 2 }],
      [
        [1900.1, 1900.5],
        [1900.2, 1900.4],
      ],
      1900.5,
      1900.1,
      0.1,
    );
    expect(low.poorLow).toBe(true);
  });

  it("a built profile with a one-TPO low and a two-period high", () => {
    const p = buildProfile([bar(T0, 99, 101), bar(T0 + 30 * MIN, 100, 101)]);
    const t = profileTails(p);
    expect(t.lowSingles).toBe(4);
    expect(t.poorHigh).toBe(true);
    expect(t.poorLow).toBe(false);
  });
});
