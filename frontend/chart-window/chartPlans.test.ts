import { describe, expect, it } from "vitest";
import { planStoreKey, type GamePlan } from "../analytics/gamePlans";
import type { LoggedEvent } from "../feeds/events-log";
import {
  backlogDays,
  createChartPlans,
  draftFromBrief,
  planLines,
  repairRefOf,
  type ChartPlansInputs,
} from "./chartPlans";

// Exchange time is New York: 15:00 UTC is 11:00 (EDT) in March.
const TUE = Date.UTC(2026, 2, 10, 15, 0);
const FRI_EVENING = Date.UTC(2026, 2, 13, 21, 30); // Friday 17:30, after the close

function harness(o: { now: number; stored?: Record<string, GamePlan[]>; inputs?: Partial<ChartPlansInputs> }) {
  const clock = { now: o.now };
  const store = new Map<string, unknown>(Object.entries(o.stored ?? {}));
  const writes: [string, GamePlan[]][] = [];
  const events: LoggedEvent[] = [];
  const alerts: [string, string][] = [];
  const notes: [string, string][] = [];
  const toasts: [string, string | undefined][] = [];
  const inputs: ChartPlansInputs = {
    symbol: "ES",
    symbolKey: "ES",
    levelValues: () => ({ vah: 6810, val: 6790, tpoc: 6800 }),
    evalContext: () => ({}),
    replayOn: () => false,
    outcomesOn: true,
    ...o.inputs,
  };
  const plans = createChartPlans(
    {
      now: () => clock.now,
      random: () => 0.5,
      read: (k) => store.get(k),
      save: (symbol, day, list) => {
        const key = planStoreKey(symbol, day);
        store.set(key, list);
        writes.push([key, [...list]]);
        return true;
      },
      publish: (e) => void events.push(e),
      planAlert: (text, day) => void alerts.push([text, day]),
      addNote: (day, text) => void notes.push([day, text]),
      toast: (m, tone) => void toasts.push([m, tone]),
    },
    () => inputs,
  );
  plans.load("ES");
  return { plans, clock, store, writes, events, alerts, notes, toasts, inputs };
}

const armedLong = (h: ReturnType<typeof harness>, title = "Break out") => {
  const draft = { ...h.plans.makePlanDraft(), title, targets: [{ kind: "price" as const, price: 6830 }] };
  expect(h.plans.saveAndArmPlan(draft)).toBe(true);
  return draft.id;
};

describe("the plans of a chart", () => {
  it("keeps a plan saved on Friday evening under Monday's key", () => {
    const h = harness({ now: FRI_EVENING });
    expect(h.plans.getView().day).toBe("2026-03-16");
    h.plans.savePlan(h.plans.makePlanDraft());
    expect(h.writes.map(([k]) => k)).toEqual(["plan:ES:2026-03-16"]);
  });

  it("at the day change expires the old day's plans under the old key and reads the new day's", () => {
    const monday: GamePlan[] = [{ ...harness({ now: TUE }).plans.makePlanDraft(), id: "bp:wed", day: "2026-03-11" }];
    const h = harness({ now: TUE, stored: { "plan:ES:2026-03-11": monday } });
    const id = armedLong(h);
    h.writes.length = 0;

    // Tuesday 17:00 New York: the trading day is Wednesday's.
    h.clock.now = Date.UTC(2026, 2, 10, 21, 0);
    expect(h.plans.checkDay()).toBe(true);
    const [[key, written]] = h.writes;
    expect(h.writes.length).toBe(1);
    expect(key).toBe("plan:ES:2026-03-10");
    expect(written.find((p) => p.id === id)?.state).toBe("expired");
    expect(h.plans.getView()).toMatchObject({ day: "2026-03-11" });
    expect(h.plans.getView().plans.map((p) => p.id)).toEqual(["bp:wed"]);
    // The expiry is logged but is no notification.
    expect(h.events.map((e) => e.kind)).toEqual(["scenario-armed"]);
    expect(h.alerts).toEqual([]);
  });

  it("refuses to arm without a value, naming the handle", () => {
    const h = harness({ now: TUE });
    const draft = {
      ...h.plans.makePlanDraft(),
      trigger: [
        {
          kind: "cross" as const,
          dir: "above" as const,
          level: { kind: "handle" as const, handle: "weak-above" as const },
        },
      ],
    };
    expect(h.plans.saveAndArmPlan(draft)).toBe(false);
    expect(h.toasts.at(-1)).toEqual(["Cannot arm yet: no value for weak above", "error"]);
    expect(h.plans.getView().plans[0].state).toBe("draft");
  });

  it("steps armed plans by swept spans, tells each step, and holds still in a replay", () => {
    let replay = false;
    const h = harness({ now: TUE, inputs: { replayOn: () => replay } });
    armedLong(h);
    replay = true;
    h.plans.stepSpan({ lo: 6805, hi: 6815, close: 6814, prevClose: 6806, fired: [] });
    expect(h.plans.getView().plans[0].state).toBe("armed");

    replay = false;
    h.plans.stepSpan({ lo: 6805, hi: 6815, close: 6814, prevClose: 6806, fired: [] });
    expect(h.plans.getView().plans[0].state).toBe("active");
    h.plans.stepSpan({ lo: 6814, hi: 6831, close: 6830, prevClose: 6814, fired: [] });
    expect(h.plans.getView().plans[0].state).toBe("achieved");
    expect(h.alerts).toEqual([
      ["Plan: Break out, trigger met", "2026-03-10"],
      ["Plan: Break out, target traded", "2026-03-10"],
    ]);
    expect(h.events.map((e) => [e.kind, e.label])).toEqual([
      ["scenario-armed", "Plan: Break out (armed)"],
      ["scenario-active", expect.stringMatching(/^Plan: Break out \(/)],
      ["scenario-achieved", expect.stringMatching(/^Plan: Break out \(/)],
    ]);
    // Without a previous close a span only sets the baseline.
    const before = h.writes.length;
    h.plans.stepSpan({ lo: 6700, hi: 6900, close: 6800, prevClose: null, fired: [] });
    expect(h.writes.length).toBe(before);
  });

  it("latches a repaired naked VPOC even in a replay", () => {
    const h = harness({ now: TUE, inputs: { replayOn: () => true } });
    const draft = {
      ...h.plans.makePlanDraft(),
      title: "Repair",
      trigger: [{ kind: "repair" as const, ref: "virgin-vpoc" as const }],
      targets: [{ kind: "price" as const, price: 6830 }],
    };
    h.plans.saveAndArmPlan(draft);
    const fired = [{ key: "v1", kind: "virgin", price: 6790, label: "Naked VPOC 6790", at: TUE + 1000 }];
    h.plans.stepSpan({ lo: 6789, hi: 6791, close: 6790, prevClose: 6792, fired });
    expect(h.plans.getView().plans[0].state).toBe("active");
  });

  it("rates a finished plan once into the journal, and re-reads another window's write without writing it", () => {
    const h = harness({ now: TUE });
    const id = armedLong(h);
    h.plans.stepSpan({ lo: 6805, hi: 6831, close: 6830, prevClose: 6806, fired: [] });
    h.plans.stepSpan({ lo: 6829, hi: 6832, close: 6831, prevClose: 6830, fired: [] });
    expect(h.plans.getView().plans[0].state).toBe("achieved");
    h.plans.recordOutcome(id, "faded");
    h.plans.recordOutcome(id, "took");
    expect(h.notes).toEqual([["2026-03-10", "Plan 'Break out': achieved. Outcome: faded it."]]);
    expect(h.plans.getView().plans[0].outcome?.call).toBe("took");

    const writes = h.writes.length;
    h.store.set("plan:ES:2026-03-10", [{ ...h.plans.getView().plans[0], title: "Edited elsewhere" }]);
    h.plans.reread("plan:ES:2026-03-10");
    expect(h.plans.getView().plans[0].title).toBe("Edited elsewhere");
    expect(h.writes.length).toBe(writes);
  });

  it("offers a day of the last week with a finished plan without an outcome", () => {
    const old = harness({ now: TUE });
    const finished: GamePlan = { ...old.plans.makePlanDraft(), id: "bp:old", day: "2026-03-06", state: "achieved" };
    const h = harness({ now: TUE, stored: { "plan:ES:2026-03-06": [finished] } });
    expect(h.plans.getView().backlog?.day).toBe("2026-03-06");
    h.plans.recordBacklogOutcome("bp:old", "skipped");
    expect(h.plans.getView().backlog).toBeNull();
    expect(h.notes).toEqual([["2026-03-06", "Plan 'scenario': achieved. Outcome: skipped."]]);
    expect(backlogDays(TUE)).not.toContain("2026-03-10");
  });
});

describe("what plans give the chart", () => {
  it("draws the lines of armed plans", () => {
    const h = harness({ now: TUE });
    armedLong(h);
    const lines = planLines(h.plans.getView().plans, {
      colors: { muted: "#888", down: "#d00", up: "#0d0" },
      precision: 2,
      now: TUE,
    });
    const id = h.plans.getView().plans[0].id;
    expect(lines.map((l) => [l.id, l.price, l.label, l.color, l.style, l.note])).toEqual([
      [`plan:${id}:t0`, 6810, "Break out trigger", "#888", "dashed", "price crosses above the VAH (6810.00)"],
      [`plan:${id}:g0`, 6830, "Break out target", "#0d0", "solid", "Target: 6830.00"],
    ]);
    expect(lines.every((l) => l.source === "auto" && l.kind === "custom" && l.createdAt === TUE)).toBe(true);
  });

  it("drafts from a brief scenario and maps repaired references", () => {
    expect(draftFromBrief({ direction: "short", crossBelow: 6790, target: 6770 }, "Fade the low → 6770")).toEqual({
      title: "Fade the low",
      direction: "short",
      trigger: [{ kind: "cross", dir: "below", level: { kind: "price", price: 6790 } }],
      targets: [{ kind: "price", price: 6770 }],
      source: "brief",
    });
    expect(draftFromBrief({ direction: "long", target: NaN }, " no arrow ").title).toBe("no arrow");
    expect(
      [
        { kind: "virgin", label: "Naked VPOC" },
        { kind: "poor", label: "Poor High 6820" },
        { kind: "poor", label: "Poor Low 6780" },
        { kind: "single", label: "Single prints" },
      ].map(repairRefOf),
    ).toEqual(["virgin-vpoc", "poor-high", "poor-low", null]);
  });
});

describe("draftFromBrief: a Morning Brief row as the next plan's fields", () => {
  const cross = (dir: "above" | "below", price: number) => ({ kind: "cross", dir, level: { kind: "price", price } });
  it.each([
    [
      "both crosses and a target",
      { direction: "long", crossAbove: 101, crossBelow: 99, target: 104 },
      "Above VAH 101 → acceptance opens 104",
      {
        title: "Above VAH 101",
        trigger: [cross("above", 101), cross("below", 99)],
        targets: [{ kind: "price", price: 104 }],
      },
    ],
    [
      "a cross below only, no finite target",
      { direction: "short", crossBelow: 99, target: NaN },
      "  Below VAL → more  ",
      { title: "Below VAL", trigger: [cross("below", 99)], targets: [] },
    ],
    [
      "no cross and no arrow",
      { direction: "watch", target: 100 },
      "  Inside the IB, wait  ",
      { title: "Inside the IB, wait", trigger: [], targets: [{ kind: "price", price: 100 }] },
    ],
    ["nothing before the arrow", { direction: "long", target: 100 }, " → up", { title: "Brief scenario" }],
    ["a blank row", { direction: "long", target: 100 }, "   ", { title: "Brief scenario" }],
  ] as const)("%s", (_, arm, text, want) => {
    const d = draftFromBrief(arm, text);
    expect(d).toMatchObject({ ...want, direction: arm.direction, source: "brief" });
  });
});
