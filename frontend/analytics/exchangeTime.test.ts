import { describe, expect, it } from "vitest";
import {
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  dayLabel,
  exchangeOffsetMinutes,
  exchangeOneOffsetMs,
  exchangeWallMs,
  inSessionWindow,
  minuteOfDay,
  sessionDayKey,
  sessionWindowFilter,
  tradingDayKey,
  zoneOffsetMinutes,
} from "./exchangeTime";

const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const est = (local: string) => Date.parse(`${local}:00-05:00`);

describe("zone offsets", () => {
  it.each([
    ["America/New_York", Date.UTC(2026, 5, 18, 12), 0, -240],
    ["America/New_York", Date.UTC(2026, 0, 15, 12), 0, -300],
    ["Asia/Tokyo", Date.UTC(2026, 0, 15, 12), 0, 540],
    ["Asia/Kolkata", Date.UTC(2026, 0, 15, 12), 0, 330],
    ["Mars/Olympus_Mons", Date.UTC(2026, 0, 15, 12), 17, 17],
    ["Pacific/Chatham", Date.UTC(2026, 0, 15, 12), 0, 825],
    ["Pacific/Chatham", Date.UTC(2026, 5, 15, 12), 0, 765],
    ["America/St_Johns", Date.UTC(2026, 0, 15, 12), 0, -210],
    ["Australia/Lord_Howe", Date.UTC(2026, 0, 15, 12), 0, 660],
    ["Australia/Lord_Howe", Date.UTC(2026, 5, 15, 12), 0, 630],
    // Local mean time before standard time (-4:56:02), to the nearest minute.
    ["America/New_York", Date.UTC(1880, 0, 15, 12), 0, -296],
    // A year below 100 is read as that year, not as 1900 and more.
    ["America/New_York", new Date(0).setUTCFullYear(50, 0, 15), 0, -296],
    ["Asia/Kolkata", new Date(0).setUTCFullYear(99, 11, 31), 0, 353],
  ])("%s at %d (fallback %d) answers %d", (zone, at, fallback, want) => {
    expect(zoneOffsetMinutes(zone, at, fallback)).toBe(want);
  });

  it("an engine that writes the date in another shape is read from the formatter's parts", () => {
    // `format` is a getter that answers the formatter's bound function.
    const proto = Intl.DateTimeFormat.prototype;
    const format = Object.getOwnPropertyDescriptor(proto, "format")!;
    const text = "2026\u200e-01-15 21:00";
    Object.defineProperty(proto, "format", { configurable: true, get: () => () => text });
    try {
      expect(new Intl.DateTimeFormat("en-US").format(0)).toBe(text);
      expect(zoneOffsetMinutes("Asia/Tokyo", Date.UTC(2026, 0, 15, 12), 0)).toBe(540);
      expect(zoneOffsetMinutes("America/New_York", new Date(0).setUTCFullYear(50, 0, 15), 0)).toBe(-296);
    } finally {
      Object.defineProperty(proto, "format", format);
    }
  });

  it("the exchange offset changes exactly at 2:00 local time on both change days", () => {
    expect(exchangeOffsetMinutes(Date.UTC(2026, 2, 8, 6, 59))).toBe(-300);
    expect(exchangeOffsetMinutes(Date.UTC(2026, 2, 8, 7, 0))).toBe(-240);
    expect(exchangeOffsetMinutes(Date.UTC(2026, 10, 1, 5, 59))).toBe(-240);
    expect(exchangeOffsetMinutes(Date.UTC(2026, 10, 1, 6, 0))).toBe(-300);
  });

  const H = 3_600_000;
  it.each([
    ["a summer session", Date.UTC(2026, 5, 17, 20), Date.UTC(2026, 5, 18, 21), -240],
    ["a winter week's end", Date.UTC(2026, 0, 15, 22), Date.UTC(2026, 0, 18, 21), -300],
    ["one instant", Date.UTC(2026, 0, 15, 12), Date.UTC(2026, 0, 15, 12), -300],
    ["up to the spring change", Date.UTC(2026, 2, 7, 0), Date.UTC(2026, 2, 8, 6, 59), NaN],
    ["across the spring change", Date.UTC(2026, 2, 7, 20), Date.UTC(2026, 2, 9, 21), NaN],
    ["from just after the autumn change", Date.UTC(2026, 10, 1, 6), Date.UTC(2026, 10, 2, 21), NaN],
    ["more than three days", Date.UTC(2026, 5, 14, 0), Date.UTC(2026, 5, 17, 1), NaN],
    ["reversed", Date.UTC(2026, 5, 18, 12), Date.UTC(2026, 5, 18, 11), NaN],
    ["a non-finite end", Date.UTC(2026, 5, 18, 12), Infinity, NaN],
    ["not a number", NaN, Date.UTC(2026, 5, 18, 12), NaN],
  ])("one exchange offset over %s", (_, a, b, minutes) => {
    const one = exchangeOneOffsetMs(a, b);
    expect(one).toBe(minutes * 60_000);
    // Where it answers, the wall clock of every hour of the span is the instant plus it.
    if (one === one) for (let t = a; t <= b; t += H) expect(exchangeWallMs(t)).toBe(t + one);
  });
});

describe("minute of day and session windows", () => {
  it("reads UTC without a zone and the zone's wall clock with one", () => {
    const t = Date.UTC(2026, 5, 18, 13, 30, 45);
    expect(minuteOfDay(t)).toBe(13 * 60 + 30);
    expect(minuteOfDay(t, "America/New_York")).toBe(9 * 60 + 30);
    expect(minuteOfDay(Date.UTC(2026, 5, 18, 2, 0), "America/New_York")).toBe(22 * 60);
    expect(minuteOfDay(-60_000)).toBe(1439);
    // an unknown zone counts as UTC
    expect(minuteOfDay(t, "Nowhere/Land")).toBe(13 * 60 + 30);
  });

  it.each([
    // minute, start, end, inside
    [569, 570, 960, false],
    [570, 570, 960, true],
    [959, 570, 960, true],
    [960, 570, 960, false],
    [960, 960, 570, true],
    [1439, 960, 570, true],
    [0, 960, 570, true],
    [569, 960, 570, true],
    [570, 960, 570, false],
    [700, 700, 700, false],
  ])("minute %d in [%d, %d) is %s", (minute, start, end, inside) => {
    const t = Date.UTC(2026, 0, 5) + minute * 60_000;
    expect(inSessionWindow(t, start, end)).toBe(inside);
    expect(sessionWindowFilter(start, end)(t)).toBe(inside);
  });
});

describe("trading-day key", () => {
  it.each([
    // the Saturday and Sunday of the spring change, and the days around the autumn change
    [est("2026-03-07T15:59"), "2026-03-07"],
    [est("2026-03-07T16:00"), "2026-03-08"],
    [edt("2026-03-08T15:59"), "2026-03-08"],
    [edt("2026-03-08T16:00"), "2026-03-09"],
    [edt("2026-10-31T15:59"), "2026-10-31"],
    [edt("2026-10-31T16:00"), "2026-11-01"],
    [est("2026-11-01T15:59"), "2026-11-01"],
    [est("2026-11-01T16:00"), "2026-11-02"],
    // Friday 16:00 belongs to Saturday, Sunday 18:00 to Monday
    [edt("2026-06-19T16:00"), "2026-06-20"],
    [edt("2026-06-21T18:00"), "2026-06-22"],
    [edt("2026-06-18T23:59"), "2026-06-19"],
    [edt("2026-06-19T00:00"), "2026-06-19"],
  ])("%d keys to %s", (t, key) => {
    expect(tradingDayKey(t)).toBe(key);
  });

  it("without a boundary the key is the UTC date", () => {
    expect(sessionDayKey(Date.UTC(2026, 5, 18, 23, 59))).toBe("2026-06-18");
    expect(sessionDayKey(Date.UTC(2026, 5, 19, 0, 0))).toBe("2026-06-19");
    expect(sessionDayKey(NaN, 960)).toBe("");
  });

  it("labels and parses keys", () => {
    expect(dayLabel("2026-06-18")).toBe("Jun 18");
    expect(dayLabel("2026-01-05")).toBe("Jan 5");
    expect(dayLabel("2026-12-31")).toBe("Dec 31");
    expect(dayKeyToUtcMs("2026-06-18")).toBe(Date.UTC(2026, 5, 18));
    expect(dayKeyToUtcMs("2026-06")).toBeNull();
    expect(dayKeyToUtcMs("2026-00-18")).toBeNull();
    expect(dayKeyToUtcMs("")).toBeNull();
  });

  // Keys made from a day number carry their start; it must be what parsing the
  // key answers, a year below 100 read as itself.
  it.each([-719162, -682000, -1, 0, 20_620, 2_932_896, -700_000])(
    "the key of day %d starts where its text says",
    (day) => {
      const key = dayKeyOfDayNumber(day);
      const [y, m, d] = key.split("-").map(Number);
      expect(dayKeyToUtcMs(key)).toBe(day * 86_400_000);
      // The same date in a text of its own, which no day number recorded: the parse reads it.
      expect(dayKeyToUtcMs(`${key}-`)).toBe(new Date(0).setUTCFullYear(y, m - 1, d));
    },
  );
});
