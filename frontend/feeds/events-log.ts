// What happened on a symbol (alerts fired, references touched, bracket events, plan
// transitions, status-chip changes): the latest events in memory, and each day's
// events per symbol in local storage, with subscribers.

import { readStore, writeStore } from "../store/stores";

export interface LoggedEvent {
  id: string;
  kind: string;
  /** Epoch ms. */
  at: number;
  /** Trading-day key YYYY-MM-DD. */
  day: string;
  symbol: string;
  price?: number;
  level?: unknown;
  label?: string;
  meta?: Record<string, unknown>;
}

export interface EventsBackend {
  load(key: string): LoggedEvent[] | null;
  save(key: string, events: LoggedEvent[]): void;
  keys(): string[];
  remove(key: string): void;
}

export interface EventsFilter {
  kinds?: readonly string[];
  symbol?: string;
}

export interface EventsLog {
  publish(event: LoggedEvent): void;
  subscribe(filter: EventsFilter, callback: (event: LoggedEvent) => void): () => void;
  recent(): LoggedEvent[];
  dayLog(symbol: string, day: string): LoggedEvent[];
}

export const eventsKept = 500;
export const eventDaysKept = 30;
const keyPrefix = "events:";

let counter = 0;

/** prefix + "-" + a page-wide counter 1, 2, ... that wraps to 0 after 999,999. */
export function nextId(prefix: string | number): string {
  counter = (counter + 1) % 1_000_000;
  return `${prefix}-${counter}`;
}

export function eventsKey(symbol: string, day: string): string {
  return `${keyPrefix}${symbol}:${day}`;
}

const DAY_MS = 86_400_000;

/** The date 30 days before a day key, or null when the key is not a date. */
function oldestKeptDay(day: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return null;
  const t = Date.parse(`${day}T00:00:00Z`);
  if (!Number.isFinite(t) || new Date(t).toISOString().slice(0, 10) !== day) return null;
  return new Date(t - eventDaysKept * DAY_MS).toISOString().slice(0, 10);
}

export function createEventsLog(backend?: EventsBackend): EventsLog {
  let memory: LoggedEvent[] = [];
  const pruned = new Set<string>();
  const subscribers = new Set<{ filter: EventsFilter; callback: (e: LoggedEvent) => void }>();

  function persist(event: LoggedEvent): void {
    if (!backend) return;
    try {
      if (!pruned.has(event.symbol)) {
        pruned.add(event.symbol);
        const oldest = oldestKeptDay(event.day);
        const own = `${keyPrefix}${event.symbol}:`;
        if (oldest !== null) {
          for (const k of backend.keys()) {
            if (k.startsWith(own) && k.slice(own.length) < oldest) backend.remove(k);
          }
        }
      }
      const key = eventsKey(event.symbol, event.day);
      const list = [...(backend.load(key) ?? []), event];
      backend.save(key, list.slice(-eventsKept));
    } catch {
      // the event is still in memory and reaches the subscribers
    }
  }

  return {
    publish(event) {
      memory = [...memory, event].slice(-eventsKept);
      persist(event);
      for (const s of [...subscribers]) {
        if (s.filter.kinds && !s.filter.kinds.includes(event.kind)) continue;
        if (s.filter.symbol !== undefined && s.filter.symbol !== event.symbol) continue;
        try {
          s.callback(event);
        } catch {
          // one subscriber's failure never reaches the publisher or the others
        }
      }
    },
    subscribe(filter, callback) {
      const s = { filter, callback };
      subscribers.add(s);
      return () => void subscribers.delete(s);
    },
    recent: () => [...memory],
    dayLog(symbol, day) {
      if (!backend) return [];
      try {
        return backend.load(eventsKey(symbol, day)) ?? [];
      } catch {
        return [];
      }
    },
  };
}

/** The events log's backend over local storage (values in the store envelope). */
export const localStorageEventsBackend: EventsBackend = {
  load(key) {
    const v = readStore<unknown>(key);
    return Array.isArray(v) ? (v as LoggedEvent[]) : null;
  },
  save(key, events) {
    writeStore(key, events);
  },
  keys() {
    const out: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k !== null && k.startsWith(keyPrefix)) out.push(k);
    }
    return out;
  },
  remove(key) {
    localStorage.removeItem(key);
  },
};

function hasLocalStorage(): boolean {
  try {
    return typeof localStorage !== "undefined" && localStorage !== null;
  } catch {
    return false;
  }
}

/** The page's one events log. */
export const eventsLog: EventsLog = createEventsLog(hasLocalStorage() ? localStorageEventsBackend : undefined);
