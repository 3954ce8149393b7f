// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { installFakeCore, type FakeCore } from "../core/testing/fakeCore";
import { noteShotRetentionMs, noteShotsDbName, putNoteShot } from "../store/noteShots";
import { wrapStoreValue } from "../store/stores";
import { useChartStartDuties } from "./useChartStartDuties";

let fake: FakeCore;

/** The keys in the snapshot store, read straight from the database. */
function storedKeys(): Promise<IDBValidKey[]> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(noteShotsDbName);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const req = db.transaction("shots").objectStore("shots").getAllKeys();
      req.onsuccess = () => {
        db.close();
        resolve(req.result);
      };
    };
  });
}
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  fake = installFakeCore(window, { label: "main" });
  fake.answer("plugin:sql|load", "sqlite:vellamont-history.db");
  fake.answer("plugin:sql|select", []);
  fake.answer("plugin:sql|execute", { rowsAffected: 1, lastInsertId: 1 });
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

describe("a chart's start duties", () => {
  it("moves data-name stores at once; after 8 s it ends the streak, and the main chart takes a backup", async () => {
    localStorage.setItem("alerts:ES · IB", wrapStoreValue([{ id: "a", price: 1 }]));
    localStorage.setItem("tp:crashStreak", JSON.stringify({ n: 1, first: 5 }));
    renderHook(() => useChartStartDuties("tab-2"));
    renderHook(() => useChartStartDuties("main"));
    expect(localStorage.getItem("alerts:ES")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(7_999);
    expect(localStorage.getItem("tp:crashStreak")).not.toBeNull();
    expect(fake.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(localStorage.getItem("tp:crashStreak")).toBeNull();
    // The database client loads on first use; wait for it on the real clock.
    vi.useRealTimers();
    const inserts = () => fake.callsOf("plugin:sql|execute").filter((c) => String(c.args.query).startsWith("INSERT"));
    await vi.waitFor(() => expect(inserts()).toHaveLength(1));
    expect(inserts()[0].args.db).toBe("sqlite:vellamont-history.db");
  });

  it("a chart closed before 8 s leaves the streak running", async () => {
    localStorage.setItem("tp:crashStreak", JSON.stringify({ n: 1, first: 5 }));
    const { unmount } = renderHook(() => useChartStartDuties("main"));
    await vi.advanceTimersByTimeAsync(5_000);
    unmount();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(localStorage.getItem("tp:crashStreak")).not.toBeNull();
  });

  it("clears note snapshots older than 30 days once, when the chart starts", async () => {
    vi.useRealTimers();
    const g = globalThis as { indexedDB?: unknown; IDBKeyRange?: unknown };
    g.indexedDB = new IDBFactory();
    g.IDBKeyRange = IDBKeyRange;
    try {
      const blob = new Blob(["jpeg"], { type: "image/jpeg" });
      await putNoteShot({ key: "old", symbol: "ES", at: Date.now() - noteShotRetentionMs - 60_000, blob });
      await putNoteShot({ key: "new", symbol: "ES", at: Date.now() - 60_000, blob });
      renderHook(() => useChartStartDuties("tab-2"));
      await vi.waitFor(async () => expect(await storedKeys()).toEqual(["new"]));
    } finally {
      delete g.indexedDB;
    }
  });
});
