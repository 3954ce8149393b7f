// Where grid layouts are kept: each grid's own layout under "tp:grid:<label>" and
// the named layouts of every grid of every window in one list under
// "tp:grid:layouts". Both are plain JSON text (no store envelope), and no event
// tells other windows of a change. Every read goes through the layout gate; a
// storage that cannot be read reads as nothing, a write that fails answers false.

import { readStoreText, writeStoreText, type StoreWriteResult } from "../../store/stores";
import { normalizeGridLayout, type GridLayout, type SavedGridLayout } from "./gridLayout";

export { gridStateKey } from "../../store/gridKeys";

export const savedGridLayoutsKey = "tp:grid:layouts";

/** The text side of local storage; tests hand in their own. */
export interface LayoutTextStore {
  read(key: string): string | null;
  write(key: string, text: string): StoreWriteResult;
}

export const pageLayoutStore: LayoutTextStore = { read: readStoreText, write: writeStoreText };

function parse(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function asJson(value: unknown): string | null {
  try {
    return JSON.stringify(value);
  } catch {
    return null;
  }
}

/** The grid's stored layout, or null when absent, unreadable or invalid. */
export function readGridState(key: string, store: LayoutTextStore = pageLayoutStore): GridLayout | null {
  return normalizeGridLayout(parse(store.read(key)));
}

/** Stores the layout; false when the storage refused it (full, or not reachable). */
export function writeGridState(layout: GridLayout, key: string, store: LayoutTextStore = pageLayoutStore): boolean {
  const text = asJson(layout);
  return text !== null && store.write(key, text).ok;
}

const byName = (a: SavedGridLayout, b: SavedGridLayout) => a.name.localeCompare(b.name);

/** The named layouts sorted by name; entries without a name or with an invalid layout are left out. */
export function savedGridLayouts(store: LayoutTextStore = pageLayoutStore): SavedGridLayout[] {
  const list = parse(store.read(savedGridLayoutsKey));
  if (!Array.isArray(list)) return [];
  const out: SavedGridLayout[] = [];
  for (const item of list) {
    if (typeof item !== "object" || item === null || Array.isArray(item)) continue;
    const { name, layout, savedAt } = item as Record<string, unknown>;
    if (typeof name !== "string" || name === "") continue;
    const checked = normalizeGridLayout(layout);
    if (checked === null) continue;
    out.push({ name, layout: checked, savedAt: typeof savedAt === "number" && Number.isFinite(savedAt) ? savedAt : 0 });
  }
  return out.sort(byName);
}

function writeSaved(list: readonly SavedGridLayout[], store: LayoutTextStore): boolean {
  const text = asJson([...list].sort(byName));
  return text !== null && store.write(savedGridLayoutsKey, text).ok;
}

/**
 * Saves the layout under the trimmed name, replacing an entry of exactly that
 * name; invalid entries of the stored list fall away. False when the name is
 * empty or the storage refused the list.
 */
export function saveGridLayout(
  name: string,
  layout: GridLayout,
  nowMs: number = Date.now(),
  store: LayoutTextStore = pageLayoutStore,
): boolean {
  const trimmed = String(name ?? "").trim();
  if (trimmed === "") return false;
  const list = savedGridLayouts(store).filter((e) => e.name !== trimmed);
  list.push({ name: trimmed, layout, savedAt: nowMs });
  return writeSaved(list, store);
}

/** The layout saved under exactly that name (its cells with fresh ids), or null. */
export function loadGridLayout(name: string, store: LayoutTextStore = pageLayoutStore): GridLayout | null {
  return savedGridLayouts(store).find((e) => e.name === name)?.layout ?? null;
}

export function deleteGridLayout(name: string, store: LayoutTextStore = pageLayoutStore): boolean {
  return writeSaved(
    savedGridLayouts(store).filter((e) => e.name !== name),
    store,
  );
}
