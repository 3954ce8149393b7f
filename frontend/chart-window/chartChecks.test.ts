// The desktop check's hooks for its bench mode: the paints and pipeline runs it
// counts, and the minute of trading it adds to the front chart's sample.

import { describe, expect, it } from "vitest";
import { emptyDataset, sampleDataset } from "../chart/chartDefaults";
import {
  chartDerives,
  chartLiveStep,
  chartPaints,
  noteChartDerived,
  noteChartPainted,
  offerChartLiveStep,
  withNextMinute,
} from "./chartChecks";

const NOW = Date.UTC(2026, 5, 18, 19, 0);

describe("the bench mode's hooks", () => {
  it("counts every paint and pipeline run with its duration", () => {
    const paints = chartPaints().count;
    const derives = chartDerives().count;
    noteChartPainted(3, NOW, 4.5);
    noteChartPainted(0, NOW + 40, 1.25);
    noteChartDerived(7);
    expect(chartPaints().count).toBe(paints + 2);
    expect(chartPaints().ms.slice(-2)).toEqual([4.5, 1.25]);
    expect(chartPaints().lastAt).toBe(NOW + 40);
    expect(chartDerives().count).toBe(derives + 1);
    expect(chartDerives().ms.slice(-1)).toEqual([7]);
  });

  it("a minute grows the sample's newest session by one bar after its last; other sessions stay the same objects", () => {
    const d = sampleDataset(42, NOW);
    const next = withNextMinute(d, 0);
    const n = d.sessions.length;
    expect(next.sessions).toHaveLength(n);
    expect(next.sessions.slice(0, n - 1).every((s, k) => s === d.sessions[k])).toBe(true);
    const before = d.sessions[n - 1].bars;
    const after = next.sessions[n - 1].bars;
    expect(after).toHaveLength(before.length + 1);
    const last = before[before.length - 1];
    const added = after[after.length - 1];
    expect(added.time).toBe(last.time + 60_000);
    expect(added.open).toBe(last.close);
    expect(added.high).toBeGreaterThanOrEqual(Math.max(added.open, added.close));
    expect(added.low).toBeLessThanOrEqual(Math.min(added.open, added.close));
    // The dataset given is left as it was.
    expect(d.sessions[n - 1].bars).toBe(before);
  });

  it("leaves other datasets as they are", () => {
    expect(withNextMinute(emptyDataset, 0)).toBe(emptyDataset);
  });

  it("a live step reaches the chart that offers one until it withdraws it", () => {
    let steps = 0;
    expect(chartLiveStep()).toBe(false);
    const withdraw = offerChartLiveStep(() => steps++);
    expect(chartLiveStep()).toBe(true);
    withdraw();
    expect(chartLiveStep()).toBe(false);
    expect(steps).toBe(1);
  });
});
