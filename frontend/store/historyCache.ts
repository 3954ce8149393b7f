// The history cache: minute and daily bars, minute volume at price and per-day
// bookkeeping in the local SQLite database, reached through the shell's SQL
// facility. `HistoryCache` sends the only SQL the program runs against these
// tables. Every value travels as a parameter ($n, or a positional ? in the
// batched inserts); the only texts built into a statement are fixed clauses,
// lengths and parameter numbers.

import { isDesktop } from "../core/core";
import { continuousStoreKey, storeKeyOf, tickerRootPrefix, tradingDayStartMs } from "../market/contracts";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar, VapRow } from "../analytics/types";
import type { SqlRow, SqlValue } from "../core/sqlFacility";

export { continuousStoreKey, storeKeyOf, tickerRootPrefix };
export type { Bar, VapRow };

export const historyDbUrl = "sqlite:vellamont-history.db";
/** Rows per insert statement: 8 parameters a bar or summary, so at most 800 a statement. */
export const sqlBatchRows = 100;

/** IB minute bars. */
export const ibMinuteTf = "1m";
export const tickStoreTf = "tick-1m";
export const gridTickTf = "grid-tick-1m";
export const gridTickDailyTf = "grid-tick-1d";
export const dailyTf = "1d";
export const continuousDailyTf = "cont-1d";

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;

/** What the cache needs of the SQL facility: statements with $1.. parameters. */
export interface SqlPort {
  execute(query: string, values?: readonly SqlValue[]): Promise<unknown>;
  select<T extends SqlRow = SqlRow>(query: string, values?: readonly SqlValue[]): Promise<T[]>;
}

/** What the cache holds of one trading day of one series. */
export interface DaySummary {
  contract: string;
  tf: string;
  /** Trading-day key YYYY-MM-DD. */
  day: string;
  barCount: number;
  volume: number;
  firstT: number;
  lastT: number;
  /** The day was filled in full (perhaps with no bars) and need not be fetched again. */
  complete: boolean;
}

export interface ContractDayCount {
  contract: string;
  days: number;
  firstDay: string;
  lastDay: string;
}

export type PurgeScope = "tick" | "daily" | "bars" | (string & {});

export interface Statement {
  query: string;
  values: SqlValue[];
}

// ---------------------------------------------------------------------------
// Packed rows

function strictNumber(text: string): number {
  return text.trim() === "" ? NaN : Number(text);
}

/** Bars of one packed text "t,o,h,l,c,v;..." in time order; malformed pieces are skipped. */
export function decodeBarRows(packed: string | null | undefined): Bar[] {
  if (!packed) return [];
  const out: Bar[] = [];
  for (const piece of String(packed).split(";")) {
    if (piece === "") continue;
    const f = piece.split(",");
    if (f.length !== 6) continue;
    const n = f.map(strictNumber);
    if (!n.every(Number.isFinite)) continue;
    out.push({ time: n[0], open: n[1], high: n[2], low: n[3], close: n[4], volume: n[5] });
  }
  // group_concat promises no order inside a group.
  out.sort((a, b) => a.time - b.time);
  return out;
}

/** Volume rows of one packed text "t,p,v,bv,av;..." (or "t,p,v" with no split), by t then p. */
export function decodeVapRows(packed: string | null | undefined): VapRow[] {
  if (!packed) return [];
  const out: VapRow[] = [];
  for (const piece of String(packed).split(";")) {
    if (piece === "") continue;
    const c1 = piece.indexOf(",");
    const c2 = c1 < 0 ? -1 : piece.indexOf(",", c1 + 1);
    if (c2 < 0) continue;
    const c3 = piece.indexOf(",", c2 + 1);
    const t = strictNumber(piece.slice(0, c1));
    const p = strictNumber(piece.slice(c1 + 1, c2));
    const v = strictNumber(c3 < 0 ? piece.slice(c2 + 1) : piece.slice(c2 + 1, c3));
    if (!Number.isFinite(t) || !Number.isFinite(p) || !Number.isFinite(v)) continue;
    let bv = 0;
    let av = 0;
    if (c3 >= 0) {
      const c4 = piece.indexOf(",", c3 + 1);
      if (c4 < 0) continue;
      bv = strictNumber(piece.slice(c3 + 1, c4));
      av = strictNumber(piece.slice(c4 + 1));
      if (!Number.isFinite(bv) || !Number.isFinite(av)) continue;
    }
    out.push({ t, p, v, bv, av });
  }
  out.sort((a, b) => a.t - b.t || a.p - b.p);
  return out;
}

// ---------------------------------------------------------------------------
// Day summaries

/** One summary per trading day of the bars: count, volume, first and last bar; never complete. */
export function daySummariesOf(contract: string, tf: string, bars: readonly Bar[]): DaySummary[] {
  const byDay = new Map<string, DaySummary>();
  for (const b of bars) {
    const day = tradingDayKey(b.time);
    if (day === "") continue;
    const vol = Number.isFinite(b.volume) && b.volume >= 0 ? b.volume : 0;
    const s = byDay.get(day);
    if (s === undefined) {
      byDay.set(day, { contract, tf, day, barCount: 1, volume: vol, firstT: b.time, lastT: b.time, complete: false });
    } else {
      s.barCount += 1;
      s.volume += vol;
      if (b.time < s.firstT) s.firstT = b.time;
      if (b.time > s.lastT) s.lastT = b.time;
    }
  }
  return [...byDay.values()].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
}

const dailySeries = new Set([dailyTf, continuousDailyTf, gridTickDailyTf]);

/**
 * Whether a summary may be stored as complete. A trading day begins at 16:00
 * New York time of the date before; the hour up to 17:00 is the tail of the
 * previous session, so a request for one day that reaches past 16:00 brings a few
 * bars keyed to the next day. A minute-series day whose bars all lie in that hour
 * has not been filled at all, and marking it complete would keep it from ever
 * being fetched.
 */
export function mayMarkComplete(s: DaySummary): boolean {
  if (!s.complete) return false;
  if (s.barCount <= 0 || dailySeries.has(s.tf)) return true;
  const start = tradingDayStartMs(s.day);
  if (!Number.isFinite(start)) return true;
  return s.lastT >= start + HOUR_MS;
}

// ---------------------------------------------------------------------------
// Statements

// The value groups of a batched insert. Their parameters are positional "?"
// (each takes the next value, as $1, $2, ... would): the 800-parameter text is
// then under half as long, which the bridge and SQLite take apart faster.
function groups(rows: number, perRow: number): string {
  const group = `(${Array.from({ length: perRow }, () => "?").join(", ")})`;
  return Array.from({ length: rows }, () => group).join(", ");
}

function batched<T>(rows: readonly T[], head: string, perRow: number, valuesOf: (row: T) => SqlValue[]): Statement[] {
  const out: Statement[] = [];
  for (let i = 0; i < rows.length; i += sqlBatchRows) {
    const chunk = rows.slice(i, i + sqlBatchRows);
    const values: SqlValue[] = [];
    for (const row of chunk) values.push(...valuesOf(row));
    out.push({ query: head + groups(chunk.length, perRow), values });
  }
  return out;
}

const scopeSeries: Readonly<Record<string, readonly string[]>> = {
  tick: [tickStoreTf, gridTickTf],
  daily: [dailyTf, continuousDailyTf, gridTickDailyTf],
};
const otherSeries = [tickStoreTf, gridTickTf, dailyTf, continuousDailyTf, gridTickDailyTf];

interface ScopeClause {
  text: string;
  values: SqlValue[];
}

// The scope's series names take $2 onward; the root prefix, when given, the next number.
function scopeAndRoot(scope: string, root: string | undefined): ScopeClause {
  const prefix = root === undefined || root === null ? null : tickerRootPrefix(root);
  const names = scopeSeries[scope];
  const list = names ?? otherSeries;
  const marks = list.map((_, i) => `$${i + 2}`).join(", ");
  let text = names ? `tf IN (${marks})` : `tf NOT IN (${marks})`;
  const values: SqlValue[] = [...list];
  if (prefix !== null) {
    text += rootClause(prefix, list.length + 2);
    values.push(prefix);
  }
  return { text, values };
}

function rootClause(prefix: string, number: number): string {
  return ` AND substr(contract, 1, ${prefix.length}) = $${number}`;
}

/** The statements of one purge preview, for tests and for logging. */
export function purgePreviewStatement(cutoffDay: string, scope: PurgeScope, root?: string): Statement {
  const c = scopeAndRoot(scope, root);
  return {
    query:
      "SELECT COUNT(DISTINCT contract || '|' || day) AS days, COUNT(DISTINCT contract) AS contracts FROM day_summary WHERE day < $1 AND " +
      c.text,
    values: [cutoffDay, ...c.values],
  };
}

/** The statements of one purge, in the order they run. */
export function purgeStatements(cutoffDay: string, cutoffMs: number, scope: PurgeScope, root?: string): Statement[] {
  const c = scopeAndRoot(scope, root);
  const prefix = root === undefined || root === null ? null : tickerRootPrefix(root);
  const out: Statement[] = [{ query: "DELETE FROM bars WHERE t < $1 AND " + c.text, values: [cutoffMs, ...c.values] }];
  if (scope === "tick") {
    out.push(
      prefix === null
        ? { query: "DELETE FROM vap WHERE t < $1", values: [cutoffMs] }
        : { query: "DELETE FROM vap WHERE t < $1" + rootClause(prefix, 2), values: [cutoffMs, prefix] },
    );
  }
  out.push({ query: "DELETE FROM day_summary WHERE day < $1 AND " + c.text, values: [cutoffDay, ...c.values] });
  out.push({ query: "VACUUM", values: [] });
  return out;
}

function num(v: unknown): number {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

function firstCount(rows: SqlRow[]): number {
  return rows.length === 0 ? 0 : num(rows[0].n);
}

function concatDays<T>(rows: SqlRow[], decode: (packed: string | null | undefined) => T[]): T[] {
  const out: T[] = [];
  for (const row of rows) {
    const pv = row.pv;
    for (const item of decode(typeof pv === "string" ? pv : pv == null ? null : String(pv))) out.push(item);
  }
  return out;
}

/** The front end's one reader and writer of the cache tables. */
export class HistoryCache {
  constructor(private readonly db: SqlPort) {}

  private async run(statements: readonly Statement[]): Promise<void> {
    // One after the other, each awaited; no enclosing transaction, and INSERT OR
    // REPLACE makes a repeated chunk harmless.
    for (const s of statements) await this.db.execute(s.query, s.values);
  }

  /** Bars of a series with fromMs <= time <= toMs, in time order. */
  async getBars(contract: string, tf: string, fromMs: number, toMs: number): Promise<Bar[]> {
    const rows = await this.db.select(
      "SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000",
      [contract, tf, fromMs, toMs],
    );
    return concatDays(rows, decodeBarRows);
  }

  async upsertBars(contract: string, tf: string, bars: readonly Bar[]): Promise<void> {
    await this.run(
      batched(bars, "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ", 8, (b) => [
        contract,
        tf,
        b.time,
        b.open,
        b.high,
        b.low,
        b.close,
        b.volume,
      ]),
    );
  }

  async getDaySummaries(contract: string, tf: string): Promise<DaySummary[]> {
    const rows = await this.db.select(
      "SELECT day, bar_count, volume, first_t, last_t, complete FROM day_summary WHERE contract = $1 AND tf = $2 ORDER BY day",
      [contract, tf],
    );
    return rows.map((r) => ({
      contract,
      tf,
      day: String(r.day),
      barCount: num(r.bar_count),
      volume: num(r.volume),
      firstT: num(r.first_t),
      lastT: num(r.last_t),
      complete: num(r.complete) !== 0,
    }));
  }

  async upsertDaySummaries(summaries: readonly DaySummary[]): Promise<void> {
    await this.run(
      batched(
        summaries,
        "INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ",
        8,
        (s) => [s.contract, s.tf, s.day, s.barCount, s.volume, s.firstT, s.lastT, mayMarkComplete(s) ? 1 : 0],
      ),
    );
  }

  async countBars(contract: string, tf: string): Promise<number> {
    return firstCount(
      await this.db.select("SELECT COUNT(*) AS n FROM bars WHERE contract = $1 AND tf = $2", [contract, tf]),
    );
  }

  /** Volume rows with fromMs <= t <= toMs, by t then p. */
  async getVap(contract: string, fromMs: number, toMs: number): Promise<VapRow[]> {
    const rows = await this.db.select(
      "SELECT group_concat(t || ',' || p || ',' || v || ',' || bv || ',' || av, ';') AS pv FROM vap WHERE contract = $1 AND t >= $2 AND t <= $3 GROUP BY t / 86400000 ORDER BY t / 86400000",
      [contract, fromMs, toMs],
    );
    return concatDays(rows, decodeVapRows);
  }

  async upsertVap(contract: string, rows: readonly VapRow[]): Promise<void> {
    await this.run(
      batched(rows, "INSERT OR REPLACE INTO vap (contract, t, p, v, bv, av) VALUES ", 6, (r) => [
        contract,
        r.t,
        r.p,
        r.v,
        r.bv,
        r.av,
      ]),
    );
  }

  async countVap(contract: string): Promise<number> {
    return firstCount(await this.db.select("SELECT COUNT(*) AS n FROM vap WHERE contract = $1", [contract]));
  }

  async getMeta(k: string): Promise<string | null> {
    const rows = await this.db.select("SELECT v FROM meta WHERE k = $1", [k]);
    if (rows.length === 0 || rows[0].v === null || rows[0].v === undefined) return null;
    return String(rows[0].v);
  }

  async setMeta(k: string, v: string): Promise<void> {
    await this.db.execute("INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)", [k, v]);
  }

  /** Complete days per contract of one series. */
  async dayCountsByContract(tf: string): Promise<ContractDayCount[]> {
    const rows = await this.db.select(
      "SELECT contract, COUNT(*) AS days, MIN(day) AS first_day, MAX(day) AS last_day FROM day_summary WHERE tf = $1 AND complete = 1 GROUP BY contract ORDER BY contract",
      [tf],
    );
    return rows.map((r) => ({
      contract: String(r.contract),
      days: num(r.days),
      firstDay: String(r.first_day ?? ""),
      lastDay: String(r.last_day ?? ""),
    }));
  }

  /** How many days and contracts a purge before cutoffDay would remove. */
  async purgePreview(
    cutoffDay: string,
    scope: PurgeScope,
    root?: string,
  ): Promise<{ days: number; contracts: number }> {
    const s = purgePreviewStatement(cutoffDay, scope, root);
    const rows = await this.db.select(s.query, s.values);
    const r = rows[0] ?? {};
    return { days: num(r.days), contracts: num(r.contracts) };
  }

  /** Removes a scope's rows older than the cutoff, then shrinks the file. */
  async purgeBefore(cutoffDay: string, cutoffMs: number, scope: PurgeScope, root?: string): Promise<void> {
    await this.run(purgeStatements(cutoffDay, cutoffMs, scope, root));
  }

  async deleteSeries(contract: string, tf: string): Promise<void> {
    await this.run([
      { query: "DELETE FROM bars WHERE contract = $1 AND tf = $2", values: [contract, tf] },
      { query: "DELETE FROM day_summary WHERE contract = $1 AND tf = $2", values: [contract, tf] },
    ]);
  }

  /** Removes one stored tick day: its minute bars, its volume rows and its summary. */
  async deleteTickDay(contract: string, day: string, fromMs: number, toMs: number): Promise<void> {
    await this.run([
      {
        query: "DELETE FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t < $4",
        values: [contract, tickStoreTf, fromMs, toMs],
      },
      { query: "DELETE FROM vap WHERE contract = $1 AND t >= $2 AND t < $3", values: [contract, fromMs, toMs] },
      {
        query: "DELETE FROM day_summary WHERE contract = $1 AND tf = $2 AND day = $3",
        values: [contract, tickStoreTf, day],
      },
    ]);
  }
}

// ---------------------------------------------------------------------------
// Opening

export interface HistoryLog {
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
}

/** One shared opening of the cache database with the journal mode it reported. */
export interface HistoryDbOpening {
  open(): Promise<SqlPort>;
  /** null before the opening; "wal", another reported mode, "unreported" or "error" after it. */
  journalMode(): string | null;
}

/** An opening over `load`; the first call opens, later calls share it, a failure is forgotten. */
export function createHistoryDbOpening(
  load: (url: string) => Promise<SqlPort>,
  log: HistoryLog = console,
): HistoryDbOpening {
  let pending: Promise<SqlPort> | null = null;
  let mode: string | null = null;

  async function openOnce(): Promise<SqlPort> {
    const db = await load(historyDbUrl);
    try {
      const rows = await db.select("PRAGMA journal_mode=WAL");
      const reported = rows[0]?.journal_mode;
      mode = reported === undefined || reported === null || reported === "" ? "unreported" : String(reported);
    } catch (e) {
      mode = "error";
      log.warn("[history-cache] WAL pragma failed (cache stays on, journal unchanged):", e);
      return db;
    }
    if (mode === "wal") log.info("[history-cache] journal_mode: wal");
    else log.warn("[history-cache] journal_mode:", mode, "(expected wal; connect overlap will stay sequential)");
    return db;
  }

  return {
    open() {
      if (pending === null) {
        const attempt = openOnce();
        pending = attempt;
        attempt.catch(() => {
          if (pending === attempt) pending = null;
        });
      }
      return pending;
    },
    journalMode: () => mode,
  };
}

// The facility client is loaded the first time a window asks for the cache.
const facilityOpening = createHistoryDbOpening(async (url) => {
  const facility = await import("../core/sqlFacility");
  return facility.openDatabase(url);
});

/** Opens the cache database once per window (migrating it on the program's first opening). */
export function openHistoryDb(): Promise<SqlPort> {
  return facilityOpening.open();
}

/** The journal mode reported when this window opened the database (null before). */
export function historyJournalMode(): string | null {
  return facilityOpening.journalMode();
}

/**
 * The cache for this window, or null: outside the program, or when the database
 * cannot be opened (callers then work with live data only).
 */
export async function openHistoryCache(
  opening: HistoryDbOpening = facilityOpening,
  desktop: () => boolean = isDesktop,
  log: HistoryLog = console,
): Promise<HistoryCache | null> {
  if (!desktop()) return null;
  try {
    return new HistoryCache(await opening.open());
  } catch (e) {
    log.warn("History cache unavailable, running live-only:", e);
    return null;
  }
}

// ---------------------------------------------------------------------------
// Round trip through the real facility, for the desktop check

const probeContract = "VMPROBE:000000";
const probeTf = "probe-1m";

function sameBars(a: readonly Bar[], b: readonly Bar[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((x, i) => {
    const y = b[i];
    return (
      x.time === y.time &&
      x.open === y.open &&
      x.high === y.high &&
      x.low === y.low &&
      x.close === y.close &&
      x.volume === y.volume
    );
  });
}

/**
 * Writes a few bars (across two UTC days) through the SQL facility, reads them
 * back and removes them again. Leaves nothing behind when it succeeds.
 */
export async function cacheRoundTripProbe(
  opening: HistoryDbOpening = facilityOpening,
): Promise<{ ok: boolean; error?: string }> {
  try {
    const cache = new HistoryCache(await opening.open());
    const base = Date.UTC(2026, 5, 17, 23, 58);
    const bars: Bar[] = [0, 1, 2, 3].map((i) => ({
      time: base + i * 60_000,
      open: 5000.25 + i,
      high: 5001.5 + i,
      low: 4999.75 + i,
      close: 5000.125 + i,
      volume: i === 0 ? 0.5 : 10 * i,
    }));
    await cache.deleteSeries(probeContract, probeTf);
    await cache.upsertBars(probeContract, probeTf, bars);
    const back = await cache.getBars(probeContract, probeTf, base - DAY_MS, base + DAY_MS);
    if (!sameBars(back, bars)) {
      return { ok: false, error: `The bars read back differ from those written (${back.length} of ${bars.length}).` };
    }
    const n = await cache.countBars(probeContract, probeTf);
    await cache.deleteSeries(probeContract, probeTf);
    const left = await cache.countBars(probeContract, probeTf);
    if (n !== bars.length || left !== 0) {
      return { ok: false, error: `Counted ${n} bars after writing and ${left} after deleting.` };
    }
    return { ok: true };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}
