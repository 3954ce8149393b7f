// @vitest-environment jsdom
import type Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DatabentoKeyStore, readDatabentoKey, type SecretPort } from "./databento-key";
import { HistoryCache } from "../store/historyCache";
import { DATABENTO_KEY_SECRET } from "../core/secretFacility";
import { migrated, sqlitePort } from "../store/testing/sqliteTestDb";
import { databentoCostCheck, databentoCaller } from "./databento";

const KEY = "db-Xq7c9TESTKEYnotReal0000000000A";

// The secret facility as the store sees it; `failSet` makes saving fail the way
// a locked keyring does.
function secrets(failSet = false) {
  const held = new Map<string, string>();
  const port: SecretPort & { held: Map<string, string> } = {
    held,
    async get(name) {
      return held.get(name) ?? null;
    },
    async set(name, value) {
      if (failSet) throw new Error(`The secret store is locked, so ${value} was not saved.`);
      held.set(name, value);
    },
    async delete(name) {
      held.delete(name);
    },
  };
  return port;
}

function recordingLog() {
  const lines: string[] = [];
  const log = { warn: (...a: unknown[]) => lines.push(a.map(String).join(" ")) };
  return { lines, log };
}

let db: Database.Database;
let cache: HistoryCache;

beforeEach(() => {
  db = migrated();
  cache = new HistoryCache(sqlitePort(db));
  localStorage.clear();
});
afterEach(() => db.close());

// Every text the cache database holds, in every table.
function databaseText(): string {
  const tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all() as { name: string }[];
  return tables.map((t) => JSON.stringify(db.prepare(`SELECT * FROM "${t.name}"`).all())).join("\n");
}

function storageText(): string {
  const out: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i)!;
    out.push(k, localStorage.getItem(k) ?? "");
  }
  return out.join("\n");
}

describe("Databento key store", () => {
  it("moves a key of an earlier version out of the cache on the first read", async () => {
    await cache.setMeta("databento_key", KEY);
    const s = secrets();
    expect(await new DatabentoKeyStore(cache, s).read()).toBe(KEY);
    expect(s.held.get(DATABENTO_KEY_SECRET)).toBe(KEY);
    expect(await cache.getMeta("databento_key")).toBe("");
    expect(databaseText()).not.toContain(KEY);
    expect(await readDatabentoKey(cache, s)).toBe(KEY);
  });

  it("keeps the old entry, and still answers it, when saving into protected storage fails", async () => {
    await cache.setMeta("databento_key", KEY);
    const { lines, log } = recordingLog();
    const store = new DatabentoKeyStore(cache, secrets(true), log);
    expect(await store.read()).toBe(KEY);
    expect(await cache.getMeta("databento_key")).toBe(KEY);
    expect(await store.read()).toBe(KEY);
    expect(lines.length).toBeGreaterThan(0);
    expect(lines.join("\n")).not.toContain(KEY);
  });

  it("answers the empty text without a cache, without a key, or when reading fails", async () => {
    expect(await readDatabentoKey(null, secrets())).toBe("");
    expect(await readDatabentoKey(cache, secrets())).toBe("");
    const broken: SecretPort = { ...secrets(), get: async () => Promise.reject(new Error("no keyring")) };
    expect(await readDatabentoKey(cache, broken)).toBe("");
  });

  it("saves and clears only in protected storage; a cleared key does not come back from an old entry", async () => {
    const s = secrets();
    const store = new DatabentoKeyStore(cache, s);
    await store.save(KEY);
    expect(await store.read()).toBe(KEY);
    await expect(store.save("")).rejects.toThrow("There is no key to save.");
    await store.clear();
    expect(await store.read()).toBe("");

    await cache.setMeta("databento_key", KEY);
    const locked = new DatabentoKeyStore(cache, secrets(true));
    await locked.clear();
    expect(await locked.read()).toBe("");
  });

  it("never lands in local storage, the cache or a log on the way to a price check", async () => {
    const s = secrets();
    const { lines, log } = recordingLog();
    await new DatabentoKeyStore(cache, s, log).save(KEY);
    const sentKeys: unknown[] = [];
    const call = databentoCaller(async <T>(_name: string, args?: Record<string, unknown>) => {
      sentKeys.push(args?.key);
      return { status: 401, body: "" } as T;
    });
    const r = await databentoCostCheck("ES", 5, {
      key: () => readDatabentoKey(cache, s, log),
      call,
      now: () => Date.UTC(2026, 2, 16, 15),
    });
    expect(sentKeys.every((k) => k === KEY)).toBe(true);
    expect(JSON.stringify(r)).not.toContain(KEY);
    expect(storageText()).not.toContain(KEY);
    expect(databaseText()).not.toContain(KEY);
    expect(lines.join("\n")).not.toContain(KEY);
  });
});
