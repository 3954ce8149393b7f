// CSV import against any text a user's file may hold: whatever the bytes, the
// reader answers bars and worded warnings and never throws. CSV-shaped files
// (headers from the column names, fields from the readable forms and from junk)
// also keep the row bookkeeping: every data row is a bar, a skipped row with its
// reason, or a duplicate timestamp.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { parseCsvBars, parseCsvTimestamp, splitCsvLine } from "./csv";

const zones = ["local", "exchange", "utc", "Europe/Berlin"] as const;

const rowWarning =
  /^Row \d+ skipped \((unreadable timestamp|blank price|unreadable price|low above high|unreadable volume|negative volume)\)\.$/;
const fixedWarnings = new Set([
  "CSV has no data rows.",
  "No volume column found; volume set to 0.",
  "No valid rows parsed.",
]);
const missingWarning = /^Missing required column\(s\): (time|open|high|low|close)(, (time|open|high|low|close))*\.$/;
const duplicateWarning = /^\d+ duplicate timestamps?: the last row for each was kept\.$/;
// Leads the warnings of a file that gave no bar: the column or form at fault.
const noBarsWarning = /^No bars: .+\.$/;

function isWorded(w: unknown): boolean {
  if (typeof w !== "string") return false;
  return (
    fixedWarnings.has(w) ||
    rowWarning.test(w) ||
    missingWarning.test(w) ||
    duplicateWarning.test(w) ||
    noBarsWarning.test(w)
  );
}

/** The invariants of every answer, whatever the input. */
function expectSoundResult(result: ReturnType<typeof parseCsvBars>): void {
  expect(Array.isArray(result.bars)).toBe(true);
  for (const w of result.warnings) expect(isWorded(w), `warning ${JSON.stringify(w)}`).toBe(true);
  let last = -Infinity;
  for (const b of result.bars) {
    for (const v of [b.time, b.open, b.high, b.low, b.close, b.volume]) expect(Number.isFinite(v)).toBe(true);
    expect(b.time).toBeGreaterThan(last);
    expect(b.low).toBeLessThanOrEqual(b.high);
    expect(b.volume).toBeGreaterThanOrEqual(0);
    last = b.time;
  }
  if (result.bars.length === 0) expect(result.warnings.length).toBeGreaterThan(0);
}

// ---------------------------------------------------------------------------
// Any text

const anyText = fc.oneof(
  fc.string({ unit: "binary", maxLength: 400 }),
  fc
    .array(fc.string({ unit: fc.constantFrom(...'0123456789,.-:/"\r\n TZe+ohlcv'), maxLength: 60 }), {
      maxLength: 12,
    })
    .map((lines) => lines.join("\n")),
);

describe("parseCsvBars on any text", () => {
  it("answers bars and worded warnings, never a throw", () => {
    fc.assert(
      fc.property(anyText, fc.constantFrom(...zones), (text, zone) => {
        expectSoundResult(parseCsvBars(text, { zone }));
      }),
      { numRuns: 400 },
    );
  });

  it("splits any line into trimmed fields and reads any timestamp as a number", () => {
    fc.assert(
      fc.property(fc.string({ unit: "binary", maxLength: 200 }), fc.constantFrom(...zones), (line, zone) => {
        const fields = splitCsvLine(line);
        expect(fields.length).toBeGreaterThan(0);
        for (const f of fields) expect(f).toBe(f.trim());
        expect(typeof parseCsvTimestamp(line, zone)).toBe("number");
      }),
      { numRuns: 400 },
    );
  });
});

// ---------------------------------------------------------------------------
// CSV-shaped files

const headerNames = {
  time: ["time", "Timestamp", "DATE", "datetime", "Date/Time", "bar time"],
  open: ["open", "O"],
  high: ["high", "h"],
  low: ["Low", "l"],
  close: ["close", "c", "Last"],
  volume: ["volume", "Vol", "v", "TotalVolume"],
};

const stamp = fc.oneof(
  fc.integer({ min: 1_600_000_000, max: 1_900_000_000 }).map(String),
  fc.integer({ min: 1_600_000_000_000, max: 1_900_000_000_000 }).map(String),
  fc
    .record({
      y: fc.integer({ min: 1990, max: 2040 }),
      mo: fc.integer({ min: 0, max: 13 }),
      d: fc.integer({ min: 0, max: 32 }),
      h: fc.integer({ min: 0, max: 24 }),
      mi: fc.integer({ min: 0, max: 60 }),
      sep: fc.constantFrom("-", "/"),
      mid: fc.constantFrom("T", " "),
      mdy: fc.boolean(),
    })
    .map(({ y, mo, d, h, mi, sep, mid, mdy }) => {
      const p = (n: number) => String(n).padStart(2, "0");
      return mdy ? `${mo}/${d}/${y} ${h}:${p(mi)}` : `${y}${sep}${p(mo)}${sep}${p(d)}${mid}${p(h)}:${p(mi)}`;
    }),
  fc.constantFrom("2026-06-18T13:30:00Z", "2026-06-18 09:30:00-04:00", "yesterday", "", "2026-02-30 10:00"),
);

const numberText = fc.oneof(
  { weight: 6, arbitrary: fc.integer({ min: 0, max: 40_000 }).map((n) => String(n / 4)) },
  { weight: 1, arbitrary: fc.double({ min: -1e6, max: 1e6, noNaN: true }).map(String) },
  { weight: 1, arbitrary: fc.integer({ min: 0, max: 5_000_000 }).map((n) => `"${n.toLocaleString("en-US")}"`) },
  { weight: 1, arbitrary: fc.constantFrom("", "abc", "1e999", "-0", ".5", "12.", "NaN", "Infinity", "0x10", "1,2") },
);

// One field: no line break of its own.
const junk = fc.string({ unit: "binary", maxLength: 12 }).map((s) => s.replace(/[\r\n]/g, " "));

const csvFile = fc
  .record({
    columns: fc.oneof(
      {
        weight: 4,
        arbitrary: fc
          .tuple(fc.boolean(), fc.boolean())
          .chain(([volume, extra]) =>
            fc.shuffledSubarray(
              [
                ...(["time", "open", "high", "low", "close"] as const),
                ...(volume ? (["volume"] as const) : []),
                ...(extra ? (["extra"] as const) : []),
              ],
              { minLength: 5 + Number(volume) + Number(extra) },
            ),
          ),
      },
      {
        weight: 1,
        arbitrary: fc.shuffledSubarray(["time", "open", "high", "low", "close", "volume", "extra"] as const),
      },
    ),
    names: fc.record({
      time: fc.constantFrom(...headerNames.time),
      open: fc.constantFrom(...headerNames.open),
      high: fc.constantFrom(...headerNames.high),
      low: fc.constantFrom(...headerNames.low),
      close: fc.constantFrom(...headerNames.close),
      volume: fc.constantFrom(...headerNames.volume),
    }),
    rows: fc.array(
      fc.record({
        time: fc.oneof({ weight: 4, arbitrary: stamp }, { weight: 1, arbitrary: junk }),
        open: numberText,
        high: numberText,
        low: numberText,
        close: numberText,
        volume: numberText,
        extra: junk,
      }),
      { maxLength: 30 },
    ),
    newline: fc.constantFrom("\n", "\r\n"),
  })
  .map(({ columns, names, rows, newline }) => {
    const quote = (f: string) => (/[",]/.test(f) && !/^".*"$/.test(f) ? `"${f.replace(/"/g, '""')}"` : f);
    const header = columns.map((c) => (c === "extra" ? "notes" : names[c])).join(",");
    const lines = rows.map((r) => columns.map((c) => (c === "extra" ? quote(r.extra) : r[c])).join(","));
    return { text: [header, ...lines].join(newline), columns, rows: lines };
  });

describe("parseCsvBars on CSV-shaped files", () => {
  it("accounts for every data row as a bar, a skipped row or a duplicate", () => {
    fc.assert(
      fc.property(csvFile, fc.constantFrom(...zones), ({ text, columns, rows }, zone) => {
        const result = parseCsvBars(text, { zone });
        expectSoundResult(result);
        const required = ["time", "open", "high", "low", "close"] as const;
        const dataRows = rows.filter((l) => l.trim() !== "").length;
        if (dataRows === 0) return;
        if (required.some((c) => !columns.includes(c))) {
          expect(result.bars).toEqual([]);
          expect(result.warnings.some((w) => missingWarning.test(w))).toBe(true);
          return;
        }
        const skipped = result.warnings.filter((w) => rowWarning.test(w)).length;
        const dup = result.warnings.find((w) => duplicateWarning.test(w));
        const duplicates = dup ? Number.parseInt(dup, 10) : 0;
        expect(result.bars.length + skipped + duplicates).toBe(dataRows);
      }),
      { numRuns: 300 },
    );
  });

  it("reads a decimal field as Number reads its text, on a plain line and on a quoted one", () => {
    const decimal = fc
      .tuple(
        fc.constantFrom("", "-", "+"),
        fc.stringMatching(/^\d{0,17}$/),
        fc.option(fc.stringMatching(/^\d{0,9}$/), { nil: undefined }),
        fc.constantFrom("", " ", "  "),
      )
      .map(([sign, whole, frac, pad]) => `${pad}${sign}${whole}${frac === undefined ? "" : `.${frac}`}${pad}`)
      .filter((t) => /\d/.test(t));
    fc.assert(
      fc.property(decimal, fc.boolean(), (text, quoteIt) => {
        const field = quoteIt ? `"${text}"` : text;
        const result = parseCsvBars(`time,open,high,low,close,volume\n2024-03-01T14:30:00Z,1,1e9,-1e9,${field},1`, {
          zone: "utc",
        });
        expect(result.bars).toHaveLength(1);
        expect(Object.is(result.bars[0].close, Number(text.trim()))).toBe(true);
      }),
      { numRuns: 1000 },
    );
  });
});
