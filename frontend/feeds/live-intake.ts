// The one intake of the core's live events in a window. `vm-db-trades`,
// `vm-rth-trades`, `vm-bar` and `vm-tick` reach every window; each is listened to
// once here and handed to every reader of the window: the charts (whose batch
// gates keep their own store key and generation), the watchboard's entries and
// the grid's feed hubs (which keep their own subscriptions' generations). A
// trade batch is checked once, before anyone sees it.

import type { Trade } from "../analytics/types";
import { isDesktop, subscribe } from "../core/core";

export type TickFeed = "databento" | "rithmic";

/** One subscription's trades of one flush, as the core sends them. */
export interface TradeBatch {
  readonly storeKey: string;
  readonly generation: number;
  readonly trades: readonly Trade[];
}

export const tradeEventOf: Readonly<Record<TickFeed, string>> = Object.freeze({
  databento: "vm-db-trades",
  rithmic: "vm-rth-trades",
});

export const ibBarEvent = "vm-bar";
export const ibTickEvent = "vm-tick";

/** A batch with a store key, a whole generation and a list of trades; null for anything else. */
export function readTradeBatch(payload: unknown): TradeBatch | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as { storeKey?: unknown; generation?: unknown; trades?: unknown };
  if (typeof p.storeKey !== "string" || p.storeKey === "") return null;
  if (typeof p.generation !== "number" || !Number.isSafeInteger(p.generation) || p.generation < 0) return null;
  if (!Array.isArray(p.trades)) return null;
  return { storeKey: p.storeKey, generation: p.generation, trades: p.trades as Trade[] };
}

export interface LiveIntakeDeps {
  /** Listens to a core event; answers the unlisten. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  isDesktop(): boolean;
}

export type TradeHandler = (batch: TradeBatch, feed: TickFeed) => void;

export function createLiveIntake(deps: LiveIntakeDeps) {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const unlistens = new Map<string, () => void>();

  function dispatch(event: string, payload: unknown): void {
    const set = handlers.get(event);
    if (set === undefined) return;
    for (const h of [...set]) {
      try {
        h(payload);
      } catch (e) {
        // One reader's fault never keeps the event from the others.
        console.error(`a reader of ${event} failed`, e);
      }
    }
  }

  /** Hands every payload of a core event to the handler; answers its removal. */
  function on(event: string, handler: (payload: unknown) => void): () => void {
    let set = handlers.get(event);
    if (set === undefined) {
      set = new Set();
      handlers.set(event, set);
    }
    const own = (payload: unknown) => handler(payload);
    set.add(own);
    if (!unlistens.has(event) && deps.isDesktop()) {
      unlistens.set(
        event,
        deps.listen(event, (payload) => dispatch(event, payload)),
      );
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      set.delete(own);
      if (set.size > 0) return;
      handlers.delete(event);
      unlistens.get(event)?.();
      unlistens.delete(event);
    };
  }

  /** Every valid trade batch of both tick feeds. */
  function onTrades(handler: TradeHandler): () => void {
    const offs = (Object.keys(tradeEventOf) as TickFeed[]).map((feed) =>
      on(tradeEventOf[feed], (payload) => {
        const batch = readTradeBatch(payload);
        if (batch !== null) handler(batch, feed);
      }),
    );
    return () => offs.forEach((off) => off());
  }

  return {
    on,
    onTrades,
    /** The listen of modules that take one as a dependency (the grid's data road). */
    listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
      return Promise.resolve(on(event, handler as (payload: unknown) => void));
    },
    /** Events listened to at the core now, for tests. */
    listening: () => [...unlistens.keys()],
  };
}

export type LiveIntake = ReturnType<typeof createLiveIntake>;

/** This window's intake. */
export const windowLiveIntake: LiveIntake = createLiveIntake({
  listen: (event, handler) => subscribe(event, handler),
  isDesktop,
});
