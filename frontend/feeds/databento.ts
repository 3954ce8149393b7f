// Databento historical data: request builders and error texts for the
// historical API (reached only through the core's `databento_fetch`), the CSV
// parsers of the trades and ohlcv-1m schemas, the plan of which trading days to
// fetch for which contract, the price check before a paid download, and the
// fill loop that stores each day in the history cache with its progress line.
//
// The API key is an argument everywhere; nothing here stores, logs or returns it.

import { invoke as coreInvoke, type InvokeFn } from "../core/core";
import {
  databentoRawSymbol,
  displayContractCode,
  rollSchedule,
  storeKeyOf,
  tradingDayStartMs,
  type RollSchedule,
} from "../market/contracts";
import { daySummariesOf, tickStoreTf, type DaySummary, type HistoryCache } from "../store/historyCache";
import { errorText } from "./ib-requests";
import { dayKeyOfDayNumber, tradingDayKey, weekdayOfDayNumber } from "../analytics/exchangeTime";
import type { Bar, Trade } from "../analytics/types";
import { tradesToVapRows } from "../market/tradeFold";

export const databentoDataset = "GLBX.MDP3";
export const minuteMs = 60_000;
export const historyWindowDays = 6;
export const absorbEveryDays = 5;

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;

export type DatabentoSchema = "trades" | "ohlcv-1m" | "ohlcv-1h" | (string & {});
export type DatabentoParams = Record<string, string>;
export type DatabentoCall = (
  method: "GET" | "POST",
  path: string,
  params: DatabentoParams,
  key: string,
) => Promise<string>;

/** One trading day (or the part of today that is available) of one contract. */
export interface DayRequest {
  /** Trading-day key. */
  day: string;
  /** Display code of the contract (ESM6). */
  symbol: string;
  /** root + ":" + YYYYMM */
  storeKey: string;
  startMs: number;
  endMs: number;
  /** Cut short: the day is not finished (or not yet available) at endMs. */
  partial?: boolean;
}

export interface FillResult {
  daysFilled: number;
  daysEmpty: number;
  stopped: boolean;
}

export type CostAnswer = { usd: number } | { err: string };

// ---------------------------------------------------------------------------
// Requests through the core

/** The message of an answer outside 200..299. */
export function databentoHttpErrorText(status: number, body: string): string {
  if (status === 401) {
    return "Databento did not accept that API key. Check the key in your Databento account and paste it again.";
  }
  if (status === 403) {
    return `Your Databento account is not entitled to this dataset (${databentoDataset}). Check your Databento subscription.`;
  }
  if (status === 429) return "Databento is rate limiting these requests. Wait a minute and try again.";
  return `Databento ${status}: ${String(body ?? "").slice(0, 300)}`;
}

interface FetchResponse {
  status?: unknown;
  body?: unknown;
}

/** `databento_fetch` through the given invoke: the body text, or a throw with the status's message. */
export function databentoCaller(invoke: InvokeFn): DatabentoCall {
  return async (method, path, params, key) => {
    const res = await invoke<FetchResponse | null>("databento_fetch", {
      method,
      path,
      params: Object.entries(params),
      key,
    });
    const status = typeof res?.status === "number" ? res.status : 0;
    const body = typeof res?.body === "string" ? res.body : "";
    if (status < 200 || status > 299) throw new Error(databentoHttpErrorText(status, body));
    return body;
  };
}

/** One call of the historical API through the core. */
export const callDatabento: DatabentoCall = databentoCaller(coreInvoke);

function iso(ms: number): string {
  return new Date(ms).toISOString();
}

export function databentoCostQuery(
  request: { symbol: string; startMs: number; endMs: number },
  schema: DatabentoSchema,
): DatabentoParams {
  return {
    dataset: databentoDataset,
    symbols: databentoRawSymbol(request.symbol, request.startMs),
    stype_in: "raw_symbol",
    schema,
    start: iso(request.startMs),
    end: iso(request.endMs),
  };
}

export function databentoCsvQuery(
  request: { symbol: string; startMs: number; endMs: number },
  schema: DatabentoSchema,
): DatabentoParams {
  return { ...databentoCostQuery(request, schema), encoding: "csv", pretty_px: "true", pretty_ts: "false" };
}

export function databentoOhlcvQuery(symbol: string, window: { startMs: number; endMs: number }): DatabentoParams {
  return databentoCsvQuery({ symbol, startMs: window.startMs, endMs: window.endMs }, "ohlcv-1m");
}

// ---------------------------------------------------------------------------
// CSV

function hasZone(text: string): boolean {
  return /(?:[zZ]|[+-]\d{2}(?::?\d{2})?)$/.test(text);
}

function isDigits(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) return false;
  }
  return true;
}

/** Epoch ms of a ts_event: nanoseconds since the epoch, or ISO 8601 (UTC when it names no zone). */
export function parseTradeTimestamp(text: string): number {
  if (text.includes("T")) {
    const dot = text.indexOf(".");
    let iso: string;
    if (dot >= 0) {
      let end = dot + 1;
      while (end < text.length && end < dot + 4 && isDigits(text[end])) end++;
      iso = text.slice(0, end) + "Z";
    } else {
      // Without a zone the engine would read local time; Databento's times are UTC.
      iso = hasZone(text) ? text : text + "Z";
    }
    const ms = Date.parse(iso);
    if (!Number.isFinite(ms)) throw new Error(`trades CSV: unparseable ISO timestamp '${text}'`);
    return ms;
  }
  if (text.length < 7 || !isDigits(text)) throw new Error(`trades CSV: unparseable nanosecond timestamp '${text}'`);
  return Number(text.slice(0, text.length - 6));
}

function strictNumber(text: string): number {
  const n = Number(text);
  // An empty or blank field is no number, though Number("") is 0.
  return n === 0 && text.trim() === "" ? NaN : n;
}

// Powers of ten up to 1e15, all exact doubles.
const POW10 = Array.from({ length: 16 }, (_, i) => 10 ** i);

/**
 * A field of digits with an optional leading "-" and one ".", read without
 * slicing it out. Both the digits (at most 15) and the power of ten are exact
 * doubles, so their quotient is the correctly rounded value, the one Number()
 * reads from the same text. Anything else answers NaN and is read the slow way.
 */
function plainDecimal(csv: string, s: number, e: number): number {
  let i = s;
  let negative = false;
  if (i < e && csv.charCodeAt(i) === 45) {
    negative = true;
    i++;
  }
  let m = 0;
  let digits = 0;
  let frac = -1;
  for (; i < e; i++) {
    const c = csv.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      m = m * 10 + (c - 48);
      digits++;
      if (frac >= 0) frac++;
    } else if (c === 46 && frac < 0) {
      frac = 0;
    } else {
      return NaN;
    }
  }
  if (digits === 0 || digits > 15) return NaN;
  const v = frac > 0 ? m / POW10[frac] : m;
  return negative ? -v : v;
}

function fieldNumber(csv: string, s: number, e: number): number {
  const fast = plainDecimal(csv, s, e);
  return fast === fast ? fast : strictNumber(csv.slice(s, e));
}

/** `parseTradeTimestamp` of a field; nanoseconds of up to 21 digits are read in place. */
function fieldTimestamp(csv: string, s: number, e: number): number {
  const msEnd = e - 6;
  if (msEnd > s && msEnd - s <= 15) {
    let ms = 0;
    let i = s;
    for (; i < e; i++) {
      const c = csv.charCodeAt(i);
      if (c < 48 || c > 57) break;
      if (i < msEnd) ms = ms * 10 + (c - 48);
    }
    if (i === e) return ms;
  }
  return parseTradeTimestamp(csv.slice(s, e));
}

interface CsvColumns {
  header: string[];
  /** Column index of each wanted field; -1 for an optional one that is absent. */
  index: number[];
}

function csvColumns(csv: string, kind: string, required: readonly string[], optional: readonly string[]): CsvColumns {
  const nl = csv.indexOf("\n");
  let first = nl < 0 ? csv : csv.slice(0, nl);
  if (first.endsWith("\r")) first = first.slice(0, -1);
  const header = first.split(",");
  const index: number[] = [];
  for (const name of required) {
    const at = header.indexOf(name);
    if (at < 0) throw new Error(`${kind} CSV: no '${name}' column (header: ${header.join(",")})`);
    index.push(at);
  }
  for (const name of optional) index.push(header.indexOf(name));
  return { header, index };
}

/**
 * Walks the data lines of a CSV, handing each the start and end offsets of the
 * wanted fields (-1 for an absent optional one). Nothing is sliced out: the
 * rules are those of splitting the text on line feeds and each line on commas,
 * but a day of trades does not become millions of small strings and arrays.
 */
function eachRow(
  csv: string,
  kind: string,
  cols: CsvColumns,
  row: (starts: Int32Array, ends: Int32Array, line: number) => void,
): void {
  const headerCount = cols.header.length;
  const slotOf = new Int32Array(headerCount).fill(-1);
  cols.index.forEach((col, k) => {
    if (col >= 0) slotOf[col] = k;
  });
  // Every present column is found on every line that is long enough (a shorter
  // one is refused), so only the absent ones need their -1 set, once.
  const starts = new Int32Array(cols.index.length).fill(-1);
  const ends = new Int32Array(cols.index.length).fill(-1);
  const len = csv.length;
  let pos = csv.indexOf("\n");
  let lineIndex = 0;
  while (pos >= 0) {
    const lineStart = pos + 1;
    lineIndex++;
    let end = csv.indexOf("\n", lineStart);
    pos = end;
    if (end < 0) end = len;
    if (end > lineStart && csv.charCodeAt(end - 1) === 13) end--;
    if (end === lineStart) continue;
    let count = 0;
    let fieldStart = lineStart;
    for (;;) {
      let comma = csv.indexOf(",", fieldStart);
      if (comma < 0 || comma > end) comma = end;
      if (count < headerCount) {
        const k = slotOf[count];
        if (k >= 0) {
          starts[k] = fieldStart;
          ends[k] = comma;
        }
      }
      count++;
      if (comma === end) break;
      fieldStart = comma + 1;
    }
    if (count === 1 && csv.slice(lineStart, end).trim() === "") continue;
    if (count < headerCount) {
      throw new Error(`${kind} CSV line ${lineIndex + 1}: ${count} fields, header has ${headerCount}`);
    }
    row(starts, ends, lineIndex + 1);
  }
}

/** Trade rows of a trades CSV (ts_event, price, size and optionally side); throws naming the line of bad input. */
export function parseDatabentoTrades(csv: string): Trade[] {
  const cols = csvColumns(csv, "trades", ["ts_event", "price", "size"], ["side"]);
  const out: Trade[] = [];
  eachRow(csv, "trades", cols, (s, e, line) => {
    const price = fieldNumber(csv, s[1], e[1]);
    const size = fieldNumber(csv, s[2], e[2]);
    if (!Number.isFinite(price) || !Number.isFinite(size) || size < 0) {
      throw new Error(`trades CSV line ${line}: bad price/size '${csv.slice(s[1], e[1])}'/'${csv.slice(s[2], e[2])}'`);
    }
    let side = 0;
    if (s[3] >= 0 && e[3] - s[3] === 1) {
      const c = csv.charCodeAt(s[3]);
      side = c === 66 ? 1 : c === 65 ? -1 : 0; // "B" buyer, "A" seller
    }
    out.push({ tMs: fieldTimestamp(csv, s[0], e[0]), price, size, s: side });
  });
  return out;
}

const ohlcvColumns = ["ts_event", "open", "high", "low", "close", "volume"];

/** The bar of one ohlcv line (fields 0..5 of the wanted columns); throws naming the line. */
function ohlcvBar(csv: string, s: Int32Array, e: Int32Array, line: number): Bar {
  const open = fieldNumber(csv, s[1], e[1]);
  const high = fieldNumber(csv, s[2], e[2]);
  const low = fieldNumber(csv, s[3], e[3]);
  const close = fieldNumber(csv, s[4], e[4]);
  const volume = fieldNumber(csv, s[5], e[5]);
  if (
    !Number.isFinite(open) ||
    !Number.isFinite(high) ||
    !Number.isFinite(low) ||
    !Number.isFinite(close) ||
    !Number.isFinite(volume) ||
    volume < 0
  ) {
    throw new Error(`ohlcv CSV line ${line}: bad OHLCV values`);
  }
  return { time: fieldTimestamp(csv, s[0], e[0]), open, high, low, close, volume };
}

/** Minute bars of an ohlcv-1m CSV; throws naming the line of bad input. */
export function parseDatabentoOhlcv(csv: string): Bar[] {
  const cols = csvColumns(csv, "ohlcv", ohlcvColumns, []);
  const out: Bar[] = [];
  eachRow(csv, "ohlcv", cols, (s, e, line) => out.push(ohlcvBar(csv, s, e, line)));
  return out;
}

/** Bars of an ohlcv CSV with a symbol column (map_symbols), grouped by symbol, each sorted by time. */
export function parseOhlcvBySymbol(csv: string): Map<string, Bar[]> {
  const cols = csvColumns(csv, "ohlcv", [...ohlcvColumns, "symbol"], []);
  const out = new Map<string, Bar[]>();
  eachRow(csv, "ohlcv", cols, (s, e, line) => {
    const bar = ohlcvBar(csv, s, e, line);
    const symbol = csv.slice(s[6], e[6]);
    const list = out.get(symbol);
    if (list === undefined) out.set(symbol, [bar]);
    else list.push(bar);
  });
  for (const list of out.values()) list.sort((a, b) => a.time - b.time);
  return out;
}

// ---------------------------------------------------------------------------
// Folding trades

/** Volume at price per minute and tick index, ordered by minute, then tick index (the one trade fold). */
export { tradesToVapRows };

/** Copies each bar into the map by its time; answers how many were copied. */
export function putBars(map: Map<number, Bar>, bars: readonly Bar[]): number {
  for (const b of bars) map.set(b.time, { ...b });
  return bars.length;
}

// ---------------------------------------------------------------------------
// Which days to fetch

function dayNumberOfKey(key: string): number {
  const [y, m, d] = key.split("-").map(Number);
  return Math.floor(Date.UTC(y, m - 1, d) / DAY_MS);
}

function isWeekday(day: number): boolean {
  const w = weekdayOfDayNumber(day);
  return w !== 0 && w !== 6;
}

function nextWeekdayKey(key: string): string {
  let d = dayNumberOfKey(key) + 1;
  while (!isWeekday(d)) d++;
  return dayKeyOfDayNumber(d);
}

function segmentOwning(schedule: RollSchedule, day: string) {
  return schedule.segments.find((s) => s.fromDay <= day && day <= s.toDay);
}

/** The finished weekdays before today to fetch, newest first, leaving out the complete ones. */
export function databentoFillDays(o: {
  root: string;
  targetDays: number;
  nowMs: number;
  completeDays?: ReadonlySet<string>;
}): DayRequest[] {
  const target = Math.floor(o.targetDays);
  if (!(target > 0)) return [];
  const today = tradingDayKey(o.nowMs);
  const kept: string[] = [];
  for (let d = dayNumberOfKey(today) - 1; kept.length < target; d--) {
    if (isWeekday(d)) kept.push(dayKeyOfDayNumber(d));
  }
  const oldest = kept[kept.length - 1];
  const schedule = rollSchedule(o.root, oldest, today);
  const out: DayRequest[] = [];
  for (const day of kept) {
    if (o.completeDays?.has(day)) continue;
    const seg = segmentOwning(schedule, day);
    if (seg === undefined) {
      throw new Error(`No roll segment owns ${day} for ${o.root} (schedule ${oldest}..${today}).`);
    }
    out.push({
      day,
      symbol: displayContractCode(o.root, seg.contract),
      storeKey: storeKeyOf(o.root, seg.contract),
      startMs: tradingDayStartMs(day),
      endMs: tradingDayStartMs(nextWeekdayKey(day)),
    });
  }
  return out;
}

function parseDate(v: unknown): number | null {
  if (typeof v !== "string" || v === "") return null;
  if (/^\d{4}-\d{2}-\d{2}$/.test(v)) {
    // A bare ISO date is read as UTC midnight.
    const ms = Date.parse(v);
    return Number.isFinite(ms) ? ms : null;
  }
  try {
    return parseTradeTimestamp(v);
  } catch {
    return null;
  }
}

type DatasetRange = { schema?: Record<string, { end?: unknown }>; end?: unknown };

/** The end of available data from a metadata.get_dataset_range answer: the earlier of trades and ohlcv-1m. */
export function databentoAvailableEnd(body: string): number | null {
  try {
    const j = JSON.parse(body) as DatasetRange;
    const ends: number[] = [];
    for (const s of ["trades", "ohlcv-1m"]) {
      const ms = parseDate(j?.schema?.[s]?.end);
      if (ms !== null) ends.push(ms);
    }
    if (ends.length > 0) return Math.min(...ends);
    return parseDate(j?.end);
  } catch {
    return null;
  }
}

/** The end of one schema in a metadata.get_dataset_range answer, or null. */
export function databentoSchemaEnd(body: string, schema: DatabentoSchema): number | null {
  try {
    return parseDate((JSON.parse(body) as DatasetRange)?.schema?.[schema]?.end);
  } catch {
    return null;
  }
}

/** Today's partial request up to the end of available data, or null before anything of today is there. */
export function databentoTodayWindow(o: {
  root: string;
  nowMs: number;
  availableEndMs: number | null;
}): DayRequest | null {
  const today = tradingDayKey(o.nowMs);
  const start = tradingDayStartMs(today);
  const end = o.availableEndMs === null ? o.nowMs : Math.min(o.nowMs, o.availableEndMs);
  if (!(end > start)) return null;
  const schedule = rollSchedule(o.root, tradingDayKey(o.nowMs - 40 * DAY_MS), today);
  const seg = segmentOwning(schedule, today);
  if (seg === undefined) throw new Error(`No roll segment owns ${today} for ${o.root}.`);
  return {
    day: today,
    symbol: displayContractCode(o.root, seg.contract),
    storeKey: storeKeyOf(o.root, seg.contract),
    startMs: start,
    endMs: end,
    partial: true,
  };
}

/** The recent-history window: from the start of the trading day six days back to now (or the cap), on minutes. */
export function databentoHistoryWindow(nowMs: number, capMs?: number | null): { startMs: number; endMs: number } {
  const startMs = tradingDayStartMs(tradingDayKey(nowMs - historyWindowDays * DAY_MS));
  let endMs = Math.floor(nowMs / minuteMs) * minuteMs;
  if (typeof capMs === "number" && Number.isFinite(capMs)) {
    endMs = Math.min(endMs, Math.floor(capMs / minuteMs) * minuteMs);
  }
  return { startMs, endMs };
}

/** The replay range of a live session: the traded days (and today when the store owns it). */
export function databentoLiveWindow(o: {
  traded: readonly string[];
  isTodayOwner: boolean;
  todayKey: string;
  nowMs: number;
}): { fromMs: number; toMs: number } | null {
  if (o.traded.length === 0 && !o.isTodayOwner) return null;
  const fromMs = tradingDayStartMs(o.traded.length > 0 ? o.traded[0] : o.todayKey);
  let toMs = o.traded.length > 0 ? tradingDayStartMs(o.traded[o.traded.length - 1]) + 48 * HOUR_MS : 0;
  if (o.isTodayOwner) toMs = Math.max(toMs, o.nowMs + HOUR_MS);
  return { fromMs, toMs };
}

export function mergeRanges(list: readonly { startMs: number; endMs: number }[]): { fromMs: number; toMs: number }[] {
  const sorted = [...list].sort((a, b) => a.startMs - b.startMs);
  const out: { fromMs: number; toMs: number }[] = [];
  for (const r of sorted) {
    const last = out[out.length - 1];
    if (last !== undefined && r.startMs <= last.toMs) last.toMs = Math.max(last.toMs, r.endMs);
    else out.push({ fromMs: r.startMs, toMs: r.endMs });
  }
  return out;
}

/** The requests cut at an end: those ending by then stay, the one across it is cut (partial), later ones go. */
export function clipRequestsAt(requests: readonly DayRequest[], end: number | null): DayRequest[] {
  if (end === null) return requests.map((r) => ({ ...r }));
  const out: DayRequest[] = [];
  for (const r of requests) {
    if (r.endMs <= end) out.push({ ...r });
    else if (r.startMs < end) out.push({ ...r, endMs: end, partial: true });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Price check

export function parseCostAnswer(body: string): number {
  const t = String(body ?? "").trim();
  const n = t === "" ? NaN : Number(t);
  if (!Number.isFinite(n) || n < 0) throw new Error(`Databento's price check answered "${t.slice(0, 60)}"`);
  return n;
}

export interface CostRun {
  symbol: string;
  startMs: number;
  endMs: number;
}

/** Touching requests of one contract joined into runs, ordered by contract and start. */
export function costRuns(requests: readonly { symbol: string; startMs: number; endMs: number }[]): CostRun[] {
  // The day plans come newest first; without ordering them no request would
  // touch the next one and every day would be priced on its own.
  const sorted = [...requests].sort((a, b) =>
    a.symbol < b.symbol ? -1 : a.symbol > b.symbol ? 1 : a.startMs - b.startMs,
  );
  const runs: CostRun[] = [];
  for (const r of sorted) {
    const last = runs[runs.length - 1];
    if (last !== undefined && last.symbol === r.symbol && last.endMs === r.startMs) last.endMs = r.endMs;
    else runs.push({ symbol: r.symbol, startMs: r.startMs, endMs: r.endMs });
  }
  return runs;
}

/** The price of the requests: each run asked for trades, then ohlcv-1m, one after the other. */
export async function sumRequestCosts(
  requests: readonly { symbol: string; startMs: number; endMs: number }[],
  cost: (run: CostRun, schema: DatabentoSchema) => Promise<number>,
): Promise<number> {
  let usd = 0;
  for (const run of costRuns(requests)) {
    usd += await cost(run, "trades");
    usd += await cost(run, "ohlcv-1m");
  }
  return usd;
}

export interface CostAccess {
  key: () => string | Promise<string>;
  call: DatabentoCall;
  now?: () => number;
}

/** What a download of the root's last `days` finished days would cost. Never throws. */
export async function databentoCostCheck(root: string, days: number, access: CostAccess): Promise<CostAnswer> {
  try {
    const now = access.now ? access.now() : Date.now();
    const key = await access.key();
    if (!key) return { err: "No Databento key on file." };
    const requests = databentoFillDays({ root, targetDays: days, nowMs: now });
    let availableEnd: number | null = null;
    try {
      availableEnd = databentoAvailableEnd(
        await access.call("GET", "metadata.get_dataset_range", { dataset: databentoDataset }, key),
      );
    } catch {
      availableEnd = null;
    }
    const clipped = clipRequestsAt(requests, availableEnd);
    if (clipped.length === 0) return { err: "The record has not caught up yet." };
    const usd = await sumRequestCosts(clipped, async (run, schema) =>
      parseCostAnswer(await access.call("GET", "metadata.get_cost", databentoCostQuery(run, schema), key)),
    );
    return { usd };
  } catch (e) {
    return { err: errorText(e, String(e)) };
  }
}

// ---------------------------------------------------------------------------
// Filling the cache

export type FillStore = Pick<HistoryCache, "upsertVap" | "upsertBars" | "upsertDaySummaries">;

export interface FillOptions {
  shouldStop?: () => boolean;
  fetchTrades?: (request: DayRequest) => Promise<Trade[]>;
  fetchBars?: (request: DayRequest) => Promise<Bar[]>;
  /** The CSV text of one schema for a request. */
  fetchRange?: (request: DayRequest, schema: DatabentoSchema) => Promise<string>;
  store: FillStore;
  tickSize: number;
  onProgress?: (done: number, total: number, request: DayRequest) => void;
}

/** A day that was fetched and had no data, never to be fetched again. */
export function emptyDaySummary(request: DayRequest): DaySummary {
  return {
    contract: request.storeKey,
    tf: tickStoreTf,
    day: request.day,
    barCount: 0,
    volume: 0,
    firstT: request.startMs,
    lastT: request.startMs,
    complete: true,
  };
}

async function fetchSchema<T>(
  request: DayRequest,
  schema: DatabentoSchema,
  direct: ((r: DayRequest) => Promise<T[]>) | undefined,
  range: FillOptions["fetchRange"],
  parse: (csv: string) => T[],
): Promise<T[]> {
  if (direct) return direct(request);
  if (range) return parse(await range(request, schema));
  throw new Error(`no fetcher for ${schema}`);
}

async function fillOne(request: DayRequest, o: FillOptions): Promise<"filled" | "empty" | "nothing"> {
  const trades = await fetchSchema(request, "trades", o.fetchTrades, o.fetchRange, parseDatabentoTrades);
  const bars = await fetchSchema(request, "ohlcv-1m", o.fetchBars, o.fetchRange, parseDatabentoOhlcv);
  if (trades.length === 0 && bars.length === 0) {
    // Today's part may simply not have arrived yet; only a finished day is known empty.
    if (request.partial) return "nothing";
    await o.store.upsertDaySummaries([emptyDaySummary(request)]);
    return "empty";
  }
  if (trades.length > 0) await o.store.upsertVap(request.storeKey, tradesToVapRows(trades, o.tickSize));
  if (bars.length > 0) await o.store.upsertBars(request.storeKey, tickStoreTf, bars);
  if (!request.partial) {
    const summaries = daySummariesOf(request.storeKey, tickStoreTf, bars).map((s) => ({ ...s, complete: true }));
    if (!summaries.some((s) => s.day === request.day)) summaries.push(emptyDaySummary(request));
    await o.store.upsertDaySummaries(summaries);
  }
  return "filled";
}

/** Fetches and stores each request in order; a failure ends the fill with the day and contract in its text. */
export async function fillDatabentoDays(requests: readonly DayRequest[], o: FillOptions): Promise<FillResult> {
  let daysFilled = 0;
  let daysEmpty = 0;
  for (const request of requests) {
    if (o.shouldStop?.()) return { daysFilled, daysEmpty, stopped: true };
    let outcome;
    try {
      outcome = await fillOne(request, o);
    } catch (e) {
      throw new Error(`${request.day} ${request.symbol}: ${errorText(e, String(e))}`);
    }
    if (outcome === "filled") daysFilled++;
    else if (outcome === "empty") daysEmpty++;
    o.onProgress?.(daysFilled + daysEmpty, requests.length, request);
  }
  return { daysFilled, daysEmpty, stopped: false };
}

export interface ProgressOptions extends FillOptions {
  /** One progress line's figures: days done, days in all, estimated ms left (null before the first day). */
  onLine: (done: number, total: number, leftMs: number | null) => void;
  /** Reloads the chart from the cache; calls are chained, failures ignored. */
  absorb: () => Promise<unknown> | unknown;
  every?: number;
  now?: () => number;
}

/** `fillDatabentoDays` with progress lines and the chart reloaded in batches of days and once at the end. */
export async function fillWithProgress(
  requests: readonly DayRequest[],
  o: ProgressOptions,
): Promise<FillResult & { absorbs: number }> {
  const now = o.now ?? (() => Date.now());
  const every = o.every ?? absorbEveryDays;
  const started = now();
  let absorbs = 0;
  let lastAbsorbed = 0;
  let lastDone = 0;
  let chain: Promise<unknown> = Promise.resolve();
  const queueAbsorb = (done: number) => {
    lastAbsorbed = done;
    absorbs++;
    chain = chain.then(() => o.absorb()).catch(() => undefined);
  };
  const onProgress = (done: number, total: number, request: DayRequest) => {
    lastDone = done;
    const left = done <= 0 ? null : done >= total ? 0 : Math.round(((now() - started) / done) * (total - done));
    o.onLine(done, total, left);
    if (done > 0 && (done % every === 0 || done >= total) && done !== lastAbsorbed) queueAbsorb(done);
    o.onProgress?.(done, total, request);
  };
  try {
    const result = await fillDatabentoDays(requests, { ...o, onProgress });
    const done = result.daysFilled + result.daysEmpty;
    if (done > 0 && done !== lastAbsorbed) queueAbsorb(done);
    await chain;
    return { ...result, absorbs };
  } catch (e) {
    // The days stored before the failure stay stored: show them before reporting it.
    if (lastDone > 0 && lastDone !== lastAbsorbed) queueAbsorb(lastDone);
    await chain;
    throw e;
  }
}

/** "ES history: 3 of 10 days, about 2 min left". */
export function historyProgressLine(root: string, done: number, total: number, leftMs: number | null): string {
  let line = `${root} history: ${done} of ${total} days`;
  if (leftMs !== null && leftMs !== undefined && Number.isFinite(leftMs)) {
    const minutes = Math.round(leftMs / minuteMs);
    line += minutes < 1 ? ", under a minute left" : `, about ${minutes} min left`;
  }
  return line;
}
