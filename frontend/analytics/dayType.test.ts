import { describe, expect, it } from "vitest";
import { classifyDayShape, classifyDayType, type DayTypeOptions } from "./dayType";
import type { GapClock } from "./openType";
import { buildProfile, type Profile } from "./profile";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);

/** One bar per 30-minute period: [low, high, close = high, open = low], in rows of `tick` from `base`. */
type Period = readonly [low: number, high: number, close?: number, open?: number];

function dayOf(periods: readonly Period[], tick = 1, base = 0, start = T0): Profile {
  const px = (rows: number) => Math.round((base + rows * tick) * 1e8) / 1e8;
  const bars: Bar[] = periods.map(([low, high, close, open], i) => ({
    time: start + i * 30 * MIN,
    open: px(open ?? low),
    high: px(high),
    low: px(low),
    close: px(close ?? high),
    volume: 10,
  }));
  return buildProfile(bars, { tickSize: tick });
}

const top5 = (n: number): Period[] => Array.from({ length: n }, () => [118, 130] as const);

// Range 100 - 130, A at the lows, B lifting off, five periods building value at the top;
// B leaves one single-print run (111 - 117).
const pShape: Period[] = [[100, 110], [110, 120], ...top5(5)];
// The same, but a last period goes back to the lows.
const pRevisited: Period[] = [...pShape, [104, 109]];
// The same revisit with a period that fills B's single prints.
const pRevisitedNoRun: Period[] = [[100, 110], [110, 120], [110, 118], ...top5(5), [104, 109]];
// Mirrored at the highs.
const bShape: Period[] = [[120, 130, 125, 120], [110, 120], ...Array.from({ length: 5 }, () => [100, 112] as const)];
const bRevisitedNoRun: Period[] = [
  [120, 130, 125, 120],
  [110, 120],
  [112, 120],
  ...Array.from({ length: 5 }, () => [100, 112] as const),
  [121, 126],
];
// IB 110 - 130 (width 20); extensions of 5 rows up (0.25 of it) and 4 down (0.2).
const neutral: Period[] = [
  [110, 130],
  [112, 128],
  [106, 120],
  [115, 135],
  [112, 125],
];
// One-sided extension above an IB 100 - 100 + w of a 30-row range, no balance test true.
const extension = (w: number): Period[] => [
  [100, 100 + w],
  [101, 100 + w],
  [96 + w, 122],
  [112, 126],
  [120, 130],
];
// Value areas stepping up through single-print bridges.
const stairs = (steps: number): Period[] => {
  const out: Period[] = [
    [100, 110],
    [100, 110],
  ];
  for (let i = 0; i < steps; i++) {
    const at = 110 + 20 * i;
    out.push([at, at + 10], [at + 10, at + 20], [at + 10, at + 20]);
  }
  return out;
};

describe("classifyDayType: day type precedence", () => {
  it.each([
    ["a P-shape with one single-print run, not voided", pShape, {}, "P-shape (short-covering)", "pshape"],
    ["the P-shape revisiting its lows, finished, one run", pRevisited, {}, "Double-distribution day", "double"],
    ["the revisited P-shape with no run", pRevisitedNoRun, {}, "Balance Day", "balanced"],
    ["the revisited P-shape with a run, still developing", pRevisited, { developing: true }, "Balance Day", "balanced"],
    ["a b-shape, not voided", bShape, {}, "b-shape (liquidation)", "bshape"],
    ["a b-shape revisiting its highs", bRevisitedNoRun, {}, "Balance Day", "balanced"],
    ["extensions of 0.25 and 0.2 IB widths", neutral, {}, "Neutral day (held the IB)", "neutral"],
    [
      "an extension of 0.3 IB widths",
      [...neutral.slice(0, 3), [115, 136], [112, 125]],
      {},
      "Normal-variation (upward lean)",
      "normal",
    ],
    ["one-sided extension, ibRatio 0.4", extension(12), {}, "Range-Extension (up)", "trend"],
    ["one-sided extension, ibRatio 0.5", extension(15), {}, "Normal-variation (upward lean)", "normal"],
    ["one-sided extension, ibRatio 0.6", extension(18), {}, "Normal-variation (upward lean)", "normal"],
    [
      "a downward extension, ibRatio 0.4",
      extension(12).map(([l, h]) => [230 - h, 230 - l] as const),
      {},
      "Range-Extension (down)",
      "trend",
    ],
    ["two bridges, ibRatio 0.2", stairs(2), {}, "Triple-distribution day (elongated)", "double"],
    ["one bridge, ibRatio 0.33", stairs(1), {}, "Double-distribution day (elongated)", "double"],
    ["three bridges", stairs(3), {}, "Multi-distribution day (3 single-print sets, elongated)", "double"],
    [
      "single prints while developing are not a distribution split",
      stairs(2),
      { developing: true },
      "Range-Extension (up)",
      "trend",
    ],
  ] as [string, Period[], DayTypeOptions, string, string][])("%s", (_name, periods, options, dayType, tag) => {
    const read = classifyDayType(dayOf(periods), options);
    expect([read.dayType, read.dayTypeTag]).toEqual([dayType, tag]);
    expect(read.headline).toBe(dayType);
  });

  it("records which shape was voided", () => {
    expect(classifyDayType(dayOf(pRevisited)).features.pbVoided).toBe("P");
    expect(classifyDayType(dayOf(bRevisitedNoRun)).features.pbVoided).toBe("b");
    expect(classifyDayType(dayOf(pShape)).features).not.toHaveProperty("pbVoided");
  });

  it("holds the IB at exactly a quarter of its width on tick 0.1", () => {
    // With these prices the upward extension comes out 0.5000000000000018 against a quarter width of 0.5.
    const profile = dayOf(neutral, 0.1, 2.6);
    expect(profile.rangeHigh - profile.ibHigh).toBeGreaterThan(0.25 * (profile.ibHigh - profile.ibLow));
    expect(classifyDayType(profile).dayType).toBe("Neutral day (held the IB)");
  });

  it("reads the features of the range", () => {
    const f = classifyDayType(dayOf(extension(12))).features;
    expect(f).toMatchObject({
      ibRatio: 0.4,
      extUp: 18,
      extDown: 0,
      openFrac: 0,
      closeFrac: 1,
      singleSets: 0,
      poorLow: true,
      poorHigh: false,
    });
  });

  it.each([
    [
      "equal extensions lean up",
      [
        [110, 130],
        [112, 128],
        [106, 120],
        [115, 134],
        [112, 125],
      ],
      "up",
    ],
    [
      "a larger extension down",
      [
        [110, 130],
        [112, 128],
        [105, 120],
        [115, 134],
        [112, 125],
      ],
      "down",
    ],
  ] as [string, Period[], string][])("%s", (_name, periods, dir) => {
    expect(classifyDayType(dayOf(periods)).dayTypeDir).toBe(dir);
  });
});

describe("classifyDayType: close location and bias", () => {
  // Both sides extended (a balance day), an auction open in the middle, POC 112 of a 100 - 120 range.
  const balance = (close: number): Profile =>
    dayOf(
      [
        [424, 456, 440, 440],
        [428, 452, 440],
        [400, 432, 416],
        [448, 480, 464],
        [440, 472, close * 4],
      ],
      0.25,
    );

  it.each([
    ["0.85 of the range, over the POC: score exactly 1.2", 117, "neutral"],
    ["0.875: score 1.25", 117.5, "long"],
  ])("a close at %s", (_name, close, bias) => {
    const read = classifyDayType(balance(close));
    expect([read.dayType, read.openType]).toEqual(["Balance Day", "Open-Auction"]);
    expect(read.bias).toBe(bias);
  });

  it.each([
    [117, false, "Closed on the high (inside value)"],
    [116.75, false, "Closed in the upper third (inside value)"],
    [116.75, true, "Trading in the upper third (inside value), so far"],
    [113.25, false, "Closed in the upper third (inside value)"],
    [113, false, "Closed mid-range (inside value)"],
    [106.5, false, "Closed in the lower third (below value)"],
    [103, false, "Closed on the low (below value)"],
    [103, true, "Trading near the low (below value), so far"],
    [119, true, "Trading near the high (above value), so far"],
    [110, true, "Trading mid-range (inside value), so far"],
    [105, true, "Trading in the lower third (below value), so far"],
  ])("a close at %d (developing %s)", (close, developing, text) => {
    const profile = balance(close);
    const read = classifyDayType(profile, { developing });
    expect(read.closeLocation).toBe(text);
    expect(read.developing).toBe(developing);
  });

  it.each([
    ["long", 117.5, "Lean long while price holds above <VAL> (VAL)."],
    ["short", 101, "Lean short while price stays below <VAH> (VAH)."],
    ["neutral", 110, "Two-sided: rejection at the value-area edges, rotating back toward POC <POC>."],
  ])("the %s bias sentence", (bias, close, text) => {
    const profile = balance(close);
    const read = classifyDayType(profile);
    expect(read.bias).toBe(bias);
    expect(read.biasText).toBe(
      text
        .replace("<VAL>", profile.val.toFixed(2))
        .replace("<VAH>", profile.vah.toFixed(2))
        .replace("<POC>", profile.poc.toFixed(2)),
    );
  });

  it("value migration adds to the score and to the summary", () => {
    const today = balance(117);
    const lower = dayOf(
      [
        [380, 420],
        [384, 416],
        [390, 410],
      ],
      0.25,
      0,
      T0 - 86_400_000,
    );
    const read = classifyDayType(today, { prior: lower });
    expect(read.valueMigration).toBe("Value higher");
    expect(read.bias).toBe("long");
    expect(read.summary).toBe(
      `Gap up open into a Balance Day session; closed on the high (inside value). Value higher vs prior. Lean long while price holds above ${today.val.toFixed(2)} (VAL).`,
    );
  });
});

describe("classifyDayType: structures", () => {
  it("a P-shape: buying tail, poor high, single prints below", () => {
    const read = classifyDayType(dayOf(pShape));
    expect(read.structures).toEqual([
      { label: "Buying tail", tone: "up" },
      { label: "Poor high", tone: "warn" },
      { label: "Unfilled single prints below", tone: "warn" },
    ]);
  });

  it("a b-shape: poor low, selling tail, single prints above", () => {
    const read = classifyDayType(dayOf(bShape));
    expect(read.structures).toEqual([
      { label: "Poor low", tone: "warn" },
      { label: "Selling tail", tone: "down" },
      { label: "Unfilled single prints above", tone: "warn" },
    ]);
  });

  it.each([
    [119, { label: "Closed above value", tone: "up" }],
    [103, { label: "Closed below value", tone: "down" }],
    [110, undefined],
  ])("a close at %d against value", (close, structure) => {
    // Both sides extended past a balance of 106 - 114 (in quarter points); value is 107.50 - 118.00.
    const profile = dayOf(
      [
        [424, 456, 440, 440],
        [428, 452, 440],
        [400, 432, 416],
        [448, 480, 464],
        [440, 472, close * 4],
      ],
      0.25,
    );
    const labels = classifyDayType(profile).structures.filter((s) => s.label.startsWith("Closed"));
    expect(labels).toEqual(structure ? [structure] : []);
  });

  it("counts several runs on one side", () => {
    const labels = classifyDayType(dayOf(stairs(2))).structures.map((s) => s.label);
    expect(labels).toContain("Unfilled single prints below ×2");
  });

  it("names the nearest naked POC in a trend, and the close above value", () => {
    // Balance 100.00 - 101.25; C breaks up to 101.75 and closes there.
    const profile = dayOf(
      [
        [400, 404],
        [401, 405],
        [404, 407],
      ],
      0.25,
    );
    const read = classifyDayType(profile, { nakedAbove: [104, 102.5, 103], nakedBelow: [98] });
    expect(read.dayState).toBe("trend");
    expect(read.structures).toContainEqual({ label: "Naked POC 1 pt above (102.50)", tone: "up" });
    expect(read.structures.some((s) => s.label.includes("below ("))).toBe(false);
    expect(read.structures.at(-1)).toEqual({ label: "Closed above value", tone: "up" });
  });
});

describe("classifyDayType: phase, levels and scenarios", () => {
  const naked = { nakedAbove: [103, 102.5, 104], nakedBelow: [97, 98] };
  // Tick 0.25: A 100.00 - 101.00, B 100.25 - 101.25.
  const ib: Period[] = [
    [400, 404, 403],
    [401, 405, 403],
  ];
  const trendUp: Period[] = [...ib, [404, 407]];
  const trendDown: Period[] = [...ib, [398, 401, 398]];
  const rotational: Period[] = [...trendUp, [402, 405, 404]];

  it.each([
    [
      "ib",
      ib,
      "Matters after cessation; momentum first",
      "Value high; waits on the IB break",
      "Value low; waits on the IB break",
    ],
    [
      "trend",
      trendUp,
      "Matters after cessation, not a reference while trending",
      "Value high; a reference in the path, not a reversal, while trending",
      "Value low; a reference in the path, not a reversal, while trending",
    ],
    [
      "rotational",
      rotational,
      "Fair-value magnet",
      "Value high: rejection vs breakout",
      "Value low: rejection vs breakdown",
    ],
  ] as [string, Period[], string, string, string][])(
    "notes of the value levels in phase %s",
    (phase, periods, poc, vah, val) => {
      const profile = dayOf(periods, 0.25);
      const read = classifyDayType(profile, naked);
      expect(read.dayState).toBe(phase);
      expect(read.levels.slice(0, 3)).toEqual([
        { label: "POC", price: profile.poc, kind: "poc", note: poc },
        { label: "VAH", price: profile.vah, kind: "vah", note: vah },
        { label: "VAL", price: profile.val, kind: "val", note: val },
      ]);
    },
  );

  it("lists VWAP, the initial balance, the two nearest naked POCs each side and the prior close", () => {
    const profile = dayOf(ib, 0.25);
    const prior = dayOf([[396, 412]], 0.25, 0, T0 - 86_400_000);
    const read = classifyDayType(profile, { ...naked, nakedAbove: [...naked.nakedAbove, NaN], prior });
    expect(read.levels.slice(3)).toEqual([
      { label: "VWAP", price: profile.vwap, kind: "vwap", note: "Mean / institutional ref" },
      { label: "IB high", price: 101.25, kind: "ibh", note: "Initial-balance high" },
      { label: "IB low", price: 100, kind: "ibl", note: "Initial-balance low" },
      { label: "Naked POC", price: 102.5, kind: "naked", note: "Untested POC above (unfilled magnet)" },
      { label: "Naked POC", price: 103, kind: "naked", note: "Untested POC above (unfilled magnet)" },
      { label: "Naked POC", price: 98, kind: "naked", note: "Untested POC below (unfilled magnet)" },
      { label: "Naked POC", price: 97, kind: "naked", note: "Untested POC below (unfilled magnet)" },
      { label: "Prior close", price: 103, kind: "prior", note: "Yesterday’s settlement" },
    ]);
  });

  it("scenarios inside the initial balance", () => {
    const read = classifyDayType(dayOf(ib, 0.25), naked);
    expect(read.scenarios).toEqual([
      {
        trigger: "Good excess above the IB high 101.25 (101.75)",
        then: "trend up begins (first iteration); next reference 102.50",
        arm: { direction: "long", crossAbove: 101.75, target: 102.5 },
      },
      {
        trigger: "Good excess below the IB low 100.00 (99.50)",
        then: "trend down begins (first iteration); next reference 98.00",
        arm: { direction: "short", crossBelow: 99.5, target: 98 },
      },
      { trigger: "Inside the IB", then: "nothing official yet; the first hour sets the reference" },
    ]);
    // Without naked POCs the targets are the session's extremes and there is no suffix.
    const bare = classifyDayType(dayOf(ib, 0.25));
    expect(bare.scenarios[0]).toEqual({
      trigger: "Good excess above the IB high 101.25 (101.75)",
      then: "trend up begins (first iteration)",
      arm: { direction: "long", crossAbove: 101.75, target: 101.25 },
    });
  });

  it("scenarios of an up trend", () => {
    const read = classifyDayType(dayOf(trendUp, 0.25), naked);
    expect(read.scenarios).toEqual([
      {
        trigger: "Pullbacks stay inside two letters of the prior period low",
        then: "trend up intact; next reference above 102.50",
      },
      {
        trigger: "Two letters (0.50) through a prior period low",
        then: "cessation: the trend ends and the rotational range is set",
      },
      {
        trigger: "Through 102.50",
        then: "momentum extends; the next reference above takes over",
        arm: { direction: "long", crossAbove: 102.5, target: 103 },
      },
    ]);
  });

  it("scenarios of a down trend without naked POCs", () => {
    const read = classifyDayType(dayOf(trendDown, 0.25));
    expect(read.dayState).toBe("trend");
    expect(read.scenarios).toEqual([
      { trigger: "Bounces stay inside two letters of the prior period high", then: "trend down intact" },
      {
        trigger: "Two letters (0.50) through a prior period high",
        then: "cessation: the trend ends and the rotational range is set",
      },
      {
        trigger: "Through 99.50",
        then: "momentum extends; the next reference below takes over",
        arm: { direction: "short", crossBelow: 99.5, target: 99.5 },
      },
    ]);
  });

  it("scenarios of a rotation", () => {
    const profile = dayOf(rotational, 0.25);
    const read = classifyDayType(profile, naked);
    const [vah, val, poc] = [profile.vah, profile.val, profile.poc];
    expect(read.scenarios).toEqual([
      {
        trigger: `Above VAH ${vah.toFixed(2)}`,
        then: "acceptance opens the 102.50 area",
        arm: { direction: "long", crossAbove: vah, target: 102.5 },
      },
      {
        trigger: "Back inside value",
        then: `rotation toward POC ${poc.toFixed(2)}`,
        arm: { direction: "watch", crossBelow: vah, target: poc },
      },
      {
        trigger: `Below VAL ${val.toFixed(2)}`,
        then: "a failed auction opens 98.00 below",
        arm: { direction: "short", crossBelow: val, target: 98 },
      },
    ]);
  });

  it("writes prices with the asked precision", () => {
    const read = classifyDayType(dayOf(ib, 0.25), { precision: 1 });
    expect(read.scenarios[0].trigger).toBe("Good excess above the IB high 101.3 (101.8)");
  });
});

describe("classifyDayType: open display, chop zone and gap clock", () => {
  // Prior range 99.00 - 102.00; today opens at 100.00 inside it.
  const prior = dayOf([[396, 408, 404]], 0.25, 0, T0 - 86_400_000);
  const twoPeriods = (close: number) =>
    dayOf(
      [
        [400, 404, 403],
        [401, 405, close],
      ],
      0.25,
    );

  it.each([
    [
      "a close inside, the IB still forming",
      twoPeriods(403),
      "active",
      "Chop zone 99.00–101.00: opened inside yesterday's range.",
    ],
    [
      "a close above the zone",
      twoPeriods(405),
      "outside",
      "Outside the chop zone 99.00–101.00: back inside resumes it; the zone is over once the IB completes.",
    ],
    [
      "the IB complete",
      dayOf(
        [
          [400, 404],
          [401, 405],
          [401, 404],
        ],
        0.25,
      ),
      "expired",
      "",
    ],
  ])("chop zone with %s", (_name, profile, state, line) => {
    const read = classifyDayType(profile, { prior, onHigh: 101, onLow: 98 });
    expect(read.chopZone).toEqual({ high: 101, low: 99, state, line });
    expect(read.openDisplay).toBe("Inside open (chop zone)");
  });

  it("has no chop zone without a prior session or for an open outside it", () => {
    expect(classifyDayType(twoPeriods(403)).chopZone).toBeNull();
    const lowPrior = dayOf([[380, 392]], 0.25, 0, T0 - 86_400_000);
    const read = classifyDayType(twoPeriods(403), { prior: lowPrior });
    expect(read.chopZone).toBeNull();
    expect(read.openDisplay).toBe("Gap up open");
  });

  it("treats a prior session without rows as no prior", () => {
    const empty = buildProfile([]);
    const read = classifyDayType(twoPeriods(403), { prior: empty });
    expect([read.valueMigration, read.chopZone, read.openDisplay]).toEqual([null, null, read.openType]);
    expect(read.levels.some((l) => l.kind === "prior")).toBe(false);
  });

  it.each([
    ["tolvane", "Inside open (chop zone)"],
    ["traditional", "Open-Auction"],
    ["both", "Inside open (chop zone) · Traditional: Open-Auction"],
  ] as const)("open framework %s", (openFramework, text) => {
    const read = classifyDayType(twoPeriods(403), { prior, openFramework });
    expect(read.openType).toBe("Open-Auction");
    expect(read.openDisplay).toBe(text);
    expect(
      read.summary.startsWith(openFramework === "traditional" ? "Open-Auction into" : "Inside open (chop zone) into"),
    ).toBe(true);
  });

  it("framework both without a prior session shows the open type alone", () => {
    const read = classifyDayType(twoPeriods(403), { openFramework: "both" });
    expect(read.openDisplay).toBe("Open-Auction");
    expect(read.summary.startsWith("Open-Auction into a ")).toBe(true);
  });

  const gap = (phase: GapClock["phase"], over: Partial<GapClock> = {}): GapClock => ({
    dir: "up",
    gapPts: 1.5,
    fillLevel: 99 as never,
    phase,
    insideMinutes: 3,
    final: true,
    confirmedAt: null,
    ...over,
  });

  it.each([
    [
      gap("unfilled"),
      "Gap up 1.50 pts, unfilled (fill level 99.00): gap-and-go if it survives the IB.",
      "Gap up, unfilled",
    ],
    [gap("go", { dir: "down" }), "Gap-and-go: the gap down survived the IB unfilled.", "Gap-and-go (down)"],
    [
      gap("filling"),
      "Gap up filled: 3 minutes inside yesterday's range; back through the open inside 30 reads gap-fill-and-go.",
      "Gap up, filling",
    ],
    [
      gap("filling", { insideMinutes: 1 }),
      "Gap up filled: 1 minute inside yesterday's range; back through the open inside 30 reads gap-fill-and-go.",
      "Gap up, filling",
    ],
    [
      gap("fill-and-go"),
      "Gap-fill-and-go: filled, under 30 minutes inside, and back through the open upward.",
      "Gap-fill-and-go (up)",
    ],
    [
      gap("fill-and-go", { dir: "down" }),
      "Gap-fill-and-go: filled, under 30 minutes inside, and back through the open downward.",
      "Gap-fill-and-go (down)",
    ],
    [gap("chop"), "Gap-and-chop: filled and stayed inside; the open reads as chop.", "Gap-and-chop"],
  ])("gap clock %#", (clock, line, display) => {
    const read = classifyDayType(twoPeriods(403), { gap: clock, prior });
    expect(read.gapClock).toEqual({ ...clock, line });
    expect(read.openDisplay).toBe(display);
  });

  it("has no gap clock without the option", () => {
    expect(classifyDayType(twoPeriods(403), { prior }).gapClock).toBeNull();
  });
});

describe("classifyDayType: single prints", () => {
  it("grades the single prints with the knobs", () => {
    const profile = dayOf(pShape);
    const fresh = classifyDayType(profile, { singlesFreshTpo: 10 }).singlesFreshness;
    expect(fresh.map((s) => [s.letter, s.state])).toEqual([["B", "fresh"]]);
    const old = classifyDayType(profile).singlesFreshness;
    expect(old.map((s) => s.state)).toEqual(["momentum"]);
  });
});

describe("classifyDayShape", () => {
  // The base rates take the day type, the open type and the poor extremes from
  // this narrower read: it must answer what the full read answers.
  it.each([
    ["P-shape", pShape],
    ["P-shape revisited", pRevisited],
    ["P-shape revisited without a run", pRevisitedNoRun],
    ["b-shape", bShape],
    ["b-shape revisited without a run", bRevisitedNoRun],
    ["neutral", neutral],
    ["range extension", extension(10)],
    ["normal variation", extension(16)],
    ["stairs of one step", stairs(1)],
    ["stairs of three steps", stairs(3)],
    ["one period", [[100, 110]] as Period[]],
  ])("%s, finished and developing", (_, periods) => {
    const profile = dayOf(periods);
    for (const developing of [false, true]) {
      const full = classifyDayType(profile, { developing });
      expect(classifyDayShape(profile, { developing })).toEqual({
        dayType: full.dayType,
        dayTypeTag: full.dayTypeTag,
        openType: full.openType,
        features: { poorHigh: full.features.poorHigh, poorLow: full.features.poorLow },
      });
    }
  });

  it("reads a profile without rows as the full read does", () => {
    const empty = buildProfile([]);
    const full = classifyDayType(empty);
    expect(classifyDayShape(empty)).toMatchObject({ dayType: full.dayType, dayTypeTag: full.dayTypeTag });
  });
});

describe("classifyDayType: missing data", () => {
  it("answers a neutral read for a profile without rows rather than throwing", () => {
    const read = classifyDayType(buildProfile([]), { prior: buildProfile([]), gap: null });
    expect(read.dayState).toBe("ib");
    expect(read.bias).toBe("neutral");
    expect(read.valueMigration).toBeNull();
    expect(read.structures).toEqual([]);
  });
});
