// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  readStore,
  symbolStoreEvent,
  tickerStoreKindOf,
  watchTickerStores,
  wrapStoreValue,
  writeStore,
  writeTickerStore,
  writeTickerStoreChecked,
  announceIbJoin,
  onIbJoin,
  type SymbolStoreDetail,
} from "./stores";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("readStore", () => {
  const cases: [string, string | null, unknown][] = [
    ["an envelope of version 1", '{"v":1,"data":[1,2]}', [1, 2]],
    ["an envelope of another version without a step", '{"v":2,"data":5}', 5],
    ["a bare value", "[3]", [3]],
    ["a text version is no envelope", '{"v":"1","data":5}', { v: "1", data: 5 }],
    ["an object lacking data is no envelope", '{"v":1}', { v: 1 }],
    ["an envelope holding null", '{"v":1,"data":null}', null],
    ["corrupt JSON", "{nope", null],
    ["an empty text", "", null],
    ["nothing stored", null, null],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    if (text !== null) localStorage.setItem("tp:x", text);
    expect(readStore("tp:x")).toEqual(expected);
  });

  it("leaves a corrupt text in place", () => {
    localStorage.setItem("tp:x", "{nope");
    readStore("tp:x");
    expect(localStorage.getItem("tp:x")).toBe("{nope");
  });

  it("hands older envelopes and bare values to the migration step with their version", () => {
    const step = vi.fn((version: number, data: unknown) => ({ version, data }));
    localStorage.setItem("a", '{"v":0,"data":"old"}');
    localStorage.setItem("b", '"bare"');
    localStorage.setItem("c", '{"v":1,"data":"new"}');
    expect(readStore("a", step)).toEqual({ version: 0, data: "old" });
    expect(readStore("b", step)).toEqual({ version: 0, data: "bare" });
    expect(readStore("c", step)).toBe("new");
    expect(step).toHaveBeenCalledTimes(2);
  });

  it("reads a record whose migration step throws as absent", () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    localStorage.setItem("tp:x", "[1]");
    expect(
      readStore("tp:x", () => {
        throw new Error("bad shape");
      }),
    ).toBeNull();
  });

  it("answers null when storage throws on read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStore("tp:x")).toBeNull();
  });
});

describe("writeStore", () => {
  it("wraps the value and round-trips it, undefined as null", () => {
    expect(wrapStoreValue({ a: 1 })).toBe('{"v":1,"data":{"a":1}}');
    expect(writeStore("tp:prefs", { a: 1 })).toEqual({ ok: true });
    expect(readStore("tp:prefs")).toEqual({ a: 1 });
    writeStore("tp:u", undefined);
    expect(localStorage.getItem("tp:u")).toBe('{"v":1,"data":null}');
    expect(readStore("tp:u")).toBeNull();
  });

  it("reports a full storage, a refused storage and an unserialisable value without throwing", () => {
    const quota = Object.assign(new Error("full"), { name: "QuotaExceededError" });
    const set = vi.spyOn(Storage.prototype, "setItem").mockImplementationOnce(() => {
      throw quota;
    });
    const full = writeStore("journal:ES", { notes: [] });
    expect(full.ok).toBe(false);
    expect(!full.ok && full.error).toMatch(/no room left/);
    set.mockImplementationOnce(() => {
      throw new Error("SecurityError");
    });
    const refused = writeStore("journal:ES", { notes: [] });
    expect(!refused.ok && refused.error).toMatch(/refused the write/);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const bad = writeStore("journal:ES", cyclic);
    expect(!bad.ok && bad.error).toMatch(/could not be written as JSON/);
  });
});

describe("per-ticker stores", () => {
  it("writes a changed text once and announces it once", () => {
    const details: SymbolStoreDetail[] = [];
    const h = (e: Event) => details.push((e as CustomEvent<SymbolStoreDetail>).detail);
    window.addEventListener(symbolStoreEvent, h);
    expect(writeTickerStore("refs:ES", '{"lines":[]}', "chart-a")).toBe(true);
    expect(writeTickerStore("refs:ES", '{"lines":[]}', "chart-a")).toBe(false);
    window.removeEventListener(symbolStoreEvent, h);
    expect(details).toEqual([{ key: "refs:ES", from: "chart-a" }]);
    expect(localStorage.getItem("refs:ES")).toBe('{"lines":[]}');
  });

  it("tells a failed write apart from an unchanged text", () => {
    localStorage.setItem("journal:NQ", "same");
    expect(writeTickerStoreChecked("journal:NQ", "same", "t")).toEqual({ ok: true, changed: false });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw Object.assign(new Error("full"), { code: 22 });
    });
    const failed = writeTickerStoreChecked("journal:NQ", "other", "t");
    expect(failed.ok).toBe(false);
    expect(writeTickerStore("journal:NQ", "other", "t")).toBe(false);
  });

  it("maps keys to kinds only for the given root", () => {
    const cases: [string, string, string | null][] = [
      ["refs:ES", "ES", "refs"],
      ["cdraw:ES", "ES", "cdraw"],
      ["refalerts:NQ", "NQ", "refalerts"],
      ["refs:ES", "NQ", null],
      ["plan:ES:2025-01-02", "ES", null],
      ["refs:ESM", "ES", null],
    ];
    for (const [key, root, kind] of cases) expect(tickerStoreKindOf(key, root), key).toBe(kind);
  });

  it("reloads on other windows' writes and other instances' announcements, not its own", () => {
    const reloads: string[] = [];
    let root: string | null = "ES";
    const stop = watchTickerStores({
      token: "me",
      root: () => root,
      onReload: (kind, key) => reloads.push(`${kind} ${key}`),
    });
    window.dispatchEvent(new StorageEvent("storage", { key: "alerts:ES", newValue: "[]" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "alerts:ES", newValue: null })); // removal
    window.dispatchEvent(new StorageEvent("storage", { key: "alerts:NQ", newValue: "[]" })); // other root
    writeTickerStore("held:ES", "[1]", "other-instance");
    writeTickerStore("held:ES", "[2]", "me");
    root = null;
    writeTickerStore("held:ES", "[3]", "other-instance");
    stop();
    stop();
    root = "ES";
    writeTickerStore("held:ES", "[4]", "other-instance");
    expect(reloads).toEqual(["alerts alerts:ES", "held held:ES"]);
  });
});

describe("vm-ib-join", () => {
  it("reaches every watcher of the window until it stops", () => {
    const seen: number[] = [];
    const stop = onIbJoin(() => seen.push(1));
    announceIbJoin();
    stop();
    announceIbJoin();
    expect(seen).toEqual([1]);
  });
});
