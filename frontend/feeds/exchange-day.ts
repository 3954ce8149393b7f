// The few pieces of exchange time the data layer needs: the bar records, the
// New York offset and the trading-day key (the exchange date, rolled to the next
// date at 16:00 exchange time).

export interface Bar {
  readonly time: number;
  readonly open: number;
  readonly high: number;
  readonly low: number;
  readonly close: number;
  readonly volume: number;
}

export interface VapRow {
  readonly t: number;
  readonly p: number;
  readonly v: number;
  readonly bv: number;
  readonly av: number;
}

const EXCHANGE_ZONE = "America/New_York";
const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;
const BOUNDARY_MINUTE = 960;

let formatter: Intl.DateTimeFormat | null | undefined;

function exchangeFormatter(): Intl.DateTimeFormat | null {
  if (formatter === undefined) {
    try {
      formatter = new Intl.DateTimeFormat("en-US", {
        timeZone: EXCHANGE_ZONE,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      formatter = null;
    }
  }
  return formatter;
}

// The offset only changes on the hour, so one lookup per hour slot serves every
// minute bar of that hour.
const offsetBySlot = new Map<number, number>();

function lookUpOffset(instant: number): number {
  const f = exchangeFormatter();
  if (f === null) return -300;
  try {
    const p: Record<string, number> = {};
    for (const part of f.formatToParts(instant)) p[part.type] = Number(part.value);
    const asUtc = Date.UTC(p.year, p.month - 1, p.day, p.hour % 24, p.minute, p.second);
    const minutes = Math.round((asUtc - Math.floor(instant / 1000) * 1000) / MINUTE_MS);
    return Number.isFinite(minutes) ? minutes : -300;
  } catch {
    return -300;
  }
}

/** Minutes New York's wall clock is ahead of UTC at the instant (-300 when unknown). */
export function exchangeOffsetMinutes(instant: number): number {
  if (!Number.isFinite(instant)) return -300;
  const slot = Math.floor(instant / 3_600_000);
  let off = offsetBySlot.get(slot);
  if (off === undefined) {
    off = lookUpOffset(slot * 3_600_000);
    if (offsetBySlot.size > 100_000) offsetBySlot.clear();
    offsetBySlot.set(slot, off);
  }
  return off;
}

function pad(n: number, width: number): string {
  return String(n).padStart(width, "0");
}

/** YYYY-MM-DD of a UTC day number (days since 1970-01-01). */
export function dayKeyOfDayNumber(day: number): string {
  const d = new Date(day * DAY_MS);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`;
}

/** The trading-day key of an instant; "" for a time that is not a finite number. */
export function tradingDayKey(instant: number): string {
  if (!Number.isFinite(instant)) return "";
  const wall = instant + exchangeOffsetMinutes(instant) * MINUTE_MS;
  const day = Math.floor(wall / DAY_MS);
  const minute = Math.floor((wall - day * DAY_MS) / MINUTE_MS);
  return dayKeyOfDayNumber(minute >= BOUNDARY_MINUTE ? day + 1 : day);
}
