import { describe, expect, it } from "vitest";
import { classifyDayType } from "./dayType";
import { detectLiquidationBreaks } from "./liquidation";
import { buildProfile } from "./profile";
import {
  detectReadMoments,
  lastPriceAt,
  priorMomentContext,
  sessionReadAt,
  type MomentContext,
  type ReadMoment,
} from "./readMoments";
import { sampleSessions } from "./sample";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);
const at = (minute: number): number => T0 + minute * MIN;

/**
 * Minute bars along a path of [minute, price] waypoints, the price moving in a
 * straight line on the 0.25 tick between them; each bar opens at the previous
 * close. `wick` widens chosen minutes: [minute, high, low].
 */
function walk(
  points: readonly (readonly [number, number])[],
  wicks: readonly (readonly [number, number, number])[] = [],
): Bar[] {
  const bars: Bar[] = [];
  let prev = points[0][1];
  for (let k = 0; k + 1 < points.length; k++) {
    const [m0, p0] = points[k];
    const [m1, p1] = points[k + 1];
    for (let m = m0; m < m1; m++) {
      const close = Math.round((p0 + ((p1 - p0) * (m + 1 - m0)) / (m1 - m0)) * 4) / 4;
      const wick = wicks.find((w) => w[0] === m);
      bars.push({
        time: at(m),
        open: prev,
        high: Math.max(prev, close, wick?.[1] ?? -Infinity),
        low: Math.min(prev, close, wick?.[2] ?? Infinity),
        close,
        volume: 10,
      });
      prev = close;
    }
  }
  return bars;
}

/** A zig-zag between low and high over [from, to) minutes, one leg per 5 minutes. */
function chop(from: number, to: number, low: number, high: number): [number, number][] {
  const out: [number, number][] = [];
  for (let m = from, up = true; m < to; m += 5, up = !up) out.push([m, up ? low : high]);
  return out;
}

const everything = { momentsN: 1000, minSpacingMin: 0 };
const kinds = (ms: readonly ReadMoment[]): string[] => ms.map((m) => m.kind);
const ofKind = (ms: readonly ReadMoment[], kind: string): ReadMoment[] => ms.filter((m) => m.kind === kind);

// A: 100-102, B: 100-102 (the balance), C drives to 104, D trades back two rows under C's 101 low.
const trendDay = walk([
  ...chop(0, 60, 100, 102),
  [60, 101],
  [75, 103],
  [89, 104],
  [90, 103],
  [105, 100.25],
  [119, 101],
  [120, 101],
]);

describe("detectReadMoments", () => {
  it("finds nothing without bars and nothing of the open or the phases in one period", () => {
    expect(detectReadMoments([], {})).toEqual([]);
    const one = detectReadMoments(walk(chop(0, 30, 100, 101).concat([[30, 100]])), {}, {}, everything);
    for (const kind of ["open-resolved", "ib-complete", "otf-break", "ib-breakout-up", "ib-breakout-down"]) {
      expect(kinds(one)).not.toContain(kind);
    }
  });

  it("marks the first bar through the prior value high, the day's first bar included", () => {
    const bars = walk(
      [
        [0, 101],
        [10, 103],
        [20, 100],
        [30, 100],
      ],
      [[0, 101.5, 100.75]],
    );
    const found = detectReadMoments(bars, {}, { priorVah: 101.25, priorVal: 99, priorPoorLow: 100 }, everything);
    const breach = ofKind(found, "prior-va-breach-up");
    expect(breach).toHaveLength(1);
    expect(breach[0].at).toBe(at(1));
    expect(breach[0].price).toBe(bars[0].close);
    expect(breach[0].title).toBe(`Traded through prior value high ${bars[0].close.toFixed(2)}`);
    // The prior value low was never reached; the poor low was, once.
    expect(ofKind(found, "prior-va-breach-down")).toEqual([]);
    expect(ofKind(found, "poor-repair-low").map((m) => m.title)).toEqual(["Repaired the prior poor low 100.00"]);
  });

  it.each([
    ["traditional", 103, "Open resolved: Open-Auction"],
    ["tolvane", 103, "Open resolved: Inside open (chop zone)"],
    ["both", 103, "Open resolved: Inside open (chop zone) · Traditional: Open-Auction"],
    // A gap up over a prior high of 99.5 that never filled by the end of B.
    ["tolvane", 99.5, "Open resolved: Gap up, unfilled"],
    // Without the prior range only the traditional type can be named.
    ["both", null, "Open resolved: Open-Auction"],
  ] as const)("names the resolved open in the %s framework, prior high %s", (openFramework, priorHigh, title) => {
    const context: MomentContext = { openFramework, priorHigh, priorLow: priorHigh === null ? null : 97 };
    const open = ofKind(detectReadMoments(trendDay, {}, context, everything), "open-resolved");
    expect(open).toEqual([
      { at: at(60), kind: "open-resolved", title, price: lastPriceAt(trendDay, at(60)), rank: expect.any(Number) },
    ]);
  });

  it("sets the initial balance, breaks it and sees the trend cease", () => {
    const found = detectReadMoments(trendDay, {}, {}, everything);
    expect(ofKind(found, "ib-complete").map((m) => [m.at, m.title])).toEqual([
      [at(60), "Initial balance set: 100.00 to 102.00"],
    ]);
    // Two rows above the 102 high is 102.50: the first C bar reaching it.
    const first = trendDay.find((b) => b.time >= at(60) && b.high >= 102.5)!;
    expect(ofKind(found, "ib-breakout-up").map((m) => [m.at, m.title, m.price])).toEqual([
      [first.time + MIN, "Initial balance broke up at 102.00", first.close],
    ]);
    expect(ofKind(found, "otf-break").map((m) => [m.at, m.title])).toEqual([
      [at(120), "Trend up cessation (D period)"],
    ]);
    expect(kinds(found)).not.toContain("ib-breakout-down");
  });

  it("counts a poor high again when it fades and forms anew", () => {
    // Highs by period: A 103, B 104, C 104 (poor), D 106 (alone), E 106 (poor again).
    const bars = walk([
      [0, 100],
      [15, 103],
      [29, 101],
      [30, 101],
      [45, 104],
      [59, 101],
      [60, 101],
      [75, 104],
      [89, 102],
      [90, 102],
      [105, 106],
      [119, 103],
      [120, 103],
      [135, 106],
      [149, 104],
      [150, 104],
    ]);
    const formed = ofKind(detectReadMoments(bars, {}, {}, everything), "poor-formed-high");
    expect(formed.map((m) => [m.at, m.title])).toEqual([
      [at(90), "Poor high formed (C period) at 104.00"],
      [at(150), "Poor high formed (E period) at 106.00"],
    ]);
  });

  it("sees a gap fill and go back through the open", () => {
    // Opens at 105 over a prior high of 104, fills to 103.5 and comes back through 105 within half an hour.
    const bars = walk([
      [0, 105],
      [10, 103.5],
      [25, 105.25],
      [60, 106],
      [90, 104.5],
      [120, 106],
    ]);
    const recovery = ofKind(
      detectReadMoments(bars, {}, { priorHigh: 104, priorLow: 98 }, everything),
      "open-recovery-up",
    );
    const back = bars.find((b) => b.time > at(10) && b.high >= 105)!;
    expect(recovery.map((m) => [m.at, m.title])).toEqual([
      [back.time + MIN, "Recovery through the open 105.00 (gap up)"],
    ]);
  });

  it("marks a late break of the day's range that closes beyond it", () => {
    const bars = walk([...chop(0, 180, 100, 102), [180, 101], [200, 101.5], [215, 104], [240, 103.5]]);
    const spike = ofKind(detectReadMoments(bars, {}, {}, everything), "late-spike-up");
    const first = bars.find((b) => b.time + MIN > at(180) && b.high > 102)!;
    expect(spike.map((m) => [m.at, m.title])).toEqual([[first.time + MIN, "New high after 3 PM through 102.00"]]);
  });

  it("gives every halted break of a sample day at its halt", () => {
    const day = sampleSessions(7, Date.UTC(2026, 5, 19, 22))[3];
    const breaks = detectLiquidationBreaks(day.bars, { rowHeight: 0.25, overnightBars: day.overnight });
    expect(breaks.length).toBeGreaterThan(0);
    const found = detectReadMoments(day.bars, {}, { overnightBars: day.overnight }, everything);
    const halts = found.filter((m) => m.kind === "liquidation-break" || m.kind === "short-covering-rally");
    expect(halts.map((m) => m.at)).toEqual(breaks.map((b) => b.haltAt));
    const b = breaks[0];
    const name = b.dir === "down" ? "Liquidation break" : "Short-covering rally";
    const unit = b.minutes === 1 ? "minute" : "minutes";
    expect(halts[0].title).toBe(`${name} halted: ${b.sizePts.toFixed(2)} points in ${b.minutes} ${unit}`);
  });

  it("keeps three spaced moments of a sample day in time order, each at a known price", () => {
    const sessions = sampleSessions(7, Date.UTC(2026, 5, 19, 22));
    for (let i = 1; i < sessions.length; i += 5) {
      const prior = buildProfile(sessions[i - 1].bars, {});
      const kept = detectReadMoments(
        sessions[i].bars,
        {},
        {
          ...priorMomentContext(prior),
          overnightBars: sessions[i].overnight,
        },
      );
      expect(kept).toHaveLength(3);
      for (let k = 1; k < kept.length; k++) expect(kept[k].at - kept[k - 1].at).toBeGreaterThanOrEqual(45 * MIN);
      for (const m of kept) expect(m.price).toBe(lastPriceAt(sessions[i].bars, m.at));
    }
  });
});

describe("sessionReadAt", () => {
  it("reads only the bars ended by the instant", () => {
    const early = sessionReadAt(trendDay, at(45) + 30_000, {});
    expect(early.bars).toBe(45);
    expect(early.profile.rangeHigh).toBe(buildProfile(trendDay.slice(0, 45), {}).rangeHigh);
    expect(early.read?.developing).toBe(true);
    const whole = sessionReadAt(trendDay, at(1000), {});
    expect(whole.bars).toBe(trendDay.length);
    expect(whole.read?.developing).toBe(false);
    const none = sessionReadAt(trendDay, at(0) + 59_999, {});
    expect([none.bars, none.read]).toEqual([0, null]);
  });

  it("reads the day against the prior session when one is given, as the chart does", () => {
    const sessions = sampleSessions(7, Date.UTC(2026, 5, 19, 22));
    const prior = buildProfile(sessions[2].bars, {});
    const bars = sessions[3].bars;
    const end = bars[bars.length - 1].time + MIN;
    const alone = sessionReadAt(bars, end, {});
    const against = sessionReadAt(bars, end, {}, prior);
    expect(alone.read?.valueMigration).toBeNull();
    expect(against.read?.valueMigration).toEqual(expect.any(String));
    expect(against.read).toEqual(
      classifyDayType(against.profile, { precision: against.profile.config.pricePrecision, developing: false, prior }),
    );
  });
});
