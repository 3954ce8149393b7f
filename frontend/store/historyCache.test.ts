// @vitest-environment node
import type Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  HistoryCache,
  cacheRoundTripProbe,
  createHistoryDbOpening,
  daySummariesOf,
  decodeBarRows,
  decodeVapRows,
  historyDbUrl,
  openHistoryCache,
  purgePreviewStatement,
  sqlBatchRows,
  type Bar,
  type DaySummary,
  type HistoryLog,
  type SqlPort,
  type VapRow,
} from "./historyCache";
import { migrated, nativeMigrations, sqlitePort } from "./testing/sqliteTestDb";

const HOUR = 3_600_000;
const MIN = 60_000;

function bar(time: number, close = 100, volume = 1): Bar {
  return { time, open: close - 0.25, high: close + 0.5, low: close - 0.75, close, volume };
}

// New York wall-clock time in June 2026 (EDT, four hours behind UTC).
const et = (day: number, h: number, m = 0) => Date.UTC(2026, 5, day, h + 4, m);

let db: Database.Database;
let port: ReturnType<typeof sqlitePort>;
let cache: HistoryCache;

beforeEach(() => {
  db = migrated();
  port = sqlitePort(db);
  cache = new HistoryCache(port);
});

afterEach(() => {
  db.close();
});

describe("schema", () => {
  it("runs the program's four migrations", () => {
    expect(nativeMigrations().map((m) => Buffer.byteLength(m))).toEqual([552, 169, 106, 109]);
    const cols = db.prepare("SELECT name FROM pragma_table_info('vap')").all() as { name: string }[];
    expect(cols.map((c) => c.name)).toEqual(["contract", "t", "p", "v", "bv", "av"]);
  });
});

describe("bars", () => {
  it("writes in statements of at most 100 bars and 800 parameters", async () => {
    const bars = Array.from({ length: 250 }, (_, i) => bar(et(10, 9, 30) + i * MIN, 5000 + i * 0.25));
    await cache.upsertBars("ES:202606", "tick-1m", bars);
    expect(sqlBatchRows).toBe(100);
    expect(port.sent.map((s) => s.values.length / 8)).toEqual([100, 100, 50]);
    const first = port.sent[0];
    // One group of eight positional parameters per bar: 800 in the first statement, 400 in the last.
    const group = "(?, ?, ?, ?, ?, ?, ?, ?)";
    expect(first.query).toBe(
      "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES " + Array(100).fill(group).join(", "),
    );
    expect(port.sent[2].query.endsWith(") VALUES " + Array(50).fill(group).join(", "))).toBe(true);
    expect(first.query.match(/\?/g)).toHaveLength(800);
    expect(first.values.slice(0, 8)).toEqual(["ES:202606", "tick-1m", bars[0].time, 4999.75, 5000.5, 4999.25, 5000, 1]);
    expect(await cache.countBars("ES:202606", "tick-1m")).toBe(250);
    expect(await cache.getBars("ES:202606", "tick-1m", 0, 9e15)).toEqual(bars);
  });

  it("reads across UTC days in time order, both ends inclusive, and replaces a bar of the same time", async () => {
    const t = [et(10, 19, 58), et(10, 19, 59), et(10, 20, 0), et(10, 20, 1)]; // 20:00 ET is midnight UTC
    await cache.upsertBars("ES:202606", "1m", [bar(t[3]), bar(t[1]), bar(t[0]), bar(t[2])]);
    await cache.upsertBars("ES:202606", "1m", [bar(t[1], 200)]);
    await cache.upsertBars("ES:202606", "tick-1m", [bar(t[1], 300)]);
    port.sent.length = 0;
    const got = await cache.getBars("ES:202606", "1m", t[1], t[3]);
    expect(got.map((b) => [b.time, b.close])).toEqual([
      [t[1], 200],
      [t[2], 100],
      [t[3], 100],
    ]);
    expect(port.sent).toEqual([
      {
        query:
          "SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000",
        values: ["ES:202606", "1m", t[1], t[3]],
      },
    ]);
    expect(await cache.getBars("ES:202606", "1m", t[3] + 1, t[3] + HOUR)).toEqual([]);
    expect(await cache.countBars("NQ:202606", "1m")).toBe(0);
  });

  it("keeps values that would break a spliced statement as plain data", async () => {
    const key = "ES:202606'); DROP TABLE bars; --";
    await cache.upsertBars(key, "1m", [bar(et(10, 10))]);
    await cache.setMeta("k'1", "v');--");
    expect(await cache.countBars(key, "1m")).toBe(1);
    expect(await cache.getMeta("k'1")).toBe("v');--");
  });

  it("deletes a series with its summaries", async () => {
    await cache.upsertBars("ES:202606", "1m", [bar(et(10, 10))]);
    await cache.upsertBars("ES:202606", "tick-1m", [bar(et(10, 10))]);
    await cache.upsertDaySummaries(daySummariesOf("ES:202606", "1m", [bar(et(10, 10))]));
    await cache.deleteSeries("ES:202606", "1m");
    expect(await cache.countBars("ES:202606", "1m")).toBe(0);
    expect(await cache.countBars("ES:202606", "tick-1m")).toBe(1);
    expect(await cache.getDaySummaries("ES:202606", "1m")).toEqual([]);
  });
});

describe("packed rows", () => {
  it.each([
    ["", []],
    ["1,2,3,4,5", []],
    ["1,2,x,4,5,6", []],
    ["1,2,3,4,5,6,7", []],
    ["1,2,,4,5,6", []],
    ["60000,1,2,0.5,1.5,10", [{ time: 60000, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10 }]],
    [
      "120000,1,1,1,1,1;;60000,2,2,2,2,2;bad",
      [
        { time: 60000, open: 2, high: 2, low: 2, close: 2, volume: 2 },
        { time: 120000, open: 1, high: 1, low: 1, close: 1, volume: 1 },
      ],
    ],
  ])("decodeBarRows(%j)", (packed, bars) => {
    expect(decodeBarRows(packed)).toEqual(bars);
  });

  it.each([
    ["60000,4000,12", [{ t: 60000, p: 4000, v: 12, bv: 0, av: 0 }]],
    ["60000,4000,12,5", []],
    ["60000,4000,12,5,7", [{ t: 60000, p: 4000, v: 12, bv: 5, av: 7 }]],
    ["60000,4000,12,5,x", []],
    ["60000,4000", []],
    ["x,4000,12", []],
    [
      "120000,1,1;60000,9,1;60000,3,1,1,0",
      [
        { t: 60000, p: 3, v: 1, bv: 1, av: 0 },
        { t: 60000, p: 9, v: 1, bv: 0, av: 0 },
        { t: 120000, p: 1, v: 1, bv: 0, av: 0 },
      ],
    ],
  ])("decodeVapRows(%j)", (packed, rows) => {
    expect(decodeVapRows(packed)).toEqual(rows);
  });

  it("answers nothing for an absent text", () => {
    expect(decodeBarRows(null)).toEqual([]);
    expect(decodeVapRows(undefined)).toEqual([]);
  });
});

describe("day summaries", () => {
  it("puts 16:00 and later into the next trading day", () => {
    const bars = [bar(et(10, 9, 30), 1, 5), bar(et(10, 15, 59), 1, 7), bar(et(10, 16), 1, 2), bar(et(10, 17), 1, 3)];
    expect(daySummariesOf("ES:202606", "tick-1m", [bars[3], bars[1], bars[0], bars[2]])).toEqual([
      {
        contract: "ES:202606",
        tf: "tick-1m",
        day: "2026-06-10",
        barCount: 2,
        volume: 12,
        firstT: bars[0].time,
        lastT: bars[1].time,
        complete: false,
      },
      {
        contract: "ES:202606",
        tf: "tick-1m",
        day: "2026-06-11",
        barCount: 2,
        volume: 5,
        firstT: bars[2].time,
        lastT: bars[3].time,
        complete: false,
      },
    ]);
  });

  it("stores complete as 1 or 0 and reads it back as a flag", async () => {
    const [a] = daySummariesOf("ES:202606", "1m", [bar(et(10, 9, 30)), bar(et(10, 15))]);
    const b: DaySummary = { ...a, day: "2026-06-09", complete: false };
    await cache.upsertDaySummaries([{ ...a, complete: true }, b]);
    expect(port.sent[0].values.slice(0, 8)).toEqual(["ES:202606", "1m", "2026-06-10", 2, 2, a.firstT, a.lastT, 1]);
    expect(port.sent[0].values[15]).toBe(0);
    const back = await cache.getDaySummaries("ES:202606", "1m");
    expect(back.map((s) => [s.day, s.complete])).toEqual([
      ["2026-06-09", false],
      ["2026-06-10", true],
    ]);
    expect(back[1]).toEqual({ ...a, complete: true });
  });

  it("never marks a minute day complete when its bars all lie in the 16:00 to 17:00 hour before it", async () => {
    // A one-day request for 06-10 that ends at 17:00 New York time brings the
    // 16:00 hour, which belongs to 06-11.
    const fill = [bar(et(10, 9, 30)), bar(et(10, 15, 59)), bar(et(10, 16)), bar(et(10, 16, 59))];
    const sums = daySummariesOf("ES:202606", "1m", fill).map((s) => ({ ...s, complete: true }));
    expect(sums.map((s) => s.day)).toEqual(["2026-06-10", "2026-06-11"]);
    const fullNext = daySummariesOf("ES:202606", "1m", [bar(et(10, 16)), bar(et(10, 17))])[0];
    const empty: DaySummary = { ...fullNext, day: "2026-06-13", barCount: 0, volume: 0, complete: true };
    const daily: DaySummary = { ...sums[1], tf: "1d" };
    await cache.upsertDaySummaries([...sums, { ...fullNext, contract: "NQ:202606", complete: true }, empty, daily]);
    const es = await cache.getDaySummaries("ES:202606", "1m");
    expect(es.map((s) => [s.day, s.complete])).toEqual([
      ["2026-06-10", true],
      ["2026-06-11", false],
      ["2026-06-13", true],
    ]);
    expect((await cache.getDaySummaries("NQ:202606", "1m"))[0].complete).toBe(true);
    expect((await cache.getDaySummaries("ES:202606", "1d"))[0].complete).toBe(true);
    expect(await cache.dayCountsByContract("1m")).toEqual([
      { contract: "ES:202606", days: 2, firstDay: "2026-06-10", lastDay: "2026-06-13" },
      { contract: "NQ:202606", days: 1, firstDay: "2026-06-11", lastDay: "2026-06-11" },
    ]);
  });
});

describe("volume at price and meta", () => {
  it("writes 100 rows a statement and reads them by minute and tick", async () => {
    const rows: VapRow[] = Array.from({ length: 150 }, (_, i) => ({
      t: et(10, 9, 30) + Math.floor(i / 10) * MIN,
      p: 20000 + (9 - (i % 10)),
      v: i + 1,
      bv: i,
      av: 1,
    }));
    await cache.upsertVap("ES:202606", rows);
    expect(port.sent.map((s) => s.values.length / 6)).toEqual([100, 50]);
    expect(
      port.sent[0].query.startsWith(
        "INSERT OR REPLACE INTO vap (contract, t, p, v, bv, av) VALUES (?, ?, ?, ?, ?, ?), (?, ",
      ),
    ).toBe(true);
    const got = await cache.getVap("ES:202606", rows[0].t, rows[0].t + MIN);
    expect(got).toHaveLength(20);
    expect(got[0]).toEqual({ t: rows[0].t, p: 20000, v: 10, bv: 9, av: 1 });
    expect(await cache.countVap("ES:202606")).toBe(150);
    expect(await cache.countVap("NQ:202606")).toBe(0);
  });

  it("keeps texts under keys", async () => {
    expect(await cache.getMeta("chart:last")).toBeNull();
    await cache.setMeta("chart:last", "ES");
    await cache.setMeta("chart:last", "NQ");
    expect(await cache.getMeta("chart:last")).toBe("NQ");
  });

  it("deletes one tick day", async () => {
    const from = et(9, 16);
    const to = et(10, 16);
    await cache.upsertBars("ES:202606", "tick-1m", [bar(from - MIN), bar(from), bar(to - MIN), bar(to)]);
    await cache.upsertBars("ES:202606", "1m", [bar(from)]);
    await cache.upsertVap("ES:202606", [
      { t: from, p: 1, v: 1, bv: 0, av: 0 },
      { t: to, p: 1, v: 1, bv: 0, av: 0 },
    ]);
    await cache.upsertDaySummaries(daySummariesOf("ES:202606", "tick-1m", [bar(from), bar(to)]));
    await cache.deleteTickDay("ES:202606", "2026-06-10", from, to);
    expect((await cache.getBars("ES:202606", "tick-1m", 0, 9e15)).map((b) => b.time)).toEqual([from - MIN, to]);
    expect(await cache.countBars("ES:202606", "1m")).toBe(1);
    expect((await cache.getVap("ES:202606", 0, 9e15)).map((r) => r.t)).toEqual([to]);
    expect((await cache.getDaySummaries("ES:202606", "tick-1m")).map((s) => s.day)).toEqual(["2026-06-11"]);
  });
});

describe("purging", () => {
  const OLD = et(1, 10);
  const NEW = et(20, 10);
  const CUT_DAY = "2026-06-10";
  const CUT_MS = et(9, 16);

  async function seed(): Promise<void> {
    for (const key of ["ES:202606", "ESX:202606", "NQ:202606"]) {
      for (const tf of ["tick-1m", "grid-tick-1m", "1d", "cont-1d", "grid-tick-1d", "1m"]) {
        const bars = [bar(OLD), bar(NEW)];
        await cache.upsertBars(key, tf, bars);
        await cache.upsertDaySummaries(daySummariesOf(key, tf, bars).map((s) => ({ ...s, complete: true })));
      }
      await cache.upsertVap(key, [
        { t: OLD, p: 1, v: 1, bv: 1, av: 0 },
        { t: NEW, p: 1, v: 1, bv: 1, av: 0 },
      ]);
    }
    port.sent.length = 0;
  }

  function countRows(table: string, where = "1 = 1"): number {
    return (db.prepare(`SELECT COUNT(*) AS n FROM ${table} WHERE ${where}`).get() as { n: number }).n;
  }

  it("previews a root's tick days without counting a root that merely begins with it", async () => {
    await seed();
    expect(await cache.purgePreview(CUT_DAY, "tick", "ES")).toEqual({ days: 1, contracts: 1 });
    expect(port.sent[0]).toEqual({
      query:
        "SELECT COUNT(DISTINCT contract || '|' || day) AS days, COUNT(DISTINCT contract) AS contracts FROM day_summary WHERE day < $1 AND tf IN ($2, $3) AND substr(contract, 1, 3) = $4",
      values: [CUT_DAY, "tick-1m", "grid-tick-1m", "ES:"],
    });
    expect(await cache.purgePreview(CUT_DAY, "tick")).toEqual({ days: 3, contracts: 3 });
    expect(await cache.purgePreview("2026-01-01", "bars")).toEqual({ days: 0, contracts: 0 });
  });

  it.each([
    ["daily", undefined, "tf IN ($2, $3, $4)", ["1d", "cont-1d", "grid-tick-1d"]],
    ["daily", "6E", "tf IN ($2, $3, $4) AND substr(contract, 1, 3) = $5", ["1d", "cont-1d", "grid-tick-1d", "6E:"]],
    [
      "bars",
      "MNQ",
      "tf NOT IN ($2, $3, $4, $5, $6) AND substr(contract, 1, 4) = $7",
      ["tick-1m", "grid-tick-1m", "1d", "cont-1d", "grid-tick-1d", "MNQ:"],
    ],
  ])("builds the %s clause for root %s", (scope, root, clause, values) => {
    const s = purgePreviewStatement("2026-06-10", scope, root);
    expect(s.query.endsWith("WHERE day < $1 AND " + clause)).toBe(true);
    expect(s.values).toEqual(["2026-06-10", ...values]);
  });

  it.each(["es", "", "E S", "ES:"])("refuses the root %j before any statement runs", async (root) => {
    await expect(cache.purgePreview(CUT_DAY, "tick", root)).rejects.toThrow(
      `Not a ticker root: ${JSON.stringify(root)}`,
    );
    await expect(cache.purgeBefore(CUT_DAY, CUT_MS, "tick", root)).rejects.toThrow("Not a ticker root: ");
    expect(port.sent).toEqual([]);
  });

  it("purges the daily scope and leaves volume at price alone", async () => {
    await seed();
    await cache.purgeBefore(CUT_DAY, CUT_MS, "daily");
    expect(port.sent.map((s) => s.query)).toEqual([
      "DELETE FROM bars WHERE t < $1 AND tf IN ($2, $3, $4)",
      "DELETE FROM day_summary WHERE day < $1 AND tf IN ($2, $3, $4)",
      "VACUUM",
    ]);
    expect(countRows("vap")).toBe(6);
    expect(countRows("bars", "tf IN ('1d', 'cont-1d', 'grid-tick-1d')")).toBe(9);
    expect(countRows("bars", "tf NOT IN ('1d', 'cont-1d', 'grid-tick-1d')")).toBe(18);
    expect(countRows("day_summary")).toBe(27);
  });

  it("purges one root's tick scope, its old volume rows included", async () => {
    await seed();
    await cache.purgeBefore(CUT_DAY, CUT_MS, "tick", "ES");
    expect(port.sent).toEqual([
      {
        query: "DELETE FROM bars WHERE t < $1 AND tf IN ($2, $3) AND substr(contract, 1, 3) = $4",
        values: [CUT_MS, "tick-1m", "grid-tick-1m", "ES:"],
      },
      { query: "DELETE FROM vap WHERE t < $1 AND substr(contract, 1, 3) = $2", values: [CUT_MS, "ES:"] },
      {
        query: "DELETE FROM day_summary WHERE day < $1 AND tf IN ($2, $3) AND substr(contract, 1, 3) = $4",
        values: [CUT_DAY, "tick-1m", "grid-tick-1m", "ES:"],
      },
      { query: "VACUUM", values: [] },
    ]);
    expect(countRows("vap", "contract = 'ES:202606'")).toBe(1);
    expect(countRows("vap", "contract = 'ESX:202606'")).toBe(2);
    expect(countRows("bars", "contract = 'ES:202606' AND tf = 'tick-1m'")).toBe(1);
    expect(countRows("bars", "contract = 'ES:202606' AND tf = '1m'")).toBe(2);
    expect(countRows("bars", "contract = 'ESX:202606' AND tf = 'tick-1m'")).toBe(2);
  });

  it("purges every other series for the bars scope", async () => {
    await seed();
    await cache.purgeBefore(CUT_DAY, CUT_MS, "bars");
    expect(countRows("bars", "tf = '1m'")).toBe(3);
    expect(countRows("bars", "tf = 'tick-1m'")).toBe(6);
    expect(countRows("vap")).toBe(6);
  });
});

describe("opening", () => {
  function logger(): HistoryLog & { lines: unknown[][] } {
    const lines: unknown[][] = [];
    return { lines, info: (...a) => lines.push(["info", ...a]), warn: (...a) => lines.push(["warn", ...a]) };
  }

  it("opens once, sets write-ahead logging and reports the mode", async () => {
    const dir = mkdtempSync(join(tmpdir(), "vm-cache-"));
    try {
      const file = migrated(join(dir, "vellamont-history.db"));
      const urls: string[] = [];
      const log = logger();
      const opening = createHistoryDbOpening(async (url) => {
        urls.push(url);
        return sqlitePort(file);
      }, log);
      expect(opening.journalMode()).toBeNull();
      const [a, b] = await Promise.all([opening.open(), opening.open()]);
      expect(a).toBe(b);
      expect(await opening.open()).toBe(a);
      expect(urls).toEqual([historyDbUrl]);
      expect(historyDbUrl).toBe("sqlite:vellamont-history.db");
      expect(opening.journalMode()).toBe("wal");
      expect(log.lines).toEqual([["info", "[history-cache] journal_mode: wal"]]);
      file.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it.each([
    [[{ journal_mode: "delete" }], "delete"],
    [[], "unreported"],
  ])("warns when the journal is not write-ahead (%j)", async (rows, mode) => {
    const log = logger();
    const opening = createHistoryDbOpening(
      async () => ({ execute: async () => null, select: async () => rows as never }),
      log,
    );
    await opening.open();
    expect(opening.journalMode()).toBe(mode);
    expect(log.lines).toEqual([
      ["warn", "[history-cache] journal_mode:", mode, "(expected wal; connect overlap will stay sequential)"],
    ]);
  });

  it("stays usable when the pragma fails", async () => {
    const log = logger();
    const err = new Error("The database refused the statement.");
    const db: SqlPort = {
      execute: async () => null,
      select: async () => {
        throw err;
      },
    };
    const opening = createHistoryDbOpening(async () => db, log);
    expect(await opening.open()).toBe(db);
    expect(opening.journalMode()).toBe("error");
    expect(log.lines).toEqual([
      ["warn", "[history-cache] WAL pragma failed (cache stays on, journal unchanged):", err],
    ]);
  });

  it("forgets a failed opening so the next call tries again", async () => {
    let calls = 0;
    const good = sqlitePort(db);
    const opening = createHistoryDbOpening(async () => {
      calls += 1;
      if (calls === 1) throw new Error("That database is not configured.");
      return good;
    }, logger());
    await expect(opening.open()).rejects.toThrow("That database is not configured.");
    expect(await opening.open()).toBe(good);
    expect(calls).toBe(2);
  });

  it("answers no cache outside the program or when opening fails", async () => {
    const log = logger();
    const failing = createHistoryDbOpening(async () => {
      throw new Error("The database could not be opened.");
    }, log);
    expect(await openHistoryCache(failing, () => false, log)).toBeNull();
    expect(log.lines).toEqual([]);
    expect(await openHistoryCache(failing, () => true, log)).toBeNull();
    expect(log.lines[0].slice(0, 2)).toEqual(["warn", "History cache unavailable, running live-only:"]);
    const working = createHistoryDbOpening(async () => sqlitePort(db), logger());
    expect(await openHistoryCache(working, () => true, log)).toBeInstanceOf(HistoryCache);
  });
});

describe("round-trip probe", () => {
  it("writes, reads back and removes its bars", async () => {
    const opening = createHistoryDbOpening(async () => port, { info() {}, warn() {} });
    expect(await cacheRoundTripProbe(opening)).toEqual({ ok: true });
    expect(port.sent.some((s) => s.query.startsWith("INSERT OR REPLACE INTO bars"))).toBe(true);
    expect((db.prepare("SELECT COUNT(*) AS n FROM bars").get() as { n: number }).n).toBe(0);
  });

  it("reports a failing facility as a failure", async () => {
    const broken: SqlPort = {
      select: async () => [],
      execute: async () => {
        throw new Error("The database stayed busy with another writer for longer than 5000 ms; try again.");
      },
    };
    const opening = createHistoryDbOpening(async () => broken, { info() {}, warn() {} });
    expect(await cacheRoundTripProbe(opening)).toEqual({
      ok: false,
      error: "The database stayed busy with another writer for longer than 5000 ms; try again.",
    });
    const lossy: SqlPort = { select: async () => [], execute: async () => null };
    const silent = createHistoryDbOpening(async () => lossy, { info() {}, warn() {} });
    expect(await cacheRoundTripProbe(silent)).toEqual({
      ok: false,
      error: "The bars read back differ from those written (0 of 4).",
    });
  });
});
