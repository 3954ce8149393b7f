import { describe, expect, it } from "vitest";
import {
  asPrice,
  phaseTexts,
  type CompassFactor,
  type CompassRead,
  type CompassSide,
  type GradedSinglePrint,
} from "../../analytics";
import {
  compassDetailRows,
  compassSideHint,
  compassVetoDir,
  copyReadLines,
  factorGlyph,
  routeNestRequests,
  signedScore,
  singlePrintRest,
  stateLine,
  summaryText,
  type NestSignals,
  type NestTaken,
} from "./readRules";

describe("tab requests", () => {
  const none: NestTaken = { journal: 0, learn: 0, plan: 0, compass: 0 };
  it.each<[string, NestSignals, Partial<NestTaken> | null | undefined, ReturnType<typeof routeNestRequests>]>([
    ["nothing asked", {}, null, { tab: null, reports: [], planEdit: 0 }],
    [
      "a new notes request",
      { journalSignal: 2 },
      { ...none, journal: 1 },
      { tab: "journal", reports: [["journal", 2]], planEdit: 0 },
    ],
    [
      "the same notes request once taken",
      { journalSignal: 2 },
      { ...none, journal: 2 },
      { tab: null, reports: [], planEdit: 0 },
    ],
    ["a glossary request", { learnSignal: 1 }, undefined, { tab: "learn", reports: [["learn", 1]], planEdit: 0 }],
    [
      "a compass request",
      { compassSignal: 3 },
      { compass: 1 },
      { tab: "read", reports: [["compass", 3]], planEdit: 0 },
    ],
    ["a plan request is reported by the plan tab", { planSignal: 1 }, none, { tab: "plan", reports: [], planEdit: 1 }],
    ["a plan request already taken", { planSignal: 4 }, { ...none, plan: 4 }, { tab: null, reports: [], planEdit: 0 }],
    [
      "several at once: every one taken, the last tab wins",
      { journalSignal: 1, compassSignal: 1 },
      none,
      {
        tab: "read",
        reports: [
          ["journal", 1],
          ["compass", 1],
        ],
        planEdit: 0,
      },
    ],
    ["a counter that is not a number counts as 0", { learnSignal: NaN }, none, { tab: null, reports: [], planEdit: 0 }],
  ])("%s", (_name, signals, taken, want) => {
    expect(routeNestRequests(signals, taken)).toEqual(want);
  });
});

const factor = (id: string, contribution: number, text = id): CompassFactor => ({ id, text, contribution });
const side = (s: "long" | "short", factors: CompassFactor[], cls: CompassSide["class"] = "neutral"): CompassSide => ({
  side: s,
  class: cls,
  score: 0,
  factors,
});

describe("compass", () => {
  it.each<[string, "long" | "short", CompassSide["class"], "up" | "down" | null, RegExp]>([
    ["a veto down", "long", "edge", "down", /^One-timeframing down below the initial balance\. Trends often run/],
    ["a veto up", "short", "extended", "up", /^One-timeframing up above the initial balance\./],
    ["neutral", "long", "neutral", null, /^Two-sided auction: neither side/],
    ["edge", "short", "edge", null, /^A short entered here is close to value/],
    ["extended", "long", "extended", null, /^A long entered here is far from value/],
  ])("side hint: %s", (_n, s, cls, veto, want) => {
    expect(compassSideHint(s, cls, veto)).toMatch(want);
  });

  it.each<[string, CompassFactor, string, string]>([
    ["a positive factor favours longs", factor("value", 0.5), "▲", "up"],
    ["a negative factor favours shorts", factor("value", -0.25), "▼", "down"],
    ["exactly 0 is a dot whatever the id", factor("magnets", 0), "·", "dim"],
    ["the phase never leans", factor("phase", 1), "·", "dim"],
    ["a contribution that is not a number is a dot", factor("value", NaN), "·", "dim"],
  ])("glyph: %s", (_n, f, glyph, tone) => {
    expect(factorGlyph(f)).toEqual({ glyph, tone });
  });

  it.each([
    [0, "+0.00"],
    [-0.001, "+0.00"],
    [1, "+1.00"],
    [-1.234, "-1.23"],
    [0.005, "+0.01"],
  ])("score %s prints %s", (score, text) => {
    expect(signedScore(score)).toBe(text);
  });

  it("lists vetoes of both sides in gold and never among the arrow rows", () => {
    const c: CompassRead = {
      long: side("long", [factor("value", 0.5, "Below value"), factor("trend-veto", 0, "Long vetoed")]),
      short: side("short", [factor("value", -0.5, "Below value"), factor("trend-veto", 0, "Short vetoed")]),
    };
    expect(compassDetailRows(c)).toEqual({
      factors: [{ text: "Below value", glyph: "▲", tone: "up" }],
      vetoes: ["Long vetoed", "Short vetoed"],
    });
    expect(compassVetoDir(c.long)).toBe("down");
    expect(compassVetoDir(c.short)).toBe("up");
    expect(compassVetoDir(side("long", [factor("value", 1)]))).toBeNull();
  });
});

const gap = { line: "Gap up 6.00 open; fill level 5010.00." };
const chop = (state: "active" | "outside" | "expired") => ({ high: 1, low: 0, state, line: `Chop zone ${state}` });

describe("state line", () => {
  it.each([
    ["ib with a gap clock", { dayState: "ib", gapClock: gap, chopZone: chop("active") }, gap.line],
    ["ib with a live chop zone", { dayState: "ib", gapClock: null, chopZone: chop("outside") }, "Chop zone outside"],
    [
      "ib with an expired chop zone",
      { dayState: "ib", gapClock: null, chopZone: chop("expired") },
      phaseTexts.ib.readLine,
    ],
    [
      "a chop zone outside the ib",
      { dayState: "trend", gapClock: null, chopZone: chop("active") },
      phaseTexts.trend.readLine,
    ],
    [
      "rotational with a gap",
      { dayState: "rotational", gapClock: gap, chopZone: null },
      phaseTexts.rotational.readLine,
    ],
  ] as const)("%s", (_n, read, line) => {
    const r = stateLine(read as unknown as Parameters<typeof stateLine>[0]);
    expect(r.line).toBe(line);
    expect(r.label).toBe(phaseTexts[read.dayState].label);
  });
});

const print = (over: Partial<GradedSinglePrint>): GradedSinglePrint => ({
  anchor: asPrice(5012.25),
  letter: "C",
  dir: "up",
  state: "fresh",
  reconfirm: 0,
  ...over,
});

describe("single prints", () => {
  it.each([
    ["fresh", print({}), ": C single prints up 5012.25"],
    [
      "momentum, once",
      print({ state: "momentum", reconfirm: 1 }),
      ": C single prints up 5012.25, re-confirmed 1 period",
    ],
    ["momentum, twice", print({ state: "momentum", reconfirm: 2 }), ", re-confirmed 2 periods"],
    ["momentum without re-confirmation", print({ state: "momentum" }), ": C single prints up 5012.25"],
    [
      "magnet again, up",
      print({ state: "magnet-again", revertBy: "F", postLetter: "D" }),
      ", F broke two letters below the D low",
    ],
    [
      "magnet again, down",
      print({ state: "magnet-again", dir: "down", revertBy: "F", postLetter: "D" }),
      ": C single prints down 5012.25, F broke two letters above the D high",
    ],
    [
      "magnet again without the letters",
      print({ state: "magnet-again", revertBy: "F" }),
      ": C single prints up 5012.25",
    ],
  ])("%s", (_n, s, tail) => {
    const text = singlePrintRest(s, 2);
    expect(text.endsWith(tail)).toBe(true);
    if (tail.startsWith(":")) expect(text).toBe(tail);
  });
});

it("the summary loses its bias text", () => {
  expect(summaryText("Balance day. Bias: long (2.1).", "Bias: long (2.1).")).toBe("Balance day.");
  expect(summaryText(" Balance day. ", "")).toBe("Balance day.");
});

describe("copy read", () => {
  const read = {
    dayType: "Balance Day",
    dayState: "rotational" as const,
    gapClock: null,
    chopZone: null,
    openDisplay: "Open inside value",
    closeLocation: "Closed upper third",
    valueMigration: "Higher value",
    scenarios: [{ trigger: "Above VAH", then: "look for 5030" }],
  };
  const profile = {
    label: "RTH",
    tpoc: asPrice(5010.25),
    vpoc: asPrice(5011),
    val: asPrice(5000),
    vah: asPrice(5020.5),
  };

  it("writes the lines of the read", () => {
    expect(copyReadLines(read, profile, 2, false)).toEqual([
      "RTH: Balance Day",
      `State: Rotational (post-cessation). ${phaseTexts.rotational.readLine}`,
      "Open: Open inside value · Closed upper third",
      "Value: Higher value",
      "Levels: TPOC 5010.25 · VPOC 5011.00 · VA 5000.00–5020.50",
      "If / then, from the structure:",
      "  • Above VAH → look for 5030",
    ]);
  });

  it("drops the value line, the close in time travel and the scenario heading without scenarios", () => {
    const lines = copyReadLines({ ...read, valueMigration: null, scenarios: [] }, { ...profile, label: "" }, 1, true);
    expect(lines).toEqual([
      "Session: Balance Day",
      `State: Rotational (post-cessation). ${phaseTexts.rotational.readLine}`,
      "Open: Open inside value",
      "Levels: TPOC 5010.3 · VPOC 5011.0 · VA 5000.0–5020.5",
    ]);
    expect(lines.every((l) => l !== "")).toBe(true);
  });

  it("writes an en dash for a missing price", () => {
    expect(copyReadLines(read, null, 2, false)[0]).toBe("Session: Balance Day");
    expect(copyReadLines(read, { ...profile, vpoc: asPrice(NaN) }, 2, false)[4]).toContain("VPOC –");
  });
});
