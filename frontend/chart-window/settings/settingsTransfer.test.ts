import { describe, expect, it, vi } from "vitest";
import type { KeyValueStorage } from "../../store/stores";
import {
  exportSettings,
  exportSettingsText,
  importSettingsFile,
  importSettingsText,
  notSettingsBackupText,
  settingsFileName,
  settingsImportMessage,
  settingsReloadDelayMs,
  settingsSavedText,
  type SettingsFileDeps,
} from "./settingsTransfer";

/** A storage of texts that refuses the keys listed as full. */
function memory(
  initial: Record<string, string> = {},
  full: readonly string[] = [],
): KeyValueStorage & {
  data: Map<string, string>;
} {
  const data = new Map(Object.entries(initial));
  return {
    data,
    get length() {
      return data.size;
    },
    key: (i: number) => [...data.keys()][i] ?? null,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (full.includes(k)) throw new DOMException("quota", "QuotaExceededError");
      data.set(k, v);
    },
    removeItem: (k: string) => void data.delete(k),
  };
}

describe("the settings file", () => {
  it("holds every key's text, and an import of it restores every key", () => {
    const from = memory({
      "tp:prefs": '{"v":1,"data":{"view":"composite"}}',
      "tp:prefs:chart-2": "{}",
      "tp:toured": "1",
    });
    const text = exportSettingsText(from);
    expect(text).toContain('\n  "tp:prefs": ');
    const to = memory({ "tp:toured": "0" });
    expect(importSettingsText(text, to)).toEqual({ ok: true, written: 3, refused: 0 });
    expect(Object.fromEntries(to.data)).toEqual(Object.fromEntries(from.data));
  });

  it("is named by the UTC date of the export", () => {
    expect(settingsFileName(Date.UTC(2026, 2, 4, 23, 59))).toBe("vellamont-settings-2026-03-04.json");
  });

  it.each([
    ["text that is not JSON", "not json {"],
    ["null", "null"],
    ["a list, which would write keys 0 and 1", '["a", "b"]'],
    ["a bare text", '"tp:prefs"'],
    ["a number", "42"],
  ])("refuses %s and writes nothing", (_name, text) => {
    const to = memory();
    expect(importSettingsText(text, to)).toEqual({ ok: false, error: notSettingsBackupText });
    expect(to.data.size).toBe(0);
  });

  it("skips values that are not texts and counts the writes the storage refused", () => {
    const to = memory({}, ["tp:big"]);
    const result = importSettingsText(JSON.stringify({ a: "1", n: 2, o: { x: 1 }, "tp:big": "x".repeat(10) }), to);
    expect(result).toEqual({ ok: true, written: 1, refused: 1 });
    expect(settingsImportMessage(result)).toBe(
      "Imported 1 settings; 1 could not be written (storage is full). Reloading...",
    );
    expect(settingsImportMessage({ ok: true, written: 0, refused: 0 })).toBe("Imported 0 settings. Reloading...");
  });
});

describe("the dialog's export and import", () => {
  function deps(storage: KeyValueStorage | null) {
    return {
      storage,
      download: vi.fn<SettingsFileDeps["download"]>(),
      reload: vi.fn<SettingsFileDeps["reload"]>(),
      later: vi.fn<SettingsFileDeps["later"]>(),
      now: () => Date.UTC(2026, 0, 6),
    } satisfies SettingsFileDeps;
  }

  it("downloads the file and says where it went", () => {
    const d = deps(memory({ k: "v" }));
    expect(exportSettings(d)).toBe(settingsSavedText);
    expect(d.download).toHaveBeenCalledWith("vellamont-settings-2026-01-06.json", '{\n  "k": "v"\n}');
  });

  it("reloads after a good file, and not after a refused one", async () => {
    const d = deps(memory());
    const good = await importSettingsFile(new Blob(['{"k":"v"}']), d);
    expect(good).toBe("Imported 1 settings. Reloading...");
    expect(d.later).toHaveBeenCalledWith(d.reload, settingsReloadDelayMs);
    const bad = await importSettingsFile(new Blob(["[1,2]"]), d);
    expect(bad).toBe(notSettingsBackupText);
    expect(d.later).toHaveBeenCalledTimes(1);
  });
});
