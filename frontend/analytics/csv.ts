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
const YMD = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:T|\s+)(\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$/i;
const MDY = /^(\d{1,2})\/(\d{1,2})\/(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$/;

function wallFieldsToInstant(
  y: number,
  mo: number,
  d: number,
  h: number,
  mi: number,
  s: number,
  zone: CsvZone | string,
): number {
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return NaN;
  const u = Date.UTC(y, mo - 1, d, h, mi, s);
  // A day that the month does not have (02-30) would roll into the next month.
  if (new Date(u).getUTCDate() !== d) return NaN;
  if (zone === "local") return new Date(y, mo - 1, d, h, mi, s).getTime();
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

/** Epoch milliseconds of a timestamp text, or NaN when it cannot be read. */
export function parseCsvTimestamp(raw: string, zone: CsvZone | string = "local"): number {
  const text = raw.trim();
  if (text === "") return NaN;
  if (/^\d+$/.test(text)) return text.length <= 11 ? Number(text) * 1000 : Number(text);
  if (!ZONE_SUFFIX.test(text)) {
    let m = YMD.exec(text);
    if (m) return wallFieldsToInstant(+m[1], +m[2], +m[3], +m[4], +m[5], m[6] ? +m[6] : 0, zone);
    m = MDY.exec(text);
    if (m) return wallFieldsToInstant(+m[3], +m[1], +m[2], +m[4], +m[5], m[6] ? +m[6] : 0, zone);
  }
  const parsed = Date.parse(text);
  return Number.isFinite(parsed) ? parsed : NaN;
}

const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i;

/** A number field with thousands commas removed; NaN when it is not a decimal number. */
function readNumber(text: string): number {
  const plain = text.replace(/,/g, "");
  if (!NUMBER.test(plain)) return NaN;
  const n = Number(plain);
  return Number.isFinite(n) ? n : NaN;
}

/** Bars from CSV text; every problem becomes a warning, nothing throws. */
export function parseCsvBars(text: string, options: { zone?: CsvZone | string } = {}): CsvResult {
  const zone = options.zone ?? "local";
  const lines = String(text ?? "")
    .split("\n")
    .map((l) => l.replace(/\r$/, "").trim())
    .filter((l) => l.length > 0);
  if (lines.length < 2) return { bars: [], warnings: ["CSV has no data rows."] };

  const header = splitCsvLine(lines[0]).map((h) => h.toLowerCase());
  const column: Partial<Record<Field | "timeOfDay", number>> = {};
  for (const field of Object.keys(ALIASES) as Field[]) {
    const idx = header.findIndex((h) => ALIASES[field].includes(h));
    if (idx >= 0) column[field] = idx;
  }

  const dateCol = header.indexOf("date");
  const timeCol = header.indexOf("time");
  if (dateCol >= 0 && timeCol >= 0 && dateCol !== timeCol) {
    const firstTime = splitCsvLine(lines[1])[timeCol] ?? "";
    if (TIME_OF_DAY.test(firstTime)) {
      column.time = dateCol;
      column.timeOfDay = timeCol;
    }
  }

  const missing = REQUIRED.filter((f) => column[f] === undefined);
  if (missing.length > 0) return { bars: [], warnings: [`Missing required column(s): ${missing.join(", ")}.`] };

  const warnings: string[] = [];
  if (column.volume === undefined) warnings.push("No volume column found; volume set to 0.");

  const byTime = new Map<number, Bar>();
  let duplicates = 0;
  for (let li = 1; li < lines.length; li++) {
    const rowNumber = li + 1;
    const fields = splitCsvLine(lines[li]);
    const at = (c: number | undefined) => (c === undefined ? "" : (fields[c] ?? ""));
    let stamp = at(column.time);
    if (column.timeOfDay !== undefined) {
      const tod = at(column.timeOfDay);
      stamp = stamp !== "" && TIME_OF_DAY.test(tod) ? `${stamp} ${tod}` : "";
    }
    const skip = (reason: string) => warnings.push(`Row ${rowNumber} skipped (${reason}).`);

    const time = parseCsvTimestamp(stamp, zone);
    if (!Number.isFinite(time)) {
      skip("unreadable timestamp");
      continue;
    }
    const prices: number[] = [];
    let problem: string | null = null;
    for (const f of ["open", "high", "low", "close"] as const) {
      const raw = at(column[f]);
      if (raw === "") {
        problem = "blank price";
        break;
      }
      const n = readNumber(raw);
      if (Number.isNaN(n)) {
        problem = "unreadable price";
        break;
      }
      prices.push(n);
    }
    if (problem !== null) {
      skip(problem);
      continue;
    }
    const [open, high, low, close] = prices;
    if (low > high) {
      skip("low above high");
      continue;
    }
    let volume = 0;
    if (column.volume !== undefined) {
      const raw = at(column.volume);
      volume = raw === "" ? 0 : readNumber(raw);
      if (Number.isNaN(volume)) {
        skip("unreadable volume");
        continue;
      }
      if (volume < 0) {
        skip("negative volume");
        continue;
      }
    }
    if (byTime.has(time)) duplicates++;
    byTime.set(time, { time, open, high, low, close, volume });
  }

  const bars = [...byTime.values()].sort((a, b) => a.time - b.time);
  if (duplicates > 0) {
    warnings.push(
      `${duplicates} duplicate ${duplicates === 1 ? "timestamp" : "timestamps"}: the last row for each was kept.`,
    );
  }
  if (bars.length === 0) warnings.push("No valid rows parsed.");
  return { bars, warnings };
}
