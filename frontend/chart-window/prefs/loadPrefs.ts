// Where a chart's stored settings come from when it starts: its own record under
// its preference key (migrated once to exchange-time minutes), else a copy of the
// main chart's, else the all-off record at a first run; and the one-time marks
// that guard the resets the reading applies.

import { migrateStoredPrefs } from "./minuteMigration";
import { mainPrefsKey, startingPrefs } from "./prefPresets";
import { readStore, readStoreText, writeStoreText } from "../../store/stores";

export const railCollapseMark = "tp:rail-collapse-206";
export const volnumsRestoreMark = "tp:volnums-restore";

/** Per chart: the equity-index roots were added to its continuous roots once. */
export function continuousDefaultMark(prefsKey: string): string {
  return `tp:continuous-default:${prefsKey}`;
}

export function isMarked(key: string): boolean {
  return readStoreText(key) === "1";
}

/** Writes a mark as the plain text "1"; a refused write is ignored (the reset runs again next time). */
export function writeMark(key: string): void {
  writeStoreText(key, "1");
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

export interface LoadedPrefs {
  /** The stored record to read the settings from. */
  readonly record: Record<string, unknown>;
  /** It is the chart's own record. */
  readonly own: boolean;
}

/**
 * The chart's stored record: its own; else, for any chart but main, a copy of the
 * main chart's (a new window starts with main's look); else a copy of the all-off
 * record, and then the two first-run marks are written so that a first run gets
 * neither one-time reset. A record that cannot be read counts as absent.
 */
export function loadWindowPrefs(prefsKey: string, nowMs: number): LoadedPrefs {
  migrateStoredPrefs(prefsKey, nowMs);
  const own = isRecord(readStore<unknown>(prefsKey));
  const record = startingPrefs(prefsKey);
  const fromMain = !own && prefsKey !== mainPrefsKey && isRecord(readStore<unknown>(mainPrefsKey));
  if (!own && !fromMain) {
    writeMark(railCollapseMark);
    writeMark(volnumsRestoreMark);
  }
  return { record, own };
}
