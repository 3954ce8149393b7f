// The exchange holiday calendar and the text that tells the user why the market
// is closed right now.

import { DAY_MS, dayKeyOfDayNumber, exchangeWallMs, weekdayOfDayNumber } from "./exchangeTime";

export interface ExchangeHoliday {
  /** YYYY-MM-DD in exchange time. */
  readonly date: string;
  readonly name: string;
  /** "halt": early close; "closed": no session. */
  readonly kind: "halt" | "closed";
  /** Exchange minute of day of an early close; absent means 13:00 (780). */
  readonly haltMinEt?: number;
}

export const exchangeHolidays: readonly ExchangeHoliday[] = [
  { date: "2026-09-07", name: "Labor Day", kind: "halt" },
  { date: "2026-11-26", name: "Thanksgiving", kind: "halt" },
  { date: "2026-11-27", name: "Thanksgiving Friday", kind: "halt", haltMinEt: 795 },
  { date: "2026-12-24", name: "Christmas Eve", kind: "halt", haltMinEt: 795 },
  { date: "2026-12-25", name: "Christmas Day", kind: "closed" },
  { date: "2027-01-01", name: "New Year's Day", kind: "closed" },
  { date: "2027-01-18", name: "Martin Luther King Jr. Day", kind: "halt" },
  { date: "2027-02-15", name: "Presidents Day", kind: "halt" },
  { date: "2027-03-26", name: "Good Friday", kind: "closed" },
  { date: "2027-05-31", name: "Memorial Day", kind: "halt" },
  { date: "2027-06-18", name: "Juneteenth (observed)", kind: "halt" },
  { date: "2027-07-05", name: "Independence Day (observed)", kind: "halt" },
  { date: "2027-09-06", name: "Labor Day", kind: "halt" },
  { date: "2027-11-25", name: "Thanksgiving", kind: "halt" },
  { date: "2027-11-26", name: "Thanksgiving Friday", kind: "halt", haltMinEt: 795 },
  { date: "2027-12-24", name: "Christmas Day (observed)", kind: "closed" },
];

const DEFAULT_HALT_MINUTE = 780;
const byDate = new Map(exchangeHolidays.map((h) => [h.date, h]));

/** The holiday on an exchange date (YYYY-MM-DD), or null. */
export function holidayOn(date: string): ExchangeHoliday | null {
  return byDate.get(date) ?? null;
}

/** Whether the exchange date is a holiday with no session at all. */
export function isClosedHoliday(date: string): boolean {
  return byDate.get(date)?.kind === "closed";
}

export interface MarketClosure {
  readonly reason: "weekend" | "break" | "holiday";
  readonly title: string;
  readonly line: string;
}

export const weekdayNames = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

const WEEKEND: MarketClosure = {
  reason: "weekend",
  title: "Market closed (weekend)",
  line: "Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.",
};

const DAILY_PAUSE: MarketClosure = {
  reason: "break",
  title: "Market closed (daily pause)",
  line: "Markets are on the daily break (5:00 to 6:00 PM ET). Live data returns when trading does.",
};

function dayNumberOfKey(key: string): number {
  const [y, m, d] = key.split("-").map(Number);
  return Math.floor(Date.UTC(y, m - 1, d) / DAY_MS);
}

function holidayClosure(h: ExchangeHoliday, today: number): MarketClosure {
  // The session that reopens trading starts at 18:00 on the reopening date R; a
  // Friday or Saturday reopens on Sunday, and a closed day right after R pushes
  // it on by one.
  let r = dayNumberOfKey(h.date);
  for (let i = 0; i < 8; i++) {
    const wd = weekdayOfDayNumber(r);
    if (wd === 5 || wd === 6) r += 7 - wd;
    else if (isClosedHoliday(dayKeyOfDayNumber(r + 1))) r += 1;
    else break;
  }
  const when = r === today ? "tonight" : weekdayNames[weekdayOfDayNumber(r)];
  const next = weekdayNames[weekdayOfDayNumber(r + 1)];
  const early = h.kind === "halt";
  return {
    reason: "holiday",
    title: early ? `Market closed early (${h.name})` : `Market closed (${h.name})`,
    line:
      (early ? `Futures closed early for ${h.name}` : `Futures are closed for ${h.name}`) +
      `. Trading reopens ${when} at 6:00 PM ET, the start of ${next}'s session. Your stored days are shown.`,
  };
}

/** Why the market is closed at the instant, or null while it trades. */
export function marketClosure(instant: number): MarketClosure | null {
  if (!Number.isFinite(instant)) return null;
  const wall = exchangeWallMs(instant);
  const today = Math.floor(wall / DAY_MS);
  const m = Math.floor((wall - today * DAY_MS) / 60_000);
  const wd = weekdayOfDayNumber(today);

  if (wd === 6 || (wd === 5 && m >= 1020) || (wd === 0 && m < 1080)) return WEEKEND;

  const h = holidayOn(dayKeyOfDayNumber(today));
  if (h !== null && m < 1080 && (h.kind === "closed" || m >= (h.haltMinEt ?? DEFAULT_HALT_MINUTE))) {
    return holidayClosure(h, today);
  }
  if (m >= 1020) {
    const tomorrow = holidayOn(dayKeyOfDayNumber(today + 1));
    if (tomorrow !== null && tomorrow.kind === "closed") return holidayClosure(tomorrow, today);
  }
  if (wd >= 1 && wd <= 4 && m >= 1020 && m < 1080) return DAILY_PAUSE;
  return null;
}
