import { afterEach, describe, expect, it } from "vitest";
import { sampleDataset } from "../../chart/chartDefaults";
import { tradingDayKey } from "../../analytics/exchangeTime";
import { importCsvBars, importInstrumentChoices, warningLines } from "./csvImport";

const NOW = Date.UTC(2026, 5, 18, 19, 0);
const current = sampleDataset(42, NOW);
const csv = (...lines: string[]) => lines.join("\n");

describe("importCsvBars", () => {
  const saved = process.env.TZ;
  afterEach(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  it("a parsed file becomes the chart's dataset, by trading day, at the chosen instrument", async () => {
    const text = csv(
      "time,open,high,low,close,volume",
      "2026-06-17 13:30,100,101,99,100.5,10",
      "2026-06-18 13:30,101,102,100,101.5,12",
    );
    const r = await importCsvBars({ text, fileName: "NQ_2026.csv", zone: "utc", instrument: "NQ" }, current);
    expect(r.imported).toBe(true);
    expect(r.dataset).toMatchObject({ source: "imported", name: "NQ_2026.csv", instrument: "NQ", warnings: [] });
    expect(r.dataset.sessions.map((s) => s.key)).toEqual(["2026-06-17", "2026-06-18"]);
  });

  it("the zone choice reaches the parser: a UTC file on a New York machine keeps its trading days", async () => {
    process.env.TZ = "America/New_York";
    // 19:30 UTC is 15:30 in New York, inside the 17th's session; read as New York time it
    // would be past the 16:00 roll, on the 18th.
    const text = csv("time,open,high,low,close,volume", "2026-06-17 19:30,1,2,0.5,1.5,1");
    const utc = await importCsvBars({ text, fileName: "a.csv", zone: "utc", instrument: "ES" }, current);
    expect(utc.dataset.sessions.map((s) => s.key)).toEqual(["2026-06-17"]);
    expect(tradingDayKey(utc.dataset.sessions[0].bars[0].time)).toBe("2026-06-17");
    const local = await importCsvBars({ text, fileName: "a.csv", zone: "local", instrument: "ES" }, current);
    expect(local.dataset.sessions.map((s) => s.key)).toEqual(["2026-06-18"]);
  });

  it("a file without a readable row leaves the chart and shows the parser's words", async () => {
    const r = await importCsvBars(
      { text: csv("time,open,high,low,close", "soon,1,2,0,1"), fileName: "x.csv", zone: "utc", instrument: "ES" },
      current,
    );
    expect(r.imported).toBe(false);
    expect(r.dataset.sessions).toBe(current.sessions);
    expect(r.dataset.name).toBe(current.name);
    expect(r.dataset.warnings.at(-1)).toBe("No valid rows parsed.");
  });

  it('a source that parsed nothing and said nothing shows "No rows parsed."', async () => {
    const silent = { load: async () => ({ name: "x.csv", sessions: [], warnings: [] }) };
    const r = await importCsvBars({ text: "", fileName: "x.csv", zone: "utc", instrument: "ES" }, current, silent);
    expect(r.dataset.warnings).toEqual(["No rows parsed."]);
  });
});

describe("the Data tab's lists and warnings", () => {
  it("six warnings show four and +2 more…", () => {
    expect(warningLines(["a", "b", "c", "d", "e", "f"])).toEqual(["a", "b", "c", "d", "+2 more…"]);
    expect(warningLines(["a", "b", "c", "d"])).toEqual(["a", "b", "c", "d"]);
  });

  it("names each root with its tick at the root's precision", () => {
    const labels = importInstrumentChoices.map((c) => c.label);
    expect(labels).toContain("ES · 0.25");
    expect(labels).toContain("CL · 0.01");
    expect(importInstrumentChoices[0].value).toBe("ES");
  });
});
