// Futures roots, contract codes and roll schedules: everything that turns what a
// user types into a contract, and the calendar that says which contract month is
// the front month on each trading day.
//
// Roll arithmetic works on calendar dates (UTC day numbers) and counts Monday to
// Friday as business days; there is deliberately no holiday calendar in it, so the
// handover dates stay stable whatever the exchange does.

import { exchangeOffsetMinutes, tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";

export type RollFamily =
  "index" | "stock" | "fx" | "treasury" | "energy-cl" | "energy-ng" | "metal-gold" | "metal-mar5";

export type FeedId = "ib" | "databento" | "rithmic";

export interface FuturesRoot {
  readonly root: string;
  readonly exchange: string;
  readonly tickSize: number;
  readonly multiplier: number;
  readonly quarterly: boolean;
  readonly rollFamily: RollFamily | null;
  /** The feeds this root is limited to; absent means every feed. */
  readonly feeds?: readonly FeedId[];
}

function entry(
  root: string,
  exchange: string,
  tickSize: number,
  multiplier: number,
  quarterly: boolean,
  rollFamily: RollFamily | null,
): FuturesRoot {
  return Object.freeze({ root, exchange, tickSize, multiplier, quarterly, rollFamily });
}

/** Every supported root, in the order messages list them. */
export const FUTURES_CATALOG: readonly FuturesRoot[] = Object.freeze([
  entry("ES", "CME", 0.25, 50, true, "index"),
  entry("MES", "CME", 0.25, 5, true, "index"),
  entry("NQ", "CME", 0.25, 20, true, "index"),
  entry("MNQ", "CME", 0.25, 2, true, "index"),
  entry("RTY", "CME", 0.1, 50, true, "index"),
  entry("M2K", "CME", 0.1, 5, true, "index"),
  entry("YM", "CBOT", 1, 5, true, "index"),
  entry("MYM", "CBOT", 1, 0.5, true, "index"),
  entry("6E", "CME", 0.00005, 125_000, true, "fx"),
  entry("6B", "CME", 0.0001, 62_500, true, "fx"),
  entry("6J", "CME", 0.0000005, 12_500_000, true, "fx"),
  entry("CL", "NYMEX", 0.01, 1_000, false, "energy-cl"),
  entry("MCL", "NYMEX", 0.01, 100, false, "energy-cl"),
  entry("NG", "NYMEX", 0.001, 10_000, false, "energy-ng"),
  entry("GC", "COMEX", 0.1, 100, false, "metal-gold"),
  entry("MGC", "COMEX", 0.1, 10, false, "metal-gold"),
  entry("SI", "COMEX", 0.005, 5_000, false, "metal-mar5"),
  entry("HG", "COMEX", 0.0005, 25_000, false, "metal-mar5"),
  entry("ZB", "CBOT", 0.03125, 1_000, true, "treasury"),
  entry("ZN", "CBOT", 0.015625, 1_000, true, "treasury"),
  entry("ZF", "CBOT", 0.0078125, 1_000, true, "treasury"),
  entry("ZT", "CBOT", 0.0078125, 2_000, true, "treasury"),
  entry("ZC", "CBOT", 0.25, 50, false, null),
  entry("ZS", "CBOT", 0.25, 50, false, null),
  entry("ZW", "CBOT", 0.25, 50, false, null),
]);

const byRoot = new Map(FUTURES_CATALOG.map((e) => [e.root, e]));
// Prefix matching must try MES before ES, MNQ before NQ, and so on.
const rootsLongestFirst = [...FUTURES_CATALOG.map((e) => e.root)].sort((a, b) => b.length - a.length);

/** The catalogue roots, longest first: the order in which a prefix must be tried. */
export const catalogRootsLongestFirst: readonly string[] = Object.freeze(rootsLongestFirst);

/** The catalogue entry of a root (exact, upper-case), or undefined. */
export function catalogEntry(root: string): FuturesRoot | undefined {
  return byRoot.get(root);
}

export const monthCodes: Readonly<Record<string, string>> = Object.freeze({
  F: "01",
  G: "02",
  H: "03",
  J: "04",
  K: "05",
  M: "06",
  N: "07",
  Q: "08",
  U: "09",
  V: "10",
  X: "11",
  Z: "12",
});

const codeOfMonth = new Map(Object.entries(monthCodes).map(([code, mm]) => [Number(mm), code]));

/** The month code of a month number 1..12, or undefined. */
export function monthCodeOf(month: number): string | undefined {
  return codeOfMonth.get(month);
}

export const rollFamilyMonths: Readonly<Record<RollFamily, readonly number[]>> = Object.freeze({
  index: [3, 6, 9, 12],
  stock: [3, 6, 9, 12],
  fx: [3, 6, 9, 12],
  treasury: [3, 6, 9, 12],
  "energy-cl": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
  "energy-ng": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
  "metal-gold": [2, 4, 6, 8, 12],
  "metal-mar5": [3, 5, 7, 9, 12],
});

export const equityIndexRoots: readonly string[] = Object.freeze(["ES", "MES", "NQ", "MNQ", "RTY", "M2K", "YM", "MYM"]);

/** Roots whose Databento symbols carry a two-digit year. */
const twoDigitYearRoots: readonly string[] = ["NG"];

export interface Instrument {
  readonly root: string;
  readonly tickSize: number;
  readonly pricePrecision: number;
}

export const defaultInstrument: Instrument = Object.freeze({ root: "ES", tickSize: 0.25, pricePrecision: 2 });

export interface ParsedContract {
  symbol: string;
  exchange: string;
  monthCode: string;
  /** Last digit of the year, as text. */
  yearDigit: string;
  yearFull: number;
  /** YYYYMM */
  contractMonth: string;
  tickSize: number;
  multiplier: number;
}

export interface IbContract {
  symbol: string;
  exchange: string;
  contractMonth: string;
  /** Root + month code + one year digit. */
  datedCode: string;
  tickSize: number;
  multiplier: number;
}

export interface RollSegment {
  /** YYYYMM */
  contract: string;
  fromDay: string;
  toDay: string;
}

export interface RollSchedule {
  root: string;
  rule: "iqfeed-splice";
  ruleVersion: 1;
  segments: RollSegment[];
}

export interface RollBoundary {
  /** First day of the new contract. */
  day: string;
  from: string;
  to: string;
}

/** A clock reading: epoch milliseconds or a Date. */
export type Now = number | Date;

function nowMs(now: Now): number {
  return now instanceof Date ? now.getTime() : now;
}

// ---------------------------------------------------------------------------
// Store keys

/** The cache and subscription key of one dated contract: root + ":" + YYYYMM. */
export function storeKeyOf(root: string, contractMonth: string): string {
  return `${root}:${contractMonth}`;
}

/** The key of a root's continuous series. */
export function continuousStoreKey(root: string): string {
  return `${root}:CONT`;
}

/** The prefix every key of a root begins with; refuses anything but A-Z and 0-9. */
export function tickerRootPrefix(root: string): string {
  if (typeof root !== "string" || !/^[A-Z0-9]+$/.test(root)) {
    throw new Error(`Not a ticker root: ${JSON.stringify(root) ?? String(root)}`);
  }
  return `${root}:`;
}

// ---------------------------------------------------------------------------
// Calendar dates as UTC day numbers

const DAY_MS = 86_400_000;

function dayNumber(y: number, m: number, d: number): number {
  return Math.floor(Date.UTC(y, m - 1, d) / DAY_MS);
}

function weekday(day: number): number {
  return new Date(day * DAY_MS).getUTCDay();
}

function isBusinessDay(day: number): boolean {
  const w = weekday(day);
  return w !== 0 && w !== 6;
}

function keyOfDay(day: number): string {
  const d = new Date(day * DAY_MS);
  const y = String(d.getUTCFullYear()).padStart(4, "0");
  return `${y}-${String(d.getUTCMonth() + 1).padStart(2, "0")}-${String(d.getUTCDate()).padStart(2, "0")}`;
}

interface KeyParts {
  y: number;
  m: number;
  d: number;
}

function parseKey(key: string): KeyParts | null {
  const m = typeof key === "string" ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(key) : null;
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  const d = Number(m[3]);
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return null;
  return { y, m: mo, d };
}

/** Steps back one calendar day at a time and answers the n-th business day met. */
function businessDaysBefore(day: number, n: number): number {
  let cur = day;
  let left = n;
  while (left > 0) {
    cur -= 1;
    if (isBusinessDay(cur)) left -= 1;
  }
  return cur;
}

function nthWeekday(y: number, m: number, wd: number, n: number): number {
  const first = dayNumber(y, m, 1);
  const shift = (wd - weekday(first) + 7) % 7;
  return first + shift + (n - 1) * 7;
}

function firstBusinessDay(y: number, m: number): number {
  let day = dayNumber(y, m, 1);
  while (!isBusinessDay(day)) day += 1;
  return day;
}

/** The Monday before the third Friday: when equity-index volume moves to the next quarter. */
function equityRollDay(y: number, m: number): number {
  return nthWeekday(y, m, 5, 3) - 4;
}

function handoverDayNumber(family: RollFamily, y: number, m: number): number {
  switch (family) {
    case "index":
    case "stock":
      return equityRollDay(y, m);
    case "fx":
      return businessDaysBefore(businessDaysBefore(nthWeekday(y, m, 3, 3), 2), 3);
    case "treasury":
      return businessDaysBefore(firstBusinessDay(y, m), 2);
    case "energy-cl": {
      const py = m === 1 ? y - 1 : y;
      const pm = m === 1 ? 12 : m - 1;
      let day25 = dayNumber(py, pm, 25);
      while (!isBusinessDay(day25)) day25 -= 1;
      return businessDaysBefore(businessDaysBefore(day25, 3), 3);
    }
    case "energy-ng":
      return businessDaysBefore(businessDaysBefore(dayNumber(y, m, 1), 3), 3);
    case "metal-gold":
    case "metal-mar5":
      return businessDaysBefore(firstBusinessDay(y, m), 3);
  }
}

/** The calendar date (YYYY-MM-DD) on which a family's contract month hands over to the next. */
export function handoverDate(family: RollFamily, year: number, month: number): string {
  return keyOfDay(handoverDayNumber(family, year, month));
}

// ---------------------------------------------------------------------------
// Symbols and codes

/** Canonical symbol text: upper case, without decorations, "ES 06 26" as "ESM26". */
export function normalizeSymbol(text: string): string {
  let s = String(text ?? "")
    .trim()
    .toUpperCase()
    .replace(/[@#]/g, "");
  if (s.startsWith("/")) s = s.slice(1);
  if (s.endsWith("1!")) s = s.slice(0, -2);
  const spaced = /^([A-Z0-9]{1,3})[ -]+(\d{2})[ \-/]+(\d{2}|\d{4})$/.exec(s);
  if (spaced) {
    const code = monthCodeOf(Number(spaced[2]));
    if (code) s = spaced[1] + code + spaced[3];
  }
  return s.trim();
}

function longestRootPrefix(text: string): string | null {
  for (const root of rootsLongestFirst) if (text.startsWith(root)) return root;
  return null;
}

/** The catalogue root that begins the normalised text, or null. */
export function rootOfSymbol(text: string): string | null {
  try {
    return longestRootPrefix(normalizeSymbol(text));
  } catch {
    return null;
  }
}

/** True for an empty text or a bare catalogue root (not a dated code). */
export function isBareRoot(text: string): boolean {
  const s = normalizeSymbol(text);
  return s === "" || byRoot.has(s);
}

const rootList = FUTURES_CATALOG.map((e) => e.root).join(", ");

/** Reads a dated code such as ESM6, ESM26 or ESM2026; throws a sentence naming what is wrong. */
export function parseContractCode(code: string, now: Now): ParsedContract {
  const text = String(code ?? "")
    .trim()
    .toUpperCase();
  const root = longestRootPrefix(text);
  if (root === null) {
    throw new Error(
      `Unknown contract symbol in "${text}". Supported roots: ${rootList}. Expected format: ESM6, NQU6, CLQ6.`,
    );
  }
  const rest = text.slice(root.length);
  if (rest.length !== 2 && rest.length !== 3 && rest.length !== 5) {
    throw new Error(
      `Invalid contract string "${text}". After symbol "${root}", expected a month code and a year (ESM6, ESM26, or ESM2026), got "${rest}".`,
    );
  }
  const letter = rest[0];
  const mm = monthCodes[letter];
  if (mm === undefined) {
    throw new Error(`Unknown month code "${letter}" in "${text}". Valid codes: F, G, H, J, K, M, N, Q, U, V, X, Z`);
  }
  const digits = rest.slice(1);
  if (!/^\d+$/.test(digits)) {
    throw new Error(`Invalid year "${digits}" in "${text}". Use one digit (ESM6), two (ESM26), or four (ESM2026).`);
  }
  let year: number;
  if (digits.length === 1) {
    // A lone digit names the year of this decade, unless that lies more than a
    // year back: then the contract is the one of the next decade.
    const current = new Date(nowMs(now)).getFullYear();
    year = Math.floor(current / 10) * 10 + Number(digits);
    if (year < current - 1) year += 10;
  } else if (digits.length === 2) {
    year = 2000 + Number(digits);
  } else {
    year = Number(digits);
  }
  const e = byRoot.get(root)!;
  return {
    symbol: root,
    exchange: e.exchange,
    monthCode: letter,
    yearDigit: String(year % 10),
    yearFull: year,
    contractMonth: `${year}${mm}`,
    tickSize: e.tickSize,
    multiplier: e.multiplier,
  };
}

/** The dated code of the front quarterly contract on today's trading day. */
export function frontQuarterCode(root: string, now: Now): string {
  const key = parseKey(tradingDayKey(nowMs(now)));
  if (key === null)
    throw new Error(`Could not resolve contract "${root}". Use a root like NQ or a dated code like ESU6.`);
  const today = dayNumber(key.y, key.m, key.d);
  let year = key.y;
  let month = 0;
  for (const q of [3, 6, 9, 12]) {
    if (q > key.m || (q === key.m && today < equityRollDay(key.y, q))) {
      month = q;
      break;
    }
  }
  if (month === 0) {
    month = 3;
    year += 1;
  }
  return `${root}${monthCodeOf(month)}${year % 10}`;
}

function resolveBareText(text: string, now: Now): string {
  const s = normalizeSymbol(text);
  if (s === "") return frontQuarterCode("ES", now);
  const e = byRoot.get(s);
  if (e === undefined) {
    if (/^[A-Z]{1,5}$/.test(s)) {
      throw new Error(
        `Vellamont charts futures only. "${s}" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.`,
      );
    }
    throw new Error(`Could not resolve contract "${text}". Use a root like NQ or a dated code like ESU6.`);
  }
  if (!e.quarterly) {
    throw new Error(`"${s}" rolls monthly, so pick the exact month: a dated code like ${s}Q6.`);
  }
  return frontQuarterCode(s, now);
}

function tryParse(text: string, now: Now): ParsedContract | null {
  try {
    return parseContractCode(text, now);
  } catch {
    return null;
  }
}

/** A dated code reduced to root + month code + one year digit, or the front quarter of a bare root. */
export function datedCodeOf(text: string, now: Now): string {
  const parsed = tryParse(normalizeSymbol(text), now);
  if (parsed) return parsed.symbol + parsed.monthCode + parsed.yearDigit;
  return resolveBareText(text, now);
}

/** The Interactive Brokers contract record of a text. */
export function ibContractOf(text: string, now: Now): IbContract {
  const dated = datedCodeOf(text, now);
  // The one-digit code is what IB is sent; the month comes from the full text
  // when it parses, so that ESM2020 stays 2020 rather than reading as 2030.
  const parsed = tryParse(normalizeSymbol(text), now) ?? parseContractCode(dated, now);
  return {
    symbol: parsed.symbol,
    exchange: parsed.exchange,
    contractMonth: parsed.contractMonth,
    datedCode: dated,
    tickSize: parsed.tickSize,
    multiplier: parsed.multiplier,
  };
}

/** Root + month code + last year digit (ES and 202606 give ESM6); root + " " + YYYYMM otherwise. */
export function displayContractCode(root: string, contractMonth: string): string {
  const m = /^(\d{4})(\d{2})$/.exec(String(contractMonth));
  const code = m ? monthCodeOf(Number(m[2])) : undefined;
  if (!m || code === undefined) return `${root} ${contractMonth}`;
  return `${root}${code}${m[1][3]}`;
}

function segmentOn(schedule: RollSchedule, day: string): RollSegment | undefined {
  return schedule.segments.find((s) => s.fromDay <= day && day <= s.toDay);
}

/** For a bare root with a roll family: the display code of today's front contract; else null. */
export function currentContractCode(text: string, now: Now): string | null {
  try {
    const s = normalizeSymbol(text);
    const e = byRoot.get(s);
    if (e === undefined || e.rollFamily === null) return null;
    const ms = nowMs(now);
    const today = tradingDayKey(ms);
    const schedule = rollSchedule(s, tradingDayKey(ms - 60 * DAY_MS), today);
    const seg = segmentOn(schedule, today);
    return seg ? displayContractCode(s, seg.contract) : null;
  } catch {
    return null;
  }
}

/** The IB contract of today's front month for a bare root, else of the text itself. */
export function ibContractFor(text: string, now: Now): IbContract {
  return ibContractOf(currentContractCode(text, now) ?? text, now);
}

/** `ibContractFor` after the root's feed restriction for IB; throws the restriction text. */
export function ibContractChecked(text: string, now: Now): IbContract {
  const contract = ibContractFor(text, now);
  const restriction = symbolFeedRestriction(contract.symbol, "ib");
  if (restriction !== null) throw new Error(restriction);
  return contract;
}

/** The symbol Databento expects: two-digit years for the roots that need them (NGF7 in 2026 is NGF27). */
export function databentoRawSymbol(code: string, atMs: number): string {
  const text = String(code ?? "")
    .trim()
    .toUpperCase();
  const m = /^([A-Z0-9]+)([FGHJKMNQUVXZ])(\d)$/.exec(text);
  if (!m || !twoDigitYearRoots.includes(m[1])) return code;
  const at = Number.isFinite(atMs) ? atMs : Date.now();
  let year = new Date(at).getUTCFullYear();
  while (year % 10 !== Number(m[3])) year += 1;
  return `${m[1]}${m[2]}${String(year % 100).padStart(2, "0")}`;
}

const feedNames: Readonly<Record<FeedId, string>> = { ib: "IB", databento: "Databento", rithmic: "Rithmic" };

/** The text saying which feeds a limited root is on, or null when the feed may chart it. */
export function symbolFeedRestriction(text: string, feed: FeedId): string | null {
  const root = rootOfSymbol(text);
  const e = root === null ? undefined : byRoot.get(root);
  if (e?.feeds === undefined || e.feeds.includes(feed)) return null;
  return `${e.root} is on ${e.feeds.map((f) => feedNames[f]).join(" and ")} only for now.`;
}

/** The list followed by the equity-index roots not yet in it. */
export function withEquityIndexRoots(list?: readonly string[] | null): string[] {
  const out = [...(list ?? [])];
  for (const r of equityIndexRoots) if (!out.includes(r)) out.push(r);
  return out;
}

// ---------------------------------------------------------------------------
// Roll schedules

/** Which contract month is the front month on each day of fromDay..toDay (trading-day keys). */
export function rollSchedule(root: string, fromDay: string, toDay: string): RollSchedule {
  const e = byRoot.get(root);
  if (e === undefined) throw new Error(`Unknown contract root '${root}'.`);
  if (e.rollFamily === null) {
    throw new Error(
      `'${root}' has no confirmed roll schedule yet. Covered today: the index quarterlies (ES, NQ, RTY, YM and micros), FX (6E, 6B, 6J), rates (ZB, ZN, ZF, ZT), metals (GC, MGC, SI, HG), and energy (CL, MCL, NG).`,
    );
  }
  const from = parseKey(fromDay);
  const to = parseKey(toDay);
  if (from === null || to === null || fromDay > toDay) throw new Error(`Bad day range: ${fromDay} .. ${toDay}.`);
  const family = e.rollFamily;
  const candidates: { contract: string; handover: string }[] = [];
  for (let y = from.y - 1; y <= to.y + 1; y += 1) {
    for (const m of rollFamilyMonths[family]) {
      candidates.push({ contract: `${y}${String(m).padStart(2, "0")}`, handover: handoverDate(family, y, m) });
    }
  }
  const segments: RollSegment[] = [];
  for (let i = 1; i < candidates.length; i += 1) {
    const owns = candidates[i - 1].handover;
    const ends = keyOfDay(dayNumberOfKey(candidates[i].handover) - 1);
    if (ends < fromDay || owns > toDay) continue;
    segments.push({
      contract: candidates[i].contract,
      fromDay: owns < fromDay ? fromDay : owns,
      toDay: ends > toDay ? toDay : ends,
    });
  }
  return { root, rule: "iqfeed-splice", ruleVersion: 1, segments };
}

function dayNumberOfKey(key: string): number {
  const p = parseKey(key)!;
  return dayNumber(p.y, p.m, p.d);
}

export type BarsByContract = ReadonlyMap<string, readonly Bar[]> | Readonly<Record<string, readonly Bar[]>>;

function barsOf(map: BarsByContract, contract: string): readonly Bar[] | undefined {
  if (map instanceof Map) return map.get(contract);
  return (map as Readonly<Record<string, readonly Bar[]>>)[contract];
}

/** One series from per-contract bars, each contract over its own segment's days (no price adjustment). */
export function stitchRolledBars(
  schedule: RollSchedule,
  barsByContract: BarsByContract,
  dayKey: (ms: number) => string = tradingDayKey,
): { bars: Bar[]; boundaries: RollBoundary[] } {
  const bars: Bar[] = [];
  const boundaries: RollBoundary[] = [];
  schedule.segments.forEach((seg, i) => {
    if (i > 0) boundaries.push({ day: seg.fromDay, from: schedule.segments[i - 1].contract, to: seg.contract });
    const own = barsOf(barsByContract, seg.contract) ?? [];
    const inside = own.filter((b) => {
      const k = dayKey(b.time);
      return seg.fromDay <= k && k <= seg.toDay;
    });
    inside.sort((a, b) => a.time - b.time);
    for (const b of inside) bars.push(b);
  });
  return { bars, boundaries };
}

/** 16:00 exchange time on the calendar date before the key's date: where that trading day begins. */
export function tradingDayStartMs(key: string): number {
  const p = parseKey(key);
  if (p === null) return NaN;
  const asUtc = Date.UTC(p.y, p.m - 1, p.d - 1, 16);
  // The first lookup may land on the wrong side of a clock change; the offset at
  // the shifted instant is the one in force at 16:00 New York time.
  const first = exchangeOffsetMinutes(asUtc);
  const second = exchangeOffsetMinutes(asUtc - first * 60_000);
  return asUtc - second * 60_000;
}

/** The contract a live feed should follow for a root today, or null; throws for a root without a schedule. */
export function liveContractFor(root: string, now: Now): { symbol: string; storeKey: string } | null {
  const r = String(root ?? "")
    .trim()
    .toUpperCase();
  const ms = nowMs(now);
  const today = tradingDayKey(ms);
  const schedule = rollSchedule(r, tradingDayKey(ms - 40 * DAY_MS), today);
  const seg = segmentOn(schedule, today);
  return seg ? { symbol: displayContractCode(r, seg.contract), storeKey: storeKeyOf(r, seg.contract) } : null;
}

// ---------------------------------------------------------------------------
// Feed checks

function notSupported(text: string, feedName: string): string {
  return `${text} is not supported for ${feedName} live yet.`;
}

/** Null when the text can be charted live on Databento or Rithmic; else the sentence saying why not. */
export function feedSymbolError(text: string, feedName: string, now: Now): string | null {
  const feed: FeedId = feedName === "Rithmic" ? "rithmic" : "databento";
  const s = String(text ?? "")
    .trim()
    .toUpperCase();
  const e = byRoot.get(s);
  if (e !== undefined) {
    return e.rollFamily !== null ? symbolFeedRestriction(s, feed) : notSupported(s, feedName);
  }
  const parsed = tryParse(s, now);
  if (parsed !== null) {
    const pe = byRoot.get(parsed.symbol)!;
    if (pe.rollFamily === null) return notSupported(pe.root, feedName);
    return (
      symbolFeedRestriction(pe.root, feed) ??
      `${s} is a dated contract. ${feedName} charts take the root (${pe.root}) and follow the front month.`
    );
  }
  return `${s} is not on the ticker list yet. Check the spelling, or pick one from the list.`;
}

const tickerFeedNames: Readonly<Record<FeedId, string>> = {
  databento: "Databento",
  rithmic: "Rithmic",
  ib: "IB Gateway",
};

/** The ticker-field check of a feed: null when the feed can chart the text now, else the sentence. */
export function feedTickerError(text: string, feed: FeedId, now: Now): string | null {
  const s = String(text ?? "").trim();
  if (s === "") return "Type a ticker first.";
  if (feed === "ib") {
    try {
      ibContractChecked(s, now);
      return null;
    } catch (e) {
      const msg = e instanceof Error ? e.message : String(e ?? "");
      return msg !== "" ? msg : "Could not resolve that symbol.";
    }
  }
  const feedName = tickerFeedNames[feed];
  const err = feedSymbolError(s, feedName, now);
  if (err !== null) return err;
  try {
    if (liveContractFor(s, now) !== null) return null;
  } catch {
    // falls through to "not supported"
  }
  return notSupported(s.toUpperCase(), feedName);
}

// ---------------------------------------------------------------------------
// Prices

/** Tick size and price precision of a symbol's root, else the default instrument. */
export function instrumentOf(symbol?: string | null): Instrument {
  const root = symbol ? rootOfSymbol(symbol) : null;
  const e = root === null ? undefined : byRoot.get(root);
  if (e === undefined) return defaultInstrument;
  return { root: e.root, tickSize: e.tickSize, pricePrecision: priceDecimals(e.tickSize) };
}

/** How many decimals show every multiple of the tick exactly. */
export function priceDecimals(tick: number): number {
  if (!(typeof tick === "number" && Number.isFinite(tick) && tick > 0)) return 2;
  for (let t = 0; t <= 10; t += 1) {
    const scaled = tick * 10 ** t;
    if (Math.abs(scaled - Math.round(scaled)) <= 1e-8 * Math.max(1, scaled)) return t;
  }
  return 2;
}

/** The price on the nearest tick, cleaned of binary noise at 8 decimals. */
export function roundToTick(price: number, tick: number): number {
  if (!Number.isFinite(price) || !Number.isFinite(tick) || !(tick > 0)) return price;
  const onTick = Math.round(price / tick) * tick;
  return Math.round(onTick * 1e8) / 1e8;
}
