// The trader's journal of one ticker: notes, fired alerts and plan outcomes per
// day. Every operation answers a new record and leaves the old one untouched.

import type { CompassSnapshot } from "./compass";
import {
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  dayNumberOf,
  exchangeWallMs,
  tradingDayKey,
  weekdayOfDayNumber,
} from "./exchangeTime";
import { isClosedHoliday } from "./holidays";

/** The part of a `Profile` the day of its notes is read from. */
type PeriodStarts = { readonly periods?: readonly { readonly startTime?: number }[] };

export interface JournalEntry {
  id: string;
  at: number;
  kind: "note" | "alert";
  text: string;
  price?: number;
  compass?: CompassSnapshot;
  shot?: string;
}

export interface Journal {
  days: Record<string, JournalEntry[]>;
}

export const journalDayLimit = 500;
export const emptyJournal: Journal = Object.freeze({ days: Object.freeze({}) }) as Journal;

let sequence = 0;

/** "j:" + whole epoch ms + ":" + the window's counter (1, 2, ... wrapping to 0 after 999,999). */
export function journalEntryId(at: number): string {
  sequence = (sequence + 1) % 1_000_000;
  return `j:${Math.floor(at)}:${sequence}`;
}

export function normalizeJournal(value: unknown): Journal {
  if (!value || typeof value !== "object" || Array.isArray(value)) return { days: {} };
  const days = (value as { days?: unknown }).days;
  if (!days || typeof days !== "object" || Array.isArray(days)) return { days: {} };
  const out: Record<string, JournalEntry[]> = {};
  for (const [day, list] of Object.entries(days as Record<string, unknown>)) {
    if (!Array.isArray(list)) continue;
    out[day] = list.filter(
      (e): e is JournalEntry =>
        !!e &&
        typeof e === "object" &&
        typeof (e as JournalEntry).text === "string" &&
        typeof (e as JournalEntry).at === "number",
    );
  }
  return { days: out };
}

/**
 * The day a note belongs to: its trading day, except that a note made when the
 * trading day is a weekend or a closed holiday belongs to its own calendar date.
 */
export function journalDayKey(at: number): string {
  const trading = tradingDayKey(at);
  const start = dayKeyToUtcMs(trading);
  const day = start === null ? NaN : dayNumberOf(start);
  const weekday = weekdayOfDayNumber(day);
  if (weekday === 0 || weekday === 6 || isClosedHoliday(trading))
    return dayKeyOfDayNumber(dayNumberOf(exchangeWallMs(at)));
  return trading;
}

export function profileDayKey(profile: PeriodStarts | null | undefined): string | null {
  const start = profile?.periods?.[0]?.startTime;
  return typeof start === "number" && Number.isFinite(start) ? journalDayKey(start) : null;
}

export function profileDayKeys(profiles: readonly (PeriodStarts | null | undefined)[]): string[] {
  const keys = new Set<string>();
  for (const p of profiles) {
    const k = profileDayKey(p);
    if (k !== null) keys.add(k);
  }
  return [...keys].sort();
}

export interface NewJournalEntry {
  at: number;
  kind: JournalEntry["kind"];
  text: string;
  price?: number;
  compass?: CompassSnapshot;
  shot?: string;
}

export function addJournalEntry(journal: Journal, day: string, entry: NewJournalEntry): Journal {
  const text = typeof entry.text === "string" ? entry.text.trim() : "";
  if (text === "") return journal;
  const made: JournalEntry = { id: journalEntryId(entry.at), at: entry.at, kind: entry.kind, text };
  if (typeof entry.price === "number" && Number.isFinite(entry.price)) made.price = entry.price;
  if (entry.compass) made.compass = entry.compass;
  if (entry.shot) made.shot = entry.shot;
  const list = [...(journal.days[day] ?? []), made].slice(-journalDayLimit);
  return { days: { ...journal.days, [day]: list } };
}

export function removeJournalEntry(journal: Journal, day: string, id: string): Journal {
  const list = journal.days[day];
  if (!list) return journal;
  const kept = list.filter((e) => e.id !== id);
  const days = { ...journal.days };
  if (kept.length === 0) delete days[day];
  else days[day] = kept;
  return { days };
}

export function alertFiredText(what: string): string {
  return `Alert fired: ${what}`;
}

export interface NotesTextOptions {
  precision?: number;
  symbol?: string;
  dayLabel?: string;
  /** The clock text of an entry; the user's own zone and locale unless given. */
  timeText?: (at: number) => string;
}

/** An entry's clock: two-digit hour and minute in the user's own zone and locale. */
export const entryTimeText = (at: number) =>
  new Date(at).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });

export function notesText(day: string, entries: readonly JournalEntry[], options: NotesTextOptions = {}): string {
  const precision = options.precision ?? 2;
  const symbol = options.symbol ?? "";
  const time = options.timeText ?? entryTimeText;
  const head = `NOTES · ${symbol}${symbol ? " · " : ""}${options.dayLabel ?? day}`.trim();
  const lines = [head];
  for (const e of entries) {
    const price = typeof e.price === "number" && Number.isFinite(e.price) ? ` @ ${e.price.toFixed(precision)}` : "";
    lines.push(`${time(e.at)}${price} · ${e.text}`);
  }
  if (entries.length === 0) lines.push("(no entries)");
  lines.push("", "Vellamont · Tolvane Traders");
  return lines.join("\n");
}

export function neighbourDays(keys: readonly string[], day: string): { prev: string | null; next: string | null } {
  let prev: string | null = null;
  let next: string | null = null;
  for (const k of keys) {
    if (k < day) prev = k;
    else if (k > day && next === null) next = k;
  }
  return { prev, next };
}

export function journalDayOverride(day: string, sessionDay: string | null): string | null {
  return day === sessionDay ? null : day;
}
