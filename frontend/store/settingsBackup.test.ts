// @vitest-environment jsdom
import type Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SqlPort } from "./historyCache";
import {
  backupProbe,
  backupSettings,
  backupsKept,
  bumpCrashStreak,
  clearCrashStreak,
  createBackupDbOpening,
  crashStreakKey,
  listBackups,
  newestBackupBefore,
  readCrashStreak,
  restoreBackup,
  type BackupDeps,
} from "./settingsBackup";
import { migrated, sqlitePort } from "./testing/sqliteTestDb";
import { readStore, wrapStoreValue } from "./stores";

let db: Database.Database;
let port: ReturnType<typeof sqlitePort>;
let clock: number;
let deps: BackupDeps;

beforeEach(() => {
  localStorage.clear();
  db = migrated();
  port = sqlitePort(db);
  clock = 1_000;
  deps = { db: createBackupDbOpening(async () => port), desktop: () => true, now: () => clock++ };
});
afterEach(() => db.close());

const rowCount = () => (db.prepare("SELECT COUNT(*) AS n FROM settings_backup").get() as { n: number }).n;

describe("settings backups in the cache database", () => {
  it("creates the table once, adds no row for unchanged settings and sends the statements with $n parameters", async () => {
    localStorage.setItem("tp:prefs", wrapStoreValue({ themeName: "calm" }));
    await backupSettings(deps);
    await backupSettings(deps);
    expect(rowCount()).toBe(1);
    localStorage.setItem("tp:keymap", wrapStoreValue({}));
    await backupSettings(deps);
    expect(rowCount()).toBe(2);
    expect(port.sent.map((s) => s.query)).toEqual([
      "CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)",
      "SELECT payload FROM settings_backup ORDER BY at DESC LIMIT 1",
      "INSERT INTO settings_backup (at, payload) VALUES ($1, $2)",
      "DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC LIMIT $1)",
      "SELECT payload FROM settings_backup ORDER BY at DESC LIMIT 1",
      "SELECT payload FROM settings_backup ORDER BY at DESC LIMIT 1",
      "INSERT INTO settings_backup (at, payload) VALUES ($1, $2)",
      "DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC LIMIT $1)",
    ]);
    expect(port.sent[2].values).toEqual([1000, '{"tp:prefs":"{\\"v\\":1,\\"data\\":{\\"themeName\\":\\"calm\\"}}"}']);
    expect(port.sent[3].values).toEqual([7]);
    expect(await listBackups(deps)).toEqual([
      { at: 1001, keys: 2 },
      { at: 1000, keys: 1 },
    ]);
  });

  it("an eighth distinct copy removes the oldest", async () => {
    for (let i = 0; i < 8; i++) {
      localStorage.setItem("tp:n", String(i));
      await backupSettings(deps);
    }
    expect(rowCount()).toBe(backupsKept);
    const ats = (await listBackups(deps)).map((b) => b.at);
    expect(ats).toEqual([1007, 1006, 1005, 1004, 1003, 1002, 1001]);
  });

  it("restoring keeps a copy of the present settings first and leaves keys the copy lacks", async () => {
    localStorage.setItem("tp:prefs", wrapStoreValue({ themeName: "calm" }));
    localStorage.setItem("tp:tabs", wrapStoreValue({ n: 1 }));
    await backupSettings(deps);
    localStorage.setItem("tp:prefs", wrapStoreValue({ themeName: "broken" }));
    localStorage.setItem("tp:later", "kept");
    expect(await restoreBackup(1000, deps)).toBe(2);
    expect(readStore("tp:prefs")).toEqual({ themeName: "calm" });
    expect(localStorage.getItem("tp:later")).toBe("kept");
    const list = await listBackups(deps);
    expect(list.map((b) => b.at)).toEqual([1001, 1000]);
    const present = db.prepare("SELECT payload FROM settings_backup WHERE at = 1001").get() as { payload: string };
    expect(JSON.parse(present.payload)["tp:prefs"]).toBe(wrapStoreValue({ themeName: "broken" }));
  });

  it("a copy that is not JSON restores nothing and answers 0, but the present copy is still taken", async () => {
    db.prepare(
      "CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)",
    ).run();
    db.prepare("INSERT INTO settings_backup (at, payload) VALUES (500, '{not json')").run();
    localStorage.setItem("tp:prefs", "x");
    expect(await listBackups(deps)).toEqual([{ at: 500, keys: 0 }]);
    expect(await restoreBackup(500, deps)).toBe(0);
    expect(rowCount()).toBe(2);
    expect(localStorage.getItem("tp:prefs")).toBe("x");
    expect(await restoreBackup(12345, deps)).toBe(0);
    expect(rowCount()).toBe(2);
  });

  it("does nothing outside the program, and tries to open again after a failed opening", async () => {
    localStorage.setItem("tp:prefs", "x");
    const outside = { ...deps, desktop: () => false };
    await backupSettings(outside);
    expect(await listBackups(outside)).toEqual([]);
    expect(await restoreBackup(1000, outside)).toBe(0);
    expect(port.sent).toEqual([]);

    let attempts = 0;
    const flaky = createBackupDbOpening(async (): Promise<SqlPort> => {
      attempts += 1;
      if (attempts === 1) throw new Error("database is locked");
      return port;
    });
    await backupSettings({ ...deps, db: flaky });
    expect(attempts).toBe(1);
    await backupSettings({ ...deps, db: flaky });
    await backupSettings({ ...deps, db: flaky });
    expect([attempts, rowCount()]).toEqual([2, 1]);
  });
});

describe("the crash streak", () => {
  const unreadable: [string, string][] = [
    ["a text count", JSON.stringify({ n: "2", first: 5 })],
    ["no first", JSON.stringify({ n: 2 })],
    ["not JSON", "{"],
    ["null", "null"],
  ];
  it.each(unreadable)("%s is no streak, and bumping starts at 1", (_name, text) => {
    localStorage.setItem(crashStreakKey, text);
    expect(readCrashStreak()).toBeNull();
    expect(bumpCrashStreak(77)).toEqual({ n: 1, first: 77 });
  });

  it("counts on from the first crash and ends when cleared", () => {
    expect(bumpCrashStreak(10)).toEqual({ n: 1, first: 10 });
    expect(bumpCrashStreak(20)).toEqual({ n: 2, first: 10 });
    expect(JSON.parse(localStorage.getItem(crashStreakKey)!)).toEqual({ n: 2, first: 10 });
    clearCrashStreak();
    expect(readCrashStreak()).toBeNull();
  });

  it("offers the newest copy taken strictly before the streak began", () => {
    const list = [
      { at: 300, keys: 1 },
      { at: 200, keys: 1 },
      { at: 100, keys: 1 },
    ];
    expect(newestBackupBefore(list, 300)).toBe(200);
    expect(newestBackupBefore(list, 301)).toBe(300);
    expect(newestBackupBefore(list, 100)).toBeNull();
    expect(newestBackupBefore([], 5)).toBeNull();
  });
});

describe("the desktop check's backup probe", () => {
  it("answers ok once the newest copy holds the present settings", async () => {
    localStorage.setItem("tp:prefs", "x");
    expect(await backupProbe(deps)).toEqual({ ok: true, rows: 1 });
    expect(await backupProbe(deps)).toEqual({ ok: true, rows: 1 });
    const broken = { ...deps, db: async () => Promise.reject(new Error("That database is not configured.")) };
    expect(await backupProbe(broken)).toEqual({ ok: false, rows: 0, error: "That database is not configured." });
  });
});
