// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { chartAreaCanvas, chartImageName, exportChartPng, type ExportPngDeps } from "./exportPng";

describe("chartImageName", () => {
  it.each([
    [{ source: "imported", name: "ES_2024.csv" }, "composite", "vellamont-ES_2024-composite.png"],
    [{ source: "sample", name: "Sample · 26 sessions" }, "multi", "vellamont-ES-sample-multi.png"],
    [{ source: "imported", name: "ESM6 · IB" }, "multi", "vellamont-ESM6 · IB-multi.png"],
    [{ source: "imported", name: "my.data.v2.csv" }, "multi", "vellamont-my.data.v2-multi.png"],
  ] as const)("%j in %s", (dataset, view, name) => {
    expect(chartImageName(dataset, view)).toBe(name);
  });
});

function chartPage(): HTMLElement {
  const root = document.createElement("section");
  root.innerHTML =
    '<aside><canvas id="rail"></canvas></aside><div data-chart-area=""><canvas id="plot"></canvas></div>';
  return root;
}

function fakes(over: Partial<ExportPngDeps> = {}) {
  const saved: [string, Blob][] = [];
  const encoded: string[] = [];
  const deps: ExportPngDeps = {
    stamp: async (c) => {
      const copy = document.createElement("canvas");
      copy.id = `stamped-${c.id}`;
      return copy;
    },
    encode: async (c) => {
      encoded.push(c.id);
      return new Blob([c.id], { type: "image/png" });
    },
    download: (name, blob) => saved.push([name, blob]),
    ...over,
  };
  return { deps, saved, encoded };
}

describe("exportChartPng", () => {
  it("stamps the chart area's top canvas and saves it under the chart's name", async () => {
    const toasts: string[] = [];
    const f = fakes();
    const ok = await exportChartPng(
      chartPage(),
      { dataset: { source: "sample", name: "x" }, view: "multi" },
      (m) => toasts.push(m),
      f.deps,
    );
    expect(ok).toBe(true);
    expect(f.encoded).toEqual(["stamped-plot"]);
    expect(f.saved.map(([n]) => n)).toEqual(["vellamont-ES-sample-multi.png"]);
    expect(toasts).toEqual(["Chart saved to Downloads"]);
  });

  it("a stamp that fails saves the plain picture; nothing encodable is said so", async () => {
    const plain = fakes({ stamp: () => Promise.reject(new Error("tainted")) });
    await exportChartPng(
      chartPage(),
      { dataset: { source: "imported", name: "a.csv" }, view: "multi" },
      () => {},
      plain.deps,
    );
    expect(plain.encoded).toEqual(["plot"]);
    expect(plain.saved).toHaveLength(1);

    const toasts: [string, string | undefined][] = [];
    const none = fakes({ encode: async () => null });
    const ok = await exportChartPng(
      chartPage(),
      { dataset: { source: "imported", name: "a.csv" }, view: "multi" },
      (m, t) => toasts.push([m, t]),
      none.deps,
    );
    expect(ok).toBe(false);
    expect(none.saved).toEqual([]);
    expect(toasts).toEqual([["Could not save the chart image.", "error"]]);
  });

  it("takes the canvas of the chart area, not the rail's", () => {
    expect(chartAreaCanvas(chartPage())?.id).toBe("plot");
    expect(chartAreaCanvas(null)).toBeNull();
  });
});
