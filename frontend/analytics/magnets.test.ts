import { describe, expect, it } from "vitest";
import { magnetLadder, type Magnet, type MagnetOptions } from "./magnets";
import type { Profile } from "./profile";
import { resolveProfileConfig } from "./profileConfig";
import { round8 } from "./profileUnits";

interface Day {
  low: number;
  high: number;
  poc?: number;
  vpoc?: number;
  open?: number;
  close?: number;
  /** [low, high] of each period; default one period over the range and one around the middle. */
  periods?: [number, number][];
  /** Prices of thin rows (volume 10 instead of 1000). */
  thin?: number[];
  label?: string;
}

/** A profile with exactly the fields the ladder reads. */
function day(d: Day, tick = 0.25): Profile {
  const mid = round8(Math.round((d.low + d.high) / 2 / tick) * tick);
  const levels = [];
  for (let p = d.low; p <= d.high + 1e-9; p = round8(p + tick)) {
    levels.push({ price: p, tpoCount: 2, volume: d.thin?.some((t) => Math.abs(t - p) < 1e-9) ? 10 : 1000 });
  }
  const poc = d.poc ?? mid;
  return {
    levels,
    periods: (
      d.periods ?? [
        [d.low, d.high],
        [mid - tick, mid + tick],
      ]
    ).map(([low, high], i) => ({ letter: "ABCDEFGH"[i], low, high })),
    rangeLow: d.low,
    rangeHigh: d.high,
    poc,
    vpoc: d.vpoc ?? poc,
    open: d.open ?? mid,
    close: d.close ?? mid,
    label: d.label,
    config: resolveProfileConfig({ tickSize: tick }),
  } as unknown as Profile;
}

const NO_LVN: MagnetOptions = { lvn: { interiorMax: 0, edgeMax: 0 } };
const brief = (m: Magnet) => [m.kinds.join("+"), m.price];

describe("magnetLadder: candidates", () => {
  // S0 100-104 (POC = VPOC 102); S1 gaps up to 106 (POC 108, VPOC 109); S2 at 104.5-106 closes 105.
  const sessions = [
    day({ low: 100, high: 104, label: "Mon" }),
    day({ low: 106, high: 110, open: 106, poc: 108, vpoc: 109, label: "Tue" }),
    day({ low: 104.5, high: 106, open: 106, close: 105, label: "Wed" }),
  ];

  it("lists untraded POCs, VPOCs and gaps on both sides, nearest first", () => {
    const ladder = magnetLadder(sessions, NO_LVN);
    expect(ladder.refPrice).toBe(105);
    expect(ladder.above.map(brief)).toEqual([
      ["poc", 108],
      ["vpoc", 109],
    ]);
    expect(ladder.below.map(brief)).toEqual([
      ["gap", 104],
      ["poc+vpoc", 102],
    ]);
    expect(ladder.below[0]).toMatchObject({ side: "below", distance: 1, distanceTicks: 4, ageSessions: 1 });
    expect(ladder.below[0]).toMatchObject({ originIndex: 1, originLabel: "Tue" });
    expect(ladder.below[1]).toMatchObject({ ageSessions: 2, originIndex: 0, originLabel: "Mon" });
    expect(ladder.moreAbove + ladder.moreBelow).toBe(0);
    expect(ladder.firstInPath).toBeUndefined();
  });

  it("counts ages over sessions with levels and skips empty ones", () => {
    const empty = { ...day({ low: 0, high: 0 }), levels: [] } as Profile;
    const ladder = magnetLadder([sessions[0], empty, sessions[1], empty, sessions[2]], NO_LVN);
    expect(ladder.below[1]).toMatchObject({ kinds: ["poc", "vpoc"], ageSessions: 2, originIndex: 0 });
    expect(ladder.below[0]).toMatchObject({ kinds: ["gap"], originIndex: 2 });
  });

  it("drops levels a later session traded, also across a hole in the later ranges", () => {
    const traded = magnetLadder(
      [day({ low: 100, high: 104 }), day({ low: 101, high: 103 }), day({ low: 96, high: 97 })],
      NO_LVN,
    );
    expect(traded.above.filter((m) => m.kinds.includes("poc")).map((m) => m.originIndex)).toEqual([1]);
    // Later ranges 95-101 and 103-110 leave 102 untraded.
    const hole = magnetLadder(
      [
        day({ low: 100, high: 104, open: 102 }),
        day({ low: 95, high: 101, open: 101 }),
        day({ low: 103, high: 110, open: 103, close: 109 }),
      ],
      NO_LVN,
    );
    expect(hole.below.filter((m) => m.originIndex === 0).map(brief)).toEqual([["poc+vpoc", 102]]);
  });

  it("keeps the POC and the VPOC apart when only one is untraded", () => {
    const ladder = magnetLadder(
      [day({ low: 100, high: 104, poc: 103, vpoc: 101 }), day({ low: 100.5, high: 102, close: 101.5 })],
      NO_LVN,
    );
    expect(ladder.above.map(brief)).toEqual([["poc", 103]]);
    expect(ladder.below).toEqual([]);
  });

  it.each([
    ["0.1 below the price (under half a tick) is at the price", 102.1, 0],
    ["0.1 above", 101.9, 0],
    ["exactly half a tick away is listed", 102.125, 1],
    ["a tick away is listed", 102.25, 1],
  ])("a POC %s", (_name, refPrice, listed) => {
    const ladder = magnetLadder([day({ low: 100, high: 104 }), day({ low: 105, high: 106 })], {
      ...NO_LVN,
      refPrice,
    });
    expect([...ladder.above, ...ladder.below].filter((m) => m.kinds.includes("poc"))).toHaveLength(listed);
  });

  it.each([
    ["a gap up whose prior high the gap day traded is no magnet", 103.75, 0],
    ["a gap up that held above the prior high", 104.25, 1],
  ])("%s", (_name, gapDayLow, gaps) => {
    const ladder = magnetLadder(
      [day({ low: 100, high: 104 }), day({ low: gapDayLow, high: 108, open: 105 }), day({ low: 107, high: 108 })],
      NO_LVN,
    );
    expect([...ladder.above, ...ladder.below].filter((m) => m.kinds.includes("gap"))).toHaveLength(gaps);
  });

  it.each([
    // On tick 0.01, 70.03 - 70.01 is 0.019999999999996465: still a gap of two ticks.
    ["two ticks", 70.03, 1],
    ["one tick", 70.02, 0],
  ])("an opening gap of %s on tick 0.01", (_name, open, gaps) => {
    const t = 0.01;
    const ladder = magnetLadder(
      [
        day({ low: 69.9, high: 70.01 }, t),
        day({ low: open, high: open + 0.2, open }, t),
        day({ low: open + 0.1, high: open + 0.2 }, t),
      ],
      NO_LVN,
    );
    expect(ladder.below.filter((m) => m.kinds.includes("gap"))).toHaveLength(gaps);
  });

  it("lists poor highs and lows (the current session's too) and LVN anchors of earlier sessions", () => {
    const poorHigh = day({
      low: 100,
      high: 104,
      thin: [101, 101.25],
      periods: [
        [100, 104],
        [103.75, 104],
        [102, 103],
      ],
    });
    const current = day({
      low: 94,
      high: 96,
      close: 95,
      periods: [
        [94, 96],
        [94, 94.25],
      ],
    });
    const ladder = magnetLadder([poorHigh, { ...current, open: 100 } as Profile]);
    expect(ladder.above.map(brief)).toEqual([
      ["lvnInterior", 101],
      ["poc+vpoc", 102],
      ["poorHigh", 104],
    ]);
    expect(ladder.below.map(brief)).toEqual([["poorLow", 94]]);
    expect(ladder.below[0].ageSessions).toBe(0);
  });
});

describe("magnetLadder: cut, stacks, evidence", () => {
  // Seven sessions stepping down 3 points, each opening inside the one before (no gaps),
  // each POC above every later session; the current session sits below them all.
  const stairs = Array.from({ length: 8 }, (_, k) => {
    const low = 200 - 3 * k;
    return day({ low, high: low + 4, open: low + 3.5, poc: low + 2 });
  });

  it("keeps six of seven magnets above and counts the one cut", () => {
    const ladder = magnetLadder(stairs, NO_LVN);
    expect(ladder.above).toHaveLength(6);
    expect(ladder.moreAbove).toBe(1);
    expect(ladder.above.map((m) => m.originIndex)).toEqual([6, 5, 4, 3, 2, 1]);
    expect(magnetLadder(stairs, { ...NO_LVN, maxPerSide: 7 }).moreAbove).toBe(0);
  });

  it.each([
    ["4 ticks of 0.25 stack", 0.25, 100, 101, true],
    ["5 ticks of 0.25 do not", 0.25, 100, 101.25, false],
    // 70.04 - 70.00 is 0.04000000000000625 in floats.
    ["4 ticks of 0.01 stack", 0.01, 70, 70.04, true],
    ["5 ticks of 0.01 do not", 0.01, 70, 70.05, false],
  ])("%s", (_name, t, a, b, stacked) => {
    // Newest lowest: the session at b, then the one at a (opening inside it), then the current one.
    const ladder = magnetLadder(
      [
        day({ low: b - t, high: b + t, poc: b, periods: [[b - t, b + t]] }, t),
        day({ low: a - t, high: a + t, poc: a, open: b, periods: [[a - t, a + t]] }, t),
        day({ low: a - 3, high: a - 1, open: a, close: a - 2.5 }, t),
      ],
      NO_LVN,
    );
    const pair = ladder.above.filter((m) => m.price === a || m.price === b);
    expect(pair).toHaveLength(2);
    expect(pair.map((m) => m.cluster)).toEqual(stacked ? [1, 1] : [undefined, undefined]);
    expect(ladder.above.map(brief)).toHaveLength(2);
  });

  it("counts period highs and lows within two letters and reports weak stacks from the minimum size", () => {
    // Around the POC at 184 (session 6): its middle period 183.75-184.25 is within 0.50;
    // session 5's low 185 and session 7's high 183 are exactly 1.00 away.
    const stacks = [
      { anchor: 184.5, size: 4 },
      { anchor: 187, size: 2 },
      { anchor: 187.75, size: 9 }, // 0.75 from 187: beyond two letters
    ];
    const at = (options: MagnetOptions, price: number) =>
      magnetLadder(stairs, { ...NO_LVN, ...options }).above.find((m) => m.price === price)!;
    expect(at({}, 184).evidence).toBe(2);
    expect(at({ evidenceLetters: 4 }, 184).evidence).toBe(4);
    expect(at({ evidenceLetters: 0 }, 184).evidence).toBe(0);
    expect(at({ weakStacks: stacks }, 184).weakStack).toBe(4);
    expect(at({ weakStacks: stacks }, 187).weakStack).toBeUndefined(); // size 2 is below the minimum of 3
    expect(at({ weakStacks: stacks, weakStackMin: 2 }, 187).weakStack).toBe(2);
  });

  it("names the first magnet in the direction of travel", () => {
    expect(magnetLadder(stairs, { ...NO_LVN, travelDir: "up" }).firstInPath).toEqual({ side: "above", price: 184 });
    expect(magnetLadder(stairs, { ...NO_LVN, travelDir: "down" }).firstInPath).toBeUndefined();
  });

  it("is empty with fewer than two sessions or without a reference price", () => {
    const empty = { above: [], below: [], moreAbove: 0, moreBelow: 0, refPrice: NaN };
    expect(magnetLadder([stairs[0]])).toEqual(empty);
    expect(magnetLadder([])).toEqual(empty);
    expect(magnetLadder(stairs, { refPrice: NaN })).toEqual(empty);
  });
});
