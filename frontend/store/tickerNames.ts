// The ticker under which a chart keeps its per-ticker stores, and the one-time move
// of stores that older versions keyed by the raw data name ("ES · Rithmic",
// "ESM6 · IB") to that ticker ("ES"), merging what several old keys held.

import { catalogEntry, catalogRootsLongestFirst, monthCodes, normalizeSymbol } from "../market/contracts";
import {
  isStoreEnvelope,
  pageStorage,
  symbolStoreEvent,
  wrapStoreValue,
  type KeyValueStorage,
  type SymbolStoreDetail,
} from "./stores";

export const tickerMoveMarkerKey = "tp:p8-ticker-stores";
export const tickerMoveErrorKey = "tp:p8-ticker-stores-error";
/** The writer token of the move's announcements. */
export const tickerMoveFrom = "p8-ticker-move";
/** The ticker of the built-in sample session. */
export const sampleStoreTicker = "@ES#";

const dataNameSources = ["IB", "Databento", "Rithmic", "IQFeed"];
const movedKinds = ["refs", "held", "alerts", "refalerts", "journal", "draw", "cdraw", "debrief"] as const;
type MovedKind = (typeof movedKinds)[number] | "plan";
/** Kinds stored as plain JSON; every other kind is in the store envelope. */
const plainKinds: readonly MovedKind[] = ["draw", "cdraw"];

const monthThenYear = new RegExp(`^[${Object.keys(monthCodes).join("")}]\\d{1,2}$`);

/** A contract root for a dated code of the catalogue (MESM6 is MES); otherwise the normalised symbol. */
export function canonicalTicker(name: string): string {
  const s = normalizeSymbol(name);
  if (s === "") return String(name ?? "").trim();
  if (catalogEntry(s)) return s;
  for (const root of catalogRootsLongestFirst) {
    if (s.startsWith(root) && monthThenYear.test(s.slice(root.length))) return root;
  }
  return s;
}

const dataNamePattern = new RegExp(`^(.*) · (${dataNameSources.join("|")})$`);

/** The ticker of a data name "symbol · source" of a live feed; any other name unchanged. */
export function tickerFromDataName(dataName: string): string {
  const m = dataNamePattern.exec(dataName);
  return m ? canonicalTicker(m[1]) : dataName;
}

/** The ticker of a chart's per-ticker stores. */
export function storeTicker(source: string, dataName: string): string {
  return source === "sample" ? sampleStoreTicker : tickerFromDataName(dataName);
}

// ---------------------------------------------------------------------------
// Merging

type Rec = Record<string, unknown>;

function isRecord(v: unknown): v is Rec {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

function stableText(v: unknown): string {
  if (Array.isArray(v)) return `[${v.map((x) => (x === undefined ? "null" : stableText(x))).join(",")}]`;
  if (isRecord(v)) {
    const parts = Object.keys(v)
      .filter((k) => v[k] !== undefined)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${stableText(v[k])}`);
    return `{${parts.join(",")}}`;
  }
  return JSON.stringify(v) ?? "null";
}

const identityKeys = new Set(["id", "createdAt", "updatedAt"]);

/** The text two copies of one item share: keys sorted, identity and time stamps left out. */
function canonicalItem(item: unknown): string {
  if (!isRecord(item)) return stableText(item);
  const rest: Rec = {};
  for (const [k, v] of Object.entries(item)) if (!identityKeys.has(k)) rest[k] = v;
  return stableText(rest);
}

type IdOf = (item: unknown) => string | undefined;

const byField =
  (field: string): IdOf =>
  (item) => {
    if (!isRecord(item)) return undefined;
    const id = item[field];
    return typeof id === "string" || (typeof id === "number" && Number.isFinite(id)) ? String(id) : undefined;
  };

/**
 * Lists merged in order. An item is dropped when an earlier list gave its id, or when
 * the result already holds as many copies of it as its own list has so far: repeats
 * inside one list survive, copies across lists do not.
 */
export function mergeItemLists(lists: readonly (readonly unknown[])[], idOf: IdOf = byField("id")): unknown[] {
  const out: unknown[] = [];
  const held = new Map<string, number>();
  const taken = new Set<string>();
  for (const list of lists) {
    const seen = new Map<string, number>();
    const ids: string[] = [];
    for (const item of list) {
      const text = canonicalItem(item);
      const k = (seen.get(text) ?? 0) + 1;
      seen.set(text, k);
      const id = idOf(item);
      if (id !== undefined && taken.has(id)) continue;
      if ((held.get(text) ?? 0) >= k) continue;
      out.push(item);
      held.set(text, (held.get(text) ?? 0) + 1);
      if (id !== undefined) ids.push(id);
    }
    for (const id of ids) taken.add(id);
  }
  return out;
}

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const atOf = (v: unknown): number => (isRecord(v) && typeof v.at === "number" ? v.at : 0);

function mergeRefs(values: unknown[]): Rec {
  const parts = values.map((v) => (Array.isArray(v) ? { lines: v, zones: [] } : isRecord(v) ? v : {}));
  return {
    lines: mergeItemLists(parts.map((p) => listOf(p.lines))),
    zones: mergeItemLists(parts.map((p) => listOf(p.zones))),
  };
}

function mergeRefAlerts(values: unknown[]): Rec {
  const recs = values.filter(isRecord);
  const fired: string[] = [];
  const seen = new Set<string>();
  for (const r of recs)
    for (const id of listOf(r.fired))
      if (typeof id === "string" && !seen.has(id)) {
        seen.add(id);
        fired.push(id);
      }
  const eventId: IdOf = (e) => (isRecord(e) ? `${String(e.key)}|${String(e.at)}` : undefined);
  const events = mergeItemLists(
    recs.map((r) => listOf(r.events)),
    eventId,
  );
  events.sort((a, b) => atOf(b) - atOf(a));
  return { fired: fired.slice(-500), events: events.slice(0, 20) };
}

function daysOf(values: unknown[]): Rec[] {
  return values.filter(isRecord).map((v) => (isRecord(v.days) ? v.days : {}));
}

function mergeJournal(values: unknown[]): Rec {
  const all = daysOf(values);
  const days: Rec = {};
  const keys = [...new Set(all.flatMap((d) => Object.keys(d)))].sort();
  for (const day of keys) {
    const merged = mergeItemLists(all.map((d) => listOf(d[day])));
    merged.sort((a, b) => atOf(a) - atOf(b));
    days[day] = merged.slice(-500);
  }
  return { days };
}

function mergeDebrief(values: unknown[]): Rec {
  const all = daysOf(values);
  const days: Rec = {};
  const keys = [...new Set(all.flatMap((d) => Object.keys(d)))].sort();
  for (const day of keys) {
    let best: unknown = undefined;
    for (const d of all) {
      if (!(day in d)) continue;
      if (best === undefined || atOf(d[day]) > atOf(best)) best = d[day];
    }
    days[day] = best;
  }
  return { days };
}

/** What the values of one store kind (newest holder first) become in one key. */
export function mergeStoreValues(kind: MovedKind, values: unknown[]): unknown {
  switch (kind) {
    case "refs":
      return mergeRefs(values);
    case "held":
      return mergeItemLists(values.filter(Array.isArray), byField("key"));
    case "refalerts":
      return mergeRefAlerts(values);
    case "journal":
      return mergeJournal(values);
    case "debrief":
      return mergeDebrief(values);
    default:
      return mergeItemLists(values.filter(Array.isArray));
  }
}

// ---------------------------------------------------------------------------
// The move

interface Target {
  kind: MovedKind;
  from: string[];
}

const planKey = /^plan:(.+):(\d{4}-\d{2}-\d{2})$/;
const kindKey = new RegExp(`^(${movedKinds.join("|")}):(.+)$`);

/** The key an old store key moves to, or null when it is already keyed by its ticker. */
export function movedStoreKey(key: string): { key: string; kind: MovedKind } | null {
  const plan = planKey.exec(key);
  if (plan) {
    const ticker = tickerFromDataName(plan[1]);
    return ticker === plan[1] ? null : { key: `plan:${ticker}:${plan[2]}`, kind: "plan" };
  }
  const m = kindKey.exec(key);
  if (!m) return null;
  const ticker = tickerFromDataName(m[2]);
  return ticker === m[2] ? null : { key: `${m[1]}:${ticker}`, kind: m[1] as MovedKind };
}

function decoded(text: string | null): { ok: true; value: unknown } | { ok: false } {
  if (text === null || text === "") return { ok: false };
  try {
    const parsed = JSON.parse(text) as unknown;
    return { ok: true, value: isStoreEnvelope(parsed) ? parsed.data : parsed };
  } catch {
    return { ok: false };
  }
}

export interface TickerMoveWritten {
  key: string;
  from: string[];
}

export interface TickerMoveDeps {
  storage?: KeyValueStorage | null;
  now?: () => number;
  /** Runs a function after the current task (the announcements). */
  later?: (fn: () => void) => void;
}

function announce(keys: readonly string[]): void {
  if (typeof window === "undefined" || typeof CustomEvent !== "function") return;
  for (const key of keys) {
    const detail: SymbolStoreDetail = { key, from: tickerMoveFrom };
    window.dispatchEvent(new CustomEvent(symbolStoreEvent, { detail }));
  }
}

/**
 * Moves every store keyed by a data name to its ticker, once per installation. Old
 * keys stay in place, so a run that fails half-way is simply run again at the next
 * start: what it already wrote merges with the old values without doubling them.
 */
export function runTickerStoresMigration(deps: TickerMoveDeps = {}): { written: TickerMoveWritten[] } | null {
  const s = deps.storage === undefined ? pageStorage() : deps.storage;
  if (!s) return null;
  const now = deps.now ?? Date.now;
  try {
    if (s.getItem(tickerMoveMarkerKey) !== null) return null;
    const targets = new Map<string, Target>();
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key === null) continue;
      const moved = movedStoreKey(key);
      if (!moved) continue;
      const t = targets.get(moved.key) ?? { kind: moved.kind, from: [] };
      t.from.push(key);
      targets.set(moved.key, t);
    }
    const written: TickerMoveWritten[] = [];
    for (const key of [...targets.keys()].sort()) {
      const { kind, from } = targets.get(key)!;
      from.sort();
      const values: unknown[] = [];
      for (const k of [key, ...from]) {
        const d = decoded(s.getItem(k));
        if (d.ok) values.push(d.value);
      }
      if (values.length === 0) continue;
      const merged = mergeStoreValues(kind, values);
      s.setItem(key, plainKinds.includes(kind) ? JSON.stringify(merged) : wrapStoreValue(merged));
      written.push({ key, from });
    }
    s.setItem(tickerMoveMarkerKey, JSON.stringify({ at: now(), written }));
    const keys = written.map((w) => w.key);
    if (keys.length > 0) (deps.later ?? ((fn) => setTimeout(fn, 0)))(() => announce(keys));
    return { written };
  } catch (e) {
    // Storage failures are DOMExceptions, which need not be Errors of this realm.
    const err = e as { name?: unknown; message?: unknown } | null;
    const name = typeof err?.name === "string" ? err.name : "Error";
    const message = typeof err?.message === "string" ? err.message : String(e);
    try {
      s.setItem(tickerMoveErrorKey, JSON.stringify({ at: now(), error: `${name}: ${message}` }));
    } catch {
      // nothing more to record with; the next start tries again
    }
    return null;
  }
}
