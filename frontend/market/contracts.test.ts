import { describe, expect, it } from "vitest";
import {
  FUTURES_CATALOG,
  continuousStoreKey,
  currentContractCode,
  databentoRawSymbol,
  datedCodeOf,
  displayContractCode,
  feedSymbolError,
  feedTickerError,
  frontQuarterCode,
  handoverDate,
  ibContractChecked,
  ibContractFor,
  ibContractOf,
  instrumentOf,
  isBareRoot,
  liveContractFor,
  normalizeSymbol,
  parseContractCode,
  priceDecimals,
  rollSchedule,
  rootOfSymbol,
  roundToTick,
  stitchRolledBars,
  storeKeyOf,
  symbolFeedRestriction,
  tickerRootPrefix,
  tradingDayStartMs,
  withEquityIndexRoots,
  type RollFamily,
} from "./contracts";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";

// Noon in New York on a date of 2026 (daylight saving from 03-08 to 11-01).
function nyNoon(key: string): number {
  const [y, m, d] = key.split("-").map(Number);
  const dst = key >= "2026-03-08" && key < "2026-11-01";
  return Date.UTC(y, m - 1, d, dst ? 16 : 17);
}

const JUNE_2026 = nyNoon("2026-06-10");

function bar(time: number, close = 1): Bar {
  return { time, open: close, high: close, low: close, close, volume: 1 };
}

describe("catalogue", () => {
  it("lists the 25 roots in message order, longest prefix first when matching", () => {
    expect(FUTURES_CATALOG.map((e) => e.root).join(" ")).toBe(
      "ES MES NQ MNQ RTY M2K YM MYM 6E 6B 6J CL MCL NG GC MGC SI HG ZB ZN ZF ZT ZC ZS ZW",
    );
    expect(rootOfSymbol("MESM6")).toBe("MES");
    expect(rootOfSymbol("mnqu6")).toBe("MNQ");
    expect(rootOfSymbol("AAPL")).toBeNull();
    expect(isBareRoot("es")).toBe(true);
    expect(isBareRoot("")).toBe(true);
    expect(isBareRoot("ESM6")).toBe(false);
  });

  it("builds store keys and refuses roots that are not upper-case letters and digits", () => {
    expect(storeKeyOf("ES", "202606")).toBe("ES:202606");
    expect(continuousStoreKey("NQ")).toBe("NQ:CONT");
    expect(tickerRootPrefix("6E")).toBe("6E:");
    expect(() => tickerRootPrefix("es")).toThrow('Not a ticker root: "es"');
    expect(() => tickerRootPrefix("")).toThrow('Not a ticker root: ""');
    expect(() => tickerRootPrefix("ES:")).toThrow('Not a ticker root: "ES:"');
  });

  it("adds the equity-index roots that are missing", () => {
    expect(withEquityIndexRoots(["CL", "NQ"])).toEqual(["CL", "NQ", "ES", "MES", "MNQ", "RTY", "M2K", "YM", "MYM"]);
    expect(withEquityIndexRoots(undefined)).toHaveLength(8);
  });

  it("finds no feed restriction on any catalogue root", () => {
    for (const e of FUTURES_CATALOG) {
      for (const feed of ["ib", "databento", "rithmic"] as const)
        expect(symbolFeedRestriction(e.root, feed)).toBeNull();
    }
  });
});

describe("normalizeSymbol", () => {
  it.each([
    ["@ES#", "ES"],
    ["/es", "ES"],
    ["ES1!", "ES"],
    ["es 06 26", "ESM26"],
    ["NQ-09-2026", "NQU2026"],
    ["cl 12/26", "CLZ26"],
    ["ES 13 26", "ES 13 26"],
    ["  mesm6 ", "MESM6"],
  ])("%s gives %s", (input, out) => {
    expect(normalizeSymbol(input)).toBe(out);
  });
});

describe("parseContractCode", () => {
  it.each([
    ["ESM6", "202606", 2026],
    ["ESM5", "202506", 2025],
    ["ESM4", "203406", 2034],
    ["ESM26", "202606", 2026],
    ["ESM2026", "202606", 2026],
    [" nqz7 ", "202712", 2027],
  ])("%s in 2026 is %s", (code, month, year) => {
    const p = parseContractCode(code, JUNE_2026);
    expect(p.contractMonth).toBe(month);
    expect(p.yearFull).toBe(year);
    expect(p.yearDigit).toBe(String(year % 10));
  });

  it("answers the whole record", () => {
    expect(parseContractCode("MNQU6", JUNE_2026)).toEqual({
      symbol: "MNQ",
      exchange: "CME",
      monthCode: "U",
      yearDigit: "6",
      yearFull: 2026,
      contractMonth: "202609",
      tickSize: 0.25,
      multiplier: 2,
    });
  });

  it.each([
    [
      "AAPL",
      'Unknown contract symbol in "AAPL". Supported roots: ES, MES, NQ, MNQ, RTY, M2K, YM, MYM, 6E, 6B, 6J, CL, MCL, NG, GC, MGC, SI, HG, ZB, ZN, ZF, ZT, ZC, ZS, ZW. Expected format: ESM6, NQU6, CLQ6.',
    ],
    [
      "ESM",
      'Invalid contract string "ESM". After symbol "ES", expected a month code and a year (ESM6, ESM26, or ESM2026), got "M".',
    ],
    ["ESA6", 'Unknown month code "A" in "ESA6". Valid codes: F, G, H, J, K, M, N, Q, U, V, X, Z'],
    ["ESMX6", 'Invalid year "X6" in "ESMX6". Use one digit (ESM6), two (ESM26), or four (ESM2026).'],
  ])("%s fails with its message", (code, message) => {
    expect(() => parseContractCode(code, JUNE_2026)).toThrow(message);
  });
});

describe("front quarter and dated codes", () => {
  it.each([
    ["2026-03-13", "ESH6"],
    ["2026-03-16", "ESM6"],
    ["2026-12-14", "ESH7"],
    ["2026-06-12", "ESM6"],
    ["2026-06-15", "ESU6"],
  ])("ES on trading day %s is %s", (day, code) => {
    expect(frontQuarterCode("ES", nyNoon(day))).toBe(code);
  });

  it("follows the trading day, which rolls at 16:00 New York time", () => {
    // Sunday 2026-03-15 18:00 EDT belongs to Monday's trading day, the roll Monday.
    expect(frontQuarterCode("ES", Date.UTC(2026, 2, 15, 22))).toBe("ESM6");
    expect(frontQuarterCode("ES", Date.UTC(2026, 2, 13, 19, 59))).toBe("ESH6");
  });

  it.each([
    ["ESM2026", "ESM6"],
    ["es 09 26", "ESU6"],
    ["NQ", "NQM6"],
    ["", "ESM6"],
    ["/MES", "MESM6"],
  ])("datedCodeOf %j is %s", (text, code) => {
    expect(datedCodeOf(text, JUNE_2026)).toBe(code);
  });

  it.each([
    [
      "aapl",
      'Vellamont charts futures only. "AAPL" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.',
    ],
    ["x-1", 'Could not resolve contract "x-1". Use a root like NQ or a dated code like ESU6.'],
    ["CL", '"CL" rolls monthly, so pick the exact month: a dated code like CLQ6.'],
  ])("datedCodeOf %j fails with its message", (text, message) => {
    expect(() => datedCodeOf(text, JUNE_2026)).toThrow(message);
  });

  it("builds the IB contract record", () => {
    expect(ibContractOf("ESM2026", JUNE_2026)).toEqual({
      symbol: "ES",
      exchange: "CME",
      contractMonth: "202606",
      datedCode: "ESM6",
      tickSize: 0.25,
      multiplier: 50,
    });
    // A four-digit year outside this decade's window keeps its own year.
    expect(ibContractOf("ESM2020", JUNE_2026).contractMonth).toBe("202006");
  });

  it("resolves a bare monthly root through its roll schedule", () => {
    const jan10 = nyNoon("2026-01-10");
    expect(currentContractCode("CL", jan10)).toBe("CLG6");
    expect(currentContractCode("CLH6", jan10)).toBeNull();
    expect(currentContractCode("ZC", jan10)).toBeNull();
    expect(currentContractCode("FOO", jan10)).toBeNull();
    expect(ibContractFor("CL", jan10).contractMonth).toBe("202602");
    expect(ibContractFor("CLH6", jan10).contractMonth).toBe("202603");
    expect(ibContractChecked("ES", nyNoon("2026-03-16")).datedCode).toBe("ESM6");
    expect(() => ibContractChecked("AAPL", jan10)).toThrow("looks like a stock ticker");
  });

  it("writes display codes and Databento raw symbols", () => {
    expect(displayContractCode("ES", "202606")).toBe("ESM6");
    expect(displayContractCode("NG", "202701")).toBe("NGF7");
    expect(displayContractCode("ES", "202613")).toBe("ES 202613");
    expect(databentoRawSymbol("NGF7", JUNE_2026)).toBe("NGF27");
    expect(databentoRawSymbol("NGF6", JUNE_2026)).toBe("NGF26");
    expect(databentoRawSymbol("NGF2", JUNE_2026)).toBe("NGF32");
    expect(databentoRawSymbol("NGF7", NaN)).toMatch(/^NGF\d7$/);
    expect(databentoRawSymbol("ESM6", JUNE_2026)).toBe("ESM6");
    expect(databentoRawSymbol("NGF27", JUNE_2026)).toBe("NGF27");
  });
});

describe("roll handover dates for 2026", () => {
  it.each<[string, RollFamily, number, string]>([
    ["ES March", "index", 3, "2026-03-16"],
    ["ES June", "index", 6, "2026-06-15"],
    ["ES December", "index", 12, "2026-12-14"],
    ["6E March", "fx", 3, "2026-03-11"],
    ["ZN March", "treasury", 3, "2026-02-26"],
    ["CL February", "energy-cl", 2, "2026-01-15"],
    ["CL March", "energy-cl", 3, "2026-02-17"],
    ["NG February", "energy-ng", 2, "2026-01-23"],
    ["GC February", "metal-gold", 2, "2026-01-28"],
    ["GC April", "metal-gold", 4, "2026-03-27"],
    ["SI March", "metal-mar5", 3, "2026-02-25"],
  ])("%s hands over on %s", (_name, family, month, date) => {
    expect(handoverDate(family, 2026, month)).toBe(date);
  });

  it("moves a weekend 25th back for CL (January 2026 contract, 25 Jan is a Sunday)", () => {
    // 25 Jan 2026 is a Sunday: the date used is Friday 23 Jan.
    expect(handoverDate("energy-cl", 2026, 2)).toBe("2026-01-15");
    // 25 Dec 2025 is a Thursday and counts as a business day: no holidays here.
    expect(handoverDate("energy-cl", 2026, 1)).toBe("2025-12-17");
  });
});

describe("rollSchedule and stitching", () => {
  const es = rollSchedule("ES", "2026-03-01", "2026-06-30");

  it("cuts the day range at the handover dates", () => {
    expect(es).toEqual({
      root: "ES",
      rule: "iqfeed-splice",
      ruleVersion: 1,
      segments: [
        { contract: "202603", fromDay: "2026-03-01", toDay: "2026-03-15" },
        { contract: "202606", fromDay: "2026-03-16", toDay: "2026-06-14" },
        { contract: "202609", fromDay: "2026-06-15", toDay: "2026-06-30" },
      ],
    });
  });

  it("follows every month for energy and the metal months for gold", () => {
    const cl = rollSchedule("CL", "2026-01-01", "2026-03-31").segments.map((s) => s.contract);
    expect(cl).toEqual(["202602", "202603", "202604", "202605"]);
    const gc = rollSchedule("GC", "2026-01-01", "2026-12-31").segments.map((s) => s.contract);
    expect(gc).toEqual(["202602", "202604", "202606", "202608", "202612", "202702"]);
    const one = rollSchedule("ES", "2026-04-01", "2026-04-01").segments;
    expect(one).toEqual([{ contract: "202606", fromDay: "2026-04-01", toDay: "2026-04-01" }]);
  });

  it.each([
    [
      "ZC",
      "2026-01-01",
      "2026-02-01",
      "'ZC' has no confirmed roll schedule yet. Covered today: the index quarterlies (ES, NQ, RTY, YM and micros), FX (6E, 6B, 6J), rates (ZB, ZN, ZF, ZT), metals (GC, MGC, SI, HG), and energy (CL, MCL, NG).",
    ],
    ["XX", "2026-01-01", "2026-02-01", "Unknown contract root 'XX'."],
    ["ES", "2026-03-02", "2026-03-01", "Bad day range: 2026-03-02 .. 2026-03-01."],
    ["ES", "", "2026-03-01", "Bad day range:  .. 2026-03-01."],
  ])("%s %s..%s throws", (root, from, to, message) => {
    expect(() => rollSchedule(root, from, to)).toThrow(message);
  });

  it("stitches each contract's bars over its own days and records every boundary", () => {
    const june = [
      bar(nyNoon("2026-06-12"), 3),
      bar(nyNoon("2026-03-13"), 0), // before the June contract's first day
      bar(nyNoon("2026-03-16"), 1),
      bar(nyNoon("2026-04-01"), 2),
      bar(nyNoon("2026-06-15"), 4), // belongs to September's segment
    ];
    const out = stitchRolledBars(es, new Map([["202606", june]]));
    expect(out.bars.map((b) => b.close)).toEqual([1, 2, 3]);
    expect(out.boundaries).toEqual([
      { day: "2026-03-16", from: "202603", to: "202606" },
      { day: "2026-06-15", from: "202606", to: "202609" },
    ]);
    const byRecord = stitchRolledBars(es, { "202603": [bar(nyNoon("2026-03-02"), 9)] });
    expect(byRecord.bars.map((b) => b.close)).toEqual([9]);
  });
});

describe("tradingDayStartMs", () => {
  it.each([
    ["2026-03-06", Date.UTC(2026, 2, 5, 21)],
    ["2026-03-08", Date.UTC(2026, 2, 7, 21)], // starts Saturday 16:00 EST
    ["2026-03-09", Date.UTC(2026, 2, 8, 20)], // Sunday 16:00 EDT, the day the clocks went forward
    ["2026-11-01", Date.UTC(2026, 9, 31, 20)], // Saturday 16:00 EDT
    ["2026-11-02", Date.UTC(2026, 10, 1, 21)], // Sunday 16:00 EST, the day the clocks went back
    ["2026-01-01", Date.UTC(2025, 11, 31, 21)],
  ])("%s starts at 16:00 New York time of the day before", (key, ms) => {
    const start = tradingDayStartMs(key);
    expect(start).toBe(ms);
    expect(tradingDayKey(start)).toBe(key);
    expect(tradingDayKey(start - 1)).not.toBe(key);
  });

  it("answers NaN for a key that does not parse", () => {
    expect(tradingDayStartMs("2026-3-1")).toBeNaN();
  });
});

describe("live contracts and feed checks", () => {
  it("finds the live contract on the roll Monday", () => {
    expect(liveContractFor("ES", nyNoon("2026-03-16"))).toEqual({ symbol: "ESM6", storeKey: "ES:202606" });
    expect(liveContractFor("es", nyNoon("2026-03-13"))).toEqual({ symbol: "ESH6", storeKey: "ES:202603" });
    expect(() => liveContractFor("ZC", JUNE_2026)).toThrow("'ZC' has no confirmed roll schedule yet.");
  });

  it.each([
    ["ESM6", "Rithmic", "ESM6 is a dated contract. Rithmic charts take the root (ES) and follow the front month."],
    ["ZC", "Databento", "ZC is not supported for Databento live yet."],
    ["ZCH6", "Databento", "ZC is not supported for Databento live yet."],
    ["FOO", "Databento", "FOO is not on the ticker list yet. Check the spelling, or pick one from the list."],
    [" es ", "Rithmic", null],
    ["NG", "Databento", null],
  ])("feedSymbolError %j on %s", (text, feed, message) => {
    expect(feedSymbolError(text, feed, JUNE_2026)).toBe(message);
  });

  it.each([
    ["  ", "ib", "Type a ticker first."],
    ["ES", "ib", null],
    ["ESU6", "ib", null],
    ["CL", "ib", null],
    [
      "AAPL",
      "ib",
      'Vellamont charts futures only. "AAPL" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.',
    ],
    ["ES", "databento", null],
    ["ESU6", "rithmic", "ESU6 is a dated contract. Rithmic charts take the root (ES) and follow the front month."],
    ["ZW", "rithmic", "ZW is not supported for Rithmic live yet."],
  ] as const)("feedTickerError %j on %s", (text, feed, message) => {
    expect(feedTickerError(text, feed, JUNE_2026)).toBe(message);
  });
});

describe("prices", () => {
  it("gives every root the decimals that show its tick", () => {
    const decimals = Object.fromEntries(FUTURES_CATALOG.map((e) => [e.root, priceDecimals(e.tickSize)]));
    expect(decimals).toEqual({
      ES: 2,
      MES: 2,
      NQ: 2,
      MNQ: 2,
      CL: 2,
      MCL: 2,
      ZC: 2,
      ZS: 2,
      ZW: 2,
      RTY: 1,
      M2K: 1,
      GC: 1,
      MGC: 1,
      YM: 0,
      MYM: 0,
      "6E": 5,
      "6B": 4,
      "6J": 7,
      NG: 3,
      SI: 3,
      HG: 4,
      ZB: 5,
      ZN: 6,
      ZF: 7,
      ZT: 7,
    });
    expect(priceDecimals(0)).toBe(2);
    expect(priceDecimals(NaN)).toBe(2);
  });

  it.each([
    [4500.13, 0.25, 4500.25],
    [4500.12, 0.25, 4500],
    [1.08438, 0.00005, 1.0844],
    [4500.13, 0, 4500.13],
    [4500.13, -1, 4500.13],
  ])("roundToTick(%s, %s) is %s", (price, tick, out) => {
    expect(roundToTick(price, tick)).toBe(out);
  });

  it("passes a price that is not a number through", () => {
    expect(roundToTick(NaN, 0.25)).toBeNaN();
    expect(roundToTick(4500.13, NaN)).toBe(4500.13);
  });

  it("knows the instrument of a symbol", () => {
    expect(instrumentOf("MNQU6")).toEqual({ root: "MNQ", tickSize: 0.25, pricePrecision: 2 });
    expect(instrumentOf("6J")).toEqual({ root: "6J", tickSize: 0.0000005, pricePrecision: 7 });
    expect(instrumentOf("AAPL")).toEqual({ root: "ES", tickSize: 0.25, pricePrecision: 2 });
    expect(instrumentOf("")).toEqual({ root: "ES", tickSize: 0.25, pricePrecision: 2 });
  });
});
