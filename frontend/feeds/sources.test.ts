import { describe, expect, it } from "vitest";
import { createSources, regularSessionWindow, type SourceDeps } from "./sources";
import type { BarsAnswer } from "./ib-requests";

const NOW = Date.UTC(2026, 2, 16, 15, 0);

type Res = { ok: boolean; status: number; text(): Promise<string> };

function sources(over: Partial<SourceDeps> = {}) {
  const urls: string[] = [];
  const deps: SourceDeps = {
    invoke: async () => {
      throw new Error("no core");
    },
    isDesktop: () => false,
    now: () => NOW,
    fetch: async (url) => {
      urls.push(url);
      throw new TypeError("Load failed");
    },
    ibBars: async () => ({ bars: [] }),
    ...over,
  };
  return { s: createSources(deps), urls };
}

const reply = (status: number, body: string): Res => ({
  ok: status >= 200 && status < 300,
  status,
  text: async () => body,
});

describe("registry", () => {
  it("lists the four sources in order with their capabilities", () => {
    const { s } = sources();
    expect(s.dataSources.map((d) => [d.id, d.label, d.kind])).toEqual([
      ["sample", "Sample session", "sample"],
      ["csv", "CSV import", "file"],
      ["iqfeed", "IQFeed", "historical"],
      ["ib", "IB Gateway (bar data)", "live"],
    ]);
    expect(s.dataSources.every((d) => !d.capabilities.fullBook)).toBe(true);
    expect(s.dataSources.filter((d) => d.capabilities.historicalTick).map((d) => d.id)).toEqual(["iqfeed"]);
    expect(s.dataSourceById("iqfeed")?.desktopOnly).toBe(true);
    expect(s.dataSourceById("nope")).toBeUndefined();
  });

  it("loads the sample in the regular session window and names its session count", async () => {
    const r = await sources().s.dataSourceById("sample")!.load();
    expect(r.name).toBe(`Sample · ${r.sessions.length} sessions`);
    expect(r.sessions.length).toBeGreaterThan(20);
    expect(r.window).toEqual(regularSessionWindow);
  });

  it("answers a CSV without rows with the importer's warning, and one with rows by trading day", async () => {
    const csv = sources().s.dataSourceById("csv")!;
    expect(await csv.load({ text: "" })).toEqual({ name: "CSV", sessions: [], warnings: ["CSV has no data rows."] });
    const text = [
      "time,open,high,low,close,volume",
      "2026-03-16T15:59:00Z,1,2,0.5,1.5,10", // 11:59 New York: Monday
      "2026-03-16T20:30:00Z,1,2,0.5,1.5,10", // 16:30 New York: already Tuesday's trading day
    ].join("\n");
    const r = await csv.load({ text, csvZone: "utc", fileName: "es.csv" });
    expect(r.name).toBe("es.csv");
    expect(r.sessions.map((x) => [x.key, x.bars.length])).toEqual([
      ["2026-03-16", 1],
      ["2026-03-17", 1],
    ]);
  });

  it("refuses IQFeed outside the program with the browser advice", async () => {
    await expect(sources().s.dataSourceById("iqfeed")!.load()).rejects.toThrow(
      "Live IQFeed is only available in the Vellamont desktop app. In the browser, export a CSV from IQFeed and drag it in.",
    );
  });

  it("loads IB through the desktop path inside the program, its error as the one warning", async () => {
    const calls: number[] = [];
    const { s } = sources({
      isDesktop: () => true,
      ibBars: async (_o, since): Promise<BarsAnswer> => {
        calls.push(since);
        return { bars: [], error: "Could not connect to IB Gateway or TWS." };
      },
    });
    expect(await s.dataSourceById("ib")!.load({ symbol: "nq" })).toEqual({
      name: "NQ · IB",
      sessions: [],
      warnings: ["Could not connect to IB Gateway or TWS."],
    });
    await s.dataSourceById("ib")!.pollSince!({}, 123);
    expect(calls).toEqual([0, 123]);
  });
});

describe("engine bar path of a browser build", () => {
  it.each<[string, Res | null, BarsAnswer]>([
    ["network failure", null, { bars: [], error: "Could not reach the engine. Start it, then Connect." }],
    [
      "404",
      reply(404, ""),
      { bars: [], error: "Chart feed not found. Restart the engine so it includes /api/chart/bars." },
    ],
    ["500", reply(500, ""), { bars: [], error: "Engine returned 500." }],
    [
      "not JSON",
      reply(200, "<html>"),
      { bars: [], error: "Engine sent an unexpected response. Restart the engine and try again." },
    ],
    ["status error", reply(200, '{"status":"error"}'), { bars: [], error: "IB feed error." }],
    ["bars", reply(200, '{"status":"live","bars":[]}'), { bars: [], status: "live" }],
  ])("%s", async (_name, res, answer) => {
    const { s, urls } = sources({
      fetch: async (url) => {
        urls.push(url);
        if (res === null) throw new TypeError("Load failed");
        return res;
      },
    });
    expect(await s.fetchEngineBars({ symbol: "ES M6" }, 77)).toEqual(answer);
    expect(urls).toEqual(["/engine/api/chart/bars?contract=ES%20M6&days=10&since=77"]);
  });

  it("addresses the local service from the desktop build and stays relative in a browser", () => {
    expect(sources({ isDesktop: () => true }).s.engineUrl("/engine/api/chart/bars")).toBe(
      "http://127.0.0.1:3000/api/chart/bars",
    );
    expect(sources().s.engineUrl("/engine/api/chart/bars")).toBe("/engine/api/chart/bars");
  });
});
