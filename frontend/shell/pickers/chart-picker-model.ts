// The chart picker's rules without the DOM: the chosen ticker and feed, the
// check for stored history, the history stage with its spans, custom days and
// Databento prices. Pending checks are voided by a generation number that every
// new check and the closing of the picker raise.

import { defaultHistoryDays, historySpanChoices, needsHistoryFill, parseHistoryDays } from "../../feeds/backfill";
import type { CompleteDaySource } from "../../feeds/backfill";
import { feedTickerError, type FeedId } from "../../market/contracts";
import { databentoCostCheck, type DatabentoCall } from "../../feeds/databento";

export interface ChartPickerDeps {
  now?: () => number;
  /** The history store; null when there is none (nothing counts as stored then). */
  openStore: () => Promise<CompleteDaySource | null>;
  db: { key: () => string | Promise<string>; call: DatabentoCall };
}

export interface ChartPick {
  root: string;
  feed: FeedId;
  /** Days of history to fetch first; 0 opens without fetching; null loads as the chart usually does. */
  fillDays: number | null;
}

export type PriceState = { state: "checking" } | { state: "priced"; usd: number } | { state: "failed" };

export interface ChartPickerState {
  feed: FeedId;
  ticker: string;
  refusal: string | null;
  symbolOpen: boolean;
  checking: boolean;
  stage: "symbol" | "history";
  days: number;
  customText: string;
  customOn: boolean;
  prices: Readonly<Record<number, PriceState>>;
}

export const waitingForPriceText = "Checking the price. One moment.";
export const priceFailedText = "The price check failed for this length. Pick another, or press Not now.";

/** Why "Load history" cannot act yet, or null. */
export function loadHistoryReason(s: ChartPickerState): string | null {
  if (s.feed !== "databento") return null;
  const price = s.prices[s.days];
  if (price?.state === "priced") return null;
  return price?.state === "failed" ? priceFailedText : waitingForPriceText;
}

/** "$" and the amount with two decimals. */
export function priceText(usd: number): string {
  return `$${usd.toFixed(2)}`;
}

export function createChartPicker(feeds: readonly FeedId[], deps: ChartPickerDeps, onOpen: (pick: ChartPick) => void) {
  const now = () => (deps.now ? deps.now() : Date.now());
  let state: ChartPickerState = {
    feed: feeds[0] ?? "ib",
    ticker: "",
    refusal: null,
    symbolOpen: false,
    checking: false,
    stage: "symbol",
    days: defaultHistoryDays,
    customText: "",
    customOn: false,
    prices: {},
  };
  let generation = 0;
  const listeners = new Set<() => void>();

  function set(patch: Partial<ChartPickerState>): void {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  }

  function setPrice(days: number, price: PriceState): void {
    set({ prices: { ...state.prices, [days]: price } });
  }

  async function price(days: number, g: number): Promise<void> {
    setPrice(days, { state: "checking" });
    const answer = await databentoCostCheck(state.ticker, days, { key: deps.db.key, call: deps.db.call, now });
    if (g !== generation) return;
    setPrice(days, "usd" in answer ? { state: "priced", usd: answer.usd } : { state: "failed" });
  }

  /** Each span in turn, one price check at a time, until the generation moves on. */
  async function priceSpans(g: number): Promise<void> {
    for (const span of historySpanChoices) {
      if (g !== generation) return;
      await price(span.days, g);
    }
  }

  const open = (fillDays: number | null) => onOpen({ root: state.ticker, feed: state.feed, fillDays });

  return {
    getState: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** The refusal of a ticker on the current feed, or null. */
    refusalOf: (text: string) => feedTickerError(text, state.feed, now()),

    chooseTicker(text: string): void {
      const why = feedTickerError(text, state.feed, now());
      if (why !== null) set({ refusal: why });
      else set({ ticker: text.trim().toUpperCase(), refusal: null });
    },

    chooseFeed(feed: FeedId): void {
      if (state.ticker === "") return set({ feed });
      const why = feedTickerError(state.ticker, feed, now());
      set(why === null ? { feed } : { feed, ticker: "", refusal: why });
    },

    setSymbolOpen: (open: boolean) => set({ symbolOpen: open }),

    /** Resolves once the chart opened or the history stage shows; Databento prices follow behind. */
    async openChart(): Promise<void> {
      if (state.ticker === "" || state.checking) return;
      generation += 1;
      const g = generation;
      set({ checking: true });
      let needed = false;
      try {
        needed = await needsHistoryFill(await deps.openStore(), state.ticker, state.feed, now());
      } catch {
        needed = false; // a failed look counts as stored: the chart loads as usual
      }
      if (g !== generation) return;
      set({ checking: false });
      if (!needed) return open(null);
      set({ stage: "history" });
      if (state.feed === "databento") void priceSpans(g);
    },

    chooseSpan: (days: number) => set({ days, customOn: false, customText: "" }),

    setCustomText(text: string): void {
      const digits = text.replace(/\D+/g, "");
      const days = parseHistoryDays(digits);
      set(
        days === null
          ? { customText: digits, days: defaultHistoryDays, customOn: false }
          : { customText: digits, days, customOn: true },
      );
    },

    checkCustomCost(): void {
      if (state.feed === "databento" && state.customOn) void price(state.days, generation);
    },

    /** Opens with the chosen length; false when blocked (the reason is `loadHistoryReason`). */
    loadHistory(): boolean {
      if (loadHistoryReason(state) !== null) return false;
      open(state.days);
      return true;
    },

    notNow: () => open(state.feed === "ib" ? null : 0),

    /** Every answer still pending is ignored from now on. */
    close(): void {
      generation += 1;
    },
  };
}

export type ChartPickerModel = ReturnType<typeof createChartPicker>;
