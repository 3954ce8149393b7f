// The settings dialog's file of every setting: the export of the whole of local
// storage as one JSON object of texts, its import back (written key by key; the
// page then reloads) and the texts the dialog shows for both.

import type { KeyValueStorage } from "../../store/stores";

export const notSettingsBackupText = "That file is not a Vellamont settings backup.";
export const settingsSavedText = "Saved to Downloads. Import this file to move your settings to another machine.";
/** The page reloads this long after an import or a restore, so the message can be read. */
export const settingsReloadDelayMs = 700;

/** "vellamont-settings-2026-03-04.json": the UTC date of the export. */
export function settingsFileName(nowMs: number): string {
  return `vellamont-settings-${new Date(nowMs).toISOString().slice(0, 10)}.json`;
}

/** Every key of the storage with its text, keys in order, as JSON indented by two spaces. */
export function exportSettingsText(storage: KeyValueStorage): string {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const k = storage.key(i);
    if (k !== null) keys.push(k);
  }
  keys.sort();
  const out: Record<string, string> = {};
  for (const k of keys) out[k] = storage.getItem(k) ?? "";
  return JSON.stringify(out, null, 2);
}

export type SettingsImport =
  | { readonly ok: true; readonly written: number; readonly refused: number }
  | { readonly ok: false; readonly error: string };

/**
 * Writes every text entry of a settings file into the storage. Only a JSON object is
 * a settings file: anything else (text that is not JSON, null, a list, a bare value,
 * which would write keys "0", "1"...) is refused and nothing is written. Entries
 * whose value is not a text are skipped; a write the storage refuses is counted.
 */
export function importSettingsText(text: string, storage: KeyValueStorage): SettingsImport {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { ok: false, error: notSettingsBackupText };
  }
  if (data === null || typeof data !== "object" || Array.isArray(data))
    return { ok: false, error: notSettingsBackupText };
  let written = 0;
  let refused = 0;
  for (const [key, value] of Object.entries(data as Record<string, unknown>)) {
    if (typeof value !== "string") continue;
    try {
      storage.setItem(key, value);
      written += 1;
    } catch {
      refused += 1;
    }
  }
  return { ok: true, written, refused };
}

/** The message line after an import. */
export function settingsImportMessage(result: SettingsImport): string {
  if (!result.ok) return result.error;
  if (result.refused === 0) return `Imported ${result.written} settings. Reloading...`;
  return `Imported ${result.written} settings; ${result.refused} could not be written (storage is full). Reloading...`;
}

export interface SettingsFileDeps {
  readonly storage: KeyValueStorage | null;
  readonly download: (fileName: string, text: string) => void;
  readonly reload: () => void;
  readonly later: (run: () => void, ms: number) => void;
  readonly now: () => number;
}

/** Downloads the file of every setting; answers the message line. */
export function exportSettings(deps: SettingsFileDeps): string {
  if (!deps.storage) return "Settings could not be read from this window's storage.";
  deps.download(settingsFileName(deps.now()), exportSettingsText(deps.storage));
  return settingsSavedText;
}

/** Imports a chosen settings file; answers the message line, and reloads the page shortly after a good file. */
export async function importSettingsFile(file: Blob, deps: SettingsFileDeps): Promise<string> {
  let text: string;
  try {
    text = await file.text();
  } catch {
    return notSettingsBackupText;
  }
  if (!deps.storage) return "Settings could not be written to this window's storage.";
  const result = importSettingsText(text, deps.storage);
  if (result.ok) deps.later(deps.reload, settingsReloadDelayMs);
  return settingsImportMessage(result);
}
