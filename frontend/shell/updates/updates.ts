// Release information the dialogs show: which notes What's new lists, the skipped
// update version, whether an offer is shown, and release dates as people read them.

import { readStore, writeStore } from "../../store/stores";
import { changelog, latestVersion, type ChangelogEntry } from "./changelog";

/** An update as the update dialog shows it. */
export interface UpdateOffer {
  version: string;
  /** The offer's release notes, trimmed; may be empty. */
  notes: string;
  /** The publication date as the update manifest gives it. */
  date?: string;
}

export const updateSkipKey = "tp:update-skip";
export const whatsNewKey = "tp:whatsnew";

/** Without a version: the newest entry. Else every entry newer than it, or the newest when it is unknown. */
export function whatsNewEntries(
  sinceVersion?: string | null,
  notes: readonly ChangelogEntry[] = changelog,
): ChangelogEntry[] {
  if (!sinceVersion) return notes.slice(0, 1);
  const at = notes.findIndex((e) => e.version === sinceVersion);
  return at < 0 ? notes.slice(0, 1) : notes.slice(0, at);
}

function seenVersion(stored: unknown): string | null {
  if (!stored || typeof stored !== "object") return null;
  const seen = (stored as { seen?: unknown }).seen;
  return typeof seen === "string" && seen !== "" ? seen : null;
}

/**
 * The start-up rule of What's new from the stored record: what to store and whether
 * to open. A first run (nothing readable stored) stores the running version and shows
 * nothing; an older version shows what came since.
 */
export function whatsNewAtStart(
  stored: unknown,
  latest: string = latestVersion,
): { store: { seen: string } | null; open: boolean; since?: string } {
  const seen = seenVersion(stored);
  if (seen === null) return { store: { seen: latest }, open: false };
  if (seen === latest) return { store: null, open: false };
  return { store: { seen: latest }, open: true, since: seen };
}

/** The version the user chose to skip, or null. */
export function skippedVersion(): string | null {
  const stored = readStore<unknown>(updateSkipKey);
  if (!stored || typeof stored !== "object") return null;
  const v = (stored as { version?: unknown }).version;
  return typeof v === "string" && v !== "" ? v : null;
}

export function skipVersion(version: string): void {
  writeStore(updateSkipKey, { version });
}

export function shouldOfferUpdate(offered: string | null | undefined, skipped: string | null | undefined): boolean {
  return typeof offered === "string" && offered !== "" && offered !== skipped;
}

const dayOnly = /^(\d{4})-(\d{2})-(\d{2})$/;
const dayFirst = /^(\d{4})-(\d{2})-(\d{2})/;

// A calendar day as an instant that shows as that day in UTC; null when no such day.
function calendarDay(m: RegExpMatchArray): Date | null {
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = new Date(Date.UTC(y, mo - 1, d));
  return at.getUTCFullYear() === y && at.getUTCMonth() === mo - 1 && at.getUTCDate() === d ? at : null;
}

/**
 * A release date in the page's locale ("October 5, 2026"), or null when the text is
 * no date. A bare day ("2026-10-05") is that calendar day in every time zone: read
 * as an instant it is UTC midnight, which west of UTC is still the day before.
 */
export function formatReleaseDate(text: string | null | undefined, locale?: string, timeZone?: string): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  const long = (at: Date, zone: string | undefined) =>
    new Intl.DateTimeFormat(locale, { year: "numeric", month: "long", day: "numeric", timeZone: zone }).format(at);
  const bare = trimmed.match(dayOnly);
  if (bare) {
    const day = calendarDay(bare);
    return day ? long(day, "UTC") : null;
  }
  const instant = Date.parse(trimmed);
  if (trimmed !== "" && Number.isFinite(instant)) return long(new Date(instant), timeZone);
  const first = trimmed.match(dayFirst);
  const day = first ? calendarDay(first) : null;
  return day ? long(day, "UTC") : null;
}
