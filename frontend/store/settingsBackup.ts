// Copies of the whole of local storage in the cache database, so that settings
// survive a storage wipe, the crash streak that tells the crash screen when
// crashes keep coming, and the crash-report switch that a reset turns back off.
//
// Backups exist only inside the program (the database is reached through the
// shell's SQL facility). Every failure here is swallowed: a backup is a safety net,
// never a reason for a window to fail.

import { isDesktop } from "../core/core";
import type { SqlPort } from "./historyCache";
import { pageStorage, type KeyValueStorage } from "./stores";

export const backupsKept = 7;
export const crashStreakKey = "tp:crashStreak";
/** The user's switch for automatic crash reports. */
export const crashReportsKey = "tp:crashReports";
/** A chart that has run this long ends the crash streak (and the main chart takes a backup). */
export const chartSettledMs = 8_000;

export interface CrashStreak {
  /** Crashes in a row. */
  n: number;
  /** Epoch ms of the first crash of the streak. */
  first: number;
}

export interface BackupInfo {
  at: number;
  /** Keys in the copy; 0 when it cannot be read. */
  keys: number;
}

const createTable =
  "CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)";
const newestPayload = "SELECT payload FROM settings_backup ORDER BY at DESC LIMIT 1";
const insertBackup = "INSERT INTO settings_backup (at, payload) VALUES ($1, $2)";
const pruneBackups =
  "DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC LIMIT $1)";
const allBackups = "SELECT at, payload FROM settings_backup ORDER BY at DESC";
const payloadAt = "SELECT payload FROM settings_backup WHERE at = $1 LIMIT 1";

/** The opened database with the table ensured; the first call opens, a failed opening is tried again next time. */
export function createBackupDbOpening(load: () => Promise<SqlPort>): () => Promise<SqlPort> {
  let pending: Promise<SqlPort> | null = null;
  return () => {
    if (pending === null) {
      const attempt = load().then(async (db) => {
        await db.execute(createTable);
        return db;
      });
      pending = attempt;
      attempt.catch(() => {
        if (pending === attempt) pending = null;
      });
    }
    return pending;
  };
}

/** The cache database through the SQL facility (the client is loaded on first use). */
export const openBackupDb = createBackupDbOpening(async () => {
  const facility = await import("../core/sqlFacility");
  return facility.openDatabase(facility.HISTORY_DB_ADDRESS);
});

export interface BackupDeps {
  db?: () => Promise<SqlPort>;
  desktop?: () => boolean;
  storage?: KeyValueStorage | null;
  now?: () => number;
}

interface Resolved {
  db: () => Promise<SqlPort>;
  desktop: boolean;
  storage: KeyValueStorage | null;
  now: () => number;
}

function resolve(deps: BackupDeps): Resolved {
  return {
    db: deps.db ?? openBackupDb,
    desktop: (deps.desktop ?? isDesktop)(),
    storage: deps.storage === undefined ? pageStorage() : deps.storage,
    now: deps.now ?? Date.now,
  };
}

/**
 * Every key of local storage with its text, as one JSON object text. Keys are sorted
 * so that unchanged settings always give the same text, whatever order the storage
 * lists them in.
 */
export function settingsSnapshot(s: KeyValueStorage): string {
  const keys: string[] = [];
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i);
    if (k !== null) keys.push(k);
  }
  keys.sort();
  const out: Record<string, string> = {};
  for (const k of keys) out[k] = s.getItem(k) ?? "";
  return JSON.stringify(out);
}

async function takeBackup(r: Resolved): Promise<void> {
  if (!r.desktop || !r.storage) return;
  try {
    const snapshot = settingsSnapshot(r.storage);
    const db = await r.db();
    const newest = await db.select<{ payload: unknown }>(newestPayload);
    if (newest.length > 0 && newest[0].payload === snapshot) return;
    await db.execute(insertBackup, [r.now(), snapshot]);
    await db.execute(pruneBackups, [backupsKept]);
  } catch {
    // no copy this time; the next start tries again
  }
}

/** Keeps a copy of all settings unless the newest copy is the same (the newest seven are kept). */
export function backupSettings(deps: BackupDeps = {}): Promise<void> {
  return takeBackup(resolve(deps));
}

function payloadRecord(payload: unknown): Record<string, unknown> | null {
  if (typeof payload !== "string") return null;
  try {
    const parsed = JSON.parse(payload) as unknown;
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The copies, newest first; empty outside the program or when the database cannot be read. */
export async function listBackups(deps: BackupDeps = {}): Promise<BackupInfo[]> {
  const r = resolve(deps);
  if (!r.desktop) return [];
  try {
    const db = await r.db();
    const rows = await db.select<{ at: unknown; payload: unknown }>(allBackups);
    return rows.map((row) => {
      const rec = payloadRecord(row.payload);
      return { at: Number(row.at), keys: rec ? Object.keys(rec).length : 0 };
    });
  } catch {
    return [];
  }
}

/**
 * Writes back every text of the copy taken at `at`, after keeping a copy of the
 * present settings. Keys that the copy does not hold stay as they are. Answers the
 * number of keys written (0 when there is nothing to restore); the caller reloads
 * the page when it is above 0.
 */
export async function restoreBackup(at: number, deps: BackupDeps = {}): Promise<number> {
  const r = resolve(deps);
  if (!r.desktop || !r.storage) return 0;
  try {
    const db = await r.db();
    const rows = await db.select<{ payload: unknown }>(payloadAt, [at]);
    if (rows.length === 0) return 0;
    await takeBackup(r);
    const rec = payloadRecord(rows[0].payload);
    if (!rec) return 0;
    let written = 0;
    for (const [k, v] of Object.entries(rec)) {
      if (typeof v !== "string") continue;
      try {
        r.storage.setItem(k, v);
        written += 1;
      } catch {
        // a key that cannot be written keeps its present value
      }
    }
    return written;
  } catch {
    return 0;
  }
}

/** The largest `at` below t, or null. */
export function newestBackupBefore(backups: readonly BackupInfo[], t: number): number | null {
  let best: number | null = null;
  for (const b of backups) if (b.at < t && (best === null || b.at > best)) best = b.at;
  return best;
}

export function readCrashStreak(storage: KeyValueStorage | null = pageStorage()): CrashStreak | null {
  try {
    const text = storage?.getItem(crashStreakKey);
    if (!text) return null;
    const rec = JSON.parse(text) as { n?: unknown; first?: unknown } | null;
    if (!rec || typeof rec !== "object") return null;
    const { n, first } = rec;
    if (typeof n !== "number" || !Number.isFinite(n) || typeof first !== "number" || !Number.isFinite(first))
      return null;
    return { n, first };
  } catch {
    return null;
  }
}

/** Counts one more crash at nowMs, stores the streak and answers it. */
export function bumpCrashStreak(nowMs: number, storage: KeyValueStorage | null = pageStorage()): CrashStreak {
  const current = readCrashStreak(storage);
  const next = current ? { n: current.n + 1, first: current.first } : { n: 1, first: nowMs };
  try {
    storage?.setItem(crashStreakKey, JSON.stringify(next));
  } catch {
    // the screen still shows this crash's count
  }
  return next;
}

export function clearCrashStreak(storage: KeyValueStorage | null = pageStorage()): void {
  try {
    storage?.removeItem(crashStreakKey);
  } catch {
    // storage refused: the streak goes on
  }
}

export function clearCrashReports(): void {
  try {
    localStorage.removeItem(crashReportsKey);
  } catch {
    // storage refused: the switch keeps its value
  }
}

/**
 * Takes a backup through the SQL facility and lists the copies, for the desktop
 * check: ok when the newest copy holds the present settings.
 */
export async function backupProbe(deps: BackupDeps = {}): Promise<{ ok: boolean; rows: number; error?: string }> {
  const r = resolve(deps);
  try {
    await takeBackup(r);
    const list = await listBackups(deps);
    const db = await r.db();
    const newest = await db.select<{ payload: unknown }>(newestPayload);
    const same = !!r.storage && newest.length > 0 && newest[0].payload === settingsSnapshot(r.storage);
    return same && list.length > 0
      ? { ok: true, rows: list.length }
      : { ok: false, rows: list.length, error: "The newest backup does not hold the present settings." };
  } catch (e) {
    return { ok: false, rows: 0, error: e instanceof Error ? e.message : String(e) };
  }
}
