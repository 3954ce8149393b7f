import { describe, expect, it } from "vitest";
import {
  buildSetComposite,
  compositeFromVolumes,
  compositeView,
  createSetCompositeBuilder,
  type SetCompositeInput,
} from "./setComposite";
import { profileRecordCounter } from "./profile";
import type { Session } from "./sessions";
import type { ProfileSetWindow } from "./sessionWindows";
import { TEST_DAY, TEST_MIN, TEST_T0 } from "./testProfiles";
import type { Bar } from "./types";

describe("compositeFromVolumes", () => {
  it("sums per tick, skips bad rows and grows the value area two rows a step", () => {
    const c = compositeFromVolumes(
      [
        { price: 100, volume: 10 },
        { price: 100.0000001, volume: 5 },
        { price: 100.25, volume: 30 },
        { price: 100.5, volume: 20 },
        { price: 100.75, volume: 10 },
        { price: 101, volume: 5 },
        { price: 99.75, volume: 0 },
        { price: NaN, volume: 50 },
        { price: 101.25, volume: Infinity },
      ],
      { valueAreaPercent: 0.7 },
    );
    expect(c.levels.map((l) => [l.price, l.volume, l.inValueArea])).toEqual([
      [100, 15, false],
      [100.25, 30, true],
      [100.5, 20, true],
      [100.75, 10, true],
      [101, 5, false],
    ]);
    expect([c.maxVolume, c.totalVolume, c.poc, c.vah, c.val]).toEqual([30, 80, 100.25, 100.75, 100.25]);
  });

  it("answers an empty profile without rows, and a view of null is null", () => {
    const c = compositeFromVolumes([{ price: 1, volume: -3 }], { priceStep: 0 });
    expect(c.levels).toEqual([]);
    expect([c.maxVolume, c.totalVolume]).toEqual([0, 0]);
    expect([c.poc, c.vah, c.val].every(Number.isNaN)).toBe(true);
    expect(compositeView(null, { widthPct: 10 })).toBeNull();
    const v = compositeView(compositeFromVolumes([{ price: 2, volume: 4 }]), { widthPct: 10 });
    expect(v).toEqual({
      widthPct: 10,
      levels: [{ price: 2, volume: 4, inVA: true }],
      maxVolume: 4,
      poc: 2,
      vah: 2,
      val: 2,
    });
  });
});

// Flat minute bars (high = low) so each bar's volume lands on one price.
function day(n: number, key: string, prices: readonly number[]): Session {
  const bars: Bar[] = prices.map((p, i) => ({
    time: TEST_T0 + n * TEST_DAY + i * TEST_MIN,
    open: p,
    high: p,
    low: p,
    close: p,
    volume: 10,
  }));
  return { key, label: key, bars };
}

const set = (id: string, start: number, end: number, enabled = true): ProfileSetWindow => ({
  id,
  enabled,
  sessionStart: start,
  sessionEnd: end,
  periodMinutes: 30,
  ticksPerLevel: 1,
});

const sessions = [
  day(0, "2026-01-05", [100, 100.25, 100.5]),
  day(1, "2026-01-06", [101, 101.25]),
  day(2, "2026-01-07", [102, 102, 102.5]),
];

const base: SetCompositeInput = {
  sessions,
  sets: [set("rth", 570, 960)],
  fromSetIds: [],
  days: 2,
  vaPercent: 0.7,
  tickMult: 1,
  baseCfg: { tickSize: 0.25 },
  sessionZone: "America/New_York",
  tickSize: 0.25,
};

const volumeAt = (c: ReturnType<typeof buildSetComposite>) => c?.levels.map((l) => [l.price, l.volume]) ?? null;

describe("buildSetComposite", () => {
  it.each([
    [
      "the last N sessions",
      {},
      [
        [101, 10],
        [101.25, 10],
        [102, 20],
        [102.5, 10],
      ],
    ],
    [
      "a range with only an end date takes every session up to it",
      { range: { end: "2026-01-06" } },
      [
        [100, 10],
        [100.25, 10],
        [100.5, 10],
        [101, 10],
        [101.25, 10],
      ],
    ],
    [
      "a range with only a start",
      { range: { start: "2026-01-07" } },
      [
        [102, 20],
        [102.5, 10],
      ],
    ],
    [
      "days below one count as one",
      { days: 0 },
      [
        [102, 20],
        [102.5, 10],
      ],
    ],
    [
      "two sets over the same hours count them twice",
      { days: 1, sets: [set("rth", 570, 960), set("copy", 570, 960)] },
      [
        [102, 40],
        [102.5, 20],
      ],
    ],
    [
      "only the chosen sets",
      { days: 1, sets: [set("rth", 570, 960), set("copy", 570, 960)], fromSetIds: ["copy"] },
      [
        [102, 20],
        [102.5, 10],
      ],
    ],
    ["no enabled set", { sets: [set("rth", 570, 960, false)] }, null],
    ["a range holding no session", { range: { start: "2027-01-01" } }, null],
    ["a window where nothing traded", { sets: [set("night", 0, 60)] }, null],
  ] as const)("%s", (_, over, want) => {
    expect(volumeAt(buildSetComposite({ ...base, ...over } as SetCompositeInput))).toEqual(want);
  });

  it("steps rows by whole ticks: a multiplier of 2.4 rows by 2 ticks", () => {
    const c = buildSetComposite({ ...base, days: 1, tickMult: 2.4 });
    expect(volumeAt(c)).toEqual([
      [102, 20],
      [102.5, 10],
    ]);
    const rows = buildSetComposite({ ...base, days: 3, tickMult: 2.4 })!.levels.map((l) => l.price);
    for (const p of rows) expect((p / 0.5) % 1).toBe(0);
    expect(buildSetComposite({ ...base, days: 1, tickMult: 0.2 })!.levels.map((l) => l.price)).toEqual([102, 102.5]);
  });

  it("the keeping builder answers what a fresh build does across a live append", () => {
    const build = createSetCompositeBuilder();
    const input = { ...base, days: 3, sets: [set("rth", 570, 960), set("open", 570, 600)] };
    expect(build(input)).toEqual(buildSetComposite(input));
    const live = [...sessions.slice(0, 2), day(2, "2026-01-07", [102, 102, 102.5, 103])];
    const next = { ...input, sessions: live };
    expect(build(next)).toEqual(buildSetComposite(next));
    const rolled = { ...input, sessions: [...live.slice(1), day(3, "2026-01-08", [99])] };
    expect(build(rolled)).toEqual(buildSetComposite(rolled));
    const coarse = { ...rolled, tickMult: 2 };
    expect(build(coarse)).toEqual(buildSetComposite(coarse));
  });
});

describe("createSetCompositeBuilder", () => {
  const rth = set("rth", 570, 960);
  const open = set("open", 570, 600);
  const start: SetCompositeInput = { ...base, days: 3, sets: [rth, open] };
  const live = [...sessions.slice(0, 2), day(2, "2026-01-07", [102, 102, 102.5, 103])];
  // Each step changes the previous input; the kept sums must answer a fresh build every time.
  const steps: [string, (s: SetCompositeInput) => SetCompositeInput][] = [
    ["a set turned off", (s) => ({ ...s, sets: [rth, { ...open, enabled: false }] })],
    ["turned on again", (s) => ({ ...s, sets: [rth, open] })],
    ["only one set chosen", (s) => ({ ...s, fromSetIds: ["open"] })],
    ["every set again", (s) => ({ ...s, fromSetIds: [] })],
    ["a set listed twice", (s) => ({ ...s, sets: [rth, open, rth] })],
    ["once again", (s) => ({ ...s, sets: [rth, open] })],
    ["a set's window moved", (s) => ({ ...s, sets: [rth, { ...open, sessionEnd: 960 }] })],
    ["fewer days", (s) => ({ ...s, days: 1 })],
    ["a range", (s) => ({ ...s, range: { start: "2026-01-06" } })],
    ["a live append", (s) => ({ ...s, sessions: live })],
    ["another value-area share", (s) => ({ ...s, vaPercent: 0.5 })],
    ["a range holding nothing", (s) => ({ ...s, range: { start: "2027-01-01" } })],
    ["back to every day", (s) => ({ ...s, range: undefined, days: 3 })],
    ["coarser rows", (s) => ({ ...s, tickMult: 2 })],
    ["a new day rolls in", (s) => ({ ...s, sessions: [...live.slice(1), day(3, "2026-01-08", [99])] })],
  ];

  it("answers a fresh build after every change", () => {
    const build = createSetCompositeBuilder();
    let input = start;
    expect(build(input)).toEqual(buildSetComposite(input));
    for (const [name, change] of steps) {
      input = change(input);
      expect({ name, got: build(input) }).toEqual({ name, got: buildSetComposite(input) });
    }
  });

  it("answers a fresh build as the base settings change", () => {
    const build = createSetCompositeBuilder();
    const changes: [string, SetCompositeInput][] = [
      ["a new base object with the same fields", { ...start, baseCfg: { tickSize: 0.25 } }],
      ["a coarser tick in the base", { ...start, baseCfg: { tickSize: 0.5 } }],
      ["a field added to the base", { ...start, baseCfg: { tickSize: 0.5, pricePrecision: 2 } }],
      ["a base field a set's own overrides", { ...start, baseCfg: { tickSize: 0.5, periodMinutes: 5 } }],
      ["the first base again", start],
    ];
    build(start);
    for (const [name, input] of changes) {
      expect({ name, got: build(input) }).toEqual({ name, got: buildSetComposite(input) });
    }
  });

  it("sums its members without making their row or period records", () => {
    // New bar lists: every member profile is built here.
    const fresh = [day(0, "2026-01-05", [100, 100.5]), day(1, "2026-01-06", [101, 99.75, 101])];
    const appended = [fresh[0], day(1, "2026-01-06", [101, 99.75, 101, 101.25])];
    const input = { ...start, sessions: fresh };
    const build = createSetCompositeBuilder();
    const before = { ...profileRecordCounter };
    const first = build(input);
    const again = build({ ...input, sessions: appended });
    const summed = buildSetComposite({ ...input, sessions: [day(0, "2026-01-05", [100])] });
    expect(profileRecordCounter).toEqual(before);
    expect(volumeAt(first)).toEqual([
      [99.75, 20],
      [100, 20],
      [100.5, 20],
      [101, 40],
    ]);
    expect(volumeAt(again)).toEqual([
      [99.75, 20],
      [100, 20],
      [100.5, 20],
      [101, 40],
      [101.25, 20],
    ]);
    expect(volumeAt(summed)).toEqual([[100, 20]]);
  });

  it("keeps the level objects a live batch did not change", () => {
    const build = createSetCompositeBuilder();
    const first = build(start)!;
    const again = build({ ...start, sessions: live })!;
    const at = (c: typeof first, price: number) => c.levels.find((l) => l.price === price);
    expect(at(again, 100)).toBe(at(first, 100));
    expect(at(again, 103)?.volume).toBe(20);
  });
});
