import { describe, expect, it } from "vitest";
import type { PlanSummary } from "./gamePlans";
import {
  actualDirection,
  debriefText,
  followThrough,
  followThroughText,
  historyRowText,
  ibBreakText,
  momentAnswers,
  momentKinds,
  normalizeMomentLog,
  putMomentDay,
  rankMoments,
  scoreCall,
  type MomentKind,
  type ReadMoment,
  type ScoredMoment,
  spikeText,
  liquidationText,
  cessationTempoText,
  recoveryTempoText,
  momentHistoryRows,
} from "./readMoments";
import type { LiquidationBreak } from "./liquidation";
import type { Bar } from "./types";

const MIN = 60_000;
const baseBreak = {
  dir: "down",
  originPrice: 5010,
  originAt: 1,
  extremePrice: 5000,
  extremeAt: 3,
  sizePts: 10,
  minutes: 2,
  triggerAt: 2,
  haltAt: 5,
  haltReason: "retrace",
  recoveredOrigin: false,
  extremeBrokeAfterHalt: false,
};
const T0 = Date.UTC(2026, 0, 5, 14, 30);
/** Flat minute bars at the given prices, one a minute from T0. */
const flat = (prices: readonly number[]): Bar[] =>
  prices.map((p, i) => ({ time: T0 + i * MIN, open: p, high: p, low: p, close: p, volume: 1 }));
const moment = (minute: number, kind: MomentKind, price = 100): ReadMoment => ({
  at: T0 + minute * MIN,
  kind,
  title: kind,
  price,
});

describe("the moment kinds", () => {
  it("has seventeen kinds, each with four answers ending in No opinion", () => {
    const kinds = Object.keys(momentKinds) as MomentKind[];
    expect(kinds).toHaveLength(17);
    for (const k of kinds) {
      const a = momentAnswers(k);
      expect(a.map((x) => x.id)).toEqual(["up", "down", "flat", "pass"]);
      expect(a[3].text).toBe("No opinion");
    }
    expect(momentAnswers("ib-breakout-down")[1].text).toBe("The break holds: lower from here");
  });
});

describe("rankMoments", () => {
  // A quiet day at 100 with one 10-point move at minute 200: the range is 10.
  const bars = flat(Array.from({ length: 390 }, (_, i) => (i >= 200 && i < 210 ? 110 : 100)));

  it("keeps the best of moments crowded within 45 minutes, then the next best far enough away", () => {
    const got = rankMoments(
      [
        moment(150, "ib-complete"),
        moment(160, "otf-break"),
        moment(170, "poor-formed-high"),
        moment(180, "ib-breakout-up"),
        moment(240, "prior-va-breach-up"),
        moment(300, "open-resolved"),
      ],
      bars,
    );
    // 160 and 180 tie at 3 + 3 x 1 (the move lies within both hours): the earlier wins and crowds out 150 to 180;
    // 240 and 300 are more than 45 minutes from every kept one.
    expect(got.map((m) => [(m.at - T0) / MIN, m.kind])).toEqual([
      [160, "otf-break"],
      [240, "prior-va-breach-up"],
      [300, "open-resolved"],
    ]);
  });

  it("takes equal ranks in time order and drops moments without a price", () => {
    const got = rankMoments(
      [moment(300, "liquidation-break"), moment(100, "short-covering-rally"), moment(50, "otf-break", NaN)],
      bars,
      { momentsN: 1 },
    );
    expect(got.map((m) => [(m.at - T0) / MIN, m.rank])).toEqual([[100, 3]]);
  });

  it("weighs the excursion within the follow window", () => {
    const got = rankMoments([moment(100, "ib-breakout-up"), moment(190, "ib-complete")], bars, { momentsN: 1 });
    // ib-complete at 190: 1 + 3 x (10 / 10) = 4 beats 3 with nothing moving within the hour.
    expect(got.map((m) => [m.kind, m.rank])).toEqual([["ib-complete", 4]]);
  });
});

describe("scoring against what followed", () => {
  it("measures from the moment's price over the bars that end after it", () => {
    const bars = flat([100, 104, 97, 101]);
    expect(followThrough(bars, { at: T0 + MIN, price: 100 })).toEqual({ maxUp: 4, maxDown: 3, closeDelta: 1 });
    expect(followThrough(bars, { at: T0 + 4 * MIN, price: 101 })).toEqual({ maxUp: 0, maxDown: 0, closeDelta: 0 });
  });

  it.each([
    [1, 10, "flat"],
    [2, 10, "up"],
    [-2, 10, "down"],
    [1.5, 10, "up"],
    [5, 0, "flat"],
  ] as const)("a close %d from the moment in a range of %d reads %s", (delta, range, want) => {
    expect(actualDirection({ maxUp: 0, maxDown: 0, closeDelta: delta }, range)).toBe(want);
  });

  it("scores calls", () => {
    expect([scoreCall("up", "up"), scoreCall("flat", "down"), scoreCall("pass", "up")]).toEqual([
      "right",
      "wrong",
      "pass",
    ]);
  });
});

describe("texts after an answer", () => {
  it("signs the follow-through and prints a near zero as zero", () => {
    expect(followThroughText(5000, { maxUp: 3.5, maxDown: 0.25, closeDelta: -1e-12 }, 2)).toBe(
      "From 5000.00: +3.50 high, -0.25 low, closed +0.00 from the moment.",
    );
  });

  it("measures the IB break's travel beyond its edge", () => {
    const ft = { maxUp: 6, maxDown: 2, closeDelta: 0 };
    expect(ibBreakText("ib-breakout-up", 5010, ft, { high: 5010, low: 5000 }, 2)).toBe(
      "Initial balance 10.00 points wide; the break traveled 6.00 beyond the edge.",
    );
    expect(ibBreakText("ib-breakout-down", 5001, ft, { high: 5010, low: 5000 }, 2)).toBe(
      "Initial balance 10.00 points wide; the break traveled 1.00 beyond the edge.",
    );
    expect(ibBreakText("otf-break", 5001, ft, { high: 5010, low: 5000 }, 2)).toBeNull();
    expect(ibBreakText("ib-breakout-up", 5001, ft, null, 2)).toBeNull();
    expect(historyRowText({ group: "IB breaks", label: "retraced 25%", hits: 7, n: 12 })).toBe(
      "History: IB breaks, retraced 25%: 7/12.",
    );
  });
});

describe("the moment log", () => {
  it.each([
    ["a stored text", "hello"],
    ["a record without days", { day: "x" }],
    ["days as a list", { days: [] }],
  ])("%s is the empty log", (_, stored) => expect(normalizeMomentLog(stored)).toEqual({ days: {} }));

  it("drops broken day entries and replaces a day whole", () => {
    const good = { day: "2026-01-05", at: 1, moments: [] };
    const log = normalizeMomentLog({ days: { "2026-01-05": good, "2026-01-06": { day: 3, moments: [] }, x: "y" } });
    expect(log).toEqual({ days: { "2026-01-05": good } });
    const next = putMomentDay(log, { day: "2026-01-05", at: 2, moments: [] });
    expect(next.days["2026-01-05"].at).toBe(2);
    expect(log.days["2026-01-05"].at).toBe(1);
  });
});

describe("debriefText", () => {
  const time = (ms: number) => new Date(ms).toISOString().slice(11, 16);
  const scored = (minute: number, call: ScoredMoment["call"], actual: ScoredMoment["actual"]): ScoredMoment => ({
    at: T0 + minute * MIN,
    kind: "otf-break",
    title: "Trend up cessation (D period)",
    call,
    actual,
    score: scoreCall(call, actual),
  });

  it("drafts three passes", () => {
    const text = debriefText(
      "  Jan 5 ",
      "",
      [scored(0, "pass", "up"), scored(60, "pass", "flat"), scored(120, "pass", "down")],
      [],
      time,
    );
    expect(text.split("\n")).toEqual([
      "Session Debrief, Jan 5",
      "",
      "14:30 Trend up cessation (D period). No call from me; the market: higher.",
      "15:30 Trend up cessation (D period). No call from me; the market: two sided.",
      "16:30 Trend up cessation (D period). No call from me; the market: lower.",
      "",
      "Reads: 0 of 0 matched, 3 passed.",
    ]);
  });

  it("tallies calls and lists the plans", () => {
    const plans: PlanSummary[] = [
      {
        id: "a",
        title: "Fade the VAH",
        direction: "short",
        source: "manual",
        state: "achieved",
        resolvedAt: 1,
        outcome: { call: "took", at: 2 },
      },
      { id: "b", title: "", direction: "long", source: "brief", state: "expired", resolvedAt: 1, outcome: null },
    ];
    const text = debriefText("Jan 5", "Trend day up", [scored(0, "up", "up"), scored(60, "down", "flat")], plans, time);
    expect(text.split("\n")).toEqual([
      "Session Debrief, Jan 5",
      "Trend day up",
      "",
      "14:30 Trend up cessation (D period). My read: higher; the market: higher.",
      "15:30 Trend up cessation (D period). My read: lower; the market: two sided.",
      "",
      "Reads: 1 of 2 matched.",
      "",
      "Plan 'Fade the VAH': achieved. Outcome: took it.",
      "Plan 'scenario': expired.",
    ]);
  });
});

describe("the kind's own texts", () => {
  it("reads a late spike, a halted break and the tempo", () => {
    expect(spikeText("late-spike-up", { size: 4.5, confirmed: true }, 2)).toBe(
      "Spike confirmed at the close: 4.50 points from the 3 PM range edge.",
    );
    expect(spikeText("late-spike-down", { size: 4.5, confirmed: false }, 2)).toBe(
      "The poke closed back inside the 3 PM range: a tail, not a spike.",
    );
    expect(spikeText("late-spike-up", { size: NaN, confirmed: true }, 2)).toBeNull();
    const brk = (over: Partial<LiquidationBreak>) => ({ ...baseBreak, ...over }) as LiquidationBreak;
    expect(liquidationText("liquidation-break", 5, [brk({ recoveredOrigin: true })], 2)).toBe(
      "The origin 5010.00 was recovered after the halt.",
    );
    expect(liquidationText("short-covering-rally", 5, [brk({ dir: "up", extremeBrokeAfterHalt: true })], 2)).toBe(
      "The origin 5010.00 was never recovered and the high broke again: new money buying.",
    );
    expect(liquidationText("liquidation-break", 5, [brk({})], 2)).toBe(
      "The origin 5010.00 was not recovered by the close; the halt extreme held.",
    );
    expect(liquidationText("liquidation-break", 6, [brk({})], 2)).toBeNull();
    expect([cessationTempoText("slowing", 1), cessationTempoText("slowing", 3), cessationTempoText(null, 0)]).toEqual([
      "Tempo was slowing into the cessation: 1 shrinking period.",
      "Tempo was slowing into the cessation: 3 shrinking periods.",
      null,
    ]);
    expect([
      recoveryTempoText("fast", "growing"),
      recoveryTempoText("slowing", null),
      recoveryTempoText(null, "flat"),
    ]).toEqual(["Tempo picked up and volume grew into the recovery.", "Tempo eased into the recovery.", null]);
  });

  it("picks the history rows of a kind", () => {
    const row = (id: string, n = 5) => ({ id, group: "g", label: id, hits: 1, n, pct: 1 / n });
    const rows = [
      row("ces-poc"),
      row("ces-resumed", 0),
      row("spike-up-inside"),
      row("open-drive-held"),
      row("ib-retrace-50"),
    ];
    const ids = (rs: { id: string }[]) => rs.map((r) => r.id);
    expect(ids(momentHistoryRows("otf-break", rows))).toEqual(["ces-poc"]);
    expect(ids(momentHistoryRows("late-spike-up", rows, { spike: { dir: "up", confirmed: true } }))).toEqual([
      "spike-up-inside",
    ]);
    expect(ids(momentHistoryRows("late-spike-up", rows, { spike: { dir: "up", confirmed: false } }))).toEqual([]);
    expect(ids(momentHistoryRows("open-resolved", rows, { openType: "Open Drive", openFramework: "both" }))).toEqual([
      "open-drive-held",
    ]);
    expect(ids(momentHistoryRows("open-resolved", rows, { openType: "Open Drive" }))).toEqual([]);
    expect(ids(momentHistoryRows("ib-breakout-down", rows))).toEqual(["ib-retrace-50"]);
  });
});
