// Folded panel sections, remembered in one local-storage record shared by
// every window: a bare JSON object of section id -> true. An open section has
// no key. Storage errors are ignored: folding is a convenience, never a fault.

export const nestFoldsKey = "tp:nestFolds";

export type FoldStore = Pick<Storage, "getItem" | "setItem">;

function readRecord(store: FoldStore): Record<string, true> {
  try {
    const v: unknown = JSON.parse(store.getItem(nestFoldsKey) ?? "{}");
    if (!v || typeof v !== "object" || Array.isArray(v)) return {};
    const out: Record<string, true> = {};
    for (const [k, flag] of Object.entries(v)) if (flag === true) out[k] = true;
    return out;
  } catch {
    return {};
  }
}

export function isFolded(store: FoldStore, id: string): boolean {
  return readRecord(store)[id] === true;
}

export function storeFold(store: FoldStore, id: string, folded: boolean): void {
  try {
    const record = readRecord(store);
    if (folded) record[id] = true;
    else delete record[id];
    store.setItem(nestFoldsKey, JSON.stringify(record));
  } catch {
    // A full or refused storage leaves the section folded for this page only.
  }
}
