// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { helmContractFor, helmKey, orderWarning, readHelm, useEngineState, writeHelm } from "./trading-tools";

beforeEach(() => localStorage.clear());

const NOW = Date.UTC(2026, 2, 2, 15);

describe("the remembered helm", () => {
  const stored: [string, string | null, { contract: string; qty: number }][] = [
    ["nothing", null, { contract: "ESU6", qty: 1 }],
    ["a quantity of 0", '{"contract":"NQM6","qty":0}', { contract: "NQM6", qty: 1 }],
    ["a text quantity", '{"contract":"NQM6","qty":"3"}', { contract: "NQM6", qty: 1 }],
    ["a good record", '{"contract":"NQM6","qty":3}', { contract: "NQM6", qty: 3 }],
    ["a numeric contract", '{"contract":5,"qty":3}', { contract: "ESU6", qty: 1 }],
    ["a list", "[1]", { contract: "ESU6", qty: 1 }],
    ["not JSON", "{", { contract: "ESU6", qty: 1 }],
  ];
  it.each(stored)("reads %s", (_name, text, helm) => {
    if (text !== null) localStorage.setItem(helmKey, text);
    expect(readHelm()).toEqual(helm);
  });

  it("stores exactly the contract and the quantity", () => {
    writeHelm({ contract: "ESM6", qty: 2, extra: true } as never);
    expect(localStorage.getItem(helmKey)).toBe('{"contract":"ESM6","qty":2}');
    expect(useEngineState()).toBe(useEngineState("x"));
    expect(useEngineState()).toEqual([]);
  });
});

describe("orderWarning", () => {
  const m = 4500;
  const cases: [string, "BUY" | "SELL", "LMT" | "STP", number, number | null, string | null][] = [
    [
      "buy limit a tick above",
      "BUY",
      "LMT",
      m + 0.25,
      m,
      "A buy limit at or above the market would fill at once. Not moved.",
    ],
    [
      "buy limit at the market",
      "BUY",
      "LMT",
      m,
      m,
      "A buy limit at or above the market would fill at once. Not moved.",
    ],
    [
      "sell stop at the market",
      "SELL",
      "STP",
      m,
      m,
      "A sell stop at or above the market would fire at once. Not moved.",
    ],
    ["buy stop below", "BUY", "STP", m - 0.25, m, "A buy stop below the market would fire at once. Not moved."],
    ["sell limit below", "SELL", "LMT", m - 0.25, m, "A sell limit below the market would fill at once. Not moved."],
    ["buy limit a tick below", "BUY", "LMT", m - 0.25, m, null],
    ["sell stop below", "SELL", "STP", m - 1, m, null],
    ["buy stop at the market", "BUY", "STP", m, m, null],
    ["sell limit above", "SELL", "LMT", m + 1, m, null],
    ["no market price", "BUY", "LMT", m + 1, null, null],
    ["a market price of 0", "BUY", "LMT", m + 1, 0, null],
  ];
  it.each(cases)("%s", (_name, action, kind, price, market, text) =>
    expect(orderWarning(action, kind, price, market)).toBe(text),
  );
});

describe("helmContractFor", () => {
  const cases: [string, string | null, string | null, string | null][] = [
    ["March helm, June chart", "ESH6", "ESM6", "ESM6"],
    ["a chart code typed loosely", "ESH6", " esm26 ", "ESM26"],
    ["a helm holding only the root", "ES", "ESM6", "ESM6"],
    ["another root", "ESH6", "NQM6", null],
    ["MES is not ES", "ESH6", "MESM6", null],
    ["the same contract written two ways", "ESM6", "ESM26", null],
    ["a chart without a dated code", "ESH6", "ES", null],
    ["no chart code", "ESH6", null, null],
    ["a helm that names nothing", "XYZ", "ESM6", null],
  ];
  it.each(cases)("%s", (_name, helm, chart, expected) => expect(helmContractFor(helm, chart, NOW)).toBe(expected));
});
