import { describe, expect, it } from "vitest";
import type { PlanState } from "../../analytics";
import { testPlan } from "../../analytics/testPlans";
import {
  armStoredPlan,
  byTimeText,
  clampHoldMinutes,
  defaultCondition,
  defaultTrendOf,
  disarmPlan,
  duplicatePlan,
  isNewEditAsk,
  levelFromOption,
  levelOptionOf,
  levelPickerOptions,
  orderPlans,
  parseByTime,
  parsePriceField,
  planActions,
  planCallButton,
  planCardText,
  priceFieldPlaceholder,
  priceFieldText,
  savePlan,
} from "./planRules";

const plan = testPlan;

describe("plan list", () => {
  it("orders by state, then by id as text", () => {
    const states: [string, PlanState][] = [
      ["e", "expired"],
      ["b", "draft"],
      ["c", "active"],
      ["a", "draft"],
      ["d", "invalidated"],
      ["f", "achieved"],
      ["g", "armed"],
    ];
    const ordered = orderPlans(states.map(([id, state]) => plan({ id, state })));
    expect(ordered.map((p) => p.id)).toEqual(["c", "g", "a", "b", "f", "d", "e"]);
  });

  it.each([
    ["draft", ["arm", "edit", "duplicate", "delete"]],
    ["armed", ["disarm", "duplicate"]],
    ["active", ["disarm", "duplicate"]],
    ["achieved", ["duplicate", "delete"]],
    ["invalidated", ["duplicate", "delete"]],
    ["expired", ["duplicate", "delete"]],
  ] as const)("%s offers %j", (state, actions) => {
    expect(planActions(state)).toEqual(actions);
  });

  it("labels the outcome buttons", () => {
    expect((["took", "skipped", "faded"] as const).map(planCallButton)).toEqual(["Took it", "Skipped", "Faded it"]);
  });

  it("words a card with frozen levels and distances from here", () => {
    const p = plan({
      title: "",
      state: "armed",
      trigger: [
        { kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } },
        { kind: "by-time", minuteEt: 630 },
      ],
      invalidation: [{ kind: "cross", dir: "below", level: { kind: "handle", handle: "val" } }],
      targets: [
        { kind: "handle", handle: "tpoc" },
        { kind: "price", price: 99.5 },
        { kind: "handle", handle: "vwap" },
      ],
      runtime: { levels: { t0: 102, i0: 98, g0: 101, g2: "dynamic" }, latched: {}, holdSince: {} },
    });
    expect(planCardText(p, 2, 100)).toEqual({
      title: "Untitled scenario",
      trigger: "If price crosses above the VAH (102.00) and by 10:30 ET",
      invalidation: "Out if price crosses below the VAL (98.00)",
      targets: "Targets: the TPOC (101.00) (+1.00 from here) · 99.50 (-0.50 from here) · VWAP",
    });
    expect(planCardText(p, 2, null).targets).toBe("Targets: the TPOC (101.00) · 99.50 · VWAP");
    expect(planCardText(plan({ trigger: [] }), 2, 100)).toMatchObject({ trigger: null, targets: null });
  });
});

describe("condition editor", () => {
  it.each([
    ["long", "up"],
    ["short", "down"],
    ["watch", "either"],
  ])("a %s scenario ceases the %s run by default", (dir, trend) => {
    expect(defaultCondition("trend-cessation", defaultTrendOf(dir))).toEqual({ kind: "trend-cessation", trend });
  });

  it("gives each kind its default", () => {
    expect(defaultCondition("hold", "up")).toEqual({
      kind: "hold",
      dir: "above",
      level: { kind: "handle", handle: "vah" },
      minutes: 10,
    });
    expect(defaultCondition("by-time", "up")).toEqual({ kind: "by-time", minuteEt: 630 });
    expect(defaultCondition("open", "up")).toEqual({ kind: "open", where: "above-value" });
    expect(defaultCondition("repair", "up")).toEqual({ kind: "repair", ref: "poor-high" });
  });

  it.each([
    ["0", 1],
    ["abc", 1],
    ["500", 240],
    ["", 1],
    ["45", 45],
  ])("hold minutes %j -> %i", (text, want) => {
    expect(clampHoldMinutes(text)).toBe(want);
  });

  it.each([
    ["9:5", null],
    ["9:05", 545],
    [" 10:30 ", 630],
    ["25:00", 1439],
    ["9:05pm", null],
    ["123:00", null],
    ["", null],
  ])("by time %j -> %s", (text, want) => {
    expect(parseByTime(text)).toBe(want);
  });

  it("shows the by-time minute as H:MM", () => {
    expect([byTimeText(545), byTimeText(630), byTimeText(0)]).toEqual(["9:05", "10:30", "0:00"]);
  });

  it("shows an empty price field for 0 or a non-finite price, and reads letters as 0", () => {
    expect([priceFieldText(0), priceFieldText(NaN), priceFieldText(7500.25)]).toEqual(["", "", "7500.25"]);
    expect([parsePriceField("abc"), parsePriceField(""), parsePriceField("7500.5")]).toEqual([0, 0, 7500.5]);
    expect([priceFieldPlaceholder(2), priceFieldPlaceholder(0)]).toEqual(["7500.00", "7500"]);
  });
});

describe("edit requests", () => {
  it("serves each request once", () => {
    let last = 0;
    const served: number[] = [];
    for (const ask of [0, 1, 1, 2, 2, 2, 3]) {
      if (isNewEditAsk(ask, last)) {
        last = ask;
        served.push(ask);
      }
    }
    expect(served).toEqual([1, 2, 3]);
  });
});

describe("plan actions", () => {
  it("keeps a draft with an unresolved handle a draft and names the missing handles", () => {
    const draft = plan({
      title: "Fade",
      targets: [{ kind: "handle", handle: "on-high" }],
      trigger: [{ kind: "cross", dir: "above", level: { kind: "handle", handle: "weak-above" } }],
    });
    const r = armStoredPlan([draft], draft.id, { vah: 100 }, 5);
    expect(r.armed).toBeNull();
    expect(r.scenarios[0]!.state).toBe("draft");
    expect(r.toast).toEqual({ text: "Cannot arm yet: no value for weak above, on high", tone: "error" });
  });

  it("never arms an empty price level", () => {
    const draft = plan({ targets: [{ kind: "price", price: 0 }] });
    const r = armStoredPlan([draft], draft.id, { vah: 100 }, 5);
    expect(r.scenarios[0]!.state).toBe("draft");
    expect(r.toast.tone).toBe("error");
  });

  it("arms with frozen levels and says so", () => {
    const draft = plan({ title: "" });
    const r = armStoredPlan([draft], draft.id, { vah: 100 }, 5);
    expect(r.scenarios[0]).toMatchObject({ state: "armed", runtime: { levels: { t0: 100 } } });
    expect(r.toast).toEqual({ text: "Armed: scenario", tone: "success" });
  });

  it("saves by replacing the same id, disarms to a clean draft, duplicates as a draft copy", () => {
    const a = plan({ id: "a", title: "A", state: "armed", stateAt: { armed: 5 } });
    const b = plan({ id: "b" });
    expect(savePlan([a, b], { ...b, note: "n" }).map((p) => p.note)).toEqual(["", "n"]);
    expect(savePlan([a], b).map((p) => p.id)).toEqual(["a", "b"]);
    const armedWithLevels = { ...a, runtime: { levels: { t0: 1 }, latched: {}, holdSince: {} } };
    expect(disarmPlan([armedWithLevels], "a")[0]).toMatchObject({ state: "draft", runtime: { levels: {} } });
    const dup = duplicatePlan([a, b], "a", "c");
    expect(dup[2]).toMatchObject({ id: "c", title: "A (copy)", state: "draft", stateAt: {} });
    expect(duplicatePlan([b], "b", "d")[1]!.title).toBe("");
  });
});

describe("level picker", () => {
  it("offers the handles in table order and a price last", () => {
    expect(levelPickerOptions[0]).toEqual({ value: "on-high", text: "the overnight high" });
    expect(levelPickerOptions.find((o) => o.value === "bracket-top")?.text).toBe("the balance area high");
    expect(levelPickerOptions.at(-1)).toEqual({ value: "price", text: "a price..." });
  });

  it.each([
    ["price", { kind: "price", price: 0 }],
    ["vah", { kind: "handle", handle: "vah" }],
    ["ib-low", { kind: "handle", handle: "ib-low" }],
  ] as const)("maps option %s to its level and back", (value, level) => {
    expect(levelFromOption(value)).toEqual(level);
    expect(levelOptionOf(level)).toBe(value);
  });
});
