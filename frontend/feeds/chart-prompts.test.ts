import { describe, expect, it } from "vitest";
import {
  chartOwner,
  liveTickerRefusal,
  normalizeTicker,
  showSampleBanner,
  startsEmpty,
  tickerInUseText,
  tickerMissingText,
  tickerOwner,
  type LiveSub,
} from "./chart-prompts";

describe("ticker ownership", () => {
  it("reads typed tickers and names owners", () => {
    expect(normalizeTicker("  es ")).toBe("ES");
    expect(normalizeTicker("   ")).toBeNull();
    // Every chart owns "<window>/<chart>", the first tab too.
    expect(chartOwner("main", "main")).toBe("main/main");
    expect(chartOwner("main", "tab-2")).toBe("main/tab-2");
    expect(chartOwner("chart-2", "chart-2")).toBe("chart-2/chart-2");
    expect(chartOwner("chart-2", "tab-3")).toBe("chart-2/tab-3");
  });

  const subs: LiveSub[] = [
    { storeKey: "NQ:202606", owner: null },
    { storeKey: "ES:202606", owner: "chart-2" },
    { storeKey: "CL:CONT", owner: "main/tab-2" },
  ];
  const cases: [string, LiveSub[] | undefined, string, string, string | null][] = [
    ["another window holds ES", subs, " es ", "main", "chart-2"],
    ["a tab of the owning window is another owner", subs, "ES", "chart-2/tab-1", "chart-2"],
    ["the owner itself is not blocked", subs, "ES", "chart-2", null],
    ["a subscription without an owner never blocks", subs, "NQ", "main", null],
    ["a continuous key matches its root", subs, "cl", "main", "main/tab-2"],
    ["a root is matched whole", subs, "E", "main", null],
    ["an empty ticker", subs, "  ", "main", null],
    ["no list", undefined, "ES", "main", null],
  ];
  it.each(cases)("%s", (_name, list, ticker, own, expected) => expect(tickerOwner(list, ticker, own)).toBe(expected));

  it("refuses a start for a missing or held ticker, and a failed status call does not block", async () => {
    const status = { running: true, subs };
    const asked: string[] = [];
    const answer = async <T>(cmd: string) => {
      asked.push(cmd);
      return status as T;
    };
    const deps = { invoke: answer, desktop: () => true };
    expect(await liveTickerRefusal("rithmic", " ", "main", deps)).toBe(tickerMissingText);
    expect(await liveTickerRefusal("rithmic", "es", "main", deps)).toBe(tickerInUseText("ES"));
    expect(await liveTickerRefusal("databento", "ES", "chart-2", deps)).toBeNull();
    expect(asked).toEqual(["rth_live_status", "db_live_status"]);
    const failing = {
      invoke: async () => {
        throw new Error("No running Rithmic session.");
      },
      desktop: () => true,
    };
    expect(await liveTickerRefusal("rithmic", "ES", "main", failing)).toBeNull();
    expect(await liveTickerRefusal("rithmic", "ES", "main", { ...deps, desktop: () => false })).toBeNull();
    expect(tickerInUseText("ES")).toBe("ES is already being used by another chart. Pick a different ticker.");
  });

  it("shows the sample banner and starts extra charts empty", () => {
    expect([
      showSampleBanner("sample", false),
      showSampleBanner("sample", true),
      showSampleBanner("imported", false),
    ]).toEqual([true, false, false]);
    expect([startsEmpty("main", false), startsEmpty("tab-2", false), startsEmpty("chart-3", true)]).toEqual([
      false,
      true,
      false,
    ]);
  });
});
