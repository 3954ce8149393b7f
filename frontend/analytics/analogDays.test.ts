import { describe, expect, it } from "vitest";
import { findAnalogDays, shapeDistance, shapeSimilarity, shapeVector } from "./analogDays";
import { testSession, testSessions, type TestPeriod } from "./testProfiles";

/** A P-shaped session based at `base`: a drive up, then balance in the upper half. */
const pShape = (base: number, close = base + 8): TestPeriod[] => [
  [base, base + 6, base, base + 6],
  [base + 6, base + 10, base + 5, base + 8],
  [base + 8, base + 10, base + 7, base + 9],
  [base + 9, base + 10, base + 7, close],
];
/** A b-shaped session: a drop, then balance in the lower half. */
const bShape = (base: number): TestPeriod[] => [
  [base + 10, base + 10, base + 4, base + 4],
  [base + 4, base + 5, base, base + 2],
  [base + 2, base + 3, base, base + 1],
  [base + 1, base + 3, base, base + 2],
];
const flat: TestPeriod[] = [[50, 50, 50, 50]];

describe("shape vectors", () => {
  it("has 20 bins summing to 1 and five scalars in 0..1; none for a flat or empty session", () => {
    const shape = shapeVector(testSession(pShape(100)))!;
    expect(shape.bins).toHaveLength(20);
    expect(shape.bins.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
    expect(shape.scalars).toHaveLength(5);
    for (const s of shape.scalars) expect(s >= 0 && s <= 1).toBe(true);
    expect(shapeVector(testSession(flat))).toBeNull();
    expect(shapeVector(testSession([]))).toBeNull();
  });

  it("is the same for the same shape at another price, and apart for a mirrored one", () => {
    const a = shapeVector(testSession(pShape(100)))!;
    const b = shapeVector(testSession(pShape(4000)))!;
    expect(shapeDistance(a, b)).toBeCloseTo(0, 12);
    expect(shapeSimilarity(shapeDistance(a, b))).toBe(100);
    const mirrored = shapeVector(testSession(bShape(100)))!;
    expect(shapeDistance(a, mirrored)).toBeGreaterThan(0.3);
    expect(shapeSimilarity(2)).toBe(0);
  });
});

describe("findAnalogDays", () => {
  // 0 P, 1 higher, 2 P, 3 flat next day, 4 flat (no shape), 5 b, 6 target P
  const profiles = testSessions([
    pShape(100),
    pShape(112, 121), // next of 0: closes 13 points up, value higher
    pShape(300),
    pShape(300, 308.25), // next of 2: one tick up from 308 -> flat
    flat,
    bShape(400),
    pShape(500),
  ]);

  it("orders analogs by distance and equal distances by index; a flat session is never one", () => {
    const report = findAnalogDays(profiles, 6, { topN: 3 })!;
    expect(report.candidates).toBe(5); // every other session but the flat one
    expect(report.analogs.map((a) => a.index)).toEqual([0, 2, 3]);
    expect(report.analogs[0].similarity).toBe(100);
    expect(report.analogs[1].distance).toBe(report.analogs[0].distance);
    expect(report.targetBins).toEqual(shapeVector(profiles[6])!.bins);
    expect(report.targetDeveloping).toBe(false);
    expect(findAnalogDays(profiles, 4)).toBeNull();
    expect(findAnalogDays(profiles, 7)).toBeNull();
    expect(findAnalogDays(profiles, -1)).toBeNull();
  });

  it("reads what the next session did", () => {
    const report = findAnalogDays(profiles, 6, { topN: 2 })!;
    const [first, second] = report.analogs;
    expect(first.next).toMatchObject({ index: 1, closePts: 13, dir: "up", migrationId: "higher", brokeHigh: true });
    expect(first.next!.brokeLow).toBe(false);
    expect(second.next).toMatchObject({ index: 3, dir: "flat", closePts: 0.25, migrationId: "unchanged" });
    expect(report.agg).toEqual({
      n: 2,
      closedHigher: 1,
      closedLower: 0,
      closedFlat: 1,
      valueHigher: 1,
      valueLower: 0,
      valueOverlap: 1, // an unchanged value area counts as overlap
    });
  });

  it("skips empty sessions to find the next one", () => {
    const withHole = testSessions([pShape(100), null, bShape(90), pShape(200)]);
    const report = findAnalogDays(withHole, 3)!;
    expect(report.analogs.find((a) => a.index === 0)!.next!.index).toBe(2);
    expect(report.analogs.find((a) => a.index === 0)!.next!.dir).toBe("down");
  });

  it("never compares the developing last session nor takes it as a next", () => {
    const list = testSessions([pShape(100), bShape(112), pShape(300), pShape(500)]);
    const report = findAnalogDays(list, 0, { lastIsDeveloping: true })!;
    expect(report.candidates).toBe(2);
    expect(report.analogs.map((a) => a.index)).toEqual([2, 1]);
    expect(report.analogs[0].next).toBeNull(); // its next is the developing session
    expect(report.analogs[1].next!.index).toBe(2);
    expect(report.agg.n).toBe(1);
    expect(findAnalogDays(list, 3, { lastIsDeveloping: true })!.targetDeveloping).toBe(true);
  });

  it.each([
    // closes on tick 0.1: 91.6 - 91.4 is 0.19999999999998863 in floats, still two ticks
    ["two ticks up is a move", 91.6, "up"],
    ["one tick up is flat", 91.5, "flat"],
    ["two ticks down is a move", 91.2, "down"],
  ])("%s", (_name, nextClose, dir) => {
    const s = (base: number, close: number): TestPeriod[] => [
      [base, base + 1, base, base + 0.5],
      [base + 0.5, base + 1, base + 0.3, close],
    ];
    const list = testSessions([s(90.4, 91.4), s(90.6, nextClose), s(95, 95.5)], { tickSize: 0.1 });
    const analog = findAnalogDays(list, 2)!.analogs.find((a) => a.index === 0)!;
    expect(analog.next!.dir).toBe(dir);
  });
});
