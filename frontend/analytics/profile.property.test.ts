// The profile engine against a plain builder written straight from the rules:
// objects and maps, one bar at a time, the exchange clock read from the time-zone
// facility for every bar. Random bars (gaps, outliers, broken bars, minutes with
// and without volume-at-price rows), ticks, rows of several ticks, period lengths
// and session windows, on ordinary days and on both clock-change days, including
// windows that wrap past midnight.
//
// Volumes are whole numbers that every bar's row count divides, so that every sum
// is exact whatever order it is added in, and ties are real ties.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { findSinglePrintRuns, type SinglePrintRun } from "./composite";
import { buildProfile, type Profile } from "./profile";
import type { VapSource } from "./profileConfig";
import { sessionBars, splitSessions } from "./sessions";
import type { Bar, VapRow } from "./types";
import { asPrice } from "./profileUnits";

const NY = "America/New_York";
const MIN = 60_000;
const DAY = 86_400_000;

// ---------------------------------------------------------------------------
// The exchange clock, read from the facility for every instant

const wallFormat = new Intl.DateTimeFormat("en-US", {
  timeZone: NY,
  hourCycle: "h23",
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
});

/** Wall-clock milliseconds (read with UTC fields) of a whole-minute instant in New York. */
function nyWall(t: number): number {
  const f: Record<string, number> = {};
  for (const p of wallFormat.formatToParts(t)) f[p.type] = Number(p.value);
  return Date.UTC(f.year, f.month - 1, f.day, f.hour % 24, f.minute);
}

function minuteIn(t: number, zone: string | undefined): number {
  const ms = zone === NY ? nyWall(t) : t;
  return ((Math.floor(ms / MIN) % 1440) + 1440) % 1440;
}

function inWindow(m: number, start: number, end: number): boolean {
  return start <= end ? start <= m && m < end : m >= start || m < end;
}

// ---------------------------------------------------------------------------
// The plain builder

interface RefRow {
  level: number;
  tpo: number;
  letters: string[];
  volume: number;
  bv: number;
  av: number;
}

interface RefProfile {
  rows: RefRow[];
  prices: number[];
  periods: { letter: string; startTime: number; endTime: number; high: number; low: number; volume: number }[];
  poc: number;
  vah: number;
  val: number;
  tpoc: number;
  vpoc: number;
  valueArea: [number, number];
}

const round8 = (x: number) => Math.round(x * 1e8) / 1e8;
const usable = (v: unknown) => (typeof v === "number" && v >= 0 && v < Infinity ? v : 0);

function letterFor(n: number, chars: string): string {
  return n < chars.length ? chars[n] : letterFor(Math.floor(n / chars.length) - 1, chars) + chars[n % chars.length];
}

function keptBars(bars: readonly Bar[], tick: number): Bar[] {
  const ok = bars.filter(
    (b) =>
      [b.time, b.open, b.high, b.low, b.close].every((x) => Number.isFinite(x)) &&
      (b.high - b.low) / tick <= 10_000 + 1e-9 &&
      Number.isSafeInteger(Math.round(b.low / tick)) &&
      Number.isSafeInteger(Math.round(b.high / tick)),
  );
  const sorted = ok.map((b, i) => ({ b, i })).sort((x, y) => x.b.time - y.b.time || x.i - y.i);
  const mids = sorted
    .slice(0, 30)
    .map(({ b }) => (b.high + b.low) / 2)
    .sort((a, b) => a - b);
  const h = mids.length >> 1;
  let ref = { low: mids.length % 2 ? mids[h] : (mids[h - 1] + mids[h]) / 2, high: 0 };
  ref.high = ref.low;
  const out: Bar[] = [];
  for (const { b } of sorted) {
    if (Math.max(0, b.low - ref.high, ref.low - b.high) / tick > 10_000 + 1e-9) continue;
    out.push(b);
    ref = b;
  }
  return out;
}

function pocOf(rows: RefRow[], metric: (r: RefRow) => number): number {
  if (rows.length === 0) return -1;
  const middle = (rows[0].level + rows[rows.length - 1].level) / 2;
  let best = 0;
  for (let i = 1; i < rows.length; i++) {
    const better = metric(rows[i]) > metric(rows[best]);
    const nearer =
      metric(rows[i]) === metric(rows[best]) && Math.abs(rows[i].level - middle) < Math.abs(rows[best].level - middle);
    if (better || nearer) best = i;
  }
  return best;
}

function valueAreaOf(rows: RefRow[], percent: number, metric: (r: RefRow) => number, pair: boolean): number[] {
  const poc = pocOf(rows, metric);
  const total = rows.reduce((s, r) => s + metric(r), 0);
  const at = (i: number) => (i >= 0 && i < rows.length ? metric(rows[i]) : 0);
  const step = pair ? 2 : 1;
  let low = poc;
  let high = poc;
  let captured = at(poc);
  while (captured < total * percent && (high < rows.length - 1 || low > 0)) {
    let above = 0;
    let below = 0;
    for (let j = 1; j <= step; j++) {
      above += at(high + j);
      below += at(low - j);
    }
    if (high < rows.length - 1 && (low === 0 || above >= below)) {
      for (let j = 0; j < step && high < rows.length - 1; j++) captured += at(++high);
    } else if (low > 0) {
      for (let j = 0; j < step && low > 0; j++) captured += at(--low);
    }
  }
  return [poc, low, high];
}

function referenceProfile(bars: readonly Bar[], config: CaseConfig & { vap?: VapSource }): RefProfile | null {
  const { tickSize: tick, ticksPerLevel: k, periodMinutes, sessionStartMinuteUtc: start } = config;
  const { sessionEndMinuteUtc: end, sessionZone: zone } = config;
  const windowed = start === undefined || end === undefined ? null : { start, end };
  const inside = windowed ? bars.filter((b) => inWindow(minuteIn(b.time, zone), windowed.start, windowed.end)) : bars;
  const kept = keptBars(inside, tick);
  if (kept.length === 0) return null;

  const levelOfTick = (t: number) => Math.round(t / k);
  const levelOf = (price: number) => levelOfTick(Math.round(price / tick));
  const first = kept[0].time;
  const anchor = windowed
    ? Math.floor(first / MIN) * MIN - ((((minuteIn(first, zone) - windowed.start) % 1440) + 1440) % 1440) * MIN
    : first;
  const slotOf = (b: Bar) => Math.floor((b.time - anchor) / (periodMinutes * MIN));

  const rows = new Map<number, RefRow>();
  const row = (level: number) => {
    let r = rows.get(level);
    if (r === undefined) rows.set(level, (r = { level, tpo: 0, letters: [], volume: 0, bv: 0, av: 0 }));
    return r;
  };
  const slots = [...new Set(kept.map(slotOf))].sort((a, b) => a - b);
  const periods: RefProfile["periods"] = [];
  for (const slot of slots) {
    const own = kept.filter((b) => slotOf(b) === slot);
    const letter = letterFor(slot - slots[0], config.tpoCharacters);
    for (const b of own) {
      const vapRows = config.vap?.at(b.time);
      if (vapRows && vapRows.length > 0) {
        for (const v of vapRows.filter((v) => Number.isFinite(v.p))) {
          const r = row(levelOfTick(v.p));
          r.volume += usable(v.v);
          r.bv += usable(v.bv);
          r.av += usable(v.av);
        }
      } else {
        const count = levelOf(b.high) - levelOf(b.low) + 1;
        for (let level = levelOf(b.low); level <= levelOf(b.high); level++)
          row(level).volume += usable(b.volume) / count;
      }
    }
    const high = Math.max(...own.map((b) => b.high));
    const low = Math.min(...own.map((b) => b.low));
    for (let level = levelOf(low); level <= levelOf(high); level++) {
      row(level).tpo++;
      row(level).letters.push(letter);
    }
    periods.push({
      letter,
      startTime: own[0].time,
      endTime: Math.max(...own.map((b) => b.time)) + MIN,
      high,
      low,
      volume: own.reduce((s, b) => s + usable(b.volume), 0),
    });
  }

  const sorted = [...rows.values()].sort((a, b) => a.level - b.level);
  const prices = sorted.map((r) => round8(r.level * tick * k));
  if (sorted.length === 0) {
    return { rows: [], prices, periods, poc: NaN, val: NaN, vah: NaN, tpoc: NaN, vpoc: NaN, valueArea: [-1, -1] };
  }
  const byVolume = (r: RefRow) => r.volume;
  const byTpo = (r: RefRow) => r.tpo;
  const metric = config.valueAreaMetric === "volume" ? byVolume : byTpo;
  const [poc, val, vah] = valueAreaOf(sorted, config.valueAreaPercent, metric, config.valueAreaExpansion === "pair");
  return {
    rows: sorted,
    prices,
    periods,
    poc: prices[poc],
    val: prices[val],
    vah: prices[vah],
    tpoc: prices[pocOf(sorted, byTpo)],
    vpoc: prices[pocOf(sorted, byVolume)],
    valueArea: [val, vah],
  };
}

function rank(letter: string): number {
  const c = letter.charCodeAt(0);
  return c >= 65 && c <= 90 ? c - 65 : c >= 97 && c <= 122 ? c - 71 : -1;
}

/** Single prints by the rules: runs of one-TPO rows of one letter, off the edges, with their direction. */
function referenceSingles(ref: RefProfile): SinglePrintRun[] {
  const { rows, prices } = ref;
  const runs: SinglePrintRun[] = [];
  for (let i = 0; i < rows.length;) {
    if (rows[i].tpo !== 1) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 < rows.length && rows[j + 1].tpo === 1 && rows[j + 1].letters[0] === rows[i].letters[0]) j++;
    const [lo, hi] = [i, j];
    i = j + 1;
    if (lo === 0 || hi === rows.length - 1) continue;
    const letter = rows[lo].letters[0];
    const latest = (r: RefRow) => Math.max(-1, ...r.letters.filter((l) => l !== letter).map(rank));
    const above = rows[hi + 1];
    const below = rows[lo - 1];
    let dir: "up" | "down";
    if (above.tpo >= 2 && below.tpo < 2) dir = "down";
    else if (below.tpo >= 2 && above.tpo < 2) dir = "up";
    else if (latest(above) !== latest(below)) dir = latest(above) > latest(below) ? "up" : "down";
    else dir = (prices[lo] + prices[hi]) / 2 >= ref.poc ? "up" : "down";
    runs.push({ anchor: asPrice(dir === "down" ? prices[hi] : prices[lo]), letter, dir });
  }
  return runs;
}

// ---------------------------------------------------------------------------
// Random sessions

// 00:00 UTC of an ordinary day and of the days the New York clock changes.
const DAYS = [Date.UTC(2026, 5, 16), Date.UTC(2026, 2, 8), Date.UTC(2026, 10, 1), Date.UTC(2027, 2, 14)];

interface CaseConfig {
  tickSize: number;
  ticksPerLevel: number;
  periodMinutes: number;
  sessionStartMinuteUtc?: number;
  sessionEndMinuteUtc?: number;
  sessionZone?: string;
  valueAreaMetric: string;
  valueAreaExpansion: string;
  valueAreaPercent: number;
  tpoCharacters: string;
}

interface Case {
  bars: Bar[];
  vap: Map<number, VapRow[]>;
  config: CaseConfig;
}

const barShape = fc.record({
  gap: fc.oneof(fc.constant(1), fc.constant(1), fc.integer({ min: 1, max: 95 })),
  step: fc.integer({ min: -3, max: 3 }),
  up: fc.integer({ min: 0, max: 3 }),
  down: fc.integer({ min: 0, max: 3 }),
  units: fc.integer({ min: 0, max: 40 }),
  kind: fc.oneof(
    { weight: 30, arbitrary: fc.constant("plain") },
    { weight: 8, arbitrary: fc.constant("vap") },
    { weight: 1, arbitrary: fc.constantFrom("outlier", "broken", "unknown volume", "inverted") },
  ),
  vapRows: fc.array(
    fc.record({
      at: fc.integer({ min: -2, max: 6 }),
      v: fc.integer({ min: -1, max: 30 }),
      bv: fc.nat(20),
      av: fc.nat(20),
    }),
    {
      maxLength: 5,
    },
  ),
});

const caseArb = fc
  .record({
    day: fc.constantFrom(...DAYS),
    // Mostly an ordinary price; sometimes one whose tick indices need more than 32 bits.
    base: fc.constantFrom(2000, 2000, 2000, 3e8),
    startMinute: fc.integer({ min: -20 * 60, max: 20 * 60 }),
    shapes: fc.array(barShape, { minLength: 1, maxLength: 90, size: "max" }),
    tick: fc.constantFrom(0.25, 0.1, 1, 0.01),
    ticksPerLevel: fc.constantFrom(1, 1, 2, 3, 4),
    periodMinutes: fc.constantFrom(15, 30, 60),
    window: fc.option(fc.tuple(fc.integer({ min: 0, max: 1439 }), fc.integer({ min: 0, max: 1439 })), {
      nil: undefined,
    }),
    zone: fc.constantFrom(NY, NY, undefined),
    valueAreaMetric: fc.constantFrom("tpo", "volume"),
    valueAreaExpansion: fc.constantFrom("pair", "single"),
    valueAreaPercent: fc.constantFrom(0.7, 0.5, 0.95),
  })
  .map((c): Case => {
    const bars: Bar[] = [];
    const vap = new Map<number, VapRow[]>();
    let time = c.day + c.startMinute * MIN;
    let price = Math.round(c.base / c.tick);
    for (const s of c.shapes) {
      time += s.gap * MIN;
      price += s.step;
      let lo = price - s.down;
      let hi = price + s.up;
      if (s.kind === "outlier") [lo, hi] = [lo + 40_000, hi + 40_000];
      const count = Math.round(hi / c.ticksPerLevel) - Math.round(lo / c.ticksPerLevel) + 1;
      // Whole shares: the row count divides the volume.
      let volume: number = s.units * Math.max(1, count);
      if (s.kind === "unknown volume") volume = -1;
      if (s.kind === "inverted") [lo, hi] = [hi, lo];
      const bar: Bar = {
        time,
        open: price * c.tick,
        high: hi * c.tick,
        low: lo * c.tick,
        close: (s.kind === "broken" ? NaN : price) * c.tick,
        volume,
      };
      bars.push(bar);
      if (s.kind === "vap") {
        vap.set(
          time,
          s.vapRows.map((r) => ({ t: time, p: lo + r.at, v: r.v, bv: r.bv, av: r.av })),
        );
      }
    }
    const [start, end] = c.window ?? [undefined, undefined];
    return {
      bars,
      vap,
      config: {
        tickSize: c.tick,
        ticksPerLevel: c.ticksPerLevel,
        periodMinutes: c.periodMinutes,
        sessionStartMinuteUtc: start,
        sessionEndMinuteUtc: end,
        sessionZone: start === undefined ? undefined : c.zone,
        valueAreaMetric: c.valueAreaMetric,
        valueAreaExpansion: c.valueAreaExpansion,
        valueAreaPercent: c.valueAreaPercent,
        tpoCharacters: "ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx",
      },
    };
  });

function expectSameProfile(got: Profile, want: RefProfile | null): void {
  if (want === null) {
    expect(got.levels).toEqual([]);
    expect(got.periods).toEqual([]);
    return;
  }
  expect(got.levels.map((l) => [l.price, l.tickIndex, l.tpoCount, l.letters.join(""), l.volume, l.bv, l.av])).toEqual(
    want.rows.map((r, i) => [want.prices[i], r.level, r.tpo, r.letters.join(""), r.volume, r.bv, r.av]),
  );
  expect(got.periods.map((p) => ({ ...p, index: undefined, order: undefined }))).toEqual(
    want.periods.map((p) => ({ ...p, index: undefined, order: undefined })),
  );
  expect([got.poc, got.val, got.vah, got.tpoc, got.vpoc]).toEqual([want.poc, want.val, want.vah, want.tpoc, want.vpoc]);
  expect(got.levels.map((l) => l.inValueArea)).toEqual(
    want.rows.map((_, i) => i >= want.valueArea[0] && i <= want.valueArea[1]),
  );
  expect(findSinglePrintRuns(got.levels, got.poc)).toEqual(referenceSingles(want));
}

/** The list with its bars turned around in runs of up to four: out of time order, the same bars once sorted. */
function outOfOrder(bars: readonly Bar[]): Bar[] {
  const out: Bar[] = [];
  for (let i = 0; i < bars.length; i += 4) out.push(...bars.slice(i, i + 4).reverse());
  return out;
}

/** Every figure of a profile, its row and period records included, as plain data. */
function profileFigures(p: Profile): unknown {
  const { levels, periods, periodVolumes, config, ...figures } = p;
  return {
    ...figures,
    levels: levels.map((l) => ({ ...l })),
    periods: periods.map((q) => ({ ...q, order: { ups: [...q.order.ups], downs: [...q.order.downs] } })),
    periodVolumes: (periodVolumes ?? []).map((v) => ({
      letter: v.letter,
      byTick: [...v.byTick],
      sorted: [...v.sorted],
    })),
  };
}

describe("profile engine against the plain builder", () => {
  it("answers the same rows, letters, periods, value area, points of control and single prints", () => {
    fc.assert(
      fc.property(caseArb, fc.boolean(), fc.boolean(), ({ bars: inOrder, vap, config }, withVap, shuffled) => {
        // Bars out of time order take the general passes (read, sort, then filter).
        const bars = shuffled ? outOfOrder(inOrder) : inOrder;
        const source: VapSource | undefined = withVap ? { key: "rows", at: (t) => vap.get(t) } : undefined;
        const got = buildProfile(bars, { ...config, vap: source });
        expectSameProfile(got, referenceProfile(bars, { ...config, vap: source }));
        // Day sessions are known to be sorted: their windows are found by binary search.
        for (const day of splitSessions(bars, {}, 960)) {
          const own = buildProfile(day.bars, { ...config, vap: source });
          expectSameProfile(own, referenceProfile(day.bars, { ...config, vap: source }));
        }
      }),
      { numRuns: 200 },
    );
  });

  it("answers the same numbers for bars in time order as the general passes do for them out of order", () => {
    // Volumes and prices whose sums are not exact: any difference in what is added,
    // or in what order, shows in the last digits.
    const fraction = fc.integer({ min: 1, max: 997 }).map((n) => n / 7);
    const inexact = caseArb.chain((c) =>
      fc.array(fraction, { minLength: c.bars.length, maxLength: c.bars.length }).map((volumes) => ({
        ...c,
        bars: c.bars.map((b, i) =>
          b.volume < 0 ? b : { ...b, volume: volumes[i], close: b.close + volumes[i] / 1e3 },
        ),
      })),
    );
    fc.assert(
      fc.property(inexact, ({ bars, config }) => {
        expect(profileFigures(buildProfile(outOfOrder(bars), config))).toEqual(
          profileFigures(buildProfile(bars, config)),
        );
      }),
      { numRuns: 200 },
    );
  });

  it("answers the same for bars whose periods lie beyond 32-bit numbers from the first", () => {
    const bars: Bar[] = [0, 1, 3e14].map((gap, i) => ({
      time: Date.UTC(2026, 5, 16) + gap + i * MIN,
      open: 100,
      high: 101 + i,
      low: 99,
      close: 100,
      volume: 6,
    }));
    const config: CaseConfig = {
      tickSize: 0.25,
      ticksPerLevel: 1,
      periodMinutes: 1,
      valueAreaMetric: "tpo",
      valueAreaExpansion: "pair",
      valueAreaPercent: 0.7,
      tpoCharacters: "ABCDEFGH",
    };
    expectSameProfile(buildProfile(bars, config), referenceProfile(bars, config));
  });
});

// ---------------------------------------------------------------------------
// Session windows over day sessions

/** The bars a session window takes for the day keyed `key`, by the rules, from the whole series. */
function referenceSelection(all: readonly Bar[], key: string, own: readonly Bar[], start: number, end: number): Bar[] {
  const d = Date.parse(`${key}T00:00:00Z`);
  if (start > end && end > 960) {
    return all.filter((b) => {
      const w = nyWall(b.time);
      return w >= d - (1440 - start) * MIN && w < d + end * MIN && inWindow(minuteIn(b.time, NY), start, end);
    });
  }
  if (start >= end || end <= 960 || (start === 0 && end >= 1440)) return [...own];
  return all.filter((b) => {
    const w = nyWall(b.time);
    return w >= d && w < d + DAY && inWindow(minuteIn(b.time, NY), start, end);
  });
}

describe("session windows against the plain selection", () => {
  const seriesArb = fc.record({
    day: fc.constantFrom(...DAYS),
    offsetHours: fc.integer({ min: -60, max: 0 }),
    gaps: fc.array(
      fc.oneof(
        { weight: 20, arbitrary: fc.constant(1) },
        { weight: 1, arbitrary: fc.constant(7) },
        { weight: 1, arbitrary: fc.integer({ min: 1, max: 400 }) },
      ),
      { minLength: 1, maxLength: 700, size: "max" },
    ),
    window: fc.oneof(
      fc.constantFrom<[number, number]>([1080, 1020], [570, 1020], [570, 960], [1080, 570], [960, 570], [0, 1440]),
      fc.tuple(fc.integer({ min: 0, max: 1440 }), fc.integer({ min: 0, max: 1440 })),
    ),
  });

  it("answers the bars of the window's range, from the neighbouring days where it reaches into them", () => {
    fc.assert(
      fc.property(seriesArb, ({ day, offsetHours, gaps, window: [start, end] }) => {
        const bars: Bar[] = [];
        let time = day + offsetHours * 3_600_000;
        for (const gap of gaps) {
          time += gap * MIN;
          bars.push({ time, open: 1, high: 2, low: 1, close: 2, volume: 1 });
        }
        const days = splitSessions(bars, {}, 960);
        for (let i = 0; i < days.length; i++) {
          const got = sessionBars(days, i, start, end, NY);
          expect(got).toEqual(referenceSelection(bars, days[i].key, days[i].bars, start, end));
          expect(sessionBars(days, i, start, end, NY)).toBe(got);
        }
      }),
      { numRuns: 100 },
    );
  });
});
