// The symbols the user picked last, newest first, shared by every chart and grid
// of every window ("tp:recentSymbols", in the store envelope).

import { readStore, writeStore } from "./stores";

export const recentSymbolsKey = "tp:recentSymbols";
export const recentSymbolsMax = 8;

/** The list with a symbol moved to the front (an older copy removed), the first 8. */
export function withRecentSymbol(list: readonly string[], symbol: string): string[] {
  return [symbol, ...list.filter((s) => s !== symbol)].slice(0, recentSymbolsMax);
}

export function readRecentSymbols(): string[] {
  const v = readStore<unknown>(recentSymbolsKey);
  return Array.isArray(v) ? v.filter((s): s is string => typeof s === "string").slice(0, recentSymbolsMax) : [];
}

/** Moves a picked symbol to the front of the stored recents; answers the new list. */
export function noteRecentSymbol(symbol: string): string[] {
  const next = withRecentSymbol(readRecentSymbols(), symbol);
  writeStore(recentSymbolsKey, next);
  return next;
}
