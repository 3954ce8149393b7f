import { describe, expect, it } from "vitest";
import {
  buildSymbolRegistry,
  pickerView,
  searchSymbols,
  symbolRegistry,
  symbolShortList,
  symbolTabs,
} from "./symbol-registry";

const codes = (q: string) => searchSymbols(q).map((e) => e.code);

describe("symbol registry", () => {
  it("lists the picker's futures with their exchange, and only groups that have entries", () => {
    expect(symbolRegistry).toHaveLength(22);
    expect(symbolRegistry.find((e) => e.code === "GC")).toMatchObject({ exchange: "COMEX", group: "metals" });
    expect(symbolTabs.map((t) => t.label)).toEqual(["All", "Index", "Rates", "Currencies", "Energy", "Metals"]);
    expect(symbolShortList[0]).toEqual({ code: "ES", name: "E-mini S&P 500" });
    expect(() => buildSymbolRegistry([["ZZ", "Nothing", "index"]])).toThrow(
      "symbolRegistry: ZZ is not in FUTURES_CATALOG",
    );
  });

  it.each<[string, string[]]>([
    [
      "e",
      [
        "ES",
        "MES",
        "NQ",
        "MNQ",
        "YM",
        "MYM",
        "RTY",
        "M2K",
        "6E",
        "ZB",
        "ZN",
        "ZF",
        "ZT",
        "6J",
        "CL",
        "MCL",
        "NG",
        "SI",
        "HG",
      ],
    ],
    ["ES", ["ES", "MES", "6J"]],
    ["gold", ["GC", "MGC"]],
    ["  cl ", ["CL", "MCL"]],
    ["xyz", []],
  ])("ranks the query %j", (q, expected) => {
    expect(codes(q)).toEqual(expected);
  });

  it("answers every entry for an empty query", () => {
    expect(codes("")).toEqual(symbolRegistry.map((e) => e.code));
  });

  it("shows recents only on All, filtered by the query and, when listed only, to listed codes", () => {
    const recents = ["CLQ6", "ES", "NQ"];
    expect(pickerView({ query: "CL", tab: "all", recents, listedOnly: false }).recents).toEqual(["CLQ6"]);
    expect(pickerView({ query: "CL", tab: "energy", recents, listedOnly: false }).recents).toEqual([]);
    expect(pickerView({ query: "CL", tab: "all", recents, listedOnly: true }).recents).toEqual([]);
    expect(pickerView({ query: "", tab: "all", recents, listedOnly: true }).rows.slice(0, 3)).toEqual([
      "ES",
      "NQ",
      "ES",
    ]);
  });

  it("offers All when the tab has no match, and the free code when nothing matches", () => {
    expect(pickerView({ query: "ES", tab: "rates", recents: [], listedOnly: false })).toMatchObject({
      entries: [],
      noMatchInTab: true,
      nothing: false,
    });
    expect(pickerView({ query: "ESM6", tab: "all", recents: [], listedOnly: false })).toMatchObject({
      noMatchInTab: false,
      nothing: true,
    });
  });
});
