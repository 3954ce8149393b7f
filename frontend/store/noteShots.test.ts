import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import {
  deleteNoteShot,
  getNoteShot,
  noteShotKey,
  noteShotRetentionMs,
  noteShotsDbName,
  pruneNoteShots,
  putNoteShot,
} from "./noteShots";

const g = globalThis as { indexedDB?: unknown; IDBKeyRange?: unknown };
const NOW = Date.UTC(2026, 0, 20, 15);
const jpeg = (text: string) => new Blob([text], { type: "image/jpeg" });
const shot = (key: string, at: number) => ({ key, symbol: "ES", at, blob: jpeg(key) });

beforeEach(() => {
  g.indexedDB = new IDBFactory();
  g.IDBKeyRange = IDBKeyRange;
});
afterEach(() => {
  delete g.indexedDB;
});

/** True when no connection is left open: an upgrade to version 2 is not blocked. */
function upgradeUnblocked(): Promise<boolean> {
  return new Promise((resolve) => {
    const req = (g.indexedDB as IDBFactory).open(noteShotsDbName, 2);
    req.onblocked = () => resolve(false);
    req.onsuccess = () => {
      req.result.close();
      resolve(true);
    };
    req.onerror = () => resolve(false);
  });
}

describe("the note snapshot store", () => {
  it("stores a picture and reads it back; an absent key reads as null", async () => {
    await putNoteShot(shot("s:1:1", NOW));
    const blob = await getNoteShot("s:1:1");
    expect(blob).toBeInstanceOf(Blob);
    expect(await blob!.text()).toBe("s:1:1");
    expect(await getNoteShot("s:9:9")).toBeNull();
    await deleteNoteShot("s:1:1");
    expect(await getNoteShot("s:1:1")).toBeNull();
    expect(await upgradeUnblocked()).toBe(true);
  });

  it("prunes below now − 30 days, the bound itself kept", async () => {
    const bound = NOW - noteShotRetentionMs;
    const shots = [
      ["at-bound", bound],
      ["one-ms-older", bound - 1],
      ["forty-days", NOW - 40 * 86_400_000],
      ["today", NOW],
    ] as const;
    for (const [key, at] of shots) await putNoteShot(shot(key, at));
    expect(await pruneNoteShots(NOW)).toBe(2);
    const left = await Promise.all(shots.map(([key]) => getNoteShot(key).then((b) => b !== null)));
    expect(left).toEqual([true, false, false, true]);
    expect(await pruneNoteShots(NOW)).toBe(0);
    expect(await upgradeUnblocked()).toBe(true);
  });

  it("closes the database after a failed transaction too", async () => {
    // A record without its key path makes the put throw inside the transaction.
    await expect(putNoteShot({ symbol: "ES", at: NOW, blob: jpeg("x") } as never)).rejects.toBeTruthy();
    expect(await upgradeUnblocked()).toBe(true);
  });

  it("makes keys from the instant and a counter per window", () => {
    const a = noteShotKey(1_736_000_000_123.7);
    const b = noteShotKey(1_736_000_000_123.7);
    expect(a).toMatch(/^s:1736000000123:\d+$/);
    expect(Number(b.split(":")[2])).toBe((Number(a.split(":")[2]) + 1) % 1_000_000);
  });
});

/** An IndexedDB whose open request ends the way `end` says. */
function openEnds(end: (req: Record<string, unknown>) => void) {
  return {
    open() {
      const req: Record<string, unknown> = {};
      queueMicrotask(() => end(req));
      return req;
    },
  };
}

describe("when the database cannot be opened", () => {
  const failure = new Error("disk is full");
  it.each([
    ["no IndexedDB", undefined, "IndexedDB unavailable"],
    [
      "an open that throws",
      {
        open() {
          throw failure;
        },
      },
      "disk is full",
    ],
    [
      "an open error with the request's error",
      openEnds((r) => ((r.error = failure), (r.onerror as () => void)())),
      "disk is full",
    ],
    ["an open error without one", openEnds((r) => (r.onerror as () => void)()), "IndexedDB open failed"],
    ["a blocked open", openEnds((r) => (r.onblocked as () => void)()), "IndexedDB blocked"],
  ])("%s: put fails with its text, get reads null, prune counts 0, delete passes", async (_, factory, text) => {
    g.indexedDB = factory;
    await expect(putNoteShot(shot("k", NOW))).rejects.toThrow(text);
    expect(await getNoteShot("k")).toBeNull();
    expect(await pruneNoteShots(NOW)).toBe(0);
    await expect(deleteNoteShot("k")).resolves.toBeUndefined();
  });
});
