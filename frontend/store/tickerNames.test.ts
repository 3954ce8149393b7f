// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { readStore, symbolStoreEvent, wrapStoreValue, type KeyValueStorage, type SymbolStoreDetail } from "./stores";
import {
  canonicalTicker,
  mergeItemLists,
  mergeStoreValues,
  movedStoreKey,
  runTickerStoresMigration,
  storeTicker,
  tickerFromDataName,
  tickerMoveErrorKey,
  tickerMoveMarkerKey,
} from "./tickerNames";

beforeEach(() => localStorage.clear());

describe("ticker names", () => {
  const canonical: [string, string][] = [
    ["ES", "ES"],
    ["esm6", "ES"],
    ["MESM6", "MES"],
    ["MNQZ25", "MNQ"],
    ["ESM2026", "ESM2026"],
    ["/ES 06 26", "ES"],
    ["@ES#", "ES"],
    ["SPY", "SPY"],
    ["  ", ""],
  ];
  it.each(canonical)("canonicalTicker(%j) is %j", (name, ticker) => expect(canonicalTicker(name)).toBe(ticker));

  const dataNames: [string, string][] = [
    ["ES · Rithmic", "ES"],
    ["ESM6 · IB", "ES"],
    ["MESU6 · Databento", "MES"],
    ["NQ · IQFeed", "NQ"],
    ["ESM6", "ESM6"],
    ["ESM6 · Sample", "ESM6 · Sample"],
    ["Sample · 30 sessions", "Sample · 30 sessions"],
  ];
  it.each(dataNames)("tickerFromDataName(%j) is %j", (name, ticker) => expect(tickerFromDataName(name)).toBe(ticker));

  it("the sample session keeps its own stores", () => {
    expect(storeTicker("sample", "Sample · 30 sessions")).toBe("@ES#");
    expect(storeTicker("imported", "NQH7 · Rithmic")).toBe("NQ");
  });

  const keys: [string, string | null][] = [
    ["alerts:ES · Rithmic", "alerts:ES"],
    ["plan:ESM6 · Rithmic:2026-03-02", "plan:ES:2026-03-02"],
    ["debrief:MESM6 · IB", "debrief:MES"],
    ["alerts:ESM6", null],
    ["alerts:ES", null],
    ["symprefs:ES · IB", null],
    ["refs:", null],
  ];
  it.each(keys)("%s moves to %s", (key, moved) => expect(movedStoreKey(key)?.key ?? null).toBe(moved));
});

describe("merging store values", () => {
  it("keeps repeats inside one list and drops copies across lists and taken ids", () => {
    const a = { id: "1", price: 4500, createdAt: 1 };
    const merged = mergeItemLists([
      [a, { id: "2", price: 4500, createdAt: 2 }],
      [
        { id: "9", price: 4500, createdAt: 3 },
        { id: "8", price: 4500 },
        { id: "7", price: 4500 },
        { id: "1", price: 4600 },
      ],
    ]);
    // The second list holds 3 copies of the 4500 alert, the first 2: one more is kept.
    expect(merged.map((x) => (x as { id: string }).id)).toEqual(["1", "2", "7"]);
  });

  it("merges each kind by its own rule", () => {
    expect(
      mergeStoreValues("refs", [[{ id: "a", price: 1 }], { lines: [{ id: "b", price: 1 }], zones: [{ top: 2 }] }]),
    ).toEqual({
      lines: [{ id: "a", price: 1 }],
      zones: [{ top: 2 }],
    });
    expect(
      mergeStoreValues("held", [
        [{ key: "k1", anchor: 1 }],
        [
          { key: "k1", anchor: 2 },
          { key: "k2", anchor: 3 },
        ],
      ]),
    ).toEqual([
      { key: "k1", anchor: 1 },
      { key: "k2", anchor: 3 },
    ]);
    const ev = (key: string, at: number) => ({ key, at, price: 1 });
    const fired = Array.from({ length: 300 }, (_, i) => `f${i}`);
    expect(
      mergeStoreValues("refalerts", [
        { fired: fired.slice(0, 200), events: [ev("a", 5), ev("b", 1)] },
        { fired: fired.slice(100), events: [ev("a", 5), ev("c", 9)] },
        { fired: Array.from({ length: 250 }, (_, i) => `g${i}`), events: [] },
      ]),
    ).toEqual({
      fired: [...fired, ...Array.from({ length: 250 }, (_, i) => `g${i}`)].slice(-500),
      events: [ev("c", 9), ev("a", 5), ev("b", 1)],
    });
    const note = (id: string, at: number) => ({ id, at, kind: "note", text: "t" + at });
    expect(
      mergeStoreValues("journal", [
        { days: { "2026-03-02": [note("j1", 30)] } },
        { days: { "2026-03-02": [note("j2", 10), note("j1", 30)], "2026-03-01": [note("j3", 5)] } },
      ]),
    ).toEqual({ days: { "2026-03-01": [note("j3", 5)], "2026-03-02": [note("j2", 10), note("j1", 30)] } });
    expect(
      mergeStoreValues("debrief", [
        { days: { d1: { at: 5, moments: ["a"] } } },
        { days: { d1: { at: 9, moments: ["b"] }, d2: { at: 1, moments: [] } } },
        { days: { d1: { at: 9, moments: ["c"] } } },
      ]),
    ).toEqual({ days: { d1: { at: 9, moments: ["b"] }, d2: { at: 1, moments: [] } } });
  });
});

const alert = (id: string, price: number) => ({ id, price, enabled: true, createdAt: Number(id.slice(2)) });

describe("the ticker-store move", () => {
  it("merges old keys into the ticker's key, leaves them in place, announces after the task and runs once", async () => {
    localStorage.setItem("alerts:ES · Rithmic", wrapStoreValue([alert("al1", 4500), alert("al2", 4510)]));
    localStorage.setItem("alerts:ESM6 · IB", JSON.stringify([alert("al3", 4500)]));
    localStorage.setItem("alerts:ESM6", wrapStoreValue([alert("al4", 1)]));
    localStorage.setItem("draw:ES · IB", JSON.stringify([{ id: "d1", kind: "hline" }]));
    localStorage.setItem("plan:ESM6 · Rithmic:2026-03-02", wrapStoreValue([{ id: "bp:1" }]));
    localStorage.setItem("journal:NQ · Databento", "{broken");
    const seen: SymbolStoreDetail[] = [];
    const onEvent = (e: Event) => seen.push((e as CustomEvent<SymbolStoreDetail>).detail);
    window.addEventListener(symbolStoreEvent, onEvent);

    const result = runTickerStoresMigration({ now: () => 42 });
    expect(result!.written).toEqual([
      { key: "alerts:ES", from: ["alerts:ES · Rithmic", "alerts:ESM6 · IB"] },
      { key: "draw:ES", from: ["draw:ES · IB"] },
      { key: "plan:ES:2026-03-02", from: ["plan:ESM6 · Rithmic:2026-03-02"] },
    ]);
    expect(readStore("alerts:ES")).toEqual([alert("al1", 4500), alert("al2", 4510)]);
    expect(localStorage.getItem("draw:ES")).toBe('[{"id":"d1","kind":"hline"}]');
    expect(readStore("plan:ES:2026-03-02")).toEqual([{ id: "bp:1" }]);
    expect(localStorage.getItem("alerts:ES · Rithmic")).not.toBeNull();
    expect(readStore("alerts:ESM6")).toEqual([alert("al4", 1)]);
    expect(JSON.parse(localStorage.getItem(tickerMoveMarkerKey)!)).toEqual({ at: 42, written: result!.written });

    expect(seen).toEqual([]);
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual(
      ["alerts:ES", "draw:ES", "plan:ES:2026-03-02"].map((key) => ({ key, from: "p8-ticker-move" })),
    );
    window.removeEventListener(symbolStoreEvent, onEvent);

    localStorage.setItem("alerts:ES · Rithmic", wrapStoreValue([alert("al9", 1)]));
    expect(runTickerStoresMigration()).toBeNull();
    expect(readStore("alerts:ES")).toEqual([alert("al1", 4500), alert("al2", 4510)]);
  });

  it("a run that fails half-way records the error; the next run completes without doubling anything", () => {
    localStorage.setItem("alerts:ES · Rithmic", wrapStoreValue([alert("al1", 4500), alert("al2", 4500)]));
    localStorage.setItem("alerts:ESM6 · IB", wrapStoreValue([alert("al3", 4500), alert("al4", 4520)]));
    localStorage.setItem("held:ES · IB", wrapStoreValue([{ key: "h1", anchor: 4400 }]));
    let writes = 0;
    const failing: KeyValueStorage = {
      get length() {
        return localStorage.length;
      },
      key: (i) => localStorage.key(i),
      getItem: (k) => localStorage.getItem(k),
      removeItem: (k) => localStorage.removeItem(k),
      setItem: (k, v) => {
        writes += 1;
        if (writes === 2) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        localStorage.setItem(k, v);
      },
    };
    expect(runTickerStoresMigration({ storage: failing, now: () => 7, later: () => undefined })).toBeNull();
    expect(JSON.parse(localStorage.getItem(tickerMoveErrorKey)!)).toEqual({
      at: 7,
      error: "QuotaExceededError: The quota has been exceeded.",
    });
    expect(localStorage.getItem(tickerMoveMarkerKey)).toBeNull();
    expect(readStore("alerts:ES")).toHaveLength(3);

    const later = vi.fn();
    expect(runTickerStoresMigration({ later })!.written.map((w) => w.key)).toEqual(["alerts:ES", "held:ES"]);
    expect(readStore<{ id: string }[]>("alerts:ES")!.map((a) => a.id)).toEqual(["al1", "al2", "al4"]);
    expect(readStore("held:ES")).toEqual([{ key: "h1", anchor: 4400 }]);
    expect(later).toHaveBeenCalledTimes(1);
  });
});
