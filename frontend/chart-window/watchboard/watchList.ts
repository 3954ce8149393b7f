// The rules behind the watchboard: which symbols a watch list may hold, what the
// add field accepts, which futures it suggests, and the texts of a row. Plain
// functions, so the components stay thin and the rules are tested without a page.

import type { Glance } from "../../analytics/glance";
import { FUTURES_CATALOG } from "../../market/contracts";
import { formatPrice } from "../../market/format";

/** Most symbols a watch list holds. */
export const watchMax = 8;

const WATCH_CODE = /^[A-Z0-9]{1,6}$/;

/** 1 to 6 capital letters or digits. */
export function isWatchCode(text: string): boolean {
  return WATCH_CODE.test(text);
}

/** A stored or edited list as the board keeps it: trimmed, upper-case codes, no repeats, at most 8. */
export function normalizeWatchSymbols(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  for (const entry of list) {
    if (out.length >= watchMax) break;
    if (typeof entry !== "string") continue;
    const code = entry.trim().toUpperCase();
    if (isWatchCode(code) && !out.includes(code)) out.push(code);
  }
  return out;
}

/** A watched symbol's row: its glance and where its data stands. */
export interface WatchRowData {
  readonly glance: Glance;
  /** "loading", "error", "waiting" or another state such as "live" or "active". */
  readonly status: string;
  readonly error?: string | null;
}

/** A future the add field can suggest. */
export interface WatchSuggestion {
  readonly code: string;
  readonly name: string;
}

/** The contract catalogue as suggestions, until the picker's named list is handed in. */
export const catalogSuggestions: readonly WatchSuggestion[] = FUTURES_CATALOG.map((f) => ({
  code: f.root,
  name: `${f.root} (${f.exchange})`,
}));

/** Up to 10 futures that are neither the active symbol nor already listed. */
export function watchSuggestions(
  catalog: readonly WatchSuggestion[],
  active: string,
  symbols: readonly string[],
): WatchSuggestion[] {
  return catalog.filter((s) => s.code !== active && !symbols.includes(s.code)).slice(0, 10);
}

/** The symbol of the chart's own row: its key before " · ". */
export function activeLabel(activeKey: string): string {
  const at = activeKey.indexOf(" · ");
  return at < 0 ? activeKey : activeKey.slice(0, at);
}

/** What a row shows in place of a price. */
export function watchStatusText(status: string): string {
  switch (status) {
    case "loading":
      return "Loading…";
    case "error":
      return "Feed error";
    case "waiting":
      return "Waiting for the feed";
    default:
      return "No data";
  }
}

/** "+1.25 (0.03%)" with the chart's decimals; null without a change. */
export function watchChangeText(glance: Pick<Glance, "changeAbs" | "changePct">, precision: number): string | null {
  const { changeAbs, changePct } = glance;
  if (changeAbs === null || !Number.isFinite(changeAbs)) return null;
  const sign = changeAbs >= 0 ? "+" : "";
  const pct = changePct !== null && Number.isFinite(changePct) ? changePct.toFixed(2) : "–";
  return `${sign}${formatPrice(changeAbs, precision)} (${pct}%)`;
}
