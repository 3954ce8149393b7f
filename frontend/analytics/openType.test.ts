import { describe, expect, it } from "vitest";
import {
  chopZone,
  chopZoneState,
  classifyGap,
  classifyOpenType,
  formatPointDistance,
  openingGapDir,
  openingGapLine,
  valueRelation,
  type GapArgs,
  type GapClock,
} from "./openType";
import type { Profile } from "./profile";
import { resolveProfileConfig } from "./profileConfig";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);

/** The first two periods and the open of a session. */
function opening(open: number, a: [number, number], b: [number, number], tickSize = 0.25) {
  const period = ([low, high]: [number, number], letter: string) => ({ letter, low, high });
  return {
    periods: [period(a, "A"), period(b, "B")],
    open,
    config: resolveProfileConfig({ tickSize }),
  } as unknown as Pick<Profile, "periods" | "open" | "config">;
}

describe("classifyOpenType from the first two periods", () => {
  it.each([
    // open, A [low, high], B [low, high], type. Tick 0.25 unless given; g = 0.50 and d = 1.50 for R = 2.50.
    ["drive up (R 2.50, g 0.50, d 1.50)", 100, [100, 101], [100.75, 102.5], "Open-Drive (up)"],
    ["drive up with B's low exactly at open + g", 100, [100, 101], [100.5, 102.5], "Open-Drive (up)"],
    ["B's low one tick under open + g", 100, [100, 101], [100.25, 102.5], "Open-Auction"],
    ["drive down", 100, [99, 100], [97.5, 99.25], "Open-Drive (down)"],
    ["test-drive up", 100, [99.5, 100.25], [99.75, 102], "Open-Test-Drive (up)"],
    [
      "test-drive up with 1.5 x the room below exactly the room above",
      100,
      [99, 100.25],
      [99.25, 101.5],
      "Open-Test-Drive (up)",
    ],
    ["1.5 x the room below above the room above", 100, [99, 100.25], [99.25, 101.25], "Open-Auction"],
    ["test-drive down", 100, [99.75, 100.5], [98, 100.25], "Open-Test-Drive (down)"],
    ["rejection-reverse after a probe up", 100, [100, 101.5], [99, 100.5], "Open-Rejection-Reverse"],
    ["rejection-reverse after a probe down", 100, [98.5, 100], [99.5, 101], "Open-Rejection-Reverse"],
    ["a narrow open", 100, [99.75, 100.25], [99.75, 100.25], "Open-Auction"],
  ] as const)("%s", (_name, open, a, b, type) => {
    expect(classifyOpenType(opening(open, [...a], [...b]), NaN, NaN)).toBe(type);
  });

  it("holds a tolerance of exactly 2 ticks on tick 0.1 (91.60 - 0.20 is 91.39999999999999 in floats)", () => {
    expect(classifyOpenType(opening(91.6, [91.4, 91.7], [91.5, 92.4], 0.1), NaN, NaN)).toBe("Open-Test-Drive (up)");
  });

  it("one period is still developing; none falls back on the fractions", () => {
    const one = { ...opening(100, [100, 101], [100, 101]), periods: [{ letter: "A", low: 100, high: 101 }] } as never;
    expect(classifyOpenType(one, 0, 1)).toBe("Open developing");
    const none = { ...opening(100, [100, 101], [100, 101]), periods: [] } as never;
    expect(classifyOpenType(none, 0, 1)).toBe("Open-Drive (up)");
  });

  it.each([
    [0.15, 0.51, "Open-Drive (up)"],
    [0.15, 0.5, "Open-Test-Drive (up)"],
    [0.16, 0.51, "Open-Test-Drive (up)"],
    [0.85, 0.49, "Open-Drive (down)"],
    [0.3, 0.41, "Open-Test-Drive (up)"],
    [0.7, 0.59, "Open-Test-Drive (down)"],
    [0.2, 0.3, "Open-Rejection-Reverse"],
    [0.8, 0.9, "Open-Rejection-Reverse"],
    [0.4, 0.9, "Open-Auction"],
    [0.5, 0.5, "Open-Auction"],
    [NaN, NaN, "Open-Auction"],
  ])("without two periods and an open: open at %d and close at %d of the range", (o, c, type) => {
    const noOpen = { ...opening(NaN, [100, 101], [100, 101]) };
    expect(classifyOpenType(noOpen, o, c)).toBe(type);
  });
});

/** Minute bars from T0, each [low, high]; the first opens at `open`. */
function minutes(open: number, spans: readonly (readonly [number, number])[]): Bar[] {
  return spans.map(([low, high], i) => ({
    time: T0 + i * MIN,
    open: i === 0 ? open : low,
    high,
    low,
    close: low,
    volume: 1,
  }));
}
const repeat = <T>(n: number, x: T): T[] => Array.from({ length: n }, () => x);

describe("classifyGap", () => {
  // Prior range 98.00 - 100.00; an up gap opens at 100.50 (2 ticks and more above the prior high).
  const up = (over: Partial<GapArgs> = {}): GapArgs => ({
    open: 100.5,
    prevHigh: 100,
    prevLow: 98,
    tick: 0.25,
    ibPeriods: 2,
    periodMinutes: 30,
    sessionOver: false,
    ...over,
  });
  const away = [100.25, 100.75] as const; // above the prior high, below nothing
  const inside = [99.5, 100.25] as const; // back inside the prior range, short of the open

  it("a first minute down to the prior high also trades at the open: fill-and-go at once", () => {
    const gap = classifyGap(minutes(100.5, [[100, 100.5], away]), up())!;
    expect(gap).toEqual({
      dir: "up",
      gapPts: 0.5,
      fillLevel: 100,
      phase: "fill-and-go",
      insideMinutes: 0,
      final: true,
      confirmedAt: T0 + MIN,
    });
  });

  it.each([
    // name, bars after a first minute that stays away, session over, phase, inside minutes, final
    ["29 minutes inside, still trading", repeat(29, inside), false, "filling", 29, false],
    ["29 minutes inside at the session's end", repeat(29, inside), true, "chop", 29, true],
    ["the 30th minute inside", repeat(30, inside), false, "chop", 30, true],
    ["back through the open after 29 inside", [...repeat(29, inside), [100, 100.5]], false, "fill-and-go", 29, true],
    ["the 30th inside minute also reaching the open", [...repeat(29, inside), [99.75, 100.5]], false, "chop", 30, true],
    [
      "touching without trading inside, then back at the open",
      [
        [100, 100.25],
        [100.25, 100.5],
      ],
      false,
      "fill-and-go",
      0,
      true,
    ],
    ["never touched, inside the IB", repeat(50, away), false, "unfilled", 0, false],
    ["never touched, the session over before the IB ends", repeat(50, away), true, "go", 0, true],
    [
      "never touched before the IB end, filled later",
      [...repeat(59, away), ...repeat(40, inside)],
      false,
      "go",
      0,
      true,
    ],
    [
      "touched before the IB end, filling after it",
      [...repeat(58, away), ...repeat(5, inside)],
      false,
      "filling",
      5,
      false,
    ],
  ] as const)("%s", (_name, later, sessionOver, phase, insideMinutes, final) => {
    const gap = classifyGap(minutes(100.5, [away, ...later]), up({ sessionOver }))!;
    expect([gap.phase, gap.insideMinutes, gap.final]).toEqual([phase, insideMinutes, final]);
    expect(gap.confirmedAt === null).toBe(phase !== "fill-and-go");
  });

  it("a down gap fills upward to the prior low", () => {
    const gap = classifyGap(
      minutes(97.5, [
        [97.25, 97.75],
        [97.75, 98.25],
        [97.25, 97.5],
      ]),
      up({ open: 97.5 }),
    )!;
    expect(gap).toMatchObject({
      dir: "down",
      gapPts: 0.5,
      fillLevel: 98,
      phase: "fill-and-go",
      insideMinutes: 1,
      confirmedAt: T0 + 3 * MIN,
    });
  });

  it.each([
    // name, arguments, gap of the clock, gap by the prices alone
    ["one tick above the prior high", { open: 100.25 }, null, null],
    ["exactly two ticks above", { open: 100.5 }, "up", "up"],
    [
      "two ticks of 0.1 above (91.40 + 0.20 is 91.60000000000001)",
      { open: 91.6, prevHigh: 91.4, prevLow: 90, tick: 0.1 },
      "up",
      "up",
    ],
    [
      "two ticks of 0.1 below (91.60 - 0.20 is 91.39999999999999)",
      { open: 91.4, prevHigh: 93, prevLow: 91.6, tick: 0.1 },
      "down",
      "down",
    ],
    ["no open", { open: NaN }, null, null],
    ["no prior low", { prevLow: NaN }, null, "up"],
  ] as const)("the gap exists %s", (_name, over, clockDir, priceDir) => {
    const args = up(over);
    expect(classifyGap(minutes(args.open, [away]), args)?.dir ?? null).toBe(clockDir);
    expect(openingGapDir(args.open, args.prevHigh, args.prevLow, args.tick)).toBe(priceDir);
  });

  it("answers null without bars", () => {
    expect(classifyGap([], up())).toBeNull();
  });

  it("defaults the balance to two periods of 30 minutes", () => {
    const args = { ...up(), ibPeriods: undefined, periodMinutes: undefined };
    expect(classifyGap(minutes(100.5, [...repeat(60, away), inside]), args)?.phase).toBe("go");
    expect(classifyGap(minutes(100.5, [...repeat(59, away), inside]), args)?.phase).toBe("filling");
  });
});

describe("openingGapLine", () => {
  const clock = (phase: GapClock["phase"], dir: "up" | "down" = "up"): GapClock => ({
    dir,
    gapPts: 1,
    fillLevel: 100 as never,
    phase,
    insideMinutes: 3,
    final: true,
    confirmedAt: null,
  });
  const base = { open: 100, prevHigh: 101, prevLow: 99, tick: 0.25, insideZone: false };

  it.each([
    [clock("go"), base, "Gap-and-go (up)"],
    [clock("fill-and-go", "down"), base, "Gap-fill-and-go (down)"],
    [clock("chop"), base, "Gap-and-chop"],
    [clock("filling"), base, "Gap up, filling"],
    [clock("unfilled", "down"), base, "Gap down, unfilled"],
    [null, { ...base, open: 101.5 }, "Gap up open"],
    [null, { ...base, open: 98.5 }, "Gap down open"],
    [null, { ...base, insideZone: true }, "Inside open (chop zone)"],
    [null, { ...base, open: 101.25 }, "Opened at the prior range edge"],
  ])("%# %s", (gap, args, text) => {
    expect(openingGapLine({ ...args, gap })).toBe(text);
  });
});

describe("chop zone", () => {
  it.each([
    ["no overnight levels", {}, { high: 101, low: 99 }],
    ["an overnight high above the open narrows the top", { onHigh: 100.5 }, { high: 100.5, low: 99 }],
    ["an overnight high beyond the prior high keeps the prior high", { onHigh: 102 }, { high: 101, low: 99 }],
    ["an overnight high under the open is ignored", { onHigh: 99.75 }, { high: 101, low: 99 }],
    ["an overnight low under the open narrows the bottom", { onLow: 99.5 }, { high: 101, low: 99.5 }],
    ["an overnight low over the open is ignored", { onLow: 100.25 }, { high: 101, low: 99 }],
  ])("an open inside the prior range, %s", (_name, over, zone) => {
    expect(chopZone({ open: 100, prevHigh: 101, prevLow: 99, ...over })).toEqual(zone);
  });

  it.each([
    ["above the prior range", 101.25],
    ["not a number", NaN],
  ])("no zone for an open %s", (_name, open) => {
    expect(chopZone({ open, prevHigh: 101, prevLow: 99 })).toBeNull();
  });

  it("the open on the prior high still has a zone", () => {
    expect(chopZone({ open: 101, prevHigh: 101, prevLow: 99 })).toEqual({ high: 101, low: 99 });
  });

  it.each([
    [100, false, "active"],
    [101, false, "active"],
    [NaN, false, "active"],
    [101.25, false, "outside"],
    [98.75, false, "outside"],
    [100, true, "expired"],
  ] as const)("price %d with the IB complete %s is %s", (price, ibComplete, state) => {
    expect(chopZoneState({ high: 101, low: 99 }, price, ibComplete)).toBe(state);
  });
});

describe("valueRelation", () => {
  const prior = { vah: 102, val: 100 };
  it.each([
    [{ vah: 104, val: 102.25 }, "higher", "Value higher"],
    [{ vah: 99.75, val: 98 }, "lower", "Value lower"],
    [{ vah: 103, val: 101 }, "overlap-higher", "Overlapping to higher value"],
    [{ vah: 104, val: 102 }, "overlap-higher", "Overlapping to higher value"],
    [{ vah: 101, val: 99 }, "overlap-lower", "Overlapping to lower value"],
    [{ vah: 100, val: 98 }, "overlap-lower", "Overlapping to lower value"],
    [{ vah: 103, val: 99 }, "engulfing", "Engulfing value"],
    [{ vah: 101.5, val: 100.5 }, "inside", "Inside value"],
    [{ vah: 102, val: 101 }, "unchanged", "Unchanged value"],
    [{ vah: 103, val: 100 }, "unchanged", "Unchanged value"],
    [{ vah: NaN, val: NaN }, "unchanged", "Unchanged value"],
  ])("today %o against 100-102", (today, id, text) => {
    expect(valueRelation(today, prior)).toEqual({ id, text });
  });
});

describe("formatPointDistance", () => {
  it.each([
    [0, "under 1 pt"],
    [0.4, "under 1 pt"],
    [0.6, "1 pt"],
    [1.4, "1 pt"],
    [2.5, "3 pts"],
    [12.49, "12 pts"],
    [-2, "2 pts"],
  ])("%d points", (points, text) => {
    expect(formatPointDistance(points)).toBe(text);
  });
});
