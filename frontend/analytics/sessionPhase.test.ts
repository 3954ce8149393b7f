import { describe, expect, it } from "vitest";
import { buildProfile, type Profile } from "./profile";
import type { ProfileConfigInput } from "./profileConfig";
import {
  cessationOutcome,
  classifyPhase,
  oneTimeframing,
  rotationalPoorWarnings,
  trendCessationLevel,
  twoRowsAbove,
  twoRowsBelow,
  type PhaseInput,
} from "./sessionPhase";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);

/** One list of [low, high] minute bars per 30-minute period, in time order. */
type Spans = readonly (readonly [number, number])[];

function sessionOf(periods: readonly Spans[], config: ProfileConfigInput = {}): Profile {
  const bars: Bar[] = [];
  periods.forEach((spans, p) =>
    spans.forEach(([low, high], j) =>
      bars.push({ time: T0 + p * 30 * MIN + j * MIN, open: low, high, low, close: high, volume: 10 }),
    ),
  );
  return buildProfile(bars, config);
}

const input = (profile: Profile, over: Partial<PhaseInput> = {}): PhaseInput => ({
  rowHeight: 0.25,
  ibHigh: profile.ibHigh,
  ibLow: profile.ibLow,
  ibPeriods: 2,
  tickSize: 0.25,
  ...over,
});

// Initial balance 100.00 - 101.00 on tick 0.25: rows 400 .. 404, triggers at rows 406 and 398.
const A: Spans = [[100, 100.5]];
const B: Spans = [[100.5, 101]];

function phaseOf(...later: Spans[]) {
  const p = sessionOf([A, B, ...later]);
  return classifyPhase(p.periods, input(p));
}

describe("classifyPhase: the initial-balance break", () => {
  it.each([
    ["two rows above the IB high", [[100.75, 101.5]], "trend", "up", 1],
    ["one row above the IB high", [[100.75, 101.25]], "ib", null, 0],
    ["two rows below the IB low", [[99.5, 100.25]], "trend", "down", 1],
    ["one row below the IB low", [[99.75, 100.25]], "ib", null, 0],
    ["inside the IB", [[100.25, 100.75]], "ib", null, 0],
  ] as const)("a third period %s: %s", (_name, c, phase, dir, iteration) => {
    const r = phaseOf(c);
    expect([r.phase, r.dir, r.iteration]).toEqual([phase, dir, iteration]);
    expect(r.ceasedBy).toBeNull();
    expect(r.range).toBeNull();
  });

  it.each([
    [3, "ib"],
    [2, "trend"],
  ] as const)("with %d balance periods a break in the third period reads %s", (ibPeriods, phase) => {
    const p = sessionOf([A, B, [[100.75, 101.5]]]);
    expect(classifyPhase(p.periods, input(p, { ibHigh: 101, ibLow: 100, ibPeriods })).phase).toBe(phase);
  });

  it("stays in the initial balance without one, and answers a bare state for no periods", () => {
    const p = sessionOf([A, B, [[103, 110]], [[90, 95]]]);
    expect(classifyPhase(p.periods, input(p, { ibHigh: NaN })).phase).toBe("ib");
    expect(classifyPhase([], input(p))).toEqual({
      phase: "ib",
      dir: null,
      iteration: 0,
      range: null,
      ceasedBy: null,
      ceasedDir: null,
      brokeOutBy: null,
      brokeOutDir: null,
    });
  });

  it.each([
    // [name, bars of the third period, phase, ceasedBy, ceasedDir, trend dir]
    [
      "high first, then two rows under the prior low",
      [
        [100.75, 101.5],
        [100, 100.75],
      ],
      "rotational",
      "C",
      "up",
      null,
    ],
    [
      "high first, then one row under the prior low",
      [
        [100.75, 101.5],
        [100.25, 100.75],
      ],
      "trend",
      null,
      null,
      "up",
    ],
    [
      "the low first, then the break",
      [
        [100, 100.5],
        [100.75, 101.5],
      ],
      "trend",
      null,
      null,
      "up",
    ],
    [
      "both triggers, the low first, then two rows back over the prior high",
      [
        [99.5, 100.25],
        [100.25, 101.5],
      ],
      "rotational",
      "C",
      "down",
      null,
    ],
  ] as const)("break and cessation in one period: %s", (_name, c, phase, ceasedBy, ceasedDir, dir) => {
    const r = phaseOf(c);
    expect([r.phase, r.ceasedBy, r.ceasedDir, r.dir]).toEqual([phase, ceasedBy, ceasedDir, dir]);
    expect(r.iteration).toBe(1);
    if (phase === "rotational")
      expect(r.range).toEqual({ high: 101.5, low: phase === "rotational" && ceasedDir === "down" ? 99.5 : 100 });
  });

  it.each([
    [
      "the high in an earlier minute",
      [
        [100.75, 101.5],
        [99.5, 100.5],
      ],
      "up",
    ],
    [
      "the low in an earlier minute",
      [
        [99.5, 100.5],
        [100.75, 101.5],
      ],
      "down",
    ],
  ] as const)(
    "both triggers in one period, %s: that side starts the trend (and the reversal ends it)",
    (_name, c, dir) => {
      const r = phaseOf(c);
      expect(r.phase).toBe("rotational");
      expect([r.ceasedBy, r.ceasedDir, r.iteration]).toEqual(["C", dir, 1]);
    },
  );

  it("both triggers in the same minute decide nothing", () => {
    const r = phaseOf([[99.5, 101.5]]);
    expect([r.phase, r.dir, r.iteration]).toEqual(["ib", null, 0]);
  });
});

describe("classifyPhase: cessation and rotation", () => {
  const C: Spans = [[100.75, 101.5]]; // breaks up; low row 403

  it.each([
    ["two rows under the prior low", [[100.25, 101.25]], "rotational", "D"],
    ["one row under the prior low", [[100.5, 101.75]], "trend", null],
  ] as const)("the next period trading %s", (_name, d, phase, ceasedBy) => {
    const r = phaseOf(C, d);
    expect(r.phase).toBe(phase);
    expect(r.ceasedBy).toBe(ceasedBy);
    if (phase === "rotational") {
      expect(r.ceasedDir).toBe("up");
      expect(r.dir).toBeNull();
      // The session's high and low so far.
      expect(r.range).toEqual({ high: 101.5, low: 100 });
    }
  });

  it("marks a cessation only on the period that made it", () => {
    const r = phaseOf(C, [[100.25, 101.25]], [[100.5, 101]]);
    expect(r.phase).toBe("rotational");
    expect(r.ceasedBy).toBeNull();
    expect(r.range).toEqual({ high: 101.5, low: 100 });
  });

  it("a down trend ceases on a period two rows over the prior high", () => {
    const r = phaseOf([[99.5, 100.25]], [[99.75, 100.75]]);
    expect([r.phase, r.ceasedBy, r.ceasedDir]).toEqual(["rotational", "D", "down"]);
    expect(r.range).toEqual({ high: 101, low: 99.5 });
  });

  // Range after D: 100.00 - 101.50.
  const D: Spans = [[100.25, 101.25]];

  it("a rejected probe above the range moves the range high to the probe's extreme", () => {
    const probe = phaseOf(C, D, [[101, 101.75]]);
    expect(probe.phase).toBe("rotational");
    expect(probe.range).toEqual({ high: 101.5, low: 100 });
    // F trades two rows under E's low before any breakout: the attempt failed.
    const failed = phaseOf(C, D, [[101, 101.75]], [[100.5, 101]]);
    expect(failed.range).toEqual({ high: 101.75, low: 100 });
    expect(failed.brokeOutBy).toBeNull();
  });

  it.each([
    ["two rows over the probe's extreme", [[101.5, 102.25]], "trend", "F", 2],
    ["one row over the probe's extreme", [[101.5, 102]], "rotational", null, 1],
  ] as const)("a period %s after the probe", (_name, f, phase, brokeOutBy, iteration) => {
    const r = phaseOf(C, D, [[101, 101.75]], f);
    expect([r.phase, r.brokeOutBy, r.iteration]).toEqual([phase, brokeOutBy, iteration]);
    if (phase === "trend") {
      expect([r.dir, r.brokeOutDir, r.range]).toEqual(["up", "up", null]);
    }
  });

  it("a breakout that reverses two rows in the same period is both a breakout and a cessation", () => {
    const r = phaseOf(
      C,
      D,
      [[101, 101.75]],
      [
        [101.5, 102.25],
        [100.5, 101.25],
      ],
    );
    expect([r.phase, r.brokeOutBy, r.brokeOutDir, r.ceasedBy, r.ceasedDir, r.iteration]).toEqual([
      "rotational",
      "F",
      "up",
      "F",
      "up",
      2,
    ]);
    expect(r.range).toEqual({ high: 102.25, low: 100 });
  });

  it("a period beyond both edges of the range starts no attempt", () => {
    const r = phaseOf(C, D, [[99.5, 102]], [[101, 102.5]]);
    // Had E started an up attempt at 102.00, F would be a breakout; it is only a new probe.
    expect(r.phase).toBe("rotational");
    expect(r.brokeOutBy).toBeNull();
  });
});

describe("row steps and the cessation level", () => {
  it.each([
    // price, tick, ticks per row, two rows above, two rows below
    [100, 0.25, 1, 100.5, 99.5],
    [100, 0.25, 4, 101.5, 98.25],
    [4500.3, 0.1, 1, 4500.5, 4500.1],
  ])("price %d, tick %d, %d ticks per row", (price, tick, k, above, below) => {
    const rows = { rowHeight: tick * k, tickSize: tick };
    expect(twoRowsAbove(price, rows)).toBe(above);
    expect(twoRowsBelow(price, rows)).toBe(below);
  });

  it("an up trend must hold two rows under the prior period's low", () => {
    const p = sessionOf([[[100.25, 100.75]], [[100.5, 101]], [[100, 101.5]], [[100.25, 101.75]]]);
    expect(trendCessationLevel(p.periods, input(p))).toEqual({ price: 99.5, dir: "up" });
  });

  it("a down trend must hold two rows over the prior period's high", () => {
    const p = sessionOf([A, B, [[99.5, 100.5]], [[99, 100.25]]]);
    expect(trendCessationLevel(p.periods, input(p))).toEqual({ price: 101, dir: "down" });
  });

  it.each([
    ["inside the initial balance", [A, B, [[100.25, 100.75]]]],
    ["after the trend ceased", [A, B, [[100.75, 101.5]], [[100.25, 101.25]]]],
  ] as [string, Spans[]][])("is null %s", (_name, periods) => {
    const p = sessionOf(periods);
    expect(trendCessationLevel(p.periods, input(p))).toBeNull();
  });

  it("is null for a trend with a single period", () => {
    const p = sessionOf([[[100, 102]]]);
    expect(trendCessationLevel(p.periods, input(p, { ibHigh: 100, ibLow: 99, ibPeriods: 0 }))).toBeNull();
  });
});

describe("cessationOutcome", () => {
  // POC of these sessions lies inside the balance (around 100.50 - 101.00).
  it.each([
    [
      "a breakout resumes the trend",
      [A, B, [[100.75, 101.5]], [[100.25, 101.25]], [[101, 101.75]], [[101.5, 102.25]]],
      true,
    ],
    ["the day stays rotational", [A, B, [[100.75, 101.5]], [[100.25, 101.25]], [[100.5, 101]]], false],
  ] as const)("%s", (_name, periods, resumed) => {
    const p = sessionOf(periods);
    const out = cessationOutcome(p);
    expect(out?.dir).toBe("up");
    expect(out?.resumed).toBe(resumed);
    expect(out?.pocTouched).toBe(true);
  });

  it.each([
    ["stays above it", [], false],
    ["comes back to it", [[[100.25, 100.75]]], true],
  ] as const)("after the cessation, price that %s", (_name, more, touched) => {
    // Balance 100.00 - 100.50, trend up from D, ceased by E; POC 100.50; F holds above it.
    const flat: Spans = [[100, 100.5]];
    const p = sessionOf([flat, flat, flat, [[100.75, 101.25]], [[100.25, 100.75]], [[100.75, 101.25]], ...more]);
    expect(p.poc).toBe(100.5);
    expect(cessationOutcome(p)).toEqual({ dir: "up", resumed: false, pocTouched: touched });
  });

  it.each([
    ["fewer than three periods", [A, B]],
    ["no cessation", [A, B, [[100.75, 101.5]], [[101.25, 102]]]],
  ] as [string, Spans[]][])("is null with %s", (_name, periods) => {
    expect(cessationOutcome(sessionOf(periods))).toBeNull();
  });
});

describe("oneTimeframing", () => {
  const periods = (spans: [number, number][]) =>
    spans.map(([low, high], i) => ({ letter: "ABCDEFGH"[i], low: low as never, high: high as never }));

  it.each([
    // Tick 0.1: 91.6 - 91.4 in floats is 0.19999999999998863; it is still two rows.
    [
      "a pullback of exactly two rows on tick 0.1 breaks the run",
      [
        [90.9, 91.3],
        [91.1, 91.5],
        [91.3, 91.7],
        [91.6, 91.9],
        [91.4, 92],
      ],
      null,
      0,
      "E",
      "up",
    ],
    [
      "a pullback of one row keeps it",
      [
        [90.9, 91.3],
        [91.1, 91.5],
        [91.3, 91.7],
        [91.6, 91.9],
        [91.5, 91.8],
      ],
      "up",
      3,
      null,
      null,
    ],
    // 4499.5 - 4499.3 is 0.1999999999998181.
    [
      "a bounce of exactly two rows breaks a down run",
      [
        [4499.6, 4500],
        [4499.4, 4499.8],
        [4499.2, 4499.6],
        [4498.9, 4499.3],
        [4498.8, 4499.5],
      ],
      null,
      0,
      "E",
      "down",
    ],
  ] as [string, [number, number][], string | null, number, string | null, string | null][])(
    "%s",
    (_name, spans, dir, run, brokenBy, brokenDir) => {
      const r = oneTimeframing(periods(spans), { rowHeight: 0.1, ibPeriods: 2 });
      expect(r).toEqual({ dir, run, brokenBy, brokenDir });
    },
  );

  it("starts only after the initial balance", () => {
    const r = oneTimeframing(
      periods([
        [100, 100.5],
        [100.25, 100.75],
      ]),
      { rowHeight: 0.25, ibPeriods: 2 },
    );
    expect(r.dir).toBeNull();
    const s = oneTimeframing(
      periods([
        [100, 100.5],
        [100.25, 100.75],
        [100.5, 101],
      ]),
      { rowHeight: 0.25, ibPeriods: 2 },
    );
    expect([s.dir, s.run]).toEqual(["up", 1]);
  });

  it("a period that breaks an up run may start a down run at once", () => {
    const r = oneTimeframing(
      periods([
        [100, 100.5],
        [100.25, 100.75],
        [100.5, 101],
        [100, 100.75],
      ]),
      { rowHeight: 0.25, ibPeriods: 2 },
    );
    expect(r).toEqual({ dir: "down", run: 1, brokenBy: "D", brokenDir: "up" });
  });
});

describe("rotationalPoorWarnings", () => {
  const ladder = {
    above: [
      { price: 105, kinds: ["naked"] },
      { price: 106.5, kinds: ["poorHigh", "weak"] },
    ],
    below: [{ price: 98.25, kinds: ["poorLow"] }],
  };
  const highText =
    "Rotational under an unrepaired poor high at 106.50: a standing repair magnet above; a rotation short beneath it runs low odds.";
  const lowText =
    "Rotational over an unrepaired poor low at 98.25: a standing repair magnet below; a rotation long above it runs low odds.";

  it.each([
    ["a developing rotation", "rotational", undefined, [highText, lowText]],
    ["a trend", "trend", undefined, []],
    [
      "a day that traded through, left no poor high and closed off it",
      "rotational",
      { high: 106.5, low: 99, close: 104, poorHigh: false, poorLow: false },
      [lowText],
    ],
    [
      "a day whose own high is poor",
      "rotational",
      { high: 107, low: 99, close: 104, poorHigh: true, poorLow: false },
      [highText, lowText],
    ],
    [
      "a day that closed on its high",
      "rotational",
      { high: 107, low: 99, close: 107, poorHigh: false, poorLow: false },
      [highText, lowText],
    ],
    [
      "a day that repaired the low",
      "rotational",
      { high: 104, low: 98.25, close: 100, poorHigh: false, poorLow: false },
      [highText],
    ],
  ] as const)("%s", (_name, phase, day, texts) => {
    expect(rotationalPoorWarnings(phase, ladder, 2, day)).toEqual(texts);
  });

  it("needs a ladder, and reads the phase of a phase record too", () => {
    expect(rotationalPoorWarnings("rotational", null, 2)).toEqual([]);
    expect(rotationalPoorWarnings({ phase: "rotational" }, ladder, 1)[1]).toContain("at 98.3:");
  });
});
