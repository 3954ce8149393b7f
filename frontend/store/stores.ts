// Persisted front-end records in local storage, which every window of the program
// shares. Values are JSON wrapped as {v: 1, data}; records written before the
// envelope existed are bare JSON and read as version 0.
//
// Preference writes may ignore the answer of `writeStore`; editors of user content
// (journal, plans, levels) must look at it and tell the user when a save failed.

export const storeEnvelopeVersion = 1;

export interface StoreEnvelope<T = unknown> {
  v: number;
  data: T;
}

/** Turns an older stored value (version 0 = bare JSON) into the current shape. */
export type StoreMigration<T> = (version: number, data: unknown) => T;

export type StoreWriteResult = { ok: true } | { ok: false; error: string };

/** The answer of a checked write: `changed` is false when the text was already stored. */
export type CheckedWriteResult = { ok: true; changed: boolean } | { ok: false; error: string };
/** The answer of a per-ticker write (a checked write). */
export type TickerWriteResult = CheckedWriteResult;

export const tickerStoreKinds = ["refs", "alerts", "journal", "refalerts", "held", "draw", "cdraw", "debrief"] as const;
export type TickerStoreKind = (typeof tickerStoreKinds)[number];

/** Same-window event after every successful `writeTickerStore`; detail {key, from}. */
export const symbolStoreEvent = "vm-symbol-store";
/** Same-window event after an Interactive Brokers connection succeeds; no detail. */
export const ibJoinEvent = "vm-ib-join";

export interface SymbolStoreDetail {
  key: string;
  from: string;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The page's local storage, or null where there is none or reading it throws. */
export const pageStorage = storage;

/** The part of `Storage` the whole-storage operations use; tests hand in stubs that refuse writes. */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem" | "removeItem" | "key" | "length">;

export function isStoreEnvelope(value: unknown): value is StoreEnvelope {
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const rec = value as Record<string, unknown>;
  return "v" in rec && "data" in rec && typeof rec.v === "number";
}

/**
 * Reads the value stored under key: the envelope's data (through the migration step
 * when the envelope is older), a bare value (migrated from version 0), or null when
 * nothing usable is stored. A corrupt text reads as null and is left in place.
 */
export function readStore<T = unknown>(key: string, migrate?: StoreMigration<T>): T | null {
  let text: string | null;
  try {
    text = storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
  if (text === null || text === "") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  let version = 0;
  let data: unknown = parsed;
  if (isStoreEnvelope(parsed)) {
    if (parsed.v === storeEnvelopeVersion) return parsed.data as T;
    version = parsed.v;
    data = parsed.data;
  }
  if (!migrate) return data as T;
  try {
    const migrated = migrate(version, data);
    return migrated === undefined ? null : migrated;
  } catch (e) {
    // A record that an upgrade step cannot read is treated as absent: the page runs
    // on defaults instead of failing to start.
    console.warn(`stored value ${key} could not be migrated`, e);
    return null;
  }
}

/** The stored text of a value: {"v":1,"data":value}. */
export function wrapStoreValue(value: unknown): string {
  // An undefined value would drop `data` and read back as the object {v: 1}.
  return JSON.stringify({ v: storeEnvelopeVersion, data: value === undefined ? null : value });
}

function isQuotaError(e: unknown): boolean {
  if (!e || typeof e !== "object") return false;
  const err = e as { name?: unknown; code?: unknown };
  return (
    err.name === "QuotaExceededError" ||
    err.name === "NS_ERROR_DOM_QUOTA_REACHED" ||
    err.code === 22 ||
    err.code === 1014
  );
}

function writeFailure(e: unknown): { ok: false; error: string } {
  if (isQuotaError(e)) {
    return { ok: false, error: "There is no room left in the program's storage, so the change was not saved." };
  }
  return { ok: false, error: "The program's storage refused the write, so the change was not saved." };
}

const unavailableStorage = {
  ok: false as const,
  error: "The program's storage is not available, so the change was not saved.",
};

function setText(key: string, text: string): StoreWriteResult {
  const s = storage();
  if (!s) return unavailableStorage;
  try {
    s.setItem(key, text);
    return { ok: true };
  } catch (e) {
    return writeFailure(e);
  }
}

/** The raw stored text under key; null when absent or when storage cannot be read. */
export function readStoreText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores an already serialised text under key. Never throws. */
export function writeStoreText(key: string, text: string): StoreWriteResult {
  return setText(key, text);
}

/** Stores value under key in the envelope. Never throws; the answer says whether it was saved. */
export function writeStore(key: string, value: unknown): StoreWriteResult {
  const text = envelopeText(value);
  return typeof text === "string" ? setText(key, text) : text;
}

/** The envelope text of a value, or the failure of a value that is not JSON. */
function envelopeText(value: unknown): string | { ok: false; error: string } {
  try {
    return wrapStoreValue(value);
  } catch {
    return { ok: false, error: "The value could not be written as JSON, so the change was not saved." };
  }
}

/** The per-ticker key of a kind: kind + ":" + root. */
export function tickerStoreKey(kind: TickerStoreKind, root: string): string {
  return `${kind}:${root}`;
}

/** The kind whose per-ticker key for root equals key, else null. */
export function tickerStoreKindOf(key: string, root: string): TickerStoreKind | null {
  for (const kind of tickerStoreKinds) if (tickerStoreKey(kind, root) === key) return kind;
  return null;
}

/**
 * The checked write: stores an already serialised text unless it is stored already,
 * and tells a refused write (with its sentence) from a written and an unchanged one.
 * Records whose loss the user must hear about are written through it.
 */
export function writeStoreTextChecked(key: string, text: string): CheckedWriteResult {
  const s = storage();
  if (!s) return unavailableStorage;
  let current: string | null = null;
  try {
    current = s.getItem(key);
  } catch {
    current = null;
  }
  if (current === text) return { ok: true, changed: false };
  const written = setText(key, text);
  return written.ok ? { ok: true, changed: true } : written;
}

/** `writeStoreTextChecked` of the value in the envelope. */
export function writeStoreChecked(key: string, value: unknown): CheckedWriteResult {
  const text = envelopeText(value);
  return typeof text === "string" ? writeStoreTextChecked(key, text) : text;
}

/**
 * Writes an already serialised per-ticker text through the checked write and tells
 * the other chart instances of this window. Unchanged text is not written again and
 * raises no event.
 */
export function writeTickerStoreChecked(key: string, text: string, from: string): TickerWriteResult {
  const written = writeStoreTextChecked(key, text);
  if (!written.ok || !written.changed) return written;
  if (typeof window !== "undefined" && typeof CustomEvent === "function") {
    const detail: SymbolStoreDetail = { key, from };
    window.dispatchEvent(new CustomEvent(symbolStoreEvent, { detail }));
  }
  return { ok: true, changed: true };
}

/** True when the text was stored and announced; false when unchanged or the write failed. */
export function writeTickerStore(key: string, text: string, from: string): boolean {
  const r = writeTickerStoreChecked(key, text, from);
  return r.ok && r.changed;
}

/** Announces a successful Interactive Brokers connection to this window. */
export function announceIbJoin(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(ibJoinEvent));
}

/** Runs handler on every `vm-ib-join` of this window; answers the function that stops it. */
export function onIbJoin(handler: () => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const h = () => handler();
  window.addEventListener(ibJoinEvent, h);
  return () => window.removeEventListener(ibJoinEvent, h);
}

export interface TickerStoreWatch {
  /** The writer token of this chart instance; its own announcements are ignored. */
  token: string;
  /** The root the instance shows now (null when none). */
  root: () => string | null;
  /** Reload this kind from storage. */
  onReload: (kind: TickerStoreKind, key: string) => void;
}

/**
 * Tells one chart instance when another window (storage event) or another instance of
 * this window (`vm-symbol-store`) has written one of its per-ticker stores. Removals
 * are ignored. Answers the function that stops watching.
 *
 * A reload never echoes for long: saving the text just loaded is not a change, so
 * `writeTickerStore` neither writes nor announces it.
 */
export function watchTickerStores(watch: TickerStoreWatch): () => void {
  if (typeof window === "undefined") return () => undefined;
  const reload = (key: string) => {
    const root = watch.root();
    if (!root) return;
    const kind = tickerStoreKindOf(key, root);
    if (kind) watch.onReload(kind, key);
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.newValue === null) return; // clears and removals
    reload(e.key);
  };
  const onSymbolStore = (e: Event) => {
    const detail = (e as CustomEvent<SymbolStoreDetail>).detail;
    if (!detail || typeof detail.key !== "string" || detail.from === watch.token) return;
    reload(detail.key);
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(symbolStoreEvent, onSymbolStore);
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(symbolStoreEvent, onSymbolStore);
  };
}
