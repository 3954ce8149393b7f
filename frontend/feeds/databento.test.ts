// @vitest-environment node
import type Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  clipRequestsAt,
  costRuns,
  databentoAvailableEnd,
  databentoCaller,
  databentoCostCheck,
  databentoCostQuery,
  databentoCsvQuery,
  databentoFillDays,
  databentoHistoryWindow,
  databentoHttpErrorText,
  databentoLiveWindow,
  databentoTodayWindow,
  fillDatabentoDays,
  fillWithProgress,
  historyProgressLine,
  mergeRanges,
  parseCostAnswer,
  parseDatabentoOhlcv,
  parseOhlcvBySymbol,
  parseDatabentoTrades,
  parseTradeTimestamp,
  tradesToVapRows,
  type DatabentoParams,
  type DayRequest,
} from "./databento";
import { HistoryCache } from "../store/historyCache";
import { migrated, sqlitePort } from "../store/testing/sqliteTestDb";
import { tradingDayStartMs } from "../market/contracts";

// Monday 2026-03-16, 11:00 New York (EDT): today's trading day is 2026-03-16.
const NOW = Date.UTC(2026, 2, 16, 15, 0);
const MIN = 60_000;

describe("timestamps", () => {
  // Read in a zone other than UTC, so that a time taken as local would show.
  const zone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = "America/New_York";
  });
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it.each([
    [
      "ISO with nine fraction digits keeps milliseconds",
      "2026-03-13T14:30:00.123456789Z",
      Date.UTC(2026, 2, 13, 14, 30, 0, 123),
    ],
    ["ISO with two fraction digits", "2026-03-13T14:30:00.12Z", Date.UTC(2026, 2, 13, 14, 30, 0, 120)],
    ["ISO without fraction or zone is UTC", "2026-03-13T14:30:00", Date.UTC(2026, 2, 13, 14, 30)],
    ["ISO without fraction, with its own zone", "2026-03-13T14:30:00+01:00", Date.UTC(2026, 2, 13, 13, 30)],
    ["19-digit nanoseconds keep their first 13 digits", "1773412200123456789", 1773412200123],
    ["7-digit nanoseconds", "1234567", 1],
  ])("%s", (_name, text, ms) => {
    expect(parseTradeTimestamp(text)).toBe(ms);
  });

  it.each([
    ["12345", "trades CSV: unparseable nanosecond timestamp '12345'"],
    ["17734122001234567x", "trades CSV: unparseable nanosecond timestamp '17734122001234567x'"],
    ["2026-13-45T99:00:00", "trades CSV: unparseable ISO timestamp '2026-13-45T99:00:00'"],
  ])("%j throws", (text, message) => {
    expect(() => parseTradeTimestamp(text)).toThrow(message);
  });
});

const TRADES_HEADER =
  "ts_recv,ts_event,rtype,publisher_id,instrument_id,action,side,depth,price,size,flags,sequence,symbol";
const tradeLine = (ns: string, side: string, price: string, size: string) =>
  `${ns},${ns},0,1,42,T,${side},0,${price},${size},0,1,ESH6`;

describe("CSV parsers", () => {
  it("reads trades with sides, CRLF line ends and blank lines", () => {
    const csv = [
      TRADES_HEADER,
      tradeLine("1773412200000000000", "B", "5700.25", "3"),
      "",
      tradeLine("1773412201000000000", "A", "5700.00", "1"),
      tradeLine("1773412202000000000", "N", "5700.50", "2"),
      "",
    ].join("\r\n");
    expect(parseDatabentoTrades(csv)).toEqual([
      { tMs: 1773412200000, price: 5700.25, size: 3, s: 1 },
      { tMs: 1773412201000, price: 5700, size: 1, s: -1 },
      { tMs: 1773412202000, price: 5700.5, size: 2, s: 0 },
    ]);
  });

  it("reads s = 0 when the header has no side column", () => {
    expect(parseDatabentoTrades("ts_event,price,size\n1773412200000000000,5700.25,4\n")).toEqual([
      { tMs: 1773412200000, price: 5700.25, size: 4, s: 0 },
    ]);
  });

  it.each([
    ["a missing column", "ts_event,size\n1,2", "trades CSV: no 'price' column (header: ts_event,size)"],
    [
      "a negative size, on the line counted from the header as line 1",
      `ts_event,price,size\n1773412200000000000,5700,1\n\n1773412200000000000,5700,-1`,
      "trades CSV line 4: bad price/size '5700'/'-1'",
    ],
    ["an empty price", "ts_event,price,size\n1773412200000000000,,1", "trades CSV line 2: bad price/size ''/'1'"],
    [
      "a short line",
      "ts_event,price,size,side\n1773412200000000000,5700,1",
      "trades CSV line 2: 3 fields, header has 4",
    ],
    ["a bad time", "ts_event,price,size\n2026,5700,1", "trades CSV: unparseable nanosecond timestamp '2026'"],
  ])("trades: %s", (_name, csv, message) => {
    expect(() => parseDatabentoTrades(csv)).toThrow(message);
  });

  it("reads minute bars and names bad ones", () => {
    const header = "ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol";
    expect(parseDatabentoOhlcv(`${header}\n1773412200000000000,33,1,42,5700,5701,5699.5,5700.75,120,ESH6\n`)).toEqual([
      { time: 1773412200000, open: 5700, high: 5701, low: 5699.5, close: 5700.75, volume: 120 },
    ]);
    expect(() => parseDatabentoOhlcv("ts_event,open,high,low,close\n")).toThrow(
      "ohlcv CSV: no 'volume' column (header: ts_event,open,high,low,close)",
    );
    expect(() => parseDatabentoOhlcv(`${header}\n1773412200000000000,33,1,42,5700,x,5699,5700,1,ESH6`)).toThrow(
      "ohlcv CSV line 2: bad OHLCV values",
    );
    expect(() => parseDatabentoOhlcv(`${header}\n1773412200000000000,33,1`)).toThrow(
      "ohlcv CSV line 2: 3 fields, header has 10",
    );
  });

  it("groups hourly bars by their symbol column, each sorted, and names bad lines", () => {
    const header = "ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol";
    const row = (ns: string, close: number, symbol: string) =>
      `${ns},34,1,7,${close},${close},${close},${close},5,${symbol}`;
    const bySymbol = parseOhlcvBySymbol(
      [
        header,
        row("1773417600000000000", 2, "ESM6"),
        "",
        row("1773414000000000000", 1, "ESM6"),
        row("1773414000000000000", 9, "ES.FUT"),
      ].join("\n"),
    );
    expect([...bySymbol.keys()]).toEqual(["ESM6", "ES.FUT"]);
    expect(bySymbol.get("ESM6")!.map((b) => [b.time, b.close])).toEqual([
      [1773414000000, 1],
      [1773417600000, 2],
    ]);
    expect(() => parseOhlcvBySymbol(`ts_event,open,high,low,close,volume\n`)).toThrow(
      "ohlcv CSV: no 'symbol' column (header: ts_event,open,high,low,close,volume)",
    );
    expect(() =>
      parseOhlcvBySymbol(`${header}\n\n${row("1773414000000000000", 1, "ESM6").replace(",5,", ",-5,")}`),
    ).toThrow("ohlcv CSV line 3: bad OHLCV values");
  });
});

describe("folding trades", () => {
  const t0 = Date.UTC(2026, 2, 13, 14, 30);
  const trades = [
    { tMs: t0 + 61_000, price: 5700.5, size: 2, s: 1 },
    { tMs: t0 + 1_000, price: 5700.25, size: 3, s: 1 },
    { tMs: t0 + 2_000, price: 5700.0, size: 1, s: -1 },
    { tMs: t0 + 3_000, price: 5700.25, size: 4, s: 0 },
    { tMs: t0 + 4_000, price: 5700.25, size: 1, s: -1 },
  ];

  it("sums volume at price per minute and tick, ordered by minute then tick", () => {
    expect(tradesToVapRows(trades, 0.25)).toEqual([
      { t: t0, p: 22800, v: 1, bv: 0, av: 1 },
      { t: t0, p: 22801, v: 8, bv: 3, av: 1 },
      { t: t0 + MIN, p: 22802, v: 2, bv: 2, av: 0 },
    ]);
  });
});

describe("requests", () => {
  it("sends the parameters in the documented order, as pairs", async () => {
    const req = { symbol: "ESH6", startMs: Date.UTC(2026, 2, 12, 20), endMs: Date.UTC(2026, 2, 13, 20) };
    const params = databentoCsvQuery(req, "trades");
    expect(Object.keys(params)).toEqual([
      "dataset",
      "symbols",
      "stype_in",
      "schema",
      "start",
      "end",
      "encoding",
      "pretty_px",
      "pretty_ts",
    ]);
    expect(params).toMatchObject({ dataset: "GLBX.MDP3", start: "2026-03-12T20:00:00.000Z", pretty_ts: "false" });
    expect(Object.keys(databentoCostQuery(req, "ohlcv-1m"))).toEqual([
      "dataset",
      "symbols",
      "stype_in",
      "schema",
      "start",
      "end",
    ]);
    const sent: unknown[] = [];
    const call = databentoCaller(async <T>(name: string, args?: Record<string, unknown>) => {
      sent.push([name, args]);
      return { status: 200, body: "ok" } as T;
    });
    expect(await call("POST", "timeseries.get_range", { a: "1", b: "2" }, "k")).toBe("ok");
    expect(sent).toEqual([
      [
        "databento_fetch",
        {
          method: "POST",
          path: "timeseries.get_range",
          params: [
            ["a", "1"],
            ["b", "2"],
          ],
          key: "k",
        },
      ],
    ]);
  });

  it.each([
    [401, "Databento did not accept that API key. Check the key in your Databento account and paste it again."],
    [403, "Your Databento account is not entitled to this dataset (GLBX.MDP3). Check your Databento subscription."],
    [429, "Databento is rate limiting these requests. Wait a minute and try again."],
    [500, `Databento 500: ${"x".repeat(300)}`],
  ])("status %d has its own message", (status, text) => {
    expect(databentoHttpErrorText(status, "x".repeat(1_000))).toBe(text);
  });

  it("throws the status's message from a call", async () => {
    const call = databentoCaller(async <T>() => ({ status: 401, body: "" }) as T);
    await expect(call("GET", "metadata.get_dataset_range", {}, "k")).rejects.toThrow(
      "Databento did not accept that API key.",
    );
  });
});

describe("which days", () => {
  it("walks back five weekdays from Monday 2026-03-16, newest first, each to the next weekday's start", () => {
    const r = databentoFillDays({ root: "ES", targetDays: 5, nowMs: NOW });
    expect(r.map((x) => x.day)).toEqual(["2026-03-13", "2026-03-12", "2026-03-11", "2026-03-10", "2026-03-09"]);
    // Before the March roll the front month is still March.
    expect(r.map((x) => `${x.symbol} ${x.storeKey}`)).toEqual(Array(5).fill("ESH6 ES:202603"));
    expect(r[0].startMs).toBe(tradingDayStartMs("2026-03-13"));
    expect(r[0].endMs).toBe(tradingDayStartMs("2026-03-16")); // Friday reaches to Monday's start
    expect(r[1].endMs).toBe(r[0].startMs);
  });

  it("leaves out complete days without topping the list up", () => {
    const r = databentoFillDays({ root: "ES", targetDays: 5, nowMs: NOW, completeDays: new Set(["2026-03-12"]) });
    expect(r.map((x) => x.day)).toEqual(["2026-03-13", "2026-03-11", "2026-03-10", "2026-03-09"]);
    expect(databentoFillDays({ root: "ES", targetDays: 0.9, nowMs: NOW })).toEqual([]);
  });

  it("cuts requests at an end: keeps the first, cuts the second, drops the third", () => {
    const reqs = databentoFillDays({ root: "ES", targetDays: 3, nowMs: NOW }).reverse();
    const end = reqs[1].startMs + 3_600_000;
    const clipped = clipRequestsAt(reqs, end);
    expect(clipped).toEqual([reqs[0], { ...reqs[1], endMs: end, partial: true }]);
    expect(clipRequestsAt(reqs, null)).toEqual(reqs);
  });

  it("reads the end of available data as the earlier schema end", () => {
    const body = JSON.stringify({
      schema: {
        trades: { end: "2026-03-16T14:00:00.000000000Z" },
        "ohlcv-1m": { end: "2026-03-16T13:59:00.000000000Z" },
      },
      end: "2026-03-16T15:00:00Z",
    });
    expect(databentoAvailableEnd(body)).toBe(Date.UTC(2026, 2, 16, 13, 59));
    expect(databentoAvailableEnd('{"end":"2026-03-16"}')).toBe(Date.UTC(2026, 2, 16));
    expect(databentoAvailableEnd("{nope")).toBeNull();
    expect(databentoAvailableEnd('{"schema":{"trades":{"end":"soon"}}}')).toBeNull();
  });

  it("plans today's partial request, the history window and the live window", () => {
    const today = databentoTodayWindow({ root: "ES", nowMs: NOW, availableEndMs: NOW - 600_000 });
    expect(today).toEqual({
      day: "2026-03-16",
      symbol: "ESM6",
      storeKey: "ES:202606",
      startMs: tradingDayStartMs("2026-03-16"),
      endMs: NOW - 600_000,
      partial: true,
    });
    expect(
      databentoTodayWindow({ root: "ES", nowMs: NOW, availableEndMs: tradingDayStartMs("2026-03-16") }),
    ).toBeNull();
    expect(databentoHistoryWindow(NOW + 30_000, NOW - 59_999)).toEqual({
      startMs: tradingDayStartMs("2026-03-10"),
      endMs: NOW - MIN,
    });
    expect(databentoLiveWindow({ traded: [], isTodayOwner: false, todayKey: "2026-03-16", nowMs: NOW })).toBeNull();
    expect(databentoLiveWindow({ traded: [], isTodayOwner: true, todayKey: "2026-03-16", nowMs: NOW })).toEqual({
      fromMs: tradingDayStartMs("2026-03-16"),
      toMs: NOW + 3_600_000,
    });
    expect(
      databentoLiveWindow({
        traded: ["2026-03-12", "2026-03-13"],
        isTodayOwner: false,
        todayKey: "2026-03-16",
        nowMs: NOW,
      }),
    ).toEqual({ fromMs: tradingDayStartMs("2026-03-12"), toMs: tradingDayStartMs("2026-03-13") + 48 * 3_600_000 });
    expect(
      mergeRanges([
        { startMs: 50, endMs: 60 },
        { startMs: 0, endMs: 10 },
        { startMs: 10, endMs: 20 },
        { startMs: 15, endMs: 18 },
      ]),
    ).toEqual([
      { fromMs: 0, toMs: 20 },
      { fromMs: 50, toMs: 60 },
    ]);
  });
});

describe("price check", () => {
  interface Sent {
    path: string;
    params: DatabentoParams;
  }

  function access(key: string, answer: (path: string, params: DatabentoParams) => string) {
    const sent: Sent[] = [];
    return {
      sent,
      a: {
        key: () => key,
        now: () => NOW,
        call: async (_m: "GET" | "POST", path: string, params: DatabentoParams) => {
          sent.push({ path, params });
          return answer(path, params);
        },
      },
    };
  }

  it("prices five touching days as one run: one range call and two price calls", async () => {
    const { sent, a } = access("db-test-key", (path, params) =>
      path === "metadata.get_dataset_range"
        ? '{"end":"2026-03-16T15:00:00Z"}'
        : params.schema === "trades"
          ? "1.25"
          : "0.5",
    );
    expect(await databentoCostCheck("ES", 5, a)).toEqual({ usd: 1.75 });
    expect(sent.map((s) => s.path)).toEqual(["metadata.get_dataset_range", "metadata.get_cost", "metadata.get_cost"]);
    expect(sent[1].params).toEqual({
      dataset: "GLBX.MDP3",
      symbols: "ESH6",
      stype_in: "raw_symbol",
      schema: "trades",
      start: new Date(tradingDayStartMs("2026-03-09")).toISOString(),
      end: new Date(tradingDayStartMs("2026-03-16")).toISOString(),
    });
    expect(sent[2].params.schema).toBe("ohlcv-1m");
  });

  it("prices each contract of a span across a roll as its own run", () => {
    const runs = costRuns([
      { symbol: "ESM6", startMs: 30, endMs: 40 },
      { symbol: "ESH6", startMs: 10, endMs: 20 },
      { symbol: "ESM6", startMs: 20, endMs: 30 },
      { symbol: "ESH6", startMs: 0, endMs: 10 },
    ]);
    expect(runs).toEqual([
      { symbol: "ESH6", startMs: 0, endMs: 20 },
      { symbol: "ESM6", startMs: 20, endMs: 40 },
    ]);
  });

  it.each([
    ["no key: no request", "", () => "1", { err: "No Databento key on file." }, 0],
    [
      "data not caught up",
      "k",
      (p: string) => (p === "metadata.get_dataset_range" ? '{"end":"2026-03-01T00:00:00Z"}' : "1"),
      { err: "The record has not caught up yet." },
      1,
    ],
    [
      "a price answer that is not a number",
      "k",
      (p: string) => (p === "metadata.get_dataset_range" ? "{}" : "  free  "),
      { err: `Databento's price check answered "free"` },
      2,
    ],
  ])("%s", async (_name, key, answer, result, calls) => {
    const { sent, a } = access(key, answer);
    expect(await databentoCostCheck("ES", 5, a)).toEqual(result);
    expect(sent).toHaveLength(calls);
  });

  it("reads price answers strictly", () => {
    expect(parseCostAnswer(" 0.0125\n")).toBe(0.0125);
    expect(() => parseCostAnswer("")).toThrow(`Databento's price check answered ""`);
    expect(() => parseCostAnswer("-1")).toThrow(`Databento's price check answered "-1"`);
  });
});

describe("filling the cache", () => {
  let db: Database.Database;
  let cache: HistoryCache;

  beforeEach(() => {
    db = migrated();
    cache = new HistoryCache(sqlitePort(db));
  });
  afterEach(() => db.close());

  const days = () => databentoFillDays({ root: "ES", targetDays: 3, nowMs: NOW }).reverse(); // 03-11, 03-12, 03-13
  const ns = (ms: number) => `${ms}000000`;
  const tradesCsv = (r: DayRequest) =>
    [
      "ts_event,price,size,side",
      `${ns(r.startMs + 2 * 3_600_000)},5700.25,2,B`,
      `${ns(r.startMs + 2 * 3_600_000 + 1)},5700.5,1,A`,
    ].join("\n");
  const barsCsv = (r: DayRequest) =>
    ["ts_event,open,high,low,close,volume", `${ns(r.startMs + 2 * 3_600_000)},5700.25,5700.5,5700.25,5700.5,3`].join(
      "\n",
    );
  const summaries = () =>
    db.prepare("SELECT contract, tf, day, bar_count, complete FROM day_summary ORDER BY day").all() as {
      day: string;
      bar_count: number;
      complete: number;
    }[];

  it("stores a finished empty day as one complete summary and nothing for an empty partial day", async () => {
    const [day] = days();
    const partial = { ...day, day: "2026-03-16", startMs: tradingDayStartMs("2026-03-16"), endMs: NOW, partial: true };
    const r = await fillDatabentoDays([day, partial], {
      store: cache,
      tickSize: 0.25,
      fetchRange: async () => "ts_event,price,size,open,high,low,close,volume\n",
    });
    expect(r).toEqual({ daysFilled: 0, daysEmpty: 1, stopped: false });
    expect(summaries()).toEqual([
      { contract: "ES:202603", tf: "tick-1m", day: "2026-03-11", bar_count: 0, complete: 1 },
    ]);
  });

  it("stores each day as it comes; a bad CSV mid-fill stops with the day and contract and keeps the days before", async () => {
    const reqs = days();
    const progress: number[] = [];
    const fill = fillDatabentoDays(reqs, {
      store: cache,
      tickSize: 0.25,
      fetchRange: async (r, schema) => {
        if (r.day === "2026-03-12" && schema === "trades") return "ts_event,price,size\n1773412200000000000,5700,-1";
        return schema === "trades" ? tradesCsv(r) : barsCsv(r);
      },
      onProgress: (done) => progress.push(done),
    });
    await expect(fill).rejects.toThrow("2026-03-12 ESH6: trades CSV line 2: bad price/size '5700'/'-1'");
    expect(progress).toEqual([1]);
    expect(summaries().map((s) => [s.day, s.bar_count, s.complete])).toEqual([["2026-03-11", 1, 1]]);
    expect(await cache.countVap("ES:202603")).toBe(2);
    // The next plan passes the stored day as complete and does not fetch it again.
    const complete = new Set(
      summaries()
        .filter((s) => s.complete === 1)
        .map((s) => s.day),
    );
    expect(
      databentoFillDays({ root: "ES", targetDays: 3, nowMs: NOW, completeDays: complete }).map((r) => r.day),
    ).toEqual(["2026-03-13", "2026-03-12"]);
  });

  it("stops between days when asked", async () => {
    let asked = 0;
    const r = await fillDatabentoDays(days(), {
      store: cache,
      tickSize: 0.25,
      shouldStop: () => ++asked > 1,
      fetchTrades: async () => [],
      fetchBars: async () => [],
    });
    expect(r).toEqual({ daysFilled: 0, daysEmpty: 1, stopped: true });
    await expect(fillDatabentoDays(days(), { store: cache, tickSize: 0.25 })).rejects.toThrow(
      "2026-03-11 ESH6: no fetcher for trades",
    );
  });

  it("reports progress with time left and reloads the chart every 5 days and once at the end, one reload at a time", async () => {
    const reqs = databentoFillDays({ root: "ES", targetDays: 7, nowMs: NOW });
    let clock = 0;
    const lines: [number, number, number | null][] = [];
    let running = 0;
    let overlapped = false;
    const absorbs: number[] = [];
    const r = await fillWithProgress(reqs, {
      store: cache,
      tickSize: 0.25,
      now: () => clock,
      fetchTrades: async () => {
        clock += 10_000;
        return [];
      },
      fetchBars: async () => [],
      onLine: (done, total, left) => lines.push([done, total, left]),
      absorb: async () => {
        running++;
        if (running > 1) overlapped = true;
        await new Promise((res) => setTimeout(res, 1));
        absorbs.push(lines.length);
        running--;
        if (absorbs.length === 1) throw new Error("reload failed");
      },
    });
    expect(r).toEqual({ daysFilled: 0, daysEmpty: 7, stopped: false, absorbs: 2 });
    expect(lines[0]).toEqual([1, 7, 60_000]);
    expect(lines[6]).toEqual([7, 7, 0]);
    expect(absorbs).toHaveLength(2);
    expect(overlapped).toBe(false);
  });

  it.each([
    [null, "ES history: 3 of 10 days"],
    [29_999, "ES history: 3 of 10 days, under a minute left"],
    [150_000, "ES history: 3 of 10 days, about 3 min left"],
  ])("progress line with %j ms left", (left, text) => {
    expect(historyProgressLine("ES", 3, 10, left)).toBe(text);
  });
});
