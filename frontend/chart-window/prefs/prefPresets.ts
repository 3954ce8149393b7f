// What a chart window starts from, the per-symbol memory of its settings, and the
// operations that rewrite every window's preference record at once: the built-in
// preset with its undo copy, and the reset to the all-off record.
//
// Every window keeps its record under "tp:prefs" (the window "main") or
// "tp:prefs:" + its label. The rewrites work over every such key found in local
// storage plus the current window's own, so windows that are closed right now are
// rewritten too and open windows pick the change up when they reload.

import { clearCrashReports } from "../../store/settingsBackup";
import { allOffPrefs, defaultPrefs, readingPrefKeys } from "./chartPrefs";
import {
  isStoreEnvelope,
  pageStorage,
  readStore,
  wrapStoreValue,
  writeStore,
  type KeyValueStorage,
} from "../../store/stores";

export type PrefsRecord = Record<string, unknown>;

export const mainPrefsKey = "tp:prefs";
const windowPrefsPrefix = "tp:prefs:";
export const symbolPrefsPrefix = "symprefs:";
export const captainUndoKey = "tp:captain-undo";

/** Keys of a chart's record that belong to its window, never to a symbol. */
export const perWindowPrefKeys = Object.freeze([
  "theme",
  "timezone",
  "drawings",
  "cameraDrawings",
  "manualLines",
  "manualZones",
] as const);

/**
 * Switches that came in after many records were stored: a record that lacks one
 * reads it as off, although the defaults (and so the preset and the resets) turn
 * them on.
 */
export const offWhenAbsentPrefKeys = Object.freeze(["notesSnapOn", "planOutcomesOn"] as const);

export interface PresetDeps {
  storage?: KeyValueStorage;
  reload?: () => void;
  toast?: (message: string, tone: "error") => void;
  now?: () => number;
}

export const captainUndoFailedText =
  "Your current settings could not be kept for undo, so the preset was not applied. Nothing was changed.";

const reloadPage = () => window.location.reload();

function isRecord(value: unknown): value is PrefsRecord {
  return !!value && typeof value === "object" && !Array.isArray(value);
}

function copyOf<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** "symprefs:" + root. */
export function symbolPrefsKey(root: string): string {
  return symbolPrefsPrefix + root;
}

/** The record without its per-window keys; the input is left as it is. */
export function symbolPrefsOf(record: PrefsRecord): PrefsRecord {
  const out: PrefsRecord = { ...record };
  for (const k of perWindowPrefKeys) delete out[k];
  return out;
}

/** A symbol's remembered settings laid over the chart's, keeping the chart's theme and time zone. */
export function withSymbolPrefs(current: PrefsRecord, remembered: PrefsRecord): PrefsRecord {
  const out: PrefsRecord = { ...current, ...symbolPrefsOf(remembered) };
  for (const k of ["theme", "timezone"]) {
    if (k in current) out[k] = current[k];
    else delete out[k];
  }
  return out;
}

/** The remembered settings of a root, or null. */
export function readSymbolPrefs(root: string): PrefsRecord | null {
  const v = readStore<unknown>(symbolPrefsKey(root));
  return isRecord(v) ? v : null;
}

/** Remembers the chart's settings for a root (failures are ignored: it is a convenience). */
export function writeSymbolPrefs(root: string, record: PrefsRecord): void {
  writeStore(symbolPrefsKey(root), symbolPrefsOf(record));
}

/** A record with every key the defaults give filled in; the late switches read off when absent. */
export function prefsWithDefaults(record: PrefsRecord): PrefsRecord {
  const out: PrefsRecord = { ...copyOf(defaultPrefs as unknown as PrefsRecord), ...record };
  for (const k of offWhenAbsentPrefKeys) out[k] = record[k] === true;
  return out;
}

/**
 * The record a window opens with: its own; else a copy of the main window's; else
 * the all-off record.
 */
export function startingPrefs(key: string): PrefsRecord {
  const own = readStore<unknown>(key);
  if (isRecord(own)) return own;
  const main = key === mainPrefsKey ? null : readStore<unknown>(mainPrefsKey);
  if (isRecord(main)) return copyOf(main);
  return copyOf(allOffPrefs as unknown as PrefsRecord);
}

function keysOf(s: KeyValueStorage): string[] {
  const out: string[] = [];
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i);
    if (k !== null) out.push(k);
  }
  return out;
}

/** "tp:prefs", every "tp:prefs:" key, and the current window's key. */
export function preferenceKeys(s: KeyValueStorage, currentKey: string): string[] {
  const found = keysOf(s).filter((k) => k === mainPrefsKey || k.startsWith(windowPrefsPrefix));
  if (!found.includes(currentKey)) found.push(currentKey);
  return found.sort();
}

/** Every "symprefs:" key. */
export function perSymbolKeys(s: KeyValueStorage): string[] {
  return keysOf(s)
    .filter((k) => k.startsWith(symbolPrefsPrefix))
    .sort();
}

function storedRecord(s: KeyValueStorage, key: string): PrefsRecord {
  let text: string | null = null;
  try {
    text = s.getItem(key);
  } catch {
    return {};
  }
  if (!text) return {};
  try {
    const parsed = JSON.parse(text) as unknown;
    const data = isStoreEnvelope(parsed) ? parsed.data : parsed;
    return isRecord(data) ? data : {};
  } catch {
    return {};
  }
}

function putRecord(s: KeyValueStorage, key: string, record: PrefsRecord): void {
  try {
    s.setItem(key, wrapStoreValue(record));
  } catch {
    // a window whose record cannot be written keeps its old one
  }
}

function remove(s: KeyValueStorage, key: string): void {
  try {
    s.removeItem(key);
  } catch {
    // storage refused: the key stays
  }
}

/** Rewrites every window's record and forgets every symbol's remembered settings. */
function rewriteAllWindows(
  s: KeyValueStorage,
  currentKey: string,
  rewrite: (record: PrefsRecord, key: string) => PrefsRecord,
): void {
  for (const key of preferenceKeys(s, currentKey)) putRecord(s, key, rewrite(storedRecord(s, key), key));
  for (const key of perSymbolKeys(s)) remove(s, key);
}

interface CaptainUndo {
  savedAt: number;
  prefs: Record<string, string | null>;
  memory: Record<string, string>;
}

function textOf(s: KeyValueStorage, key: string): string | null {
  try {
    return s.getItem(key);
  } catch {
    return null;
  }
}

export function hasCaptainUndo(storage: KeyValueStorage | null = pageStorage()): boolean {
  return !!storage && textOf(storage, captainUndoKey) !== null;
}

/**
 * Lays the built-in preset over every window: each record keeps its own keys, with
 * every default key replacing them; the current window opens its Workspace section.
 * The settings from before the first application are kept once for
 * `restoreCaptainUndo`. When they cannot be kept, nothing is changed and the user
 * is told. Answers whether the preset was applied.
 */
export function applyCaptainPreset(key: string, deps: PresetDeps = {}): boolean {
  const s = deps.storage ?? pageStorage();
  if (!s) return false;
  if (textOf(s, captainUndoKey) === null) {
    const undo: CaptainUndo = { savedAt: (deps.now ?? Date.now)(), prefs: {}, memory: {} };
    for (const k of preferenceKeys(s, key)) undo.prefs[k] = textOf(s, k);
    for (const k of perSymbolKeys(s)) {
      const t = textOf(s, k);
      if (t !== null) undo.memory[k] = t;
    }
    try {
      s.setItem(captainUndoKey, JSON.stringify(undo));
    } catch {
      // Without the copy the preset could not be undone: leave every window as it is.
      deps.toast?.(captainUndoFailedText, "error");
      return false;
    }
  }
  const before = storedRecord(s, key);
  const presetDefaults = defaultPrefs as unknown as PrefsRecord;
  rewriteAllWindows(s, key, (record, k) => {
    const next: PrefsRecord = { ...record, ...copyOf(presetDefaults) };
    if (k === key) {
      const open = isRecord(before.openSections) ? before.openSections : {};
      next.openSections = { ...open, Workspace: true };
    }
    return next;
  });
  (deps.reload ?? reloadPage)();
  return true;
}

/** Puts back every text saved by the first preset, removes the copy and reloads; false when there is no usable copy. */
export function restoreCaptainUndo(deps: Omit<PresetDeps, "toast" | "now"> = {}): boolean {
  const s = deps.storage ?? pageStorage();
  if (!s) return false;
  const text = textOf(s, captainUndoKey);
  if (text === null) return false;
  let undo: unknown;
  try {
    undo = JSON.parse(text);
  } catch {
    return false;
  }
  if (!isRecord(undo) || !isRecord(undo.prefs) || !isRecord(undo.memory)) return false;
  for (const [k, v] of Object.entries(undo.prefs)) {
    if (v === null) remove(s, k);
    else if (typeof v === "string") {
      try {
        s.setItem(k, v);
      } catch {
        // a record that cannot be put back keeps the preset's values
      }
    }
  }
  for (const k of perSymbolKeys(s)) remove(s, k);
  for (const [k, v] of Object.entries(undo.memory)) {
    if (typeof v !== "string") continue;
    try {
      s.setItem(k, v);
    } catch {
      // as above
    }
  }
  remove(s, captainUndoKey);
  (deps.reload ?? reloadPage)();
  return true;
}

/**
 * Rewrites every window's record as the all-off record plus those of `keep` that the
 * record defines, and forgets every symbol's remembered settings. The caller reloads.
 */
export function resetPrefsKeeping(
  key: string,
  keep: readonly string[],
  storage: KeyValueStorage | null = pageStorage(),
): void {
  if (!storage) return;
  const off = allOffPrefs as unknown as PrefsRecord;
  rewriteAllWindows(storage, key, (record) => {
    const next = copyOf(off);
    for (const k of keep) if (record[k] !== undefined) next[k] = record[k];
    return next;
  });
}

/** Every window's chart preferences back to off (reading settings kept), and crash reports back to off. */
export function resetSettingsForCrash(storage: KeyValueStorage | null = pageStorage()): void {
  resetPrefsKeeping(mainPrefsKey, readingPrefKeys, storage);
  clearCrashReports();
}

/** True when the built-in preset (the default preferences) has keys: the Workspace section then offers it. */
export function hasDefaultPrefs(preset: Readonly<PrefsRecord> = defaultPrefs): boolean {
  return Object.keys(preset).length > 0;
}
