import { describe, expect, it } from "vitest";
import {
  createNakedVpocTracker,
  nakedVpocsAcrossSets,
  type VpocColumn,
  type VpocDay,
  type VpocScope,
} from "./nakedVpocs";

const col = (
  setId: string,
  vpoc: number,
  low: number,
  high: number,
  endTime: number,
  showVolume = true,
): VpocColumn => ({
  setId,
  vpoc,
  rangeLow: low,
  rangeHigh: high,
  showVolume,
  endTime,
});

const same: VpocScope = { mode: "same", setIds: [] };
const any: VpocScope = { mode: "any", setIds: [] };

describe("nakedVpocsAcrossSets", () => {
  it.each<[string, VpocDay[], VpocScope, { dayIndex: number; setIndex: number; price: number }[]]>([
    [
      "a later column of the same set through the VPOC clears it; bounds count",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("rth", 110, 100, 112, 20)] }],
      same,
      [{ dayIndex: 1, setIndex: 0, price: 110 }],
    ],
    [
      "a column of the same day that ended earlier does not clear it (the later one clears the earlier's)",
      [{ columns: [col("rth", 100, 95, 105, 20), col("rth", 101, 90, 110, 10)] }],
      same,
      [{ dayIndex: 0, setIndex: 0, price: 100 }],
    ],
    [
      "a column ending at the same instant does not clear it",
      [{ columns: [col("rth", 100, 95, 105, 20)] }, { columns: [col("rth", 101, 90, 110, 20)] }],
      same,
      [
        { dayIndex: 0, setIndex: 0, price: 100 },
        { dayIndex: 1, setIndex: 0, price: 101 },
      ],
    ],
    [
      "'same' lets another set's later column leave it naked; 'any' does not",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("on", 120, 90, 125, 20)] }],
      same,
      [
        { dayIndex: 0, setIndex: 0, price: 100 },
        { dayIndex: 1, setIndex: 0, price: 120 },
      ],
    ],
    [
      "'any': every set's later column clears",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("on", 120, 90, 125, 20)] }],
      any,
      [{ dayIndex: 1, setIndex: 0, price: 120 }],
    ],
    [
      "'specific' without clearing sets never clears",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("rth", 100, 90, 125, 20)] }],
      { mode: "specific", setIds: [] },
      [
        { dayIndex: 0, setIndex: 0, price: 100 },
        { dayIndex: 1, setIndex: 0, price: 100 },
      ],
    ],
    [
      "'specific' clears by a listed set only",
      [
        { columns: [col("rth", 100, 95, 105, 10)] },
        { columns: [col("on", 130, 125, 135, 15), col("rth2", 120, 90, 125, 20)] },
      ],
      { mode: "specific", setIds: ["rth2"] },
      [
        { dayIndex: 1, setIndex: 0, price: 130 },
        { dayIndex: 1, setIndex: 1, price: 120 },
      ],
    ],
    [
      "a column that is no source still clears (generating only RTH, the overnight clears RTH's)",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("on", 101, 99, 102, 20, false)] }],
      any,
      [],
    ],
    [
      "a column without data covers nothing and is no source",
      [{ columns: [col("rth", 100, 95, 105, 10)] }, { columns: [col("rth", NaN, NaN, NaN, 20)] }],
      same,
      [{ dayIndex: 0, setIndex: 0, price: 100 }],
    ],
  ])("%s", (_, days, scope, want) => {
    expect(nakedVpocsAcrossSets(days, scope)).toEqual(want);
    expect(createNakedVpocTracker()(days, scope)).toEqual(want);
  });
});

/** A small deterministic generator, so the comparison covers many shapes the same way every run. */
function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

function randomDays(rand: () => number, n: number): VpocDay[] {
  const sets = ["on", "rth", "cur"];
  return Array.from({ length: n }, (_, d) => ({
    columns: sets.map((setId, j) => {
      const low = 100 + Math.floor(rand() * 40);
      const high = low + 1 + Math.floor(rand() * 12);
      return col(
        setId,
        low + Math.floor(rand() * (high - low + 1)),
        low,
        high,
        d * 100 + j * 30 + (j === 2 ? -30 : 0),
        rand() > 0.2,
      );
    }),
  }));
}

describe("the naked-VPOC tracker", () => {
  it("answers what the plain rule answers across live batches, new days and dropped days", () => {
    const rand = lcg(7);
    for (const scope of [same, any, { mode: "specific" as const, setIds: ["rth", "cur"] }]) {
      const track = createNakedVpocTracker();
      let days = randomDays(rand, 30);
      expect(track(days, scope)).toEqual(nakedVpocsAcrossSets(days, scope));
      for (let step = 0; step < 25; step++) {
        const last = days[days.length - 1];
        const r = rand();
        if (r < 0.6) {
          // A live batch: the newest day's columns are new records, their ranges grown.
          const grown = last.columns.map((c) =>
            col(
              c.setId,
              c.vpoc,
              c.rangeLow - Math.floor(rand() * 3),
              c.rangeHigh + Math.floor(rand() * 3),
              c.endTime + 1,
              c.showVolume,
            ),
          );
          days = [...days.slice(0, -1), { columns: grown }];
        } else if (r < 0.85) {
          days = [
            ...days,
            ...randomDays(rand, 1).map((d) => ({
              columns: d.columns.map((c) => ({ ...c, endTime: c.endTime + 100 * days.length })),
            })),
          ];
        } else {
          days = days.slice(1);
        }
        expect(track(days, scope)).toEqual(nakedVpocsAcrossSets(days, scope));
      }
    }
  });

  it("keeps a cleared verdict while its clearer stays, and checks again once it is gone", () => {
    const track = createNakedVpocTracker();
    const first = col("rth", 100, 95, 105, 10);
    const clearer = col("rth", 110, 99, 112, 20);
    expect(track([{ columns: [first] }, { columns: [clearer] }], same)).toEqual([
      { dayIndex: 1, setIndex: 0, price: 110 },
    ]);
    // The clearing day is replaced by one that no longer reaches the VPOC.
    const moved = col("rth", 110, 104, 112, 20);
    expect(track([{ columns: [first] }, { columns: [moved] }], same)).toEqual([
      { dayIndex: 0, setIndex: 0, price: 100 },
      { dayIndex: 1, setIndex: 0, price: 110 },
    ]);
  });
});
