// The command palette's rules: an entry's match against the typed query, the list
// shown for a query, and the keys of its input. Plain functions, run on every
// keystroke over every entry.

export interface PaletteCommand {
  /** Unique in its list. */
  readonly id: string;
  readonly label: string;
  readonly group?: string;
  /** An icon name of the UI kit. */
  readonly icon?: string;
  /** Shown as a key chip. */
  readonly hint?: string;
  /** Space-separated words the entry is also found by. */
  readonly keywords?: string;
  readonly run: () => void;
}

// An entry's searchable text, made once per entry object (the list is rebuilt only
// when what its labels show changes).
const searchTexts = new WeakMap<PaletteCommand, string>();

function searchText(entry: PaletteCommand): string {
  let text = searchTexts.get(entry);
  if (text === undefined) {
    text = [entry.label, entry.group ?? "", entry.hint ?? "", entry.keywords ?? ""].join(" ").toLowerCase();
    searchTexts.set(entry, text);
  }
  return text;
}

/** The query's words: trimmed, lower-cased, split at runs of white space. */
export function paletteWords(query: string): string[] {
  const t = query.trim().toLowerCase();
  return t === "" ? [] : t.split(/\s+/);
}

/** True when every word of the query occurs in the entry's label, group, hint or keywords (in any order). */
export function paletteMatches(entry: PaletteCommand, query: string): boolean {
  return matchesWords(entry, paletteWords(query));
}

function matchesWords(entry: PaletteCommand, words: readonly string[]): boolean {
  if (words.length === 0) return true;
  const text = searchText(entry);
  for (const w of words) if (!text.includes(w)) return false;
  return true;
}

/** The rows shown for a query: every entry for an empty query, else the matching ones in their order. */
export function paletteRows(entries: readonly PaletteCommand[], query: string): readonly PaletteCommand[] {
  const words = paletteWords(query);
  if (words.length === 0) return entries;
  return entries.filter((e) => matchesWords(e, words));
}

export type PaletteKeyStep =
  { readonly kind: "move"; readonly index: number } | { readonly kind: "run" } | { readonly kind: "close" };

/** What a key in the palette's input does with `rows` rows and the active one at `index`; null for other keys. */
export function paletteKeyStep(key: string, index: number, rows: number): PaletteKeyStep | null {
  const last = Math.max(0, rows - 1);
  switch (key) {
    case "ArrowDown":
      return { kind: "move", index: Math.min(last, index + 1) };
    case "ArrowUp":
      return { kind: "move", index: Math.max(0, index - 1) };
    case "Enter":
      return { kind: "run" };
    case "Escape":
      return { kind: "close" };
    default:
      return null;
  }
}
