// CSV import: a user's file of time, open, high, low, close and volume, with the
// columns found by header name and each problem row reported in words.

import { exchangeOffsetMinutes } from "./exchangeTime";
import type { Bar } from "./types";

/** How timestamps without a zone of their own are read. */
export type CsvZone = "local" | "exchange" | "utc";

export interface CsvResult {
  /** Sorted by time, one per timestamp. */
  readonly bars: Bar[];
  readonly warnings: string[];
}

type Field = "time" | "open" | "high" | "low" | "close" | "volume";

const ALIASES: Readonly<Record<Field, readonly string[]>> = {
  time: ["time", "timestamp", "date", "datetime", "date/time", "bar time"],
  open: ["open", "o"],
  high: ["high", "h"],
  low: ["low", "l"],
  close: ["close", "c", "last"],
  volume: ["volume", "vol", "v", "totalvolume"],
};

const REQUIRED: readonly Field[] = ["time", "open", "high", "low", "close"];

/** Splits one line at commas outside double quotes; "" inside quotes is one quote. Fields are trimmed. */
export function splitCsvLine(line: string): string[] {
  // Most files quote nothing: a plain split, with no text built a character at a time.
  if (line.indexOf('"') < 0) {
    const plain = line.split(",");
    for (let i = 0; i < plain.length; i++) plain[i] = plain[i].trim();
    return plain;
  }
  const fields: string[] = [];
  let current = "";
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (ch === '"') {
      if (quoted && line[i + 1] === '"') {
        current += '"';
        i++;
      } else {
        quoted = !quoted;
      }
    } else if (ch === "," && !quoted) {
      fields.push(current.trim());
      current = "";
    } else {
      current += ch;
    }
  }
  fields.push(current.trim());
  return fields;
}

const TIME_OF_DAY = /^\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?$/;
const ZONE_SUFFIX = /(?:z|[+-]\d{2}:?\d{2})$/i;
// The time part after a date: "T" or blanks, hours and minutes, optional seconds and fraction.
const CLOCK = String.raw`(?:(?:T|\s+)(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?`;
const YMD = new RegExp(String.raw`^(\d{4})[-/](\d{1,2})[-/](\d{1,2})${CLOCK}$`, "i");
const MDY = new RegExp(String.raw`^(\d{1,2})/(\d{1,2})/(\d{4})${CLOCK}$`, "i");
// Eight digits, as many platforms write a date ("20150102"), with or without a time after it.
const COMPACT = new RegExp(String.raw`^(\d{4})(\d{2})(\d{2})${CLOCK}$`, "i");

interface WallTime {
  readonly y: number;
  readonly mo: number;
  readonly d: number;
  readonly h: number;
  readonly mi: number;
  readonly s: number;
  readonly ms: number;
}

/** Milliseconds of a fraction of a second written after the dot ("25" is 250 ms); digits past the third are cut. */
function fractionMs(digits: string | undefined): number {
  return digits === undefined || digits === "" ? 0 : Number(digits.slice(0, 3).padEnd(3, "0"));
}

function wallOf(y: string, mo: string, d: string, m: RegExpExecArray, at: number): WallTime {
  return {
    y: +y,
    mo: +mo,
    d: +d,
    h: m[at] ? +m[at] : 0,
    mi: m[at + 1] ? +m[at + 1] : 0,
    s: m[at + 2] ? +m[at + 2] : 0,
    ms: fractionMs(m[at + 3]),
  };
}

// Date.UTC and the Date constructor read a year 0..99 as 1900 + year; setting the
// full year afterwards keeps the year as written. Later years need no Date object.
function utcFields({ y, mo, d, h, mi, s, ms }: WallTime): number {
  if (y >= 100) return Date.UTC(y, mo - 1, d, h, mi, s, ms);
  const t = new Date(Date.UTC(2000, 0, 1, h, mi, s, ms));
  t.setUTCFullYear(y, mo - 1, d);
  return t.getTime();
}

function localFields({ y, mo, d, h, mi, s, ms }: WallTime): number {
  const t = new Date(2000, 0, 1, h, mi, s, ms);
  t.setFullYear(y, mo - 1, d);
  return t.getTime();
}

const MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const leapYear = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

function wallFieldsToInstant(w: WallTime, zone: CsvZone | string): number {
  if (w.mo < 1 || w.mo > 12 || w.d < 1 || w.h > 23 || w.mi > 59 || w.s > 59) return NaN;
  // A day that the month does not have (02-30) would roll into the next month.
  if (w.d > MONTH_DAYS[w.mo - 1] || (w.mo === 2 && w.d === 29 && !leapYear(w.y))) return NaN;
  const u = utcFields(w);
  if (zone === "local") return localFields(w);
  if (zone === "utc") return u;
  // Exchange time: guess with the offset at the wall time read as UTC, then check
  // the offset at the guess. Across a clock change the second offset wins, which
  // moves a wall time the change skipped (02:30 on the spring-forward night) to
  // the instant an hour later instead of failing.
  const first = exchangeOffsetMinutes(u);
  const guess = u - first * 60_000;
  const second = exchangeOffsetMinutes(guess);
  return second !== first ? u - second * 60_000 : guess;
}

/**
 * An epoch number read by its size: up to 11 digits are seconds, up to 14
 * milliseconds, up to 17 microseconds, more nanoseconds. The digits below the
 * millisecond are cut off as text, so a 19-digit count loses no precision to
 * floating point on the way.
 */
function epochDigitsMs(digits: string): number {
  const n = digits.length;
  if (n <= 11) return Number(digits) * 1000;
  if (n <= 14) return Number(digits);
  const cut = n <= 17 ? 3 : 6;
  return Number(digits.slice(0, n - cut));
}

/** Epoch milliseconds of a timestamp text, or NaN when it cannot be read. */
export function parseCsvTimestamp(raw: string, zone: CsvZone | string = "local"): number {
  const text = raw.trim();
  if (text === "") return NaN;
  if (/^\d+$/.test(text) && text.length !== 8) return epochDigitsMs(text);
  if (!ZONE_SUFFIX.test(text)) {
    let m = COMPACT.exec(text);
    if (m) return wallFieldsToInstant(wallOf(m[1], m[2], m[3], m, 4), zone);
    m = YMD.exec(text);
    if (m) return wallFieldsToInstant(wallOf(m[1], m[2], m[3], m, 4), zone);
    m = MDY.exec(text);
    if (m) return wallFieldsToInstant(wallOf(m[3], m[1], m[2], m, 4), zone);
  }
  const parsed = Date.parse(text);
  return Number.isFinite(parsed) ? parsed : NaN;
}

const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i;

/** A number field with thousands commas removed; NaN when it is not a decimal number. */
function readNumber(text: string): number {
  const plain = text.indexOf(",") < 0 ? text : text.replace(/,/g, "");
  if (!NUMBER.test(plain)) return NaN;
  const n = Number(plain);
  return Number.isFinite(n) ? n : NaN;
}

const POW10 = Array.from({ length: 23 }, (_, k) => 10 ** k);

/**
 * A plain decimal ("5000.25", "-3", " 12 ") between two offsets of a line, read
 * from its characters without a substring; NaN for anything else, which the
 * caller then reads from the text. Up to 15 digits the integer and its power of
 * ten are exact, so the one division gives the double Number() would.
 */
function plainDecimal(line: string, from: number, to: number): number {
  while (from < to && line.charCodeAt(from) === 32) from++;
  while (to > from && line.charCodeAt(to - 1) === 32) to--;
  let i = from;
  let negative = false;
  const first = line.charCodeAt(i);
  if (first === 45 || first === 43) {
    negative = first === 45;
    i++;
  }
  let n = 0;
  let digits = 0;
  let decimals = -1;
  for (; i < to; i++) {
    const c = line.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      n = n * 10 + (c - 48);
      digits++;
      if (decimals >= 0) decimals++;
    } else if (c === 46 && decimals < 0) {
      decimals = 0;
    } else {
      return NaN;
    }
  }
  if (digits === 0 || digits > 15) return NaN;
  const v = decimals > 0 ? n / POW10[decimals] : n;
  return negative ? -v : v;
}

type SkipReason =
  | "unreadable timestamp"
  | "blank price"
  | "unreadable price"
  | "low above high"
  | "unreadable volume"
  | "negative volume";

/** The first skipped row of one reason: which column held what. */
interface FirstSkip {
  readonly count: number;
  readonly column: string;
  readonly value: string;
}

const quoteValue = (v: string) => `"${v.length > 40 ? `${v.slice(0, 40)}…` : v}"`;

/**
 * Why a file gave no bar at all, named by the column and the text at fault, from
 * the reason most rows were skipped for (the earliest reason among equals).
 */
function noBarsExplanation(skips: ReadonlyMap<SkipReason, FirstSkip>): string | null {
  let top: [SkipReason, FirstSkip] | null = null;
  for (const entry of skips) if (top === null || entry[1].count > top[1].count) top = entry;
  if (top === null) return null;
  const [reason, { column, value }] = top;
  switch (reason) {
    case "unreadable timestamp":
      return `No bars: the timestamps in ${column} are in a form this import does not read (the first is ${quoteValue(value)}). Dates, ISO times and epoch numbers are read.`;
    case "blank price":
      return `No bars: ${column} is empty in the rows.`;
    case "unreadable price":
      return `No bars: ${column} holds no number (the first is ${quoteValue(value)}).`;
    case "low above high":
      return `No bars: the low is above the high in the rows; ${column} may be swapped.`;
    default:
      return `No bars: ${column} holds no volume this import reads (the first is ${quoteValue(value)}).`;
  }
}

/** Bars from CSV text; every problem becomes a warning, nothing throws. */
export function parseCsvBars(text: string, options: { zone?: CsvZone | string } = {}): CsvResult {
  const zone = options.zone ?? "local";
  // The lines are taken one at a time from the text (no list of them all); blank
  // lines do not count, and trim() also takes the "\r" of Windows line ends.
  const source = String(text ?? "");
  let pos = 0;
  const nextLine = (): string | null => {
    while (pos <= source.length) {
      let end = source.indexOf("\n", pos);
      if (end < 0) end = source.length;
      const l = source.slice(pos, end).trim();
      pos = end + 1;
      if (l.length > 0) return l;
    }
    return null;
  };
  const headerLine = nextLine();
  const firstLine = nextLine();
  if (headerLine === null || firstLine === null) return { bars: [], warnings: ["CSV has no data rows."] };

  const names = splitCsvLine(headerLine);
  const header = names.map((h) => h.toLowerCase());
  const column: Partial<Record<Field | "timeOfDay", number>> = {};
  for (const field of Object.keys(ALIASES) as Field[]) {
    const idx = header.findIndex((h) => ALIASES[field].includes(h));
    if (idx >= 0) column[field] = idx;
  }

  const firstRow = splitCsvLine(firstLine);
  const dateCol = header.indexOf("date");
  const timeCol = header.indexOf("time");
  if (dateCol >= 0 && timeCol >= 0 && dateCol !== timeCol) {
    if (TIME_OF_DAY.test(firstRow[timeCol] ?? "")) {
      column.time = dateCol;
      column.timeOfDay = timeCol;
    }
  }
  // A file written with its row labels first leaves that header field empty: when
  // no other column names the time and the first field reads as one, it is the time.
  if (column.time === undefined && header[0] === "" && Number.isFinite(parseCsvTimestamp(firstRow[0] ?? "", zone))) {
    column.time = 0;
  }

  const missing = REQUIRED.filter((f) => column[f] === undefined);
  if (missing.length > 0) return { bars: [], warnings: [`Missing required column(s): ${missing.join(", ")}.`] };

  const warnings: string[] = [];
  if (column.volume === undefined) warnings.push("No volume column found; volume set to 0.");

  const named = (c: number | undefined) => `column "${c === undefined ? "" : (names[c] ?? "")}"`;
  const timeColumns =
    column.timeOfDay !== undefined
      ? `columns "${names[column.time!]}" and "${names[column.timeOfDay]}"`
      : named(column.time);
  const skips = new Map<SkipReason, FirstSkip>();
  // Rows in file order; most files are in time order already and need no sort.
  const rows: Bar[] = [];
  let ascending = true;
  let lastTime = -Infinity;
  const prices = new Float64Array(4);
  // A line without quotes is read at its comma offsets (cuts[c] .. cuts[c + 1]);
  // one with quotes through splitCsvLine.
  let line = "";
  let quoted = false;
  let fields: string[] = [];
  const cuts: number[] = [];
  let fieldCount = 0;
  let rowNumber = 0;
  const at = (c: number | undefined): string => {
    if (c === undefined) return "";
    if (quoted) return fields[c] ?? "";
    return c < fieldCount ? line.slice(cuts[c] + 1, cuts[c + 1]).trim() : "";
  };
  /** A number column's value; NaN when it is not a decimal number, null when it is blank. */
  const numberAt = (c: number): number | null => {
    if (!quoted && c < fieldCount) {
      const n = plainDecimal(line, cuts[c] + 1, cuts[c + 1]);
      if (!Number.isNaN(n)) return n;
    }
    const raw = at(c);
    return raw === "" ? null : readNumber(raw);
  };
  const skip = (reason: SkipReason, where: string, value: string) => {
    warnings.push(`Row ${rowNumber} skipped (${reason}).`);
    const seen = skips.get(reason);
    skips.set(reason, seen ? { ...seen, count: seen.count + 1 } : { count: 1, column: where, value });
  };
  const priceFields = ["open", "high", "low", "close"] as const;
  for (let next: string | null = firstLine, li = 1; next !== null; next = nextLine(), li++) {
    rowNumber = li + 1;
    line = next;
    quoted = line.indexOf('"') >= 0;
    if (quoted) {
      fields = splitCsvLine(line);
    } else {
      cuts[0] = -1;
      fieldCount = 1;
      for (let k = line.indexOf(","); k >= 0; k = line.indexOf(",", k + 1)) cuts[fieldCount++] = k;
      cuts[fieldCount] = line.length;
    }
    let stamp = at(column.time);
    if (column.timeOfDay !== undefined) {
      const tod = at(column.timeOfDay);
      stamp = stamp !== "" && TIME_OF_DAY.test(tod) ? `${stamp} ${tod}` : "";
    }

    const time = parseCsvTimestamp(stamp, zone);
    if (!Number.isFinite(time)) {
      skip(
        "unreadable timestamp",
        timeColumns,
        column.timeOfDay !== undefined ? `${at(column.time)} ${at(column.timeOfDay)}`.trim() : stamp,
      );
      continue;
    }
    let problem: { reason: SkipReason; c: number | undefined; raw: string } | null = null;
    for (let k = 0; k < 4; k++) {
      const c = column[priceFields[k]]!;
      const n = numberAt(c);
      if (n === null) {
        problem = { reason: "blank price", c, raw: "" };
        break;
      }
      if (Number.isNaN(n)) {
        problem = { reason: "unreadable price", c, raw: at(c) };
        break;
      }
      prices[k] = n;
    }
    if (problem !== null) {
      skip(problem.reason, named(problem.c), problem.raw);
      continue;
    }
    const open = prices[0];
    const high = prices[1];
    const low = prices[2];
    const close = prices[3];
    if (low > high) {
      skip("low above high", `columns "${names[column.low!]}" and "${names[column.high!]}"`, "");
      continue;
    }
    let volume = 0;
    if (column.volume !== undefined) {
      volume = numberAt(column.volume) ?? 0;
      if (Number.isNaN(volume)) {
        skip("unreadable volume", named(column.volume), at(column.volume));
        continue;
      }
      if (volume < 0) {
        skip("negative volume", named(column.volume), at(column.volume));
        continue;
      }
    }
    if (time <= lastTime) ascending = false;
    lastTime = time;
    rows.push({ time, open, high, low, close, volume });
  }

  // One bar per timestamp: of rows with the same time the last in the file is
  // kept (the sort is stable, so it stays the last of its run).
  let duplicates = 0;
  let bars: Bar[] = rows;
  if (!ascending) {
    const sorted = rows.slice().sort((a, b) => a.time - b.time);
    bars = [];
    for (const b of sorted) {
      if (bars.length > 0 && bars[bars.length - 1].time === b.time) {
        bars[bars.length - 1] = b;
        duplicates++;
      } else {
        bars.push(b);
      }
    }
  }
  if (duplicates > 0) {
    warnings.push(
      `${duplicates} duplicate ${duplicates === 1 ? "timestamp" : "timestamps"}: the last row for each was kept.`,
    );
  }
  if (bars.length === 0) {
    warnings.push("No valid rows parsed.");
    // Shown first: a file of many rows would bury it under their warnings.
    const why = noBarsExplanation(skips);
    if (why !== null) warnings.unshift(why);
  }
  return { bars, warnings };
}
