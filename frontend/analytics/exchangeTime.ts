// Exchange clock arithmetic: zone offsets, minutes of the day, session windows and
// the trading-day key.
//
// Everything here runs per bar over tens of thousands of bars, and the time-zone
// facility (Intl) costs microseconds per call, so offsets are looked up from
// tables of 30-minute slots. A table is filled one UTC day (48 slots) at a time:
// the offset is read at 00:00 of the day and of the next and, only when they
// differ, the day is bisected down to the slot where the clock changed.
// Daylight-saving changes happen at most once a day and on the hour in every zone
// the program deals with, so a run of days costs one Intl call a day instead of 48.

import { asEpochMs, asMinuteOfDay, type EpochMs, type MinuteOfDay } from "./profileUnits";

/** The exchange zone: every session boundary, day key and holiday rule is stated in it. */
export const exchangeTimeZone = "America/New_York";
/** Exchange minute of day (16:00) at which the trading-day key rolls to the next date. */
export const dayKeyBoundaryMinute = 960;

const MINUTE_MS = 60_000;
const SLOT_MS = 1_800_000;
const SLOTS_PER_DAY = 48;
// Days filled at once (see `SlotTables.fillDays`).
const FILL_DAYS = 31;
export const DAY_MS = 86_400_000;

// ---------------------------------------------------------------------------
// Offsets straight from the time-zone facility

const formatters = new Map<string, Intl.DateTimeFormat | null>();

function formatterFor(zone: string): Intl.DateTimeFormat | null {
  let f = formatters.get(zone);
  if (f === undefined) {
    try {
      f = new Intl.DateTimeFormat("en-US", {
        timeZone: zone,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      f = null; // unknown zone: remembered so that it is not retried per call
    }
    formatters.set(zone, f);
  }
  return f;
}

/**
 * Minutes the zone's wall clock is ahead of UTC at the instant (-240 for New York
 * in summer). An unknown zone or any failure of the time-zone facility answers
 * `fallback`.
 */
export function zoneOffsetMinutes(zone: string, instant: number, fallback = 0): number {
  const f = typeof zone === "string" ? formatterFor(zone) : null;
  if (f === null || !Number.isFinite(instant)) return fallback;
  try {
    const w = wallFields(f, instant);
    const asUtc = utcOfFields(w[0], w[1], w[2], w[3], w[4], w[5]);
    const minutes = Math.round((asUtc - Math.floor(instant / 1000) * 1000) / MINUTE_MS);
    return Number.isFinite(minutes) ? minutes : fallback;
  } catch {
    return fallback;
  }
}

// The formatter's text of the six fields ("6/18/2024, 14:30:00"). Reading it with
// one pattern costs a third of reading the formatter's list of parts; a text of
// another shape is read from the parts.
const WALL_TEXT = /^(\d+)\/(\d+)\/(\d+), (\d+):(\d+):(\d+)$/;

/** Year, month, day, hour, minute and second on the formatter's wall clock. */
function wallFields(f: Intl.DateTimeFormat, instant: number): number[] {
  const m = WALL_TEXT.exec(f.format(instant));
  // Some engines report midnight as hour 24.
  if (m !== null) return [Number(m[3]), Number(m[1]), Number(m[2]), Number(m[4]) % 24, Number(m[5]), Number(m[6])];
  const fields = [NaN, NaN, NaN, NaN, NaN, NaN];
  for (const part of f.formatToParts(instant)) {
    const at = PART_FIELD.get(part.type);
    if (at !== undefined) fields[at] = at === 3 ? Number(part.value) % 24 : Number(part.value);
  }
  return fields;
}

const PART_FIELD = new Map([
  ["year", 0],
  ["month", 1],
  ["day", 2],
  ["hour", 3],
  ["minute", 4],
  ["second", 5],
]);

/** The UTC time value of wall-clock fields; a year below 100 is that year, not 1900 and more. */
function utcOfFields(y: number, mo: number, d: number, h: number, mi: number, s: number): number {
  if (!(y < 100)) return Date.UTC(y, mo - 1, d, h, mi, s);
  const date = new Date(0);
  date.setUTCFullYear(y, mo - 1, d);
  return date.setUTCHours(h, mi, s, 0);
}

// ---------------------------------------------------------------------------
// Slot tables

/**
 * Offsets per 30-minute slot of several zones, filled one UTC day at a time. A
 * failed reading is stored as NaN, so that one table can serve callers with
 * different fallbacks (the exchange zone is read both as the exchange and as a
 * session window's zone).
 */
class SlotTables {
  private readonly zones = new Map<string, Map<number, Float64Array>>();
  // The offset at 00:00 UTC of a day: the end of one day's fill is the start of the next.
  private readonly dayStarts = new Map<string, Map<number, number>>();
  private entries = 0;

  constructor(private readonly maxEntries: number) {}

  /**
   * The slots of a UTC day, followed by the day's one offset: at position 48 the
   * offset every slot reads when they all read the same, else NaN.
   */
  day(zone: string, day: number): Float64Array {
    const slots = this.zones.get(zone)?.get(day);
    return slots !== undefined ? slots : this.fillDays(zone, day);
  }

  /**
   * Fills the day and the days after it up to a month (those not filled yet) and
   * answers the day's slots. Bars come in time order, so the next days are read
   * next; and with a fill once a month instead of once a day the per-bar readers
   * that the engine compiles with the lookup leave the fill and the time-zone
   * reading out of their compiled code.
   */
  private fillDays(zone: string, day: number): Float64Array {
    if (this.entries + FILL_DAYS * SLOTS_PER_DAY > this.maxEntries) {
      this.zones.clear();
      this.dayStarts.clear();
      this.entries = 0;
    }
    let days = this.zones.get(zone);
    if (days === undefined) {
      days = new Map();
      this.zones.set(zone, days);
    }
    const first = this.fillDay(zone, day);
    days.set(day, first);
    this.entries += SLOTS_PER_DAY;
    for (let d = day + 1; d < day + FILL_DAYS && !days.has(d); d++) {
      days.set(d, this.fillDay(zone, d));
      this.entries += SLOTS_PER_DAY;
    }
    return first;
  }

  private dayStart(zone: string, day: number): number {
    let starts = this.dayStarts.get(zone);
    if (starts === undefined) {
      starts = new Map();
      this.dayStarts.set(zone, starts);
    }
    let offset = starts.get(day);
    if (offset === undefined) {
      offset = zoneOffsetMinutes(zone, day * DAY_MS, NaN);
      starts.set(day, offset);
    }
    return offset;
  }

  /**
   * Reads the offsets at 00:00 of this day and of the next; only when they differ
   * is the day bisected down to the slot where the clock changed.
   */
  private fillDay(zone: string, day: number): Float64Array {
    const slots = new Float64Array(SLOTS_PER_DAY + 1);
    const first = day * SLOTS_PER_DAY;
    const at = (i: number) => zoneOffsetMinutes(zone, (first + i) * SLOT_MS, NaN);
    const put = (i: number, offset: number) => {
      if (i < SLOTS_PER_DAY) slots[i] = offset;
    };
    const fill = (lo: number, hi: number, offLo: number, offHi: number): void => {
      if (offLo === offHi || (offLo !== offLo && offHi !== offHi)) {
        slots.fill(offLo, lo, Math.min(hi + 1, SLOTS_PER_DAY));
        return;
      }
      if (hi - lo <= 1) {
        put(lo, offLo);
        put(hi, offHi);
        return;
      }
      const mid = (lo + hi) >> 1;
      const offMid = at(mid);
      fill(lo, mid, offLo, offMid);
      fill(mid, hi, offMid, offHi);
    };
    const start = this.dayStart(zone, day);
    const end = this.dayStart(zone, day + 1);
    fill(0, SLOTS_PER_DAY, start, end);
    // The same offset at both ends fills every slot with it.
    slots[SLOTS_PER_DAY] = start === end ? start : NaN;
    return slots;
  }
}

/** One caller's view of slot tables: its fallback, and the slot of its last lookup. */
class SlotClock {
  // Bars come in time order, so nearly every lookup hits the last slot and costs
  // two comparisons instead of four divisions and two maps.
  private slotStart = NaN;
  private slotEnd = NaN;
  private slotZone: string | undefined = undefined;
  private slotOffset = 0;
  private slotWallMinute = 0;

  // The exchange zone's tables, and the tables of every other zone (the same
  // tables for a clock that only reads the exchange zone). Fields, not a
  // function of the zone: the lookup is compiled into every per-bar reader, and
  // a call whose target differs between the two clocks would be undone there.
  constructor(
    private readonly fallback: number,
    private readonly exchange: SlotTables,
    private readonly other: SlotTables,
  ) {}

  minutesAt(zone: string, instant: number): number {
    if (instant >= this.slotStart && instant < this.slotEnd && zone === this.slotZone) return this.slotOffset;
    return this.lookup(zone, instant);
  }

  /** Minute of day on the zone's wall clock; NaN for a non-finite instant. */
  wallMinuteOfDay(zone: string, instant: number): number {
    if (!(instant >= this.slotStart && instant < this.slotEnd && zone === this.slotZone)) {
      if (!Number.isFinite(instant)) return NaN;
      this.lookup(zone, instant);
    }
    const m = this.slotWallMinute + Math.floor((instant - this.slotStart) / MINUTE_MS);
    return m >= 1440 ? m - 1440 : m;
  }

  private lookup(zone: string, instant: number): number {
    if (!Number.isFinite(instant)) return this.fallback;
    const slot = Math.floor(instant / SLOT_MS);
    const day = Math.floor(slot / SLOTS_PER_DAY);
    const tables = zone === exchangeTimeZone ? this.exchange : this.other;
    const read = tables.day(zone, day)[slot - day * SLOTS_PER_DAY];
    const offset = read === read ? read : this.fallback;
    this.slotStart = slot * SLOT_MS;
    this.slotEnd = this.slotStart + SLOT_MS;
    this.slotZone = zone;
    this.slotOffset = offset;
    this.slotWallMinute = mod(slot * 30 + offset, 1440);
    return offset;
  }
}

const exchangeTables = new SlotTables(200_000);
const zoneTables = new SlotTables(50_000);
const zoneCache = new SlotClock(0, exchangeTables, zoneTables);
const exchangeCache = new SlotClock(-300, exchangeTables, exchangeTables);

/** Offset of the exchange zone at the instant in minutes (fallback -300). */
export function exchangeOffsetMinutes(instant: number): number {
  return exchangeCache.minutesAt(exchangeTimeZone, instant);
}

/** Offset of the exchange zone at the instant in milliseconds (fallback -300 minutes). */
export function exchangeOffsetMs(instant: number): number {
  return exchangeCache.minutesAt(exchangeTimeZone, instant) * MINUTE_MS;
}

/**
 * The exchange offset in milliseconds when the exchange clock reads that one
 * offset at every instant from `a` to `b` (at most a few days apart), else NaN:
 * over such a span `exchangeWallMs(t)` is `t` plus it, so a search of sorted
 * instants by wall-clock time can compare the instants themselves.
 */
export function exchangeOneOffsetMs(a: number, b: number): number {
  if (!(a <= b && b - a <= 3 * DAY_MS) || !Number.isFinite(a) || !Number.isFinite(b)) return NaN;
  const first = Math.floor(a / DAY_MS);
  const last = Math.floor(b / DAY_MS);
  const one = exchangeTables.day(exchangeTimeZone, first)[SLOTS_PER_DAY];
  for (let day = first + 1; day <= last; day++)
    if (exchangeTables.day(exchangeTimeZone, day)[SLOTS_PER_DAY] !== one) return NaN;
  return one * MINUTE_MS;
}

/** The exchange wall clock: instant + exchange offset, to be read with UTC fields. */
export function exchangeWallMs(instant: number): number {
  return instant + exchangeCache.minutesAt(exchangeTimeZone, instant) * MINUTE_MS;
}

/**
 * Whether the exchange offsets are read from the time-zone facility (not the
 * fallback), so that a window in the exchange zone and the exchange wall clock
 * agree on every minute.
 */
export function exchangeClockKnown(): boolean {
  return formatterFor(exchangeTimeZone) !== null;
}

// Floor-based modulo: `%` on doubles goes through fmod, several times slower in
// the per-bar paths, and needs a sign fix anyway.
function mod(a: number, n: number): number {
  return a - Math.floor(a / n) * n;
}

/** Minute of day of the instant: UTC without a zone, else on the zone's wall clock. */
export function minuteOfDay(instant: number, zone?: string): MinuteOfDay {
  if (zone === undefined || zone === null) return asMinuteOfDay(mod(Math.floor(instant / MINUTE_MS), 1440));
  return asMinuteOfDay(zoneCache.wallMinuteOfDay(zone, instant));
}

/**
 * True when the instant's minute of day lies in [start, end); a window whose start
 * is greater than its end wraps past midnight, and start = end is empty.
 */
export function inSessionWindow(instant: number, start: number, end: number, zone?: string): boolean {
  const m = minuteOfDay(instant, zone);
  return start <= end ? start <= m && m < end : m >= start || m < end;
}

/** A predicate over instants equal to `inSessionWindow` with these arguments. */
export function sessionWindowFilter(start: number, end: number, zone?: string): (instant: number) => boolean {
  return (instant) => inSessionWindow(instant, start, end, zone);
}

// ---------------------------------------------------------------------------
// Day numbers and keys

/** Days since 1970-01-01 of a UTC (or wall-clock) millisecond value. */
export function dayNumberOf(ms: number): number {
  return Math.floor(ms / DAY_MS);
}

/** Weekday of a day number: 0 Sunday .. 6 Saturday. */
export function weekdayOfDayNumber(day: number): number {
  return mod(day + 4, 7); // 1970-01-01 was a Thursday
}

const keyTexts = new Map<number, string>();
// 00:00 UTC of a key's date by key (see `dayKeyToUtcMs`).
const keyStarts = new Map<string, EpochMs | null>();

/** The YYYY-MM-DD text of a day number. */
export function dayKeyOfDayNumber(day: number): string {
  let key = keyTexts.get(day);
  if (key === undefined) {
    if (!Number.isFinite(day)) return "";
    // Civil date from a day count (proleptic Gregorian), without a Date object.
    const z = day + 719468;
    const era = Math.floor(z / 146097);
    const doe = z - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const m = mp < 10 ? mp + 3 : mp - 9;
    const y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    key = `${String(y).padStart(4, "0")}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
    if (keyTexts.size > 100_000) keyTexts.clear();
    keyTexts.set(day, key);
    // The key's 00:00 UTC is the day itself: a session keyed here needs no parse
    // of its key (a key of year 0 is not one to the parse, nor one past 9999).
    if (y >= 1 && y <= 9999 && !keyStarts.has(key)) {
      if (keyStarts.size > 100_000) keyStarts.clear();
      keyStarts.set(key, asEpochMs(day * DAY_MS));
    }
  }
  return key;
}

/**
 * Day number of an instant's session: the UTC date without a boundary; with one,
 * the exchange wall-clock date, plus one day at or after the boundary minute.
 */
export function sessionDayNumber(instant: number, boundary?: number): number {
  if (boundary === undefined || boundary === null) return dayNumberOf(instant);
  const wall = exchangeWallMs(instant);
  const day = Math.floor(wall / DAY_MS);
  const minute = Math.floor((wall - day * DAY_MS) / MINUTE_MS);
  return minute >= boundary ? day + 1 : day;
}

/** The session key of an instant (see `sessionDayNumber`); "" for a non-finite instant. */
export function sessionDayKey(instant: number, boundary?: number): string {
  if (!Number.isFinite(instant)) return "";
  return dayKeyOfDayNumber(sessionDayNumber(instant, boundary));
}

/** The key of every day-based store, session and statistic: rolls at 16:00 exchange time. */
export function tradingDayKey(instant: number): string {
  return sessionDayKey(instant, dayKeyBoundaryMinute);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "Jun 18" for the key 2026-06-18; a key that does not parse is answered as it is. */
export function dayLabel(key: string): string {
  const parts = typeof key === "string" ? key.split("-") : [];
  const month = Number(parts[1]);
  const day = Number(parts[2]);
  if (parts.length < 3 || !Number.isInteger(month) || month < 1 || month > 12 || !Number.isInteger(day) || day < 1) {
    return String(key);
  }
  return `${MONTHS[month - 1]} ${day}`;
}

/** 00:00 UTC of the key's date, or null when a part of the key is missing or zero. */
export function dayKeyToUtcMs(key: string): EpochMs | null {
  if (typeof key !== "string") return null;
  let ms = keyStarts.get(key);
  if (ms === undefined) {
    ms = parseDayKey(key);
    if (keyStarts.size > 100_000) keyStarts.clear();
    keyStarts.set(key, ms);
  }
  return ms;
}

function parseDayKey(key: string): EpochMs | null {
  const parts = key.split("-");
  if (parts.length < 3) return null;
  const y = Number(parts[0]);
  const m = Number(parts[1]);
  const d = Number(parts[2]);
  if (!y || !m || !d) return null;
  const ms = utcOfFields(y, m, d, 0, 0, 0);
  return Number.isFinite(ms) ? asEpochMs(ms) : null;
}
