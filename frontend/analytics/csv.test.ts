import { afterEach, describe, expect, it } from "vitest";
import { parseCsvBars, parseCsvTimestamp, splitCsvLine } from "./csv";

const csv = (...lines: string[]) => lines.join("\n");

describe("CSV fields", () => {
  it.each([
    ["a,b , c", ["a", "b", "c"]],
    ['"1,234.5",2', ["1,234.5", "2"]],
    ['"say ""hi""",x', ['say "hi"', "x"]],
    ["a,,", ["a", "", ""]],
  ])("%s", (line, want) => {
    expect(splitCsvLine(line)).toEqual(want);
  });
});

describe("CSV timestamps", () => {
  it.each([
    ["ten digits are epoch seconds", "1781789400", "utc", 1781789400_000],
    ["thirteen digits are epoch milliseconds", "1781789400123", "utc", 1781789400123],
    ["UTC wall time", "2026-06-18 13:30", "utc", Date.UTC(2026, 5, 18, 13, 30)],
    ["slashes, T, seconds and a fraction", "2026/6/8T9:05:07.250", "utc", Date.UTC(2026, 5, 8, 9, 5, 7, 250)],
    [
      "a fraction keeps its milliseconds only",
      "2026-06-18 13:30:00.123456",
      "utc",
      Date.UTC(2026, 5, 18, 13, 30, 0, 123),
    ],
    ["a one-digit fraction is tenths", "2026-06-18 13:30:00.5", "utc", Date.UTC(2026, 5, 18, 13, 30, 0, 500)],
    ["a year below 100 is that year", "0042-03-04 10:00", "utc", new Date(Date.UTC(2000, 2, 4, 10)).setUTCFullYear(42)],
    ["eight digits are a date", "20150102", "utc", Date.UTC(2015, 0, 2)],
    ["eight digits in exchange time", "20150102", "exchange", Date.UTC(2015, 0, 2, 5)],
    ["eight digits with a time", "20150102 09:30:15", "exchange", Date.UTC(2015, 0, 2, 14, 30, 15)],
    ["eight digits that are no date", "20151302", "utc", NaN],
    ["sixteen digits are microseconds", "1781789400123456", "utc", 1781789400123],
    ["nineteen digits are nanoseconds", "1781789400123456789", "utc", 1781789400123],
    ["a date alone in exchange time", "2015-01-02", "exchange", Date.UTC(2015, 0, 2, 5)],
    ["month/day/year alone", "1/2/2015", "utc", Date.UTC(2015, 0, 2)],
    ["month/day/year", "6/18/2026 09:30:15", "utc", Date.UTC(2026, 5, 18, 9, 30, 15)],
    ["exchange time in summer", "2026-06-18 09:30", "exchange", Date.UTC(2026, 5, 18, 13, 30)],
    ["exchange time in winter", "2026-01-15 09:30", "exchange", Date.UTC(2026, 0, 15, 14, 30)],
    ["the wall time skipped by the spring change", "2026-03-08 02:30", "exchange", Date.UTC(2026, 2, 8, 6, 30)],
    ["the first wall time after the spring change", "2026-03-08 03:00", "exchange", Date.UTC(2026, 2, 8, 7, 0)],
    ["a zone suffix is read as written", "2026-06-18T13:30:00Z", "exchange", Date.UTC(2026, 5, 18, 13, 30)],
    ["an offset suffix is read as written", "2026-06-18T09:30:00-04:00", "utc", Date.UTC(2026, 5, 18, 13, 30)],
    ["a day the month does not have", "2026-02-30 10:00", "utc", NaN],
    ["an hour past 23", "2026-02-03 25:00", "utc", NaN],
    ["nonsense", "next tuesday", "utc", NaN],
  ])("%s", (_name, text, zone, want) => {
    expect(parseCsvTimestamp(text, zone)).toEqual(want);
  });

  it("the repeated hour of the autumn change resolves to one of its two instants", () => {
    const t = parseCsvTimestamp("2026-11-01 01:30", "exchange");
    expect([Date.UTC(2026, 10, 1, 5, 30), Date.UTC(2026, 10, 1, 6, 30)]).toContain(t);
  });

  describe("in the computer's zone", () => {
    const saved = process.env.TZ;
    afterEach(() => {
      if (saved === undefined) delete process.env.TZ;
      else process.env.TZ = saved;
    });

    it("reads wall times by the computer's calendar", () => {
      process.env.TZ = "America/Chicago";
      expect(parseCsvTimestamp("2026-06-18 09:30", "local")).toBe(Date.UTC(2026, 5, 18, 14, 30));
      process.env.TZ = "Asia/Tokyo";
      expect(parseCsvTimestamp("2026-06-18 09:30")).toBe(Date.UTC(2026, 5, 18, 0, 30));
    });
  });
});

describe("parseCsvBars", () => {
  it("maps separate date and time columns and a 'vol' column", () => {
    const r = parseCsvBars(
      csv(
        "Date,Time,Open,High,Low,Close,Vol",
        "2026-06-18,09:30,100,101,99.5,100.5,1200",
        "2026-06-18,09:31,100.5,101,100,100.75,800",
      ),
      { zone: "exchange" },
    );
    expect(r.warnings).toEqual([]);
    expect(r.bars).toEqual([
      { time: Date.UTC(2026, 5, 18, 13, 30), open: 100, high: 101, low: 99.5, close: 100.5, volume: 1200 },
      { time: Date.UTC(2026, 5, 18, 13, 31), open: 100.5, high: 101, low: 100, close: 100.75, volume: 800 },
    ]);
  });

  it("reads short headers without volume, warning once", () => {
    const r = parseCsvBars(csv("timestamp,o,h,l,c", "1781789400,1,2,0.5,1.5", "1781789460,1.5,2,1,1.75"));
    expect(r.warnings).toEqual(["No volume column found; volume set to 0."]);
    expect(r.bars.map((b) => [b.time, b.volume])).toEqual([
      [1781789400_000, 0],
      [1781789460_000, 0],
    ]);
  });

  it("reports each problem row in words and keeps the good ones", () => {
    const r = parseCsvBars(
      csv(
        "time,open,high,low,close,volume",
        "2026-06-18 13:30,100,101,99,100,10",
        "garbage,100,101,99,100,10",
        "2026-06-18 13:32,,101,99,100,10",
        "2026-06-18 13:33,100,abc,99,100,10",
        "2026-06-18 13:34,100,9,10,100,10",
        "2026-06-18 13:35,100,101,99,100,lots",
        "",
        "2026-06-18 13:36,100,101,99,100,-5",
        '2026-06-18 13:37,"1,234.5","1,235",1234,1234.25,"2,000"',
        "2026-06-18 13:38,100,101,99,100,",
      ),
      { zone: "utc" },
    );
    expect(r.warnings).toEqual([
      "Row 3 skipped (unreadable timestamp).",
      "Row 4 skipped (blank price).",
      "Row 5 skipped (unreadable price).",
      "Row 6 skipped (low above high).",
      "Row 7 skipped (unreadable volume).",
      "Row 8 skipped (negative volume).",
    ]);
    expect(r.bars.map((b) => [b.open, b.high, b.low, b.close, b.volume])).toEqual([
      [100, 101, 99, 100, 10],
      [1234.5, 1235, 1234, 1234.25, 2000],
      [100, 101, 99, 100, 0],
    ]);
  });

  it("keeps the last row of a repeated timestamp, sorted by time", () => {
    const one = parseCsvBars(
      csv(
        "time,open,high,low,close,volume",
        "2026-06-18 13:31,1,1,1,1,1",
        "2026-06-18 13:30,2,2,2,2,2",
        "2026-06-18 13:31,3,3,3,3,3",
      ),
      { zone: "utc" },
    );
    expect(one.bars.map((b) => b.open)).toEqual([2, 3]);
    expect(one.warnings).toEqual(["1 duplicate timestamp: the last row for each was kept."]);
    const two = parseCsvBars(
      csv("time,open,high,low,close,volume", "1781789400,1,1,1,1,1", "1781789400,2,2,2,2,2", "1781789400,3,3,3,3,3"),
    );
    expect(two.warnings).toEqual(["2 duplicate timestamps: the last row for each was kept."]);
  });

  it.each([
    ["no data rows", csv("time,open,high,low,close"), ["CSV has no data rows."]],
    ["an empty file", "", ["CSV has no data rows."]],
    ["missing columns", csv("time,high,low,volume", "1,2,3,4"), ["Missing required column(s): open, close."]],
    ["no time column", csv("when,open,high,low,close", "1,2,3,4,5"), ["Missing required column(s): time."]],
    [
      "nothing valid",
      csv("time,open,high,low,close,volume", "x,1,1,1,1,1"),
      [
        'No bars: the timestamps in column "time" are in a form this import does not read (the first is "x"). Dates, ISO times and epoch numbers are read.',
        "Row 2 skipped (unreadable timestamp).",
        "No valid rows parsed.",
      ],
    ],
  ])("%s", (_name, text, warnings) => {
    const r = parseCsvBars(text);
    expect(r.bars).toEqual([]);
    expect(r.warnings).toEqual(warnings);
  });

  it("takes carriage returns, a byte-order mark and upper-case headers in its stride", () => {
    const r = parseCsvBars("\uFEFFDateTime,OPEN,High,Low,Last,TotalVolume\r\n2026-06-18 13:30,1,2,0.5,1.5,7\r\n", {
      zone: "utc",
    });
    expect(r.warnings).toEqual([]);
    expect(r.bars).toEqual([
      { time: Date.UTC(2026, 5, 18, 13, 30), open: 1, high: 2, low: 0.5, close: 1.5, volume: 7 },
    ]);
  });

  it("a date-and-time header whose time column holds full timestamps reads the date column alone", () => {
    const r = parseCsvBars(csv("date,time,open,high,low,close", "2026-06-18 13:30,ignored,1,2,0.5,1.5"), {
      zone: "utc",
    });
    expect(r.bars.map((b) => b.time)).toEqual([Date.UTC(2026, 5, 18, 13, 30)]);
  });

  it("reads a date column of eight digits with a separate time column", () => {
    const r = parseCsvBars(
      csv("Date,Time,Open,High,Low,Close,Volume", "20150102,09:30:00,1,2,0.5,1.5,7", "20150102,09:31:00,1,2,0.5,1.5,8"),
      { zone: "exchange" },
    );
    expect(r.warnings).toEqual([]);
    expect(r.bars.map((b) => b.time)).toEqual([Date.UTC(2015, 0, 2, 14, 30), Date.UTC(2015, 0, 2, 14, 31)]);
  });

  it("daily bars dated yyyymmdd land on their own days", () => {
    const rows = ["20150102", "20150105", "20150106"].map(
      (d, i) => `${d},${100 + i},${101 + i},${99 + i},${100 + i},10`,
    );
    const r = parseCsvBars(csv("Date,Open,High,Low,Close,Volume", ...rows), { zone: "exchange" });
    expect(r.bars.map((b) => new Date(b.time).toISOString().slice(0, 10))).toEqual([
      "2015-01-02",
      "2015-01-05",
      "2015-01-06",
    ]);
  });

  it("trades a fraction of a second apart stay apart", () => {
    const r = parseCsvBars(
      csv(
        "time,open,high,low,close,volume",
        "2026-06-18 13:30:00.100,1,1,1,1,3",
        "2026-06-18 13:30:00.200,1,1,1,1,4",
        "1781789400300000000,1,1,1,1,5",
      ),
      { zone: "utc" },
    );
    expect(r.warnings).toEqual([]);
    expect(r.bars.map((b) => b.volume)).toEqual([3, 4, 5]);
  });

  it.each([
    ["a row index before the named columns", ",time,open,high,low,close,volume", "0,2026-06-18 13:30,1,2,0.5,1.5,7"],
    ["a time index without a name", ",Open,High,Low,Close,Volume", "2026-06-18 13:30,1,2,0.5,1.5,7"],
  ])("an unnamed first column: %s", (_name, header, row) => {
    const r = parseCsvBars(csv(header, row), { zone: "utc" });
    expect(r.warnings).toEqual([]);
    expect(r.bars).toEqual([
      { time: Date.UTC(2026, 5, 18, 13, 30), open: 1, high: 2, low: 0.5, close: 1.5, volume: 7 },
    ]);
  });

  it.each([
    [
      "timestamps of another form",
      csv("Date,Open,High,Low,Close", "2015_01_02,1,2,0.5,1.5", "2015_01_05,1,2,0.5,1.5"),
      'No bars: the timestamps in column "Date" are in a form this import does not read (the first is "2015_01_02"). Dates, ISO times and epoch numbers are read.',
    ],
    [
      "a date column and a time column",
      csv("date,time,open,high,low,close", "13.01.2015,09:30,1,2,0.5,1.5"),
      'No bars: the timestamps in columns "date" and "time" are in a form this import does not read (the first is "13.01.2015 09:30"). Dates, ISO times and epoch numbers are read.',
    ],
    [
      "prices that are no numbers",
      csv("time,open,high,low,close", "1781789400,n/a,2,1,1", "1781789460,n/a,2,1,1"),
      'No bars: column "open" holds no number (the first is "n/a").',
    ],
    [
      "high and low swapped",
      csv("time,open,Low,High,close", "1781789400,1,2,0.5,1.5"),
      'No bars: the low is above the high in the rows; columns "Low" and "High" may be swapped.',
    ],
  ])("a file without bars says why first: %s", (_name, text, why) => {
    const r = parseCsvBars(text, { zone: "utc" });
    expect(r.bars).toEqual([]);
    expect(r.warnings[0]).toBe(why);
    expect(r.warnings.at(-1)).toBe("No valid rows parsed.");
  });
});
