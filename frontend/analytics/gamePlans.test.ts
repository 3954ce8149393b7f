import { describe, expect, it } from "vitest";
import { exchangeOffsetMs } from "./exchangeTime";
import { testPlan } from "./testPlans";
import {
  beforePlanDeadline,
  evaluatePlans,
  expirePlans,
  finishedPlans,
  firstUnratedPlanDay,
  nextTradingDay,
  normalizeDayPlans,
  onReferenceRepaired,
  onTrendCeased,
  planArmRefusalText,
  planConditionText,
  planLevelText,
  planOpenWhere,
  planOutcomeNote,
  planStoreKey,
  readDayPlans,
  recordPlanOutcome,
  resolvePlanLevels,
  type GamePlan,
  type PlanCondition,
  type PriceUpdate,
} from "./gamePlans";

/** The instant of an exchange wall-clock time (America/New_York). */
function et(y: number, mo: number, d: number, h: number, mi = 0): number {
  const wall = Date.UTC(y, mo - 1, d, h, mi);
  return wall - exchangeOffsetMs(wall - exchangeOffsetMs(wall));
}

function plan(over: Partial<GamePlan> = {}): GamePlan {
  return testPlan({ trigger: [], ...over });
}

function armed(over: Partial<GamePlan>, ctx = { vah: 100, val: 90 }): GamePlan {
  const r = resolvePlanLevels(plan(over), ctx, 1);
  if (!r.ok) throw new Error(r.missing.join());
  return r.scenario;
}

const up = (lo: number, hi: number, close: number, atMs: number): PriceUpdate => ({ lo, hi, close, atMs });
const fmt = (p: number) => p.toFixed(2);

describe("resolvePlanLevels", () => {
  it("freezes slots, names each missing handle once and refuses an empty price", () => {
    const p = plan({
      trigger: [
        { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } },
        { kind: "open", where: "above-value" },
        { kind: "hold", dir: "above", level: { kind: "handle", handle: "vwap" }, minutes: 5 },
      ],
      invalidation: [{ kind: "cross", dir: "below", level: { kind: "handle", handle: "ib-low" } }],
      targets: [
        { kind: "handle", handle: "on-high" },
        { kind: "handle", handle: "ib-low" },
      ],
    });
    expect(resolvePlanLevels(p, { vah: 100 }, 5)).toEqual({ ok: false, missing: ["ib-low", "on-high"] });
    const ok = resolvePlanLevels(p, { vah: 100, ibLow: 95, onHigh: 110 }, 5);
    expect(ok.ok && ok.scenario.runtime.levels).toEqual({ t0: 100, t2: "dynamic", i0: 95, g0: 110, g1: 95 });
    expect(ok.ok && ok.scenario.state).toBe("armed");
    expect(ok.ok && ok.scenario.stateAt).toEqual({ armed: 5 });
  });

  it.each([0, NaN, Infinity])("a price level of %s is missing, so the plan does not arm", (price) => {
    const p = plan({ trigger: [{ kind: "cross", dir: "above", level: { kind: "price", price } }] });
    const r = resolvePlanLevels(p, {}, 1);
    expect(r).toEqual({ ok: false, missing: ["price"] });
    expect(planArmRefusalText(r.ok ? [] : r.missing)).toBe("Cannot arm yet: no value for a price");
  });

  it("refusal text turns hyphens into blanks", () => {
    expect(planArmRefusalText(["on-high", "weak-above"])).toBe("Cannot arm yet: no value for on high, weak above");
  });

  it("an older plan armed at 0 never crosses there", () => {
    const p = plan({
      state: "armed",
      trigger: [{ kind: "cross", dir: "above", level: { kind: "price", price: 0 } }],
      runtime: { levels: { t0: 0 }, latched: {}, holdSince: {} },
    });
    expect(evaluatePlans([p], up(4500, 4501, 4501, 1), {}).transitions).toEqual([]);
  });
});

describe("evaluatePlans", () => {
  const crossVah: PlanCondition = { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } };
  const loseVal: PlanCondition = { kind: "cross", dir: "below", level: { kind: "handle", handle: "val" } };

  it("a target touched with the triggers gives two transitions of equal time", () => {
    const p = armed({ trigger: [crossVah], targets: [{ kind: "price", price: 102 }] });
    const r = evaluatePlans([p], up(99, 103, 102, 50), {});
    expect(r.transitions.map((t) => [t.from, t.to, t.at, t.reason])).toEqual([
      ["armed", "active", 50, "all trigger conditions met"],
      ["active", "achieved", 50, "target traded"],
    ]);
    expect(r.scenarios[0].state).toBe("achieved");
  });

  it("an invalidation met with the triggers wins", () => {
    const p = armed({ trigger: [crossVah], invalidation: [loseVal] });
    const r = evaluatePlans([p], up(89, 101, 95, 50), {});
    expect(r.transitions.map((t) => t.to)).toEqual(["invalidated"]);
  });

  it("an empty trigger list never activates but can be invalidated and expire", () => {
    const p = armed({ invalidation: [loseVal] });
    const r1 = evaluatePlans([p], up(95, 120, 110, 50), {});
    expect(r1.transitions).toEqual([]);
    expect(expirePlans(r1.scenarios, 60).transitions[0]).toMatchObject({ to: "expired", reason: "session ended" });
    expect(evaluatePlans([p], up(80, 95, 85, 50), {}).scenarios[0].state).toBe("invalidated");
  });

  it.each([
    ["short", 95, 101, true],
    ["short", 99, 101, false],
    ["long", 90, 95, false],
    ["either", 95, 99, true],
  ])("a %s plan with a target at 96 and range %s..%s achieved: %s", (direction, lo, hi, achieved) => {
    const p = {
      ...armed({ direction, trigger: [], targets: [{ kind: "price", price: 96 }] }),
      state: "active" as const,
    };
    expect(evaluatePlans([p], up(lo, hi, lo, 1), {}).scenarios[0].state === "achieved").toBe(achieved);
  });

  it("a hold runs on strict closes beyond the level and latches once it lasts", () => {
    const hold: PlanCondition = { kind: "hold", dir: "above", level: { kind: "price", price: 100 }, minutes: 15 };
    const t = (m: number) => et(2026, 1, 6, 10, m);
    const run = (closes: [number, number][]) => {
      let list = [armed({ trigger: [hold] })];
      const states: string[] = [];
      for (const [minute, close] of closes) {
        list = evaluatePlans(list, up(close, close, close, t(minute)), {}).scenarios;
        states.push(list[0].state);
      }
      return states;
    };
    expect(
      run([
        [0, 101],
        [14, 101],
        [15, 101],
      ]),
    ).toEqual(["armed", "armed", "active"]);
    expect(
      run([
        [0, 101],
        [10, 100],
        [15, 101],
      ]),
    ).toEqual(["armed", "armed", "armed"]);
  });

  it("VWAP resolves at every evaluation and an unknown VWAP is simply not met", () => {
    const p = armed({ trigger: [{ kind: "cross", dir: "above", level: { kind: "handle", handle: "vwap" } }] });
    expect(evaluatePlans([p], up(99, 101, 100, 1), {}).transitions).toEqual([]);
    expect(evaluatePlans([p], up(99, 101, 100, 1), { vwap: 100.5 }).transitions[0].to).toBe("active");
  });

  it("an open condition latches on its value, drafts and finished plans pass through unchanged", () => {
    const p = armed({ trigger: [{ kind: "open", where: "above-range" }] });
    const draft = plan();
    const done = plan({ state: "achieved" });
    const r = evaluatePlans([draft, p, done], up(1, 2, 1, 1), { openWhere: "above-range" });
    expect(r.scenarios[0]).toBe(draft);
    expect(r.scenarios[2]).toBe(done);
    expect(r.scenarios[1].runtime.latched).toEqual({ t0: true });
  });
});

describe("by-time on the trading day that starts 16:00 the evening before", () => {
  const byTen: PlanCondition = { kind: "by-time", minuteEt: 600 };
  const crossVah: PlanCondition = { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } };
  // Each plan day is a Monday or Tuesday; the evening before sits on either side of a clock change.
  const cases: [string, string, number, boolean][] = [];
  for (const [day, y, mo, d] of [
    ["2026-01-06", 2026, 1, 6],
    ["2026-03-06", 2026, 3, 6], // last EST Friday; evening before is Thursday
    ["2026-03-09", 2026, 3, 9], // first EDT Monday; evening before is Sunday after the change
    ["2026-11-02", 2026, 11, 2], // first EST Monday after the change back
  ] as [string, number, number, number][]) {
    cases.push([day, "20:00 the evening before", et(y, mo, d - 1, 20), true]);
    cases.push([day, "23:59 the evening before", et(y, mo, d - 1, 23, 59), true]);
    cases.push([day, "09:59", et(y, mo, d, 9, 59), true]);
    cases.push([day, "10:00", et(y, mo, d, 10, 0), true]);
    cases.push([day, "10:00:59", et(y, mo, d, 10, 0) + 59_000, true]);
    cases.push([day, "10:01", et(y, mo, d, 10, 1), false]);
  }

  it.each(cases)("plan day %s at %s: met %s (evaluation)", (day, _when, at, met) => {
    expect(beforePlanDeadline(day, 600, at)).toBe(met);
    const p = armed({ day, trigger: [crossVah, byTen] });
    expect(evaluatePlans([p], up(99, 101, 100, at), {}).scenarios[0].state).toBe(met ? "active" : "armed");
  });

  it.each(cases)("plan day %s at %s: met %s (event latching)", (day, _when, at, met) => {
    const p = armed({ day, trigger: [{ kind: "repair", ref: "virgin-vpoc" }, byTen] });
    const r = onReferenceRepaired([p], "virgin-vpoc", at);
    expect(r.scenarios[0].state).toBe(met ? "active" : "armed");
  });

  it("a deadline in the evening lies on the calendar date before the plan's day", () => {
    expect(beforePlanDeadline("2026-01-06", 1200, et(2026, 1, 5, 19, 59))).toBe(true);
    expect(beforePlanDeadline("2026-01-06", 1200, et(2026, 1, 5, 20, 1))).toBe(false);
    expect(beforePlanDeadline("2026-01-06", 1200, et(2026, 1, 6, 9, 0))).toBe(false);
  });

  it("latched triggers after the deadline no longer activate", () => {
    const p = armed({ trigger: [crossVah, byTen] });
    const late = et(2026, 1, 6, 11);
    const r = evaluatePlans([p], up(99, 101, 100, late), {});
    expect(r.scenarios[0].state).toBe("armed");
    expect(r.scenarios[0].runtime.latched).toEqual({ t0: true });
  });
});

describe("event latching", () => {
  it("a repair latches and activates with the reference in the reason; other events pass through", () => {
    const p = {
      ...armed({
        trigger: [
          { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } },
          { kind: "repair", ref: "poor-high" },
        ],
      }),
    };
    const latchedCross = { ...p, runtime: { ...p.runtime, latched: { t0: true as const } } };
    expect(onReferenceRepaired([latchedCross], "poor-low", 9).scenarios[0]).toBe(latchedCross);
    const r = onReferenceRepaired([latchedCross], "poor-high", 9);
    expect(r.transitions).toEqual([
      { scenarioId: p.id, from: "armed", to: "active", at: 9, reason: "poor-high repaired" },
    ]);
  });

  it.each([
    ["either", "up", "invalidated"],
    ["down", "up", "armed"],
    ["up", "up", "invalidated"],
  ] as const)("a %s cessation invalidation on an %s cessation ends %s", (trend, dir, state) => {
    const p = armed({ invalidation: [{ kind: "trend-cessation", trend }] });
    const r = onTrendCeased([p], dir, 7);
    expect(r.scenarios[0].state).toBe(state);
    if (state === "invalidated") expect(r.transitions[0].reason).toBe("up trend ceased");
  });
});

describe("outcomes, summaries and stored lists", () => {
  it("records an outcome only on a finished plan and writes the note text", () => {
    const a = armed({});
    expect(recordPlanOutcome([a], a.id, "took", 5).recorded).toBeNull();
    const done = { ...a, state: "achieved" as const, title: "Fade VAH" };
    const r = recordPlanOutcome([done], a.id, "faded", 5);
    expect(r.recorded?.outcome).toEqual({ call: "faded", at: 5 });
    expect(planOutcomeNote(done, "faded")).toBe("Plan 'Fade VAH': achieved. Outcome: faded it.");
    expect(planOutcomeNote({ ...done, title: "" }, "took")).toBe("Plan 'scenario': achieved. Outcome: took it.");
  });

  it("summarises finished plans by resolve time, reads older handles and finds an unrated day", () => {
    const stored: Record<string, unknown> = {
      [planStoreKey("ES", "2026-01-05")]: [
        plan({ id: "a", state: "expired", stateAt: { expired: 30 } }),
        plan({ id: "b", state: "invalidated", stateAt: {}, outcome: { call: "took", at: 1 } }),
        plan({ id: "c", state: "armed" }),
        plan({
          id: "d",
          trigger: [{ kind: "cross", dir: "above", level: { kind: "handle", handle: "prior-vah" as never } }],
        }),
      ],
    };
    const read = (k: string) => stored[k];
    expect(readDayPlans(read, "ES", "2026-01-05").map((s) => [s.id, s.resolvedAt])).toEqual([
      ["b", null],
      ["a", 30],
    ]);
    expect(readDayPlans(read, "ES", "2026-01-02")).toEqual([]);
    const list = normalizeDayPlans(stored[planStoreKey("ES", "2026-01-05")]);
    expect(list[3].trigger[0]).toMatchObject({ level: { kind: "handle", handle: "vah" } });
    expect(firstUnratedPlanDay(read, "ES", ["2026-01-02", "2026-01-05"])?.day).toBe("2026-01-05");
    expect(finishedPlans(list).length).toBe(2);
  });

  it.each([
    ["a Saturday afternoon", et(2026, 1, 10, 14), "2026-01-12"],
    ["a Friday at 17:00", et(2026, 1, 9, 17), "2026-01-12"],
    ["Christmas Eve after 16:00", et(2026, 12, 24, 17), "2026-12-28"],
    ["a Tuesday morning", et(2026, 1, 6, 9), "2026-01-06"],
  ])("nextTradingDay of %s", (_w, at, key) => {
    expect(nextTradingDay(at)).toBe(key);
  });
});

describe("planOpenWhere", () => {
  const prior = { high: 110, low: 90, vah: 105, val: 95 };
  it.each([
    [111, "above-range"],
    [89, "below-range"],
    [110, "above-value"],
    [94, "below-value"],
    [105, "inside-value"],
    [NaN, undefined],
  ])("an open at %s is %s", (open, where) => {
    expect(planOpenWhere(open, prior)).toBe(where);
  });
});

describe("texts", () => {
  it.each<[PlanCondition, string]>([
    [{ kind: "open", where: "below-range" }, "the session opens below the prior day's range"],
    [
      { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } },
      "price crosses above the VAH (4501.25)",
    ],
    [
      { kind: "hold", dir: "below", level: { kind: "price", price: 4490 }, minutes: 15 },
      "price holds below 4490.00 for 15 min",
    ],
    [{ kind: "repair", ref: "virgin-vpoc" }, "a naked VPOC repairs"],
    [{ kind: "by-time", minuteEt: 605 }, "by 10:05 ET"],
    [{ kind: "by-time", minuteEt: 1200 }, "by 20:00 ET"],
    [{ kind: "trend-cessation", trend: "either" }, "the trend ceases: an exit event, not a reversal"],
    [{ kind: "trend-cessation", trend: "down" }, "the down trend ceases: an exit event, not a reversal"],
  ])("%j reads %s", (c, text) => {
    expect(planConditionText(c, fmt, 4501.25)).toBe(text);
  });

  it("a handle without a resolved price is its text alone", () => {
    expect(planLevelText({ kind: "handle", handle: "bracket-top" }, fmt)).toBe("the balance area high");
  });
});
