import { describe, expect, it } from "vitest";
import {
  findLvnZones,
  findNakedPocs,
  lvnEdgeMaxDefault,
  lvnInteriorMaxDefault,
  nakedPocLevels,
  trackLvnRefs,
  trackSinglePrintRefs,
  type LvnZone,
} from "./carriedRefs";
import type { SinglePrintRun } from "./composite";
import { asPrice } from "./profileUnits";

/** Rows from 100 up, one 0.25 row per volume. */
const rows = (...volumes: number[]) => volumes.map((volume, i) => ({ price: 100 + i * 0.25, volume }));
const at = (i: number) => 100 + i * 0.25;

describe("LVN zones", () => {
  it.each<[string, number[], LvnZone[]]>([
    [
      "an interior run anchored at its thinnest row",
      [500, 150, 120, 150, 500],
      [{ kind: "interior", anchor: at(2), runLow: at(1), runHigh: at(3) }],
    ],
    [
      "a thin bottom tail anchored at its inner edge",
      [50, 80, 500, 500],
      [{ kind: "edge", anchor: at(1), runLow: at(0), runHigh: at(1) }],
    ],
    [
      "a thin top tail anchored at its lowest row",
      [500, 500, 80, 50],
      [{ kind: "edge", anchor: at(2), runLow: at(2), runHigh: at(3) }],
    ],
    // Equal thinnest rows 1 and 3 in the run 1..4 (middle 2.5): row 3 is nearer.
    [
      "equal volumes: the row nearer the middle",
      [500, 120, 150, 120, 150, 500],
      [{ kind: "interior", anchor: at(3), runLow: at(1), runHigh: at(4) }],
    ],
    // Rows 2 and 3 are equally near the middle of 1..4: the lower one.
    [
      "equally near: the lower row",
      [500, 150, 120, 120, 150, 500],
      [{ kind: "interior", anchor: at(2), runLow: at(1), runHigh: at(4) }],
    ],
    ["a thin run over the whole profile is no zone", [50, 50, 50], []],
    ["fewer than three rows", [500, 50], []],
  ])("%s", (_name, volumes, zones) => {
    expect(findLvnZones(rows(...volumes))).toEqual(zones);
  });

  it("sorts by anchor with interior zones first among equals, under the given thresholds", () => {
    // Rows 0..1 are a thin bottom tail (< 100); their run under 200 touches the
    // bottom, so the only interior zone is row 3.
    const zones = findLvnZones(rows(90, 95, 600, 150, 600), { interiorMax: 200, edgeMax: 100 });
    expect(zones.map((z) => [z.kind, z.anchor])).toEqual([
      ["edge", at(1)],
      ["interior", at(3)],
    ]);
    const lower = findLvnZones(rows(500, 150, 120, 150, 500), { interiorMax: 130 });
    expect(lower).toEqual([{ kind: "interior", anchor: at(2), runLow: at(2), runHigh: at(2) }]);
    expect([lvnInteriorMaxDefault, lvnEdgeMaxDefault]).toEqual([200, 100]);
  });

  it("puts an interior zone before an edge zone at the same anchor", () => {
    // A gap in prices makes an interior anchor and an edge anchor coincide only
    // in contrived input; the order rule still holds.
    const r = [
      { price: 100, volume: 500 },
      { price: 100.25, volume: 150 },
      { price: 100.5, volume: 500 },
      { price: 100.25, volume: 50 },
    ];
    expect(findLvnZones(r).map((z) => z.kind)).toEqual(["interior", "edge"]);
  });
});

describe("LVN and single-print trackers", () => {
  const zone = (anchor: number): LvnZone => ({
    kind: "interior",
    anchor,
    runLow: anchor - 0.25,
    runHigh: anchor + 0.25,
  });
  const lvnDay = (date: string, low: number, high: number, nodes: LvnZone[] = [], setId = "rth") => ({
    date,
    sets: [{ setId, generates: true, nodes, high, low }],
  });

  it("keeps a zone until a later set in scope trades at its anchor", () => {
    const d1 = lvnDay("d1", 99, 102, [zone(100.5), zone(101.5)]);
    expect(trackLvnRefs([d1], { mode: "same" }).map((r) => r.anchor)).toEqual([100.5, 101.5]);
    const d2 = lvnDay("d2", 101.5, 103);
    expect(trackLvnRefs([d1, d2], { mode: "same" })).toEqual([
      { date: "d1", setId: "rth", kind: "interior", anchor: 100.5, runLow: 100.25, runHigh: 100.75 },
    ]);
    const other = lvnDay("d2", 99, 103, [], "on");
    expect(trackLvnRefs([d1, other], { mode: "same" })).toHaveLength(2);
    expect(trackLvnRefs([d1, other], { mode: "any" })).toEqual([]);
    expect(trackLvnRefs([d1, other], { mode: "specific", setIds: ["on"] })).toEqual([]);
  });

  it("does not add a zone whose key is open, and re-adds one after repair", () => {
    const d1 = lvnDay("d1", 99, 102, [zone(100.5)]);
    const d2 = lvnDay("d2", 103, 104, [zone(100.50001)]); // same key at 4 decimals
    expect(trackLvnRefs([d1, d2], { mode: "same" }).map((r) => r.date)).toEqual(["d1"]);
    const d3 = lvnDay("d3", 100, 101, [zone(100.5)]);
    expect(trackLvnRefs([d1, d3], { mode: "same" }).map((r) => r.date)).toEqual(["d3"]);
  });

  const run = (anchor: number, dir: "up" | "down"): SinglePrintRun => ({ anchor: asPrice(anchor), letter: "C", dir });
  const spDay = (date: string, low: number, high: number, bases: SinglePrintRun[] = []) => ({
    date,
    sets: [{ setId: "rth", generates: true, bases, high, low }],
  });

  it.each([
    ["a down base survives a high a row short", "down", 100.75, 99, true],
    ["a down base is filled at its anchor", "down", 101, 99, false],
    ["an up base survives a low a row short", "up", 103, 101.25, true],
    ["an up base is filled at its anchor", "up", 103, 101, false],
  ] as const)("%s", (_name, dir, high, low, open) => {
    const d1 = spDay("d1", 98, 104, [run(101, dir)]);
    const refs = trackSinglePrintRefs([d1, spDay("d2", low, high)], { mode: "same" });
    expect(refs.length === 1).toBe(open);
    if (open) expect(refs[0]).toEqual({ date: "d1", setId: "rth", anchor: 101, letter: "C", dir });
  });

  it("never tests a day's own bases against that day", () => {
    expect(trackSinglePrintRefs([spDay("d1", 98, 104, [run(101, "down")])], { mode: "same" })).toHaveLength(1);
  });
});

describe("naked POCs", () => {
  const profile = (poc: number, low: number, high: number, label?: string) => ({
    poc: asPrice(poc),
    rangeLow: asPrice(low),
    rangeHigh: asPrice(high),
    label,
  });
  const empty = profile(NaN, NaN, NaN);

  it("is naked up to an index until a later profile trades it", () => {
    // Day 1's POC 100 lies outside day 2's range and inside day 3's.
    const days = [profile(100, 99, 101, "Jun 16"), profile(101.5, 101, 102, "Jun 17"), profile(106, 99, 107, "Jun 18")];
    expect(findNakedPocs(days, 1).map((l) => l.label)).toEqual(["nPOC Jun 16"]);
    expect(findNakedPocs(days, 2).map((l) => l.label)).toEqual([]);
    expect(findNakedPocs(days.slice(0, 2)).map((l) => l.startIndex)).toEqual([0]);
    expect(findNakedPocs([...days, profile(90, 89, 91)]).map((l) => l.startIndex)).toEqual([2]);
    expect(findNakedPocs(days, 1)[0]).toEqual({
      id: "auto:nakedPoc:Jun 16",
      price: 100,
      label: "nPOC Jun 16",
      color: "#ff8c42",
      style: "dashed",
      source: "auto",
      kind: "nakedPoc",
      startIndex: 0,
    });
  });

  it("treats a profile without data as covering nothing and names unlabelled profiles by position", () => {
    const levels = findNakedPocs([profile(100, 99, 101), empty, empty]);
    expect(levels.map((l) => [l.id, l.label])).toEqual([["auto:nakedPoc:0", "nPOC 0"]]);
    expect(findNakedPocs([profile(100, 99, 101, "")])).toEqual([]);
    expect(findNakedPocs([profile(100, 99, 101, ""), empty])[0].label).toBe("nPOC");
  });

  it("keeps the first of repeated ids", () => {
    const levels = nakedPocLevels([
      profile(100, 99, 101, "RTH"),
      profile(103, 102, 104, "RTH"),
      profile(110, 109, 111),
    ]);
    expect(levels.map((l) => [l.id, l.price])).toEqual([["auto:nakedPoc:RTH", 100]]);
    expect(nakedPocLevels([])).toEqual([]);
  });
});
