import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import {
  computeBaseRates,
  defaultBaseRateReads,
  formatRate,
  newBaseRateCache,
  openTypeId,
  percentFromSamples,
  previousProfile,
  smallHistorySessions,
  statKeysForDay,
  type BaseRateReads,
  type BaseRateResult,
} from "./baseRates";
import { buildProfile, profileRecordCounter, type Profile } from "./profile";
import { rowHeightOf } from "./profileConfig";
import { mulberry32 } from "./sample";
import type { Bar } from "./types";
import { clusterRefs, trackWeakRefs, type RefDay } from "./weakRefs";

const MIN = 60_000;
const DAY = 86_400_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);

/** One period: [open, high, low, close]. Its first minute trades the range, the other 29 sit at the close. */
type P = [number, number, number, number];

function barsOf(day: number, periods: P[]): Bar[] {
  const bars: Bar[] = [];
  periods.forEach(([o, h, l, c], i) => {
    const start = T0 + day * DAY + i * 30 * MIN;
    bars.push({ time: start, open: o, high: h, low: l, close: c, volume: 100 });
    for (let m = 1; m < 30; m++) bars.push({ time: start + m * MIN, open: c, high: c, low: c, close: c, volume: 100 });
  });
  return bars;
}

interface Days {
  profiles: Profile[];
  bars: Bar[][];
}

function daysOf(list: (P[] | null)[], tickSize = 0.25): Days {
  const bars = list.map((periods, i) => (periods === null ? [] : barsOf(i, periods)));
  return { profiles: bars.map((b) => buildProfile(b, { tickSize })), bars };
}

const ids = (r: BaseRateResult) => r.rows.map((row) => row.id);
const row = (r: BaseRateResult, id: string) => r.rows.find((x) => x.id === id);

// An Open-Drive up that extends the balance by one row at a time (no fresh singles, no trend).
const DRIVE: P[] = [
  [100, 101.5, 100, 101.5],
  [101.5, 101.75, 100.5, 101.5],
  [101.5, 102, 101.5, 102],
];

describe("formatting and constants", () => {
  it.each([
    [7, 10, "70% (7/10)"],
    [3, 5, "3 of 5"],
    [2, 3, "2 of 3"],
    [1, 3 * 3 + 3, "8% (1/12)"],
    [0, 0, ""],
    [1, -1, ""],
  ])("formatRate(%i, %i) is %j", (hits, n, text) => {
    expect(formatRate(hits, n)).toBe(text);
  });

  it("pins the sample limits and the open-type ids", () => {
    expect([percentFromSamples, smallHistorySessions]).toEqual([10, 8]);
    expect(openTypeId("Open-Drive (up)")).toBe("open-drive-up");
    expect(openTypeId("Open-Test-Drive (down)")).toBe("open-test-drive-down");
    expect(openTypeId("Open-Rejection-Reverse")).toBe("open-rejection-reverse");
  });
});

describe("base rates over a history", () => {
  it("from one valid day yields only the open-type and initial-balance rows, with a virgin VPOC", () => {
    const { profiles, bars } = daysOf([DRIVE]);
    const r = computeBaseRates(profiles, { bars });
    expect(r.sessions).toBe(1);
    expect(r.facts[0]).toMatchObject({
      openType: "Open-Drive (up)",
      openId: "open-drive-up",
      virginVpoc: true,
      gapDir: null,
      valueClass: null,
    });
    expect(ids(r)).toEqual(["open-drive-up-held", "ib-ext-one", "ib-ext-both", "ib-ext-inside"]);
    expect(row(r, "open-drive-up-held")).toEqual({
      id: "open-drive-up-held",
      group: "Open-Drive (up) days",
      label: "closed above the open",
      hits: 1,
      n: 1,
      pct: 1,
    });
    expect(row(r, "ib-ext-one")).toMatchObject({ hits: 1, n: 1 });
    expect(row(r, "ib-ext-inside")).toMatchObject({ hits: 0, n: 1 });
  });

  it("counts the next valid day as next across empty days", () => {
    const higher: P[] = [
      [103, 104, 102.5, 103.5],
      [103.5, 104, 103, 103.5],
      [103.5, 104.25, 103, 104],
    ];
    const { profiles, bars } = daysOf([DRIVE, null, null, higher]);
    const r = computeBaseRates(profiles, { bars });
    expect(r.sessions).toBe(2);
    expect(r.facts[1]).toBeNull();
    expect(r.facts[2]).toBeNull();
    const tag = r.facts[0]!.tag;
    expect(row(r, `after-${tag}-broke-high`)).toMatchObject({ hits: 1, n: 1 });
    expect(row(r, `after-${tag}-broke-low`)).toMatchObject({ hits: 0, n: 1 });
    expect(r.facts[3]!.valueClass).not.toBeNull(); // day 3's prior is day 0
    expect(previousProfile(profiles, 3)).toBe(profiles[0]);
    expect(previousProfile(profiles, 0)).toBeNull();
  });

  it("counts a poor high revisited exactly by the next high as repaired", () => {
    // A and C both reach the high of 102: a poor high.
    const poor: P[] = [
      [101, 102, 100.5, 101],
      [101, 101.25, 100, 100.5],
      [100.5, 102, 100.25, 101.5],
    ];
    const revisit = (high: number): P[] => [
      [101, high, 100.5, 101],
      [101, 101.5, 100.75, 101],
      [101, 101.5, 100.75, 101.25],
    ];
    const run = (high: number) => {
      const { profiles, bars } = daysOf([poor, revisit(high)]);
      return computeBaseRates(profiles, { bars });
    };
    expect(run(102).facts[0]!.poorHigh).toBe(true);
    expect(row(run(102), "poor-high-repaired-1")).toMatchObject({ hits: 1, n: 1, group: "Poor highs" });
    expect(row(run(101.75), "poor-high-repaired-1")).toMatchObject({ hits: 0, n: 1 });
    expect(row(run(101.75), "poor-high-pushaway")).toBeUndefined(); // never came back
  });

  it("splits small and large balances at the median, equal widths being neither", () => {
    const ib = (width: number, day: number): P[] => {
      const lo = 100 + day * 0.25;
      return [
        [lo, lo + width, lo, lo + width / 2],
        [lo + width / 2, lo + width, lo, lo + width / 2],
        [lo + width / 2, lo + width / 2, lo + width / 4, lo + width / 2],
      ];
    };
    const equal = daysOf([ib(1, 0), ib(1, 1)]);
    expect(
      ids(computeBaseRates(equal.profiles, { bars: equal.bars })).filter(
        (id) => id.startsWith("ib-small") || id.startsWith("ib-large"),
      ),
    ).toEqual([]);
    const mixed = daysOf([ib(1, 0), ib(1, 1), ib(2, 2)]);
    const r = computeBaseRates(mixed.profiles, { bars: mixed.bars });
    expect(ids(r).filter((id) => /^ib-(small|large)/.test(id))).toEqual(["ib-large-bigbreak", "ib-large-inside"]);
    expect(row(r, "ib-large-inside")).toMatchObject({ hits: 1, n: 1 });
  });

  it("repairs a weak reference two rows through with slack for tick 0.1 prices", () => {
    // Yesterday's high 100.4; today's A turns a row under it and C closes on it.
    const yesterday: P[] = [
      [99.8, 100.4, 99.7, 100],
      [100, 100.2, 99.6, 99.9],
    ];
    const today: P[] = [
      [99.5, 100.3, 99.5, 99.8],
      [99.8, 99.9, 99.4, 99.6],
      [99.6, 100.4, 99.6, 100.2],
    ];
    // 100.4 + 2 x 0.1 is 100.60000000000001 in binary.
    const tomorrow = (high: number): P[] => [[100.2, high, 100.1, 100.3]];
    const run = (high: number) => {
      const { profiles, bars } = daysOf([yesterday, today, tomorrow(high)], 0.1);
      return computeBaseRates(profiles, { bars });
    };
    const through = run(100.6);
    const oneRow = run(100.5);
    expect(through.facts[1]!.weakFresh!.stacked).toBeGreaterThanOrEqual(1);
    const hits = (r: BaseRateResult) => row(r, "weak-stack-repaired-1")!.hits;
    expect(hits(through)).toBe(hits(oneRow) + 1);
    expect(row(through, "weak-stack-repaired-1")!.n).toBe(row(oneRow, "weak-stack-repaired-1")!.n);
  });

  it("picks the rows that apply to one day", () => {
    const { profiles, bars } = randomHistory(40, 7);
    const r = computeBaseRates(profiles, { bars });
    const f = r.facts[20]!;
    const rows = statKeysForDay(r, 20);
    expect(rows.length).toBeGreaterThan(0);
    for (const x of rows) expect(x.n).toBeGreaterThan(0);
    expect(rows.some((x) => x.id === `after-${f.tag}-broke-high`)).toBe(true);
    expect(rows.some((x) => x.id.startsWith("poor-high"))).toBe(
      f.poorHigh && r.rows.some((x) => x.id.startsWith("poor-high")),
    );
    const order = r.rows.map((x) => x.id);
    expect(rows.map((x) => order.indexOf(x.id))).toEqual(
      [...rows.map((x) => order.indexOf(x.id))].sort((a, b) => a - b),
    );
    expect(statKeysForDay(r, 999)).toEqual([]);
  });
});

// ---------------------------------------------------------------------------
// A random history of 13 half-hour periods of minute bars per day.

function randomHistory(days: number, seed: number, emptyEvery = 0): Days {
  const rand = mulberry32(seed);
  const list: Bar[][] = [];
  let ticks = 4000 * 4;
  for (let d = 0; d < days; d++) {
    if (emptyEvery > 0 && d % emptyEvery === emptyEvery - 1) {
      list.push([]);
      continue;
    }
    const bars: Bar[] = [];
    for (let m = 0; m < 390; m++) {
      const o = ticks;
      const c = ticks + Math.round((rand() - 0.5) * 6);
      const h = Math.max(o, c) + Math.floor(rand() * 3);
      const l = Math.min(o, c) - Math.floor(rand() * 3);
      bars.push({
        time: T0 + d * DAY + m * MIN,
        open: o / 4,
        high: h / 4,
        low: l / 4,
        close: c / 4,
        volume: Math.round(50 + rand() * 400),
      });
      ticks = c;
    }
    list.push(bars);
  }
  return { profiles: list.map((b) => buildProfile(b, { tickSize: 0.25 })), bars: list };
}

describe("the per-day cache", () => {
  function spied(): { reads: BaseRateReads; calls: () => number } {
    const spy = vi.fn(defaultBaseRateReads.classifyDayType);
    return { reads: { ...defaultBaseRateReads, classifyDayType: spy }, calls: () => spy.mock.calls.length };
  }

  it("reuses the unchanged prefix and recomputes only what changed", () => {
    const { profiles, bars } = randomHistory(12, 3, 5); // days 4 and 9 are empty
    const { reads, calls } = spied();
    const cache = newBaseRateCache();
    const opts = { bars, reads, lastIsDeveloping: true };

    const cold = computeBaseRates(profiles, opts, cache);
    expect(calls()).toBe(10);
    expect(cache.optsKey).toBe("D|200|100|3");

    // A live update of the last day: only it is recomputed.
    const liveBars = [...bars.slice(0, -1), bars[11].slice(0, 300)];
    const liveProfiles = [...profiles.slice(0, -1), buildProfile(liveBars[11], { tickSize: 0.25 })];
    computeBaseRates(liveProfiles, { ...opts, bars: liveBars }, cache);
    expect(calls()).toBe(11);

    // The same lists again: the last valid day is never reused.
    computeBaseRates(liveProfiles, { ...opts, bars: liveBars }, cache);
    expect(calls()).toBe(12);

    // A new day: the day that was developing and the new one.
    const more = randomHistory(13, 3, 5);
    const grown = { profiles: [...liveProfiles, more.profiles[12]], bars: [...liveBars, more.bars[12]] };
    computeBaseRates(grown.profiles, { ...opts, bars: grown.bars }, cache);
    expect(calls()).toBe(14);

    // A changed day in the middle recomputes from there on.
    const changed = grown.profiles.slice();
    changed[6] = buildProfile(grown.bars[6], { tickSize: 0.25 });
    computeBaseRates(changed, { ...opts, bars: grown.bars }, cache);
    expect(calls()).toBe(14 + 6); // positions 6, 7, 8, 10, 11, 12

    // Other options empty the cache.
    computeBaseRates(changed, { ...opts, bars: grown.bars, pushawayLetters: 4 }, cache);
    expect(calls()).toBe(20 + 11);
    expect(cache.optsKey).toBe("D|200|100|4");
    expect(cold.sessions).toBe(10);

    // A finished history: the last valid day is still recomputed every time.
    const done = newBaseRateCache();
    computeBaseRates(changed, { bars: grown.bars, reads }, done);
    expect(done.optsKey).toBe("C|200|100|3");
    const before = calls();
    computeBaseRates(changed, { bars: grown.bars, reads }, done);
    expect(calls()).toBe(before + 1);
  });

  it("answers what a cold computation answers, through a run of live updates", () => {
    const full = randomHistory(24, 11, 7);
    const cache = newBaseRateCache();
    for (let day = 1; day <= 24; day++) {
      for (const minutes of [120, 390]) {
        const bars = full.bars.slice(0, day);
        bars[day - 1] = bars[day - 1].slice(0, minutes);
        const profiles = full.profiles.slice(0, day);
        profiles[day - 1] = buildProfile(bars[day - 1], { tickSize: 0.25 });
        const opts = { bars, lastIsDeveloping: minutes < 390 };
        expect(computeBaseRates(profiles, opts, cache)).toEqual(computeBaseRates(profiles, opts));
      }
    }
  });

  it("reads built profiles without their row and period records, cold and live, as their records answer", () => {
    const { profiles, bars } = randomHistory(30, 41, 6);
    const last = profiles.length - 1;
    const before = { ...profileRecordCounter };
    const cache = newBaseRateCache();
    const developing = bars.slice();
    developing[last] = bars[last].slice(0, 200);
    const early = profiles.slice();
    early[last] = buildProfile(developing[last], { tickSize: 0.25 });
    const cold = computeBaseRates(early, { bars: developing, lastIsDeveloping: true }, cache);
    const live = computeBaseRates(profiles, { bars, lastIsDeveloping: true }, cache);
    expect(profileRecordCounter).toEqual(before);
    // The same days as plain records (a copy reads every record of the profile).
    const plain = (list: readonly Profile[]) => list.map((p) => ({ ...p }));
    expect(computeBaseRates(plain(early), { bars: developing, lastIsDeveloping: true })).toEqual(cold);
    expect(computeBaseRates(plain(profiles), { bars, lastIsDeveloping: true })).toEqual(live);
    // Days of every kind of fact the rows and periods give.
    for (const id of ["ces-", "lvn-int-", "singles-", "weak-", "after-double-", "poor-high-", "ib-retrace-"])
      expect(live.rows.some((x) => x.id.startsWith(id))).toBe(true);
  });

  it("counts the same fresh weak references as a replay of the tracker over each prefix", () => {
    const { profiles, bars } = randomHistory(30, 5);
    const r = computeBaseRates(profiles, { bars });
    const days: RefDay[] = [];
    profiles.forEach((p, i) => {
      const prior = i > 0 ? profiles[i - 1] : null;
      days.push({
        date: `d${i}`,
        sets: [
          {
            setId: "rth",
            generates: true,
            letter: rowHeightOf(p.config),
            open: p.open,
            high: p.rangeHigh,
            low: p.rangeLow,
            endTime: p.periods[p.periods.length - 1].endTime,
            periods: p.periods,
            priorOpen: prior?.open,
            priorHigh: prior?.rangeHigh,
            priorLow: prior?.rangeLow,
            priorClose: prior?.close,
          },
        ],
      });
      const today = clusterRefs(trackWeakRefs(days, { mode: "same" })).filter((c) => c.date === `d${i}`);
      expect(r.facts[i]!.weakFresh).toEqual({
        lone: today.filter((c) => c.periods.length < 2).length,
        stacked: today.filter((c) => c.periods.length >= 2).length,
      });
    });
    expect(r.rows.some((x) => x.id.startsWith("weak-"))).toBe(true);
  });

  it("answers what a cold recomputation answers over random live updates, new days and changed days", () => {
    // A pool of sessions to draw from: every fifth one empty, some gapping.
    const pool = randomHistory(40, 23, 5);
    const op = fc.oneof(
      fc.record({ kind: fc.constant("live" as const), minutes: fc.integer({ min: 1, max: 390 }) }),
      fc.record({ kind: fc.constant("grow" as const), from: fc.integer({ min: 0, max: 39 }) }),
      fc.record({
        kind: fc.constant("change" as const),
        at: fc.integer({ min: 0, max: 60 }),
        from: fc.integer({ min: 0, max: 39 }),
      }),
      fc.record({ kind: fc.constant("finish" as const) }),
    );
    fc.assert(
      fc.property(fc.integer({ min: 2, max: 14 }), fc.array(op, { minLength: 1, maxLength: 8 }), (start, ops) => {
        let bars = pool.bars.slice(0, start);
        let profiles = pool.profiles.slice(0, start);
        let developing = true;
        const cache = newBaseRateCache();
        const check = () => {
          const opts = { bars, lastIsDeveloping: developing };
          expect(computeBaseRates(profiles, opts, cache)).toEqual(computeBaseRates(profiles, opts));
        };
        check();
        for (const o of ops) {
          const last = bars.length - 1;
          bars = bars.slice();
          profiles = profiles.slice();
          if (o.kind === "live") {
            // The developing day so far: its first minutes, then more of them.
            const full = pool.bars[last] ?? bars[last];
            bars[last] = full.slice(0, o.minutes);
            profiles[last] = buildProfile(bars[last], { tickSize: 0.25 });
          } else if (o.kind === "grow") {
            bars.push(pool.bars[o.from]);
            profiles.push(pool.profiles[o.from]);
            developing = true;
          } else if (o.kind === "change") {
            const at = o.at % bars.length;
            bars[at] = pool.bars[o.from];
            profiles[at] = pool.profiles[o.from];
          } else {
            developing = false;
          }
          check();
        }
      }),
      { numRuns: 40, seed: 20260619 },
    );
  });

  it("counts fresh single prints from the periods' rows as a build of each prefix counts them", () => {
    // The build of every prefix, as the rows were counted before: a buildProfile
    // of its own turns the shortcut off.
    const building: BaseRateReads = { ...defaultBaseRateReads, buildProfile: (b, c) => buildProfile(b, c) };
    let sampled = 0;
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 1000 }),
        fc.constantFrom(0.25, 0.1),
        fc.constantFrom(1, 2, 4),
        fc.array(fc.integer({ min: 0, max: 389 }), { maxLength: 4 }),
        (seed, tickSize, ticksPerLevel, spikes) => {
          const { bars } = randomHistory(3, seed);
          // Outliers the builder drops, and a bar missing here and there.
          const spiked = bars.map((day) =>
            day
              .map((b, i) => (spikes.includes(i) ? { ...b, high: b.high + 400 * tickSize } : b))
              .filter((_, i) => i % 97 !== 13),
          );
          const config = { tickSize, ticksPerLevel };
          const profiles = spiked.map((b) => buildProfile(b, config));
          const fast = computeBaseRates(profiles, { bars: spiked });
          const built = computeBaseRates(profiles, { bars: spiked, reads: building });
          expect(fast.facts.map((f) => f?.singlesRuns)).toEqual(built.facts.map((f) => f?.singlesRuns));
          expect(fast).toEqual(built);
          for (const f of fast.facts) sampled += f?.singlesRuns ?? 0;
        },
      ),
      { numRuns: 60, seed: 7 },
    );
    expect(sampled).toBeGreaterThan(20);
  });

  it("counts fresh single prints alike when a session's bars are out of time order", () => {
    // Two minutes swapped in the afternoon: the bars are read one by one instead
    // of by halving their ordered list, and every count and close is the same.
    const { profiles, bars } = randomHistory(24, 11);
    const swapped = bars.map((day) => {
      const out = day.slice();
      [out[200], out[201]] = [out[201], out[200]];
      return out;
    });
    const singles = (r: BaseRateResult) => ({
      runs: r.facts.map((f) => f?.singlesRuns),
      rows: r.rows.filter((x) => x.id.startsWith("singles-")),
    });
    const ordered = singles(computeBaseRates(profiles, { bars }));
    expect(singles(computeBaseRates(profiles, { bars: swapped }))).toEqual(ordered);
    expect(ordered.rows).toHaveLength(3);
  });
});
