// The one-time shift of stored minute-of-day settings from UTC minutes (older
// versions) to exchange time, per scope: a chart's preference key and the
// workspaces list. Each scope is marked "tp:szmig1:<scope>" = "1" (plain text)
// once done, so a record is never shifted twice.

import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { migrateMinuteSettings, migrateTabStates } from "../../analytics/sessionWindows";
import { pageStorage, readStore, writeStoreChecked } from "../../store/stores";
import { workspacesKey } from "./workspaces";

export const minuteMigrationPrefix = "tp:szmig1:";

/** The mark of a scope. */
export function minuteMigrationMark(scope: string): string {
  return minuteMigrationPrefix + scope;
}

/** True when the scope is marked, and also when local storage cannot be read (nothing is migrated then). */
export function isMigrated(scope: string): boolean {
  const s = pageStorage();
  if (!s) return true;
  try {
    return s.getItem(minuteMigrationMark(scope)) === "1";
  } catch {
    return true;
  }
}

/** Marks the scope as done; failures are ignored. */
export function markMigrated(scope: string): void {
  try {
    pageStorage()?.setItem(minuteMigrationMark(scope), "1");
  } catch {
    // unmarked: the scope is tried again at the next start
  }
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

/**
 * Migrates one scope unless it is marked. The mark is written only once the
 * rewritten value is stored (or when there is nothing to rewrite): a rewrite that
 * storage refused is tried again at the next start instead of leaving UTC minutes
 * behind for good.
 */
function migrateScope(scope: string, rewrite: (stored: unknown) => unknown): void {
  if (isMigrated(scope)) return;
  const stored = readStore<unknown>(scope);
  const next = stored === null ? undefined : rewrite(stored);
  if (next !== undefined && !writeStoreChecked(scope, next).ok) return;
  markMigrated(scope);
}

/** Runs the migration of a chart's preference key, then of the workspaces list, at the instant. */
export function migrateStoredPrefs(prefsKey: string, nowMs: number): void {
  migrateScope(prefsKey, (stored) =>
    isRecord(stored) ? migrateMinuteSettings(stored, exchangeTimeZone, nowMs) : undefined,
  );
  migrateScope(workspacesKey, (stored) => migrateTabStates(stored, exchangeTimeZone, nowMs));
}
