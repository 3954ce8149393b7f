import { describe, expect, it } from "vitest";
import type { AlertRef } from "../analytics/alerts";
import type { Bracket } from "../analytics/balanceAreas";
import type { CompassRead } from "../analytics/compass";
import { emptyJournal, type Journal } from "../analytics/journal";
import type { LoggedEvent } from "../feeds/events-log";
import type { TickerWriteResult } from "../store/stores";
import { AlertsEngine, type AlertsEngineDeps } from "./alerts-engine";

/** One fake chart: an in-memory store shared by engines made over it, a fake clock and recorders. */
function chart(over: Partial<AlertsEngineDeps> = {}, store = new Map<string, string>()) {
  const toasts: [string, string | undefined, unknown][] = [];
  const played: string[] = [];
  const shown: [string, string][] = [];
  const events: LoggedEvent[] = [];
  let journal: Journal = emptyJournal;
  let unseen: Record<string, number> = {};
  const state = { now: Date.UTC(2026, 0, 6, 15), debrief: false, replay: false, permission: "granted", refused: false };
  const levels: AlertRef[] = [];
  let brackets: { active: Bracket | null; brackets: readonly Bracket[] } | null = null;
  const deps: AlertsEngineDeps = {
    symbolKey: () => "ES",
    storeSymbol: () => "ES",
    storeToken: "tok",
    toast: (m, tone, keep) => toasts.push([m, tone, keep]),
    now: () => state.now,
    focusClose: () => 4490,
    ibContract: () => "ESH6",
    setJournal: (u) => (journal = u(journal)),
    setUnseenFires: (u) => (unseen = u(unseen)),
    liveDayKey: () => "2026-01-06",
    compass: () => null,
    brackets: () => brackets,
    debriefOn: () => state.debrief,
    replayOn: () => state.replay,
    getSweepLevels: () => levels,
    getPrecision: () => 2,
    getTickSize: () => 0.25,
    publish: (e) => events.push(e),
    tone: () => "chime",
    play: (id) => played.push(id),
    refKeepSeconds: () => 8,
    notifications: {
      permission: () => state.permission,
      request: async () => "granted",
      show: (t, b) => shown.push([t, b]),
    },
    read: (key) => {
      const t = store.get(key);
      return t === undefined ? null : (JSON.parse(t) as { data: unknown }).data;
    },
    write: (key, text): TickerWriteResult => {
      if (state.refused)
        return { ok: false, error: "There is no room left in the program's storage, so the change was not saved." };
      const changed = store.get(key) !== text;
      store.set(key, text);
      return { ok: true, changed };
    },
    ...over,
  };
  const engine = new AlertsEngine(deps, {
    enabled: true,
    kinds: { "bracket-edge-test": true, "bracket-look-fail": true },
  });
  engine.load("ES");
  return {
    engine,
    store,
    state,
    toasts,
    played,
    shown,
    events,
    levels,
    journal: () => journal,
    unseen: () => unseen,
    setBrackets: (b: typeof brackets) => (brackets = b),
  };
}

const bracket: Bracket = {
  id: "2026-01-02",
  days: ["2026-01-02", "2026-01-05"],
  valueLow: 100,
  valueHigh: 110,
  priceLow: 95,
  priceHigh: 115,
  tests: [],
  closedBy: null,
};

describe("price alerts", () => {
  it("a span widened by its close fires once, with every part of the announcement, and stays fired across a reload", () => {
    const c = chart();
    c.engine.addAlertAt(4500);
    expect(c.engine.sweepPriceAlertsSpan(4498, 4499, 4499.75)).toEqual([]);
    const fired = c.engine.sweepPriceAlertsSpan(4498, 4499, 4500);
    expect(fired.map((a) => a.triggeredAt)).toEqual([c.state.now]);
    expect(c.toasts.at(-1)).toEqual(["Alert: ES touched 4500.00", "success", { persist: true }]);
    expect(c.played).toEqual(["chime"]);
    expect(c.shown).toEqual([["Vellamont alert", "ES touched 4500.00"]]);
    expect(c.journal().days["2026-01-06"]).toMatchObject([
      { kind: "alert", text: "Alert fired: ES touched 4500.00", price: 4500 },
    ]);
    expect(c.unseen()).toEqual({ "2026-01-06": 1 });
    expect(c.events).toMatchObject([
      { kind: "alert-fired", day: "2026-01-06", symbol: "ESH6", price: 4500, label: "Alert at 4500.00" },
    ]);
    expect(c.engine.sweepPriceAlertsSpan(4495, 4505, 4500)).toEqual([]);
    const again = chart({}, c.store);
    expect(again.engine.alerts.length).toBe(1);
    expect(again.engine.sweepPriceAlertsSpan(4495, 4505, 4500)).toEqual([]);
  });

  it("a sweep without a close does nothing; the compass snapshot goes with the journal entry", () => {
    const read: CompassRead = {
      long: { side: "long", class: "edge", score: 1, factors: [] },
      short: { side: "short", class: "extended", score: -1, factors: [] },
    } as unknown as CompassRead;
    const c = chart({ compass: () => read, tone: () => "none" });
    c.engine.addAlertAt(10);
    expect(c.engine.sweepPriceAlertsSpan(9, 11, null)).toEqual([]);
    c.engine.sweepPriceAlertsSpan(9, 11, 10);
    expect(c.journal().days["2026-01-06"][0].compass).toEqual({ long: "edge", short: "extended", factors: [] });
    expect(c.played).toEqual([]);
  });

  it.each([
    [0.25, 4500.13, 4500.25],
    [0.25, 4500.12, 4500],
    [0.01, 71.234, 71.23],
  ])("addAlertAt on tick %s rounds %s to %s, armed from the focus close", (tick, price, rounded) => {
    const c = chart({ getTickSize: () => tick });
    const a = c.engine.addAlertAt(price);
    expect(a).toMatchObject({ price: rounded, armedFrom: 4490, enabled: true });
    expect(c.toasts.at(-1)?.[0]).toBe(`Alert set at ${rounded.toFixed(2)}`);
  });

  it.each(["0", "abc", "", "-5"])("typing %j gives the error toast and adds nothing", (text) => {
    const c = chart();
    c.engine.setAlertPriceInput(text);
    c.engine.addAlertFromInput();
    expect(c.engine.alerts).toEqual([]);
    expect(c.toasts).toEqual([["Enter a price for the alert", "error", undefined]]);
  });

  it("a refused save is toasted; an unchanged save is not", () => {
    const c = chart();
    c.engine.setAlertPriceInput("4500");
    c.engine.addAlertFromInput();
    expect(c.engine.alertPriceInput).toBe("");
    const before = c.toasts.length;
    c.engine.setAlerts((l) => l.slice());
    expect(c.toasts.length).toBe(before);
    c.state.refused = true;
    c.engine.addAlertAt(4501);
    expect(c.toasts.map((t) => t[0])).toContain(
      "Alerts not saved. There is no room left in the program's storage, so the change was not saved.",
    );
  });
});

describe("reference and bracket alerts", () => {
  it("a reference fires once for the ticker, across reloads, and its banner keeps the reference time", () => {
    const c = chart();
    c.levels.push({ key: "virgin|s|vpoc|4500.0000", kind: "virgin", price: 4500, label: "Naked VPOC 4500" });
    expect(c.engine.sweepRefEventAlerts(4499, 4501, 4500).length).toBe(1);
    expect(c.toasts.at(-1)).toEqual(["Reference touched: Naked VPOC 4500", "success", { ms: 8000 }]);
    expect(c.journal().days["2026-01-06"][0].text).toBe("Alert fired: Naked VPOC 4500");
    expect(c.events.at(-1)).toMatchObject({
      kind: "ref-event",
      meta: { refKind: "virgin", key: "virgin|s|vpoc|4500.0000" },
    });
    expect(c.engine.sweepRefEventAlerts(4499, 4501, 4500)).toEqual([]);
    const again = chart({}, c.store);
    again.levels.push(...c.levels);
    expect(again.engine.sweepRefEventAlerts(4499, 4501, 4500)).toEqual([]);
  });

  it.each([
    ["debrief", (c: ReturnType<typeof chart>) => (c.state.debrief = true)],
    ["replay", (c: ReturnType<typeof chart>) => (c.state.replay = true)],
    ["reference alerts off", (c: ReturnType<typeof chart>) => c.engine.setRefAlertCfg({ enabled: false, kinds: {} })],
  ])("nothing fires during %s", (_what, set) => {
    const c = chart();
    c.levels.push({ key: "k", kind: "virgin", price: 4500, label: "L" });
    c.setBrackets({ active: bracket, brackets: [bracket] });
    set(c);
    expect(c.engine.sweepRefEventAlerts(4499, 4501, 4500)).toEqual([]);
    expect(c.engine.sweepBracketAlerts(99, 111, 105)).toEqual([]);
    expect(c.toasts).toEqual([]);
  });

  it("keeps at most 20 events and saves at most 500 fired keys", () => {
    const c = chart();
    for (let i = 0; i < 520; i++) c.levels.push({ key: `k${i}`, kind: "virgin", price: 100 + i, label: `L${i}` });
    c.engine.sweepRefEventAlerts(100, 700, 650);
    const saved = JSON.parse(c.store.get("refalerts:ES") ?? "{}").data;
    expect(saved.events.length).toBe(20);
    expect(saved.fired.length).toBe(500);
    expect(saved.events[0].key).toBe("k519");
    expect(c.engine.refEvents.length).toBe(20);
  });

  it.each([
    [0.25, 109.5, 1],
    [0.25, 109.25, 0],
    [0.01, 109.98, 1],
    [0.01, 109.5, 0],
  ])("edge test on tick %s with a span up to %s fires %i", (tick, hi, count) => {
    const c = chart({ getTickSize: () => tick });
    c.setBrackets({ active: bracket, brackets: [bracket] });
    expect(c.engine.sweepBracketAlerts(105, hi, 106).length).toBe(count);
  });

  it("events the brackets held when first computed never fire; later ones do, each once", () => {
    const c = chart();
    const old: Bracket = { ...bracket, tests: [{ day: "2026-01-05", side: "top", outcome: "rejected" }] };
    c.setBrackets({ active: old, brackets: [old] });
    expect(c.engine.sweepBracketAlerts(104, 105, 104.5)).toEqual([]);
    const later: Bracket = {
      ...old,
      tests: [...old.tests, { day: "2026-01-06", side: "bottom", outcome: "rejected" }],
    };
    c.setBrackets({ active: later, brackets: [later] });
    const events = c.engine.sweepBracketAlerts(104, 105, 104.5);
    expect(events.map((e) => e.key)).toEqual(["bracket-look-fail:2026-01-02:2026-01-06:bottom"]);
    expect(c.events.at(-1)).toMatchObject({ kind: "bracket-look-fail", day: "2026-01-06", level: 95 });
    expect(c.engine.sweepBracketAlerts(104, 105, 104.5)).toEqual([]);
  });
});
