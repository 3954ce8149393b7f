import { describe, expect, it } from "vitest";
import {
  trackPoorRefs,
  trackSessionHiLoRefs,
  trackWeakRefs,
  type RefDay,
  type RefSet,
  type RepairScope,
  type Reference,
} from "../../analytics/weakRefs";
import { createExtremeTracker, createWeakTracker } from "./familyInputs";

/** A small deterministic generator, so the comparison covers many shapes the same way every run. */
function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

const pick = (rand: () => number, n: number) => Math.floor(rand() * n);

/** A set of `n` periods on rows of one, wandering from `start`; `endBase` orders the sets in time. */
function randomSet(rand: () => number, setId: string, start: number, n: number, endBase: number): RefSet {
  const periods: { high: number; low: number }[] = [];
  let mid = start;
  for (let i = 0; i < n; i++) {
    mid += pick(rand, 7) - 3;
    const low = mid - pick(rand, 3);
    periods.push({ low, high: low + 1 + pick(rand, 3) });
  }
  const high = Math.max(...periods.map((p) => p.high));
  const low = Math.min(...periods.map((p) => p.low));
  return {
    setId,
    generates: rand() > 0.15,
    letter: 1,
    open: periods[0].low,
    high,
    low,
    endTime: endBase + n,
    periods,
    priorHigh: high + pick(rand, 5) - 2,
    priorLow: low + pick(rand, 5) - 2,
    priorClose: periods[n - 1].low,
    markPoor: setId === "on" && rand() > 0.5,
  };
}

function randomDay(rand: () => number, d: number, start: number): RefDay {
  return {
    date: `d${d}`,
    sets: [
      randomSet(rand, "on", start, 2 + pick(rand, 6), d * 100),
      randomSet(rand, "rth", start, 2 + pick(rand, 12), d * 100 + 30),
    ],
  };
}

/** The newest day after a live batch: new set records, the RTH set with one more period. */
function grownDay(rand: () => number, day: RefDay): RefDay {
  return {
    date: day.date,
    sets: day.sets.map((s) => {
      if (s.setId !== "rth") return { ...s };
      const last = s.periods[s.periods.length - 1];
      const low = last.low + pick(rand, 5) - 2;
      const p = { low, high: low + 1 + pick(rand, 3) };
      return {
        ...s,
        periods: [...s.periods, p],
        high: Math.max(s.high, p.high),
        low: Math.min(s.low, p.low),
        endTime: s.endTime + 1,
      };
    }),
  };
}

type Track = (days: readonly RefDay[], scope: RepairScope) => Reference[];

const scopes: RepairScope[] = [{ mode: "any" }, { mode: "same" }, { mode: "specific", setIds: ["rth"] }];

describe.each<[string, () => Track, Track]>([
  ["weak", createWeakTracker, trackWeakRefs],
  ["poor", () => createExtremeTracker("poor"), trackPoorRefs],
  ["session extremes", () => createExtremeTracker("sessionhilo"), trackSessionHiLoRefs],
])("the resumed %s tracker", (_, create, plain) => {
  it("answers what the plain tracker answers across live batches, new days, dropped days and scope changes", () => {
    const rand = lcg(11);
    const track = create();
    let found = 0;
    let days: RefDay[] = Array.from({ length: 20 }, (_, d) => randomDay(rand, d, 100 + pick(rand, 20)));
    for (let step = 0; step < 60; step++) {
      const scope = scopes[Math.floor(step / 20)];
      const got = track(days, scope);
      expect(got).toEqual(plain(days, scope));
      found += got.length;
      const r = rand();
      const last = days[days.length - 1];
      if (r < 0.6) days = [...days.slice(0, -1), grownDay(rand, last)];
      else if (r < 0.85) days = [...days, randomDay(rand, days.length + step, last.sets[1].periods[0].low)];
      else days = days.slice(1);
    }
    // The comparison is about references, not about empty lists.
    expect(found).toBeGreaterThan(60);
  });

  it("starts over when an older day is replaced", () => {
    const rand = lcg(5);
    const track = create();
    const days = Array.from({ length: 12 }, (_, d) => randomDay(rand, d, 100 + pick(rand, 20)));
    const scope: RepairScope = { mode: "any" };
    expect(track(days, scope)).toEqual(plain(days, scope));
    const changed = [...days.slice(0, 3), randomDay(rand, 3, 90), ...days.slice(4)];
    expect(track(changed, scope)).toEqual(plain(changed, scope));
    expect(track(days, scope)).toEqual(plain(days, scope));
  });

  it("reads a set of an earlier day that ends after the reference's own set, as the plain tracker does", () => {
    const rand = lcg(3);
    const days = Array.from({ length: 6 }, (_, d) => randomDay(rand, d, 100));
    // The first day's RTH set spans past the others and trades far both ways.
    const span: RefSet = { ...days[0].sets[1], endTime: 10_000, high: 200, low: 0 };
    const spanned = [{ ...days[0], sets: [days[0].sets[0], span] }, ...days.slice(1)];
    const scope: RepairScope = { mode: "any" };
    const track = create();
    expect(track(spanned, scope)).toEqual(plain(spanned, scope));
    expect(plain(spanned, scope).length).toBeLessThan(plain(days, scope).length);
  });
});
