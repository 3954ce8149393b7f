// The futures the symbol picker lists, by group, and the ranking of matches as
// the user types.

import { catalogEntry, type FeedId } from "../../market/contracts";

export type SymbolGroup = "index" | "stock-futures" | "rates" | "fx" | "energy" | "metals";

export interface SymbolEntry {
  readonly code: string;
  readonly name: string;
  readonly kind: "future";
  readonly group: SymbolGroup;
  readonly exchange: string;
  readonly feeds: readonly FeedId[];
  /** Other names the entry is found by. */
  readonly aka: readonly string[];
}

export const pickerCatalog: readonly (readonly [string, string, SymbolGroup])[] = Object.freeze([
  ["ES", "E-mini S&P 500", "index"],
  ["MES", "Micro E-mini S&P 500", "index"],
  ["NQ", "E-mini Nasdaq-100", "index"],
  ["MNQ", "Micro E-mini Nasdaq-100", "index"],
  ["YM", "E-mini Dow", "index"],
  ["MYM", "Micro E-mini Dow", "index"],
  ["RTY", "E-mini Russell 2000", "index"],
  ["M2K", "Micro E-mini Russell 2000", "index"],
  ["ZB", "30-Year T-Bond", "rates"],
  ["ZN", "10-Year T-Note", "rates"],
  ["ZF", "5-Year T-Note", "rates"],
  ["ZT", "2-Year T-Note", "rates"],
  ["6E", "Euro FX", "fx"],
  ["6B", "British Pound", "fx"],
  ["6J", "Japanese Yen", "fx"],
  ["CL", "Crude Oil (WTI)", "energy"],
  ["MCL", "Micro Crude Oil", "energy"],
  ["NG", "Natural Gas (Henry Hub)", "energy"],
  ["GC", "Gold", "metals"],
  ["MGC", "Micro Gold", "metals"],
  ["SI", "Silver", "metals"],
  ["HG", "Copper", "metals"],
]);

const allFeeds: readonly FeedId[] = Object.freeze(["ib", "databento", "rithmic"]);

/** The registry of a catalogue; a code the contract catalogue lacks is a programming error. */
export function buildSymbolRegistry(rows: typeof pickerCatalog): readonly SymbolEntry[] {
  return Object.freeze(
    rows.map(([code, name, group]) => {
      const root = catalogEntry(code);
      if (root === undefined) throw new Error(`symbolRegistry: ${code} is not in FUTURES_CATALOG`);
      return Object.freeze({
        code,
        name,
        kind: "future" as const,
        group,
        exchange: root.exchange,
        feeds: allFeeds,
        aka: [],
      });
    }),
  );
}

export const symbolRegistry = buildSymbolRegistry(pickerCatalog);

export const symbolGroups: readonly { id: SymbolGroup; label: string }[] = Object.freeze([
  { id: "index", label: "Index" },
  { id: "stock-futures", label: "Stock futures" },
  { id: "rates", label: "Rates" },
  { id: "fx", label: "Currencies" },
  { id: "energy", label: "Energy" },
  { id: "metals", label: "Metals" },
]);

export type SymbolTab = "all" | SymbolGroup;

/** "All" and the groups that have at least one entry, in order. */
export const symbolTabs: readonly { id: SymbolTab; label: string }[] = Object.freeze([
  { id: "all" as const, label: "All" },
  ...symbolGroups.filter((g) => symbolRegistry.some((e) => e.group === g.id)),
]);

export const feedBadges: Readonly<Record<FeedId, string>> = Object.freeze({
  ib: "IB",
  databento: "Databento",
  rithmic: "Rithmic",
});

export const listedCodes: ReadonlySet<string> = new Set(symbolRegistry.map((e) => e.code));

/** {code, name} of every entry: also the watchboard's suggestions. */
export const symbolShortList: readonly { code: string; name: string }[] = Object.freeze(
  symbolRegistry.map((e) => ({ code: e.code, name: e.name })),
);

function rankOf(e: SymbolEntry, q: string): number | null {
  const aka = e.aka.map((a) => a.toUpperCase());
  const name = e.name.toUpperCase();
  if (e.code === q) return 0;
  if (aka.includes(q)) return 1;
  if (e.code.startsWith(q)) return 2;
  if (aka.some((a) => a.startsWith(q))) return 3;
  if (name.split(/[^A-Z0-9]+/).some((w) => w !== "" && w.startsWith(q))) return 4;
  if (e.code.includes(q)) return 5;
  if (name.includes(q)) return 6;
  return null;
}

/** The entries matching the query, best first; all of them for an empty query. */
export function searchSymbols(query: string, entries: readonly SymbolEntry[] = symbolRegistry): SymbolEntry[] {
  const q = String(query ?? "")
    .trim()
    .toUpperCase();
  if (q === "") return [...entries];
  const ranked: { e: SymbolEntry; rank: number; at: number }[] = [];
  entries.forEach((e, at) => {
    const rank = rankOf(e, q);
    if (rank !== null) ranked.push({ e, rank, at });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.at - b.at);
  return ranked.map((r) => r.e);
}

export interface PickerViewInput {
  query: string;
  tab: SymbolTab;
  recents: readonly string[];
  listedOnly: boolean;
}

export interface PickerView {
  recents: string[];
  entries: SymbolEntry[];
  /** The highlightable rows in order: recent codes, then entry codes. */
  rows: string[];
  /** The tab has no match while "All" has some. */
  noMatchInTab: boolean;
  /** Nothing matches and the query is not exactly a code. */
  nothing: boolean;
}

/** What the dialog lists for a query on a tab. */
export function pickerView({ query, tab, recents, listedOnly }: PickerViewInput): PickerView {
  const q = query.trim().toUpperCase();
  const matches = searchSymbols(q);
  const entries = tab === "all" ? matches : matches.filter((e) => e.group === tab);
  const shownRecents =
    tab === "all"
      ? recents.filter((c) => c.toUpperCase().includes(q) && (!listedOnly || listedCodes.has(c.toUpperCase())))
      : [];
  return {
    recents: shownRecents,
    entries,
    rows: [...shownRecents, ...entries.map((e) => e.code)],
    noMatchInTab: tab !== "all" && entries.length === 0 && matches.length > 0,
    nothing: matches.length === 0 && !listedCodes.has(q),
  };
}
