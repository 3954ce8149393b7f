// The trader's own per-ticker records (journal, game plans, alerts, levels): read
// and written whole. A save the storage refuses is told to the user once per kind
// of record until a save of that kind succeeds again (a full storage would
// otherwise toast on every change); an unchanged text is not written again and is
// no failure.

import { normalizeDayPlans, planStoreKey, type GamePlan } from "../analytics/gamePlans";
import { normalizeJournal, type Journal } from "../analytics/journal";
import {
  readStore,
  tickerStoreKey,
  wrapStoreValue,
  writeTickerStoreChecked,
  type TickerWriteResult,
} from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";

export type TickerWriter = (key: string, text: string, from: string) => TickerWriteResult;

/** The kinds of record (as named to the user) whose last save was refused, in this window. */
const refusedKinds = new Set<string>();

/**
 * Saves value (wrapped) under key with the chart's writer token; answers whether the
 * storage holds it now. A refused write is toasted as an error naming what was lost,
 * the first time for its kind; the kind is told again only after one of its saves
 * has succeeded.
 */
export function saveTickerValue(
  key: string,
  value: unknown,
  token: string,
  toast: ToastFn,
  what: string,
  write: TickerWriter = writeTickerStoreChecked,
): boolean {
  const refuse = (message: string) => {
    if (!refusedKinds.has(what)) toast(message, "error");
    refusedKinds.add(what);
    return false;
  };
  let text: string;
  try {
    text = wrapStoreValue(value);
  } catch {
    return refuse(`${what} not saved: the value could not be written as JSON.`);
  }
  const r = write(key, text, token);
  if (!r.ok) return refuse(`${what} not saved. ${r.error}`);
  refusedKinds.delete(what);
  return true;
}

export function loadJournal(root: string): Journal {
  return normalizeJournal(readStore(tickerStoreKey("journal", root)));
}

export function saveJournal(
  root: string,
  journal: Journal,
  token: string,
  toast: ToastFn,
  write?: TickerWriter,
): boolean {
  return saveTickerValue(tickerStoreKey("journal", root), journal, token, toast, "Journal", write);
}

export function loadDayPlans(ticker: string, day: string): GamePlan[] {
  return normalizeDayPlans(readStore(planStoreKey(ticker, day)));
}

export function saveDayPlans(
  ticker: string,
  day: string,
  plans: readonly GamePlan[],
  token: string,
  toast: ToastFn,
  write?: TickerWriter,
): boolean {
  return saveTickerValue(planStoreKey(ticker, day), plans, token, toast, "Game plans", write);
}
