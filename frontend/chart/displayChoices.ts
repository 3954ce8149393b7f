// The chart's display time zones and reading fonts: the choice lists, and the zone
// or font stack a stored choice gives. Pure: the host's own zone is passed in.

import { zoneOffsetMinutes } from "../analytics/exchangeTime";

export type TimezoneId = "local" | "utc" | "et" | "ct" | "pt" | "lon" | "fra" | "tok" | "syd";

export interface TimezoneChoice {
  readonly id: TimezoneId;
  readonly label: string;
  readonly abbr: string;
  /** Minutes east of UTC, used only when the zone's offset cannot be computed. */
  readonly fallbackOffset: number;
  readonly zone: string | null;
}

export const timezoneChoices: readonly TimezoneChoice[] = Object.freeze([
  { id: "local", label: "Local (computer)", abbr: "LOCAL", fallbackOffset: 0, zone: null },
  { id: "utc", label: "UTC", abbr: "UTC", fallbackOffset: 0, zone: null },
  { id: "et", label: "New York (ET)", abbr: "ET", fallbackOffset: -240, zone: "America/New_York" },
  { id: "ct", label: "Chicago (CT)", abbr: "CT", fallbackOffset: -300, zone: "America/Chicago" },
  { id: "pt", label: "Los Angeles (PT)", abbr: "PT", fallbackOffset: -420, zone: "America/Los_Angeles" },
  { id: "lon", label: "London", abbr: "LON", fallbackOffset: 60, zone: "Europe/London" },
  { id: "fra", label: "Frankfurt", abbr: "FRA", fallbackOffset: 120, zone: "Europe/Berlin" },
  { id: "tok", label: "Tokyo (JST)", abbr: "JST", fallbackOffset: 540, zone: "Asia/Tokyo" },
  { id: "syd", label: "Sydney", abbr: "SYD", fallbackOffset: 600, zone: "Australia/Sydney" },
]);

export const defaultTimezoneId: TimezoneId = "local";

/** The choice of a stored id; an unknown id counts as local. */
export function timezoneChoiceOf(id: unknown): TimezoneChoice {
  return timezoneChoices.find((c) => c.id === id) ?? timezoneChoices[0];
}

export interface DisplayZone {
  /** The IANA zone, when there is one. */
  readonly zone: string | null;
  /** Minutes east of UTC at the instant. */
  readonly offset: number;
  readonly abbreviation: string;
}

/** What the host reports of its own zone at the instant. */
export interface HostZone {
  readonly offset: number;
  readonly zone?: string | null;
  /** The short zone name an English formatter writes ("EST"); absent when none. */
  readonly abbreviation?: string | null;
}

/** The display zone in use for a stored choice at an instant. */
export function displayZoneOf(id: unknown, instant: number, host: HostZone): DisplayZone {
  const c = timezoneChoiceOf(id);
  if (c.id === "local") {
    return { zone: host.zone ?? null, offset: host.offset, abbreviation: host.abbreviation || "LOCAL" };
  }
  if (c.zone === null) return { zone: null, offset: 0, abbreviation: c.abbr };
  return { zone: c.zone, offset: zoneOffsetMinutes(c.zone, instant, c.fallbackOffset), abbreviation: c.abbr };
}

export type ReadingFontId =
  "standard" | "atkinson" | "opendyslexic" | "roboto" | "opensans" | "lato" | "nunito" | "verdana" | "georgia";

export interface ReadingFont {
  readonly id: ReadingFontId;
  readonly label: string;
  /** Null: the default stack alone. */
  readonly stack: string | null;
}

export const defaultFontStack = "'Inter', ui-sans-serif, system-ui, -apple-system, sans-serif";

export const readingFonts: readonly ReadingFont[] = Object.freeze([
  { id: "standard", label: "Standard (Inter)", stack: null },
  { id: "atkinson", label: "Atkinson Hyperlegible", stack: "'Atkinson Hyperlegible'" },
  { id: "opendyslexic", label: "OpenDyslexic", stack: "'OpenDyslexic'" },
  { id: "roboto", label: "Roboto", stack: "'Roboto'" },
  { id: "opensans", label: "Open Sans", stack: "'Open Sans'" },
  { id: "lato", label: "Lato", stack: "'Lato'" },
  { id: "nunito", label: "Nunito Sans", stack: "'Nunito Sans'" },
  { id: "verdana", label: "Verdana (system)", stack: "Verdana, Geneva" },
  { id: "georgia", label: "Georgia (system serif)", stack: "Georgia, 'Times New Roman'" },
]);

/** The page's sans-serif font for a stored choice: the chosen stack before the default one. */
export function fontStackOf(id: unknown): string {
  const stack = readingFonts.find((f) => f.id === id)?.stack ?? null;
  return stack === null ? defaultFontStack : `${stack}, ${defaultFontStack}`;
}

/**
 * A stored minute of day (exchange time) as the display zone shows it: shifted by
 * the display offset less the exchange offset (both minutes east of UTC at the
 * same instant), within the day.
 */
export function displayMinuteOf(exchangeMinute: number, displayOffset: number, exchangeOffset: number): number {
  return ((Math.round(exchangeMinute + displayOffset - exchangeOffset) % 1440) + 1440) % 1440;
}

/** A minute of day entered in the display zone, back in exchange time (the inverse of `displayMinuteOf`). */
export function exchangeMinuteOf(displayMinute: number, displayOffset: number, exchangeOffset: number): number {
  return displayMinuteOf(displayMinute, exchangeOffset, displayOffset);
}
