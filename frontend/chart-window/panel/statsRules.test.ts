import { describe, expect, it } from "vitest";
import type { AnalogCandidate, AnalogReport, ConfluenceCluster, Magnet, MagnetLadder, RateRow } from "../../analytics";
import {
  analogAggregateText,
  analogNextText,
  balanceAreaRows,
  balanceMapLines,
  clusterView,
  magnetMapRows,
  magnetOddsLines,
  magnetRowView,
  orderRateRows,
  periodRangeSpread,
  rateRowView,
  sparklineBars,
  valueAreaCapture,
  whatNextLines,
} from "./statsRules";

const row = (id: string, group = "G", n = 10, hits = 5): RateRow => ({
  id,
  group,
  label: id,
  hits,
  n,
  pct: n > 0 ? hits / n : NaN,
});

describe("rate rows", () => {
  it("orders after-, poor-, vpoc-, then others, stable inside each class", () => {
    const rows = [
      row("gap-filled-1"),
      row("vpoc-touch-3"),
      row("after-x-value-higher"),
      row("poor-high-repaired-1"),
      row("lvn-int-1"),
      row("after-a"),
      row("poor-low-repaired-1"),
    ];
    expect(orderRateRows(rows).flatMap((g) => g.rows.map((r) => r.id))).toEqual([
      "after-x-value-higher",
      "after-a",
      "poor-high-repaired-1",
      "poor-low-repaired-1",
      "vpoc-touch-3",
      "gap-filled-1",
      "lvn-int-1",
    ]);
  });

  it("groups by first appearance after ordering", () => {
    const groups = orderRateRows([row("gap-1", "Gaps"), row("after-1", "After"), row("gap-2", "Gaps")]);
    expect(groups.map((g) => [g.group, g.rows.map((r) => r.id)])).toEqual([
      ["After", ["after-1"]],
      ["Gaps", ["gap-1", "gap-2"]],
    ]);
  });

  it.each([
    // n, hits, small, percent, count, bar
    [7, 3, true, null, "3 of 7", null],
    [8, 4, false, null, "4 of 8", null],
    [9, 4, false, null, "4 of 9", null],
    [10, 7, false, "70%", "7/10", 70],
    [10, 0, false, "0%", "0/10", 2],
    [0, 0, true, null, "0 of 0", null],
  ])("n %i hits %i", (n, hits, small, percent, count, bar) => {
    const v = rateRowView(row("x", "G", n, hits));
    expect(v).toEqual({
      small,
      title: small ? "Small sample, treat with care" : null,
      percent,
      count,
      barPct: bar,
    });
  });

  it("shows 0 % for a rate that is not a number", () => {
    expect(rateRowView({ ...row("x", "G", 12, 3), pct: NaN }).percent).toBe("0%");
  });

  it.each([
    [7, true],
    [8, false],
  ])("a history of %i sessions is small: %s", (sessions, small) => {
    expect(whatNextLines(sessions).small !== null).toBe(small);
  });

  it.each([
    [1, "Base rates from 1 bracket in the loaded window. History, not a signal.", true],
    [2, "Base rates from 2 brackets in the loaded window. History, not a signal.", true],
    [3, "Base rates from 3 brackets in the loaded window. History, not a signal.", false],
  ])("balance map of %i", (brackets, intro, small) => {
    const l = balanceMapLines(brackets);
    expect(l.intro).toBe(intro);
    expect(l.small !== null).toBe(small);
  });
});

describe("analog days", () => {
  const analog = (index: number, next: AnalogCandidate["next"]): AnalogCandidate => ({
    index,
    label: undefined,
    similarity: 80,
    distance: 0.2,
    bins: [1, 2],
    next,
  });
  const next = (dir: "up" | "down" | "flat", closePts: number) => ({
    index: 1,
    label: undefined,
    closePts,
    dir,
    migrationId: "higher" as never,
    migrationText: "Higher value",
    brokeHigh: false,
    brokeLow: false,
  });
  const report = (analogs: AnalogCandidate[], closedFlat = 0): AnalogReport => ({
    targetIndex: 9,
    targetBins: [],
    targetDeveloping: false,
    candidates: 20,
    analogs,
    agg: { n: 3, closedHigher: 2, closedLower: 1, closedFlat, valueHigher: 0, valueLower: 0 } as AnalogReport["agg"],
  });

  it.each([
    [next("up", 0), "Next: closed higher (+0.00) · higher value"],
    [next("down", -3.5), "Next: closed lower (-3.50) · higher value"],
    [next("flat", 0.25), "Next: closed flat (+0.25) · higher value"],
    [null, "Nothing after it in the loaded history"],
  ])("next text %#", (n, want) => {
    expect(analogNextText(analog(0, n), 2)).toBe(want);
  });

  it("hides the aggregate under two analogs with a next day", () => {
    expect(analogAggregateText(report([analog(0, next("up", 1)), analog(1, null)]))).toBeNull();
    expect(analogAggregateText(report([analog(0, next("up", 1)), analog(1, next("down", -1))], 1))).toBe(
      "After these days: 2 of 3 closed higher next session, 1 lower, 1 flat.",
    );
    expect(analogAggregateText(report([analog(0, next("up", 1)), analog(1, next("down", -1))]))).toBe(
      "After these days: 2 of 3 closed higher next session, 1 lower.",
    );
  });
});

describe("levels", () => {
  const magnet = (price: number, side: "above" | "below", extra: Partial<Magnet> = {}): Magnet => ({
    kinds: ["poc"],
    price,
    side,
    distance: Math.abs(price - 100),
    distanceTicks: Math.abs(price - 100) * 4,
    ageSessions: 2,
    originIndex: 0,
    originLabel: undefined,
    evidence: 0,
    ...extra,
  });
  const ladder = (above: Magnet[], below: Magnet[], extra: Partial<MagnetLadder> = {}): MagnetLadder => ({
    above,
    below,
    moreAbove: 0,
    moreBelow: 0,
    refPrice: 100,
    ...extra,
  });

  it("lists all six levels above farthest first and below nearest first", () => {
    const above = [101, 102, 103, 104, 105, 106].map((p) => magnet(p, "above"));
    const below = [99, 98].map((p) => magnet(p, "below"));
    const rows = magnetMapRows(ladder(above, below, { moreAbove: 2 }))!;
    expect(rows.above.map((m) => m.price)).toEqual([106, 105, 104, 103, 102, 101]);
    expect(rows.below.map((m) => m.price)).toEqual([99, 98]);
    expect(rows.moreAbove).toBe("+2 more above");
    expect(rows.moreBelow).toBeNull();
    expect(magnetMapRows(ladder([], []))).toBeNull();
  });

  it("words a magnet row", () => {
    const m = magnet(102, "above", {
      kinds: ["vpoc", "poorHigh"],
      originLabel: "Tue",
      evidence: 3,
      weakStack: 2,
      cluster: 1,
      ageSessions: 0,
    });
    const v = magnetRowView(m, ladder([m], [], { firstInPath: { side: "above", price: 102 } }), 2);
    expect(v.lineLabel).toBe("nVPOC · Poor high Tue");
    expect(v.distance).toBe("+2.00 · 8t");
    expect(v.tail).toBe("today · Tue · evidence 3 · weak stack 2");
    expect(v.title).toBe(
      "First weakness in path: the nearest unrepaired level in the direction of travel. " +
        "Confluence: stacks with another untested level within 4 ticks. " +
        "Evidence 3: period extremes stopped within a letter of this level across the loaded history. " +
        "Weak stack 2: 2 weak references stack within a letter of this level",
    );
    const plain = magnetRowView(magnet(98, "below"), ladder([], []), 2);
    expect([plain.title, plain.tail, plain.distance, plain.firstInPath]).toEqual([null, "2d", "-2.00 · 8t", false]);
  });

  it("is not first in path on the other side at the same price", () => {
    const m = magnet(102, "below");
    expect(magnetRowView(m, ladder([], [m], { firstInPath: { side: "above", price: 102 } }), 2).firstInPath).toBe(
      false,
    );
  });

  const cluster = (lo: number, hi: number, kinds: string[], side: ConfluenceCluster["side"]): ConfluenceCluster => ({
    key: "k",
    lo,
    hi,
    center: (lo + hi) / 2,
    members: kinds.map((kind, i) => ({ key: `m${i}`, kind, price: lo, label: kind })),
    kinds,
    side,
    distance: 1,
    distanceTicks: 4,
  });

  it.each([
    [cluster(100, 100, ["virgin"], "at"), "100.00", "1 refs · 1 kind", "nVPOC · at price"],
    [cluster(100, 100.5, ["gap", "virgin"], "above"), "100.00–100.50", "2 refs · 2 kinds", "gap + nVPOC · 4t above"],
  ])("cluster %#", (c, range, count, kinds) => {
    const v = clusterView(c, 2);
    expect(v).toEqual({ range, lineLabel: `Confluence ${range}`, count, kinds });
  });

  it("gives balance rows only for the areas that exist", () => {
    expect(balanceAreaRows({})).toEqual({ edges: [], extremes: [] });
    const r = balanceAreaRows({ previous: { areaHigh: 4, areaLow: 3, rangeHigh: 5, rangeLow: 2 } });
    expect(r.edges.map((e) => [e.label, e.price])).toEqual([
      ["Previous balance area high", 4],
      ["Previous balance area low", 3],
    ]);
    expect(r.extremes.map((e) => [e.label, e.price])).toEqual([
      ["Previous upper balance range price extreme", 5],
      ["Previous lower balance range price extreme", 2],
    ]);
  });
});

describe("shape sparkline", () => {
  it.each([
    [
      "bin 0 at the bottom, widths relative to the largest",
      [2, 0, 4],
      26,
      24,
      [
        { y: 16, height: 7.6, width: 13 },
        { y: 0, height: 7.6, width: 26 },
      ],
    ],
    [
      "bars at least 0.75 high and 1 wide",
      [1, ...Array(39).fill(0), 1000],
      20,
      18,
      [
        { y: 18 - 18 / 41, height: 0.75, width: 1 },
        { y: 0, height: 0.75, width: 20 },
      ],
    ],
    ["nothing for an all-zero profile", [0, 0], 26, 24, []],
    ["nothing without bins", [], 26, 24, []],
  ])("%s", (_name, bins, w, h, bars) => {
    const got = sparklineBars(bins as number[], w as number, h as number);
    expect(got.length).toBe((bars as unknown[]).length);
    (bars as { y: number; height: number; width: number }[]).forEach((b, i) => {
      expect(got[i].y).toBeCloseTo(b.y);
      expect(got[i].height).toBeCloseTo(b.height);
      expect(got[i].width).toBeCloseTo(b.width);
    });
  });
});

describe("magnet odds", () => {
  it("words the rows that have cases with the shared rate text", () => {
    expect(
      magnetOddsLines([
        { id: "vpoc-touch-3", group: "Naked VPOC", label: "touched within 3", hits: 4, n: 6, pct: 4 / 6 },
        { id: "gap-filled-3", group: "Gap", label: "filled within 3", hits: 0, n: 0, pct: NaN },
        { id: "poor-high-repaired-3", group: "Poor high", label: "repaired within 3", hits: 9, n: 12, pct: 0.75 },
      ]),
    ).toEqual(["Naked VPOC: touched within 3 4 of 6", "Poor high: repaired within 3 75% (9/12)"]);
  });
});

describe("session figures", () => {
  const periods = (...ranges: number[]) => ranges.map((r) => ({ high: 100 + r, low: 100 }));

  it.each([
    ["no periods", periods(), 0, 0],
    ["one period", periods(4), 4, 0],
    // ranges 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squared differences sum to 32, / 8 = 4
    ["the population spread, divided by the count", periods(2, 4, 4, 4, 5, 5, 7, 9), 5, 2],
    ["two periods", periods(1, 3), 2, 1],
  ])("%s", (_name, list, mean, spread) => {
    const r = periodRangeSpread(list);
    expect(r.mean).toBeCloseTo(mean);
    expect(r.spread).toBeCloseTo(spread);
  });

  it.each([
    ["volume", 70, "volume"],
    ["tpo", 68, "tpo"],
    ["no total", 0, "empty"],
  ])("captures the value area by %s", (metric, pct, which) => {
    const p =
      which === "empty"
        ? { valueAreaVolume: 0, totalVolume: 0, valueAreaTpo: 0, totalTpo: 0 }
        : { valueAreaVolume: 700, totalVolume: 1000, valueAreaTpo: 68, totalTpo: 100 };
    expect(valueAreaCapture(p, which === "empty" ? "tpo" : metric)).toBeCloseTo(pct);
  });
});
