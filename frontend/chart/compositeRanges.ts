// The date ranges of the composite view: a main composite (kept in the chart
// preferences' compositeRangeMode / compositeStartDate / compositeEndDate) and up to
// seven extras, each custom dates or the current week, month or year; their stored
// form, their labels and the add / edit / remove operations. Pure.

export type CompositeRangeMode = "custom" | "week" | "month" | "year";

export interface CompositeRange {
  readonly mode: CompositeRangeMode;
  /** First trading day of a custom range; empty means the first loaded session. */
  readonly start: string;
  /** Last trading day of a custom range; empty means the newest session. */
  readonly end: string;
}

export const compositeRangeModes: readonly CompositeRangeMode[] = Object.freeze(["custom", "week", "month", "year"]);

/** The main composite and at most seven extras. */
export const maxComposites = 8;

export function compositeLimitText(max = maxComposites): string {
  return `The chart holds at most ${max} composites.`;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_MS = 86_400_000;

/** True for a text of the form YYYY-MM-DD. */
export function isDateKey(text: unknown): text is string {
  return typeof text === "string" && DATE.test(text);
}

function keyOfUtc(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(d.getUTCFullYear()).padStart(4, "0")}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

/**
 * The first day of the period holding a date: 1 January for "year", the first of
 * the month for "month", otherwise the Sunday on or before it (UTC calendar). A text
 * that is not a date comes back unchanged.
 */
export function periodStartOf(date: string, mode: string): string {
  const m = DATE.exec(date);
  if (m === null) return date;
  if (mode === "year") return `${m[1]}-01-01`;
  if (mode === "month") return `${m[1]}-${m[2]}-01`;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return keyOfUtc(ms - new Date(ms).getUTCDay() * DAY_MS);
}

/**
 * The keys {lo, hi} a range covers: a period mode with a known last key runs from
 * that key's period start to it; otherwise the custom dates, empty ends falling
 * back to the first and last keys.
 */
export function compositeRangeOf(
  entry: CompositeRange,
  firstKey: string | undefined,
  lastKey: string | undefined,
): { lo: string | undefined; hi: string | undefined } {
  if (entry.mode !== "custom" && lastKey !== undefined && lastKey !== "") {
    return { lo: periodStartOf(lastKey, entry.mode), hi: lastKey };
  }
  return { lo: entry.start === "" ? firstKey : entry.start, hi: entry.end === "" ? lastKey : entry.end };
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

function storedDate(v: unknown): string {
  return v === "" || isDateKey(v) ? (v as string) : "";
}

/** One stored range entry as the chart reads it: an unknown mode is "custom", a date that is not YYYY-MM-DD empty. */
export function normalizeCompositeRange(v: Record<string, unknown>): CompositeRange {
  const mode = compositeRangeModes.includes(v.mode as CompositeRangeMode) ? (v.mode as CompositeRangeMode) : "custom";
  return { mode, start: storedDate(v.start), end: storedDate(v.end) };
}

/** The stored extras as the chart reads them: records only, at most seven. */
export function normalizeCompositeExtras(stored: unknown): CompositeRange[] {
  if (!Array.isArray(stored)) return [];
  const out: CompositeRange[] = [];
  for (const v of stored) {
    if (out.length >= maxComposites - 1) break;
    if (isRecord(v)) out.push(normalizeCompositeRange(v));
  }
  return out;
}

/** "M/D" of a date key (no leading zeros). */
export function shortDateLabel(key: string): string {
  const m = DATE.exec(key);
  return m === null ? key : `${Number(m[2])}/${Number(m[3])}`;
}

/**
 * "3/2–3/6 · 5d": the two dates (one when equal), each with "/YY" when they lie in
 * different years, and the number of sessions merged.
 */
export function compositeRangeLabel(lo: string, hi: string, n: number): string {
  const years = lo.slice(0, 4) !== hi.slice(0, 4);
  const label = (k: string) => (years && isDateKey(k) ? `${shortDateLabel(k)}/${k.slice(2, 4)}` : shortDateLabel(k));
  const dates = lo === hi ? label(lo) : `${label(lo)}–${label(hi)}`;
  return `${dates} · ${n}d`;
}

/** The label of a lone composite. */
export function loneCompositeLabel(n: number): string {
  return `Composite · ${n}d`;
}

// ---------------------------------------------------------------------------
// The list: the main composite's three preference fields and the extras.

export interface CompositeRangePrefs {
  readonly compositeRangeMode: CompositeRangeMode;
  readonly compositeStartDate: string;
  readonly compositeEndDate: string;
  readonly compositeExtras: readonly CompositeRange[];
}

/** The main composite followed by the extras. */
export function compositeRangesOf(p: CompositeRangePrefs): CompositeRange[] {
  return [{ mode: p.compositeRangeMode, start: p.compositeStartDate, end: p.compositeEndDate }, ...p.compositeExtras];
}

/**
 * Appends a custom composite over the last range's covered keys; null at the limit
 * (the caller shows `compositeLimitText`).
 */
export function addComposite(
  p: CompositeRangePrefs,
  lastCovered: { lo: string | undefined; hi: string | undefined },
): Pick<CompositeRangePrefs, "compositeExtras"> | null {
  if (compositeRangesOf(p).length >= maxComposites) return null;
  const entry: CompositeRange = { mode: "custom", start: lastCovered.lo ?? "", end: lastCovered.hi ?? "" };
  return { compositeExtras: [...p.compositeExtras, entry] };
}

/**
 * Removes composite i: removing the main one moves the first extra into the main
 * fields (nothing happens without an extra); removing i > 0 drops extra i - 1.
 */
export function removeComposite(p: CompositeRangePrefs, i: number): Partial<CompositeRangePrefs> | null {
  if (i === 0) {
    const [first, ...rest] = p.compositeExtras;
    if (first === undefined) return null;
    return {
      compositeRangeMode: first.mode,
      compositeStartDate: first.start,
      compositeEndDate: first.end,
      compositeExtras: rest,
    };
  }
  if (i < 1 || i > p.compositeExtras.length) return null;
  return { compositeExtras: p.compositeExtras.filter((_, k) => k !== i - 1) };
}

/** Merges a change into composite i (the main fields for 0). */
export function editComposite(
  p: CompositeRangePrefs,
  i: number,
  patch: Partial<CompositeRange>,
): Partial<CompositeRangePrefs> | null {
  if (i === 0) {
    const out: { -readonly [K in keyof CompositeRangePrefs]?: CompositeRangePrefs[K] } = {};
    if (patch.mode !== undefined) out.compositeRangeMode = patch.mode;
    if (patch.start !== undefined) out.compositeStartDate = patch.start;
    if (patch.end !== undefined) out.compositeEndDate = patch.end;
    return out;
  }
  if (i < 1 || i > p.compositeExtras.length) return null;
  return { compositeExtras: p.compositeExtras.map((e, k) => (k === i - 1 ? { ...e, ...patch } : e)) };
}
