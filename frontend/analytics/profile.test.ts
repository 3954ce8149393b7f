import { describe, expect, it } from "vitest";
import {
  buildProfile,
  cachedProfile,
  computeValueArea,
  forEachRowVolume,
  initialBalanceOf,
  levelRows,
  markVolumeNodes,
  periodList,
  periodOutlineOf,
  pocIndex,
  profilePeriodsOf,
  profileRecordCounter,
  profileRowsOf,
  rowOutlineOf,
  tpocTrail,
  WeakMemo,
  type Profile,
  type ProfilePeriods,
  type ProfileRows,
} from "./profile";
import type { ProfileConfigInput, VapSource } from "./profileConfig";
import { resolveProfileConfig } from "./profileConfig";
import { buildRawProfile, type ProfileLevel, type ProfilePeriod } from "./rawProfile";
import type { Bar, VapRow } from "./types";
import { asPrice, asRowIndex } from "./profileUnits";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 14, 0);
const bar = (time: number, low: number, high: number, volume = 10): Bar => ({
  time,
  open: low,
  high,
  low,
  close: high,
  volume,
});

function rows(counts: number[], volumes: number[] = counts, firstIndex = 0) {
  return counts.map((tpoCount, i) => ({
    tickIndex: asRowIndex(firstIndex + i),
    price: asPrice((firstIndex + i) * 0.25),
    tpoCount,
    volume: volumes[i],
    letters: [] as string[],
    inValueArea: false,
    node: "normal" as ProfileLevel["node"],
  }));
}

describe("value area", () => {
  it.each([
    // counts, expansion, POC position, VAL position, VAH position
    ["pair: the larger pair above wins", [1, 2, 5, 3, 3], "pair", 2, 2, 4],
    ["pair: a tie goes up, then the lower side is all that is left", [3, 3, 6, 3, 3], "pair", 2, 0, 4],
    ["single: one row at a time", [1, 2, 5, 3, 3], "single", 2, 2, 4],
    ["single: equal neighbours go up first", [1, 4, 6, 4, 1], "single", 2, 1, 3],
    ["a step adds its whole group", [4, 4, 10, 1, 1], "pair", 2, 0, 2],
    ["one row", [7], "pair", 0, 0, 0],
  ])("%s", (_name, counts, expansion, poc, val, vah) => {
    const va = computeValueArea(rows(counts as number[]), 0.7, "tpo", expansion as string);
    expect([va.pocPos, va.valPos, va.vahPos]).toEqual([poc, val, vah]);
    expect(va.poc).toBe((poc as number) * 0.25);
  });

  it("the volume metric reads volumes, and no rows gives -1 and not-a-number", () => {
    const va = computeValueArea(rows([5, 1, 1, 1], [1, 1, 1, 20]), 0.7, "volume", "pair");
    expect(va.pocPos).toBe(3);
    const none = computeValueArea([], 0.7, "tpo", "pair");
    expect([none.pocPos, none.vahPos, none.valPos]).toEqual([-1, -1, -1]);
    expect(none.poc).toBeNaN();
  });
});

describe("points of control", () => {
  it.each([
    ["largest metric", [1, 5, 2], 1],
    ["ties go to the row nearest the middle", [4, 1, 4, 1, 1], 2],
    ["equally near ties go to the lower row", [1, 4, 4, 1], 1],
    ["first row when all are equal and the range is even", [2, 2], 0],
  ])("%s", (_name, counts, want) => {
    expect(pocIndex(rows(counts as number[]), "tpo")).toBe(want);
  });

  it("measures the middle by level index, so negative rows work the same", () => {
    expect(pocIndex(rows([1, 4, 4, 1], undefined, -7), "tpo")).toBe(1);
    expect(pocIndex([], "tpo")).toBe(-1);
  });
});

describe("volume nodes", () => {
  it("marks a plateau of high smoothed volume hvn and its flanks lvn", () => {
    const r = markVolumeNodes(rows([1, 1, 1, 1, 1], [10, 10, 50, 10, 10]));
    expect(r.map((x) => x.node)).toEqual(["lvn", "hvn", "hvn", "hvn", "lvn"]);
  });

  it("leaves rows alone without volume and marks nothing on a flat profile's mean", () => {
    expect(markVolumeNodes(rows([1, 1, 1], [0, 0, 0])).map((x) => x.node)).toEqual(["normal", "normal", "normal"]);
    expect(markVolumeNodes(rows([1, 1, 1], [5, 5, 5])).map((x) => x.node)).toEqual(["normal", "normal", "normal"]);
  });

  it("finds a low-volume node between two high ones", () => {
    const r = markVolumeNodes(rows(Array(9).fill(1), [40, 40, 40, 2, 2, 2, 40, 40, 40]));
    expect(r[4].node).toBe("lvn");
    expect(r[0].node).toBe("hvn");
    expect(r[8].node).toBe("hvn");
  });
});

describe("initial balance", () => {
  const p = (high: number, low: number) => ({ high: asPrice(high), low: asPrice(low) });
  it.each([
    [[], 2, NaN, NaN],
    [[p(10, 8)], 2, 10, 8],
    [[p(10, 8), p(12, 9), p(20, 1)], 2, 12, 8],
    [[p(10, 8), p(12, 9)], 0, 10, 8],
  ])("%j over %d periods", (periods, n, high, low) => {
    const ib = initialBalanceOf(periods as Pick<ProfilePeriod, "high" | "low">[], n as number);
    expect(ib.high).toEqual(high);
    expect(ib.low).toEqual(low);
  });
});

describe("buildProfile", () => {
  const session = [bar(T0, 100, 101, 50), bar(T0 + 30 * MIN, 100.5, 102, 70), bar(T0 + 60 * MIN, 101, 101.5, 30)];

  it("fills value area, points of control, initial balance and totals", () => {
    const p = buildProfile(session);
    expect(p.periods.map((x) => x.letter)).toEqual(["A", "B", "C"]);
    expect(p.tpoc).toBe(101);
    expect(p.ibHigh).toBe(102);
    expect(p.ibLow).toBe(100);
    expect(p.rangeHigh).toBe(102);
    expect(p.totalVolume).toBeCloseTo(150);
    expect(p.levels.filter((l) => l.inValueArea).length).toBe(
      p.levels.indexOf(p.levels.find((l) => l.price === p.vah)!) -
        p.levels.indexOf(p.levels.find((l) => l.price === p.val)!) +
        1,
    );
    expect(p.valueAreaTpo / p.totalTpo).toBeGreaterThanOrEqual(0.7);
    expect(p.config.tickSize).toBe(0.25);
  });

  it("a session with one period takes the initial balance from it, and no bars give the empty profile", () => {
    const one = buildProfile([bar(T0, 100, 101), bar(T0 + MIN, 99, 100.5)]);
    expect([one.ibHigh, one.ibLow]).toEqual([101, 99]);
    const empty = buildProfile([]);
    expect(empty.levels).toEqual([]);
    for (const k of ["poc", "vah", "val", "tpoc", "vpoc", "ibHigh", "ibLow", "vwap"] as const)
      expect(empty[k]).toBeNaN();
    expect(empty.totalVolume).toBe(0);
  });

  it("reads like a plain record: own enumerable rows and periods, deep equal to its copy, one list per read", () => {
    const p = buildProfile(session, {});
    const copy = { ...p };
    expect(Object.keys(p)).toEqual(Object.keys(copy));
    expect(Object.keys(p).slice(0, 3)).toEqual(["levels", "periods", "periodVolumes"]);
    expect(p).toEqual(copy);
    expect(copy).toEqual(p);
    expect(JSON.stringify(p)).toBe(JSON.stringify(copy));
    expect(p.levels).toBe(p.levels);
    expect(p.periods).toBe(copy.periods);
    expect(p.periodVolumes).toBe(p.periodVolumes);
    // deep equality compares the rows: one row less is a different profile
    expect(p).not.toEqual({ ...copy, levels: copy.levels.slice(1) });
    expect(p).not.toEqual({ ...copy, periods: copy.periods.map((x) => ({ ...x, high: x.high + 1 })) });
  });

  it("makes its row and period records on first read only, and its outline without them", () => {
    const before = { ...profileRecordCounter };
    const p = buildProfile(session);
    expect(rowOutlineOf(p)).toEqual({ rows: 9, largestTpo: 3 });
    expect(periodOutlineOf(p)).toEqual({ periods: 3, firstStart: T0, lastEnd: T0 + 61 * MIN });
    expect(profileRecordCounter).toEqual(before);
    const levels = p.levels;
    expect(profileRecordCounter).toEqual({ levels: before.levels + 1, periods: before.periods });
    // the outline of the records themselves (any other profile) is the same
    const plain = { ...p };
    expect(profileRecordCounter.periods).toBe(before.periods + 1);
    expect(rowOutlineOf(plain)).toEqual(rowOutlineOf(p));
    expect(periodOutlineOf(plain)).toEqual(periodOutlineOf(p));
    expect(rowOutlineOf({ levels })).toEqual({
      rows: levels.length,
      largestTpo: Math.max(...levels.map((l) => l.tpoCount)),
    });
    expect(periodOutlineOf({ periods: [] })).toEqual({ periods: 0, firstStart: NaN, lastEnd: NaN });
  });

  it.each([
    ["periods first", ["periods", "periodVolumes", "levels"]],
    ["period volumes first", ["periodVolumes", "levels", "periods"]],
    ["rows first", ["levels", "periods", "periodVolumes"]],
  ] as const)("makes the same period records and volumes as the whole build, %s", (_name, order) => {
    const config = { periodMinutes: 30, ticksPerLevel: 2 };
    // the whole build has no value area or volume nodes on its rows: those come from a profile read first
    const whole = {
      ...buildRawProfile(session, resolveProfileConfig(config)),
      levels: buildProfile(session, config).levels,
    };
    const p = buildProfile(session, config);
    for (const key of order) expect(p[key]).toEqual(whole[key]);
    expect(p.periods[0].order.ups.length).toBeGreaterThan(0);
    // an order made on first read is a plain record to spread, JSON and deep equality
    expect(JSON.stringify(p.periods)).toBe(JSON.stringify(whole.periods));
    expect({ ...p.periods[1].order }).toEqual(whole.periods[1].order);
    expect(p.periods[1].order.downs).toBe(p.periods[1].order.downs);
  });

  it("keeps the volume-at-price rows it was built from when the source moves on (a live tape)", () => {
    const byMinute = new Map<number, VapRow[]>([[T0, [{ t: T0, p: 400, v: 6, bv: 4, av: 2 }]]]);
    const vap: VapSource = { key: "tape", at: (t) => byMinute.get(t) };
    const bars = [bar(T0, 100, 100.25, 6)];
    const p = buildProfile(bars, { vap });
    const before = buildRawProfile(bars, resolveProfileConfig({ vap }));
    const levels = buildProfile(bars, { vap }).levels;
    byMinute.get(T0)!.push({ t: T0, p: 404, v: 9, bv: 9, av: 0 }); // a trade at a new price arrives
    expect(p.periodVolumes).toEqual(before.periodVolumes);
    expect(p.periods).toEqual(before.periods);
    expect(p.levels).toEqual(levels);
  });

  it("hands each row's price and volume in row order, from the columns of a built profile", () => {
    const rowsOf = (profile: Parameters<typeof forEachRowVolume>[0]) => {
      const rows: [number, number][] = [];
      forEachRowVolume(profile, (price, volume) => rows.push([price, volume]));
      return rows;
    };
    const before = { ...profileRecordCounter };
    const p = buildProfile(session, { ticksPerLevel: 2 });
    const fromColumns = rowsOf(p);
    expect(profileRecordCounter).toEqual(before);
    const fromRecords = p.levels.map((l): [number, number] => [l.price, l.volume]);
    expect(fromColumns).toEqual(fromRecords);
    expect(rowsOf({ ...p })).toEqual(fromRecords);
    expect(rowsOf({ levels: [] })).toEqual([]);
  });

  describe("rows and periods read by position", () => {
    const readRows = (r: ProfileRows) =>
      Array.from({ length: r.count }, (_, i) => ({
        price: r.price(i),
        tpoCount: r.tpoCount(i),
        volume: r.volume(i),
        letters: Array.from({ length: r.letterCount(i) }, (_, j) => r.letter(i, j)),
      }));
    const readPeriods = (q: ProfilePeriods) =>
      Array.from({ length: q.count }, (_, s) => ({
        high: q.high(s),
        low: q.low(s),
        startTime: q.startTime(s),
        endTime: q.endTime(s),
        letter: q.letter(s),
        ups: [...q.order(s).ups],
        downs: [...q.order(s).downs],
      }));
    const tape = new Map<number, VapRow[]>([
      // rows far below the periods' ranges (no TPO, no letter), the axis in three pieces
      [T0, [{ t: T0, p: 100, v: 4, bv: 3, av: 1 }]],
      [T0 + 30 * MIN, [{ t: T0 + 30 * MIN, p: 103, v: 9, bv: 2, av: 7 }]],
    ]);
    const vap: VapSource = { key: "table", at: (t) => tape.get(t) };

    it.each([
      ["no bars (the empty profile)", () => buildProfile([])],
      ["one row", () => buildProfile([bar(T0, 100, 100, 7)])],
      ["three periods", () => buildProfile(session)],
      ["two ticks a row", () => buildProfile(session, { ticksPerLevel: 2 })],
      ["a gap of empty rows", () => buildProfile([bar(T0, 100, 100.5), bar(T0 + 30 * MIN, 110, 110.75)])],
      [
        "volume at price, a row outside every period",
        () => buildProfile([bar(T0, 100, 100.5), bar(T0 + 30 * MIN, 100.25, 101)], { vap }),
      ],
      [
        "many periods, letters of several characters",
        () =>
          buildProfile(
            Array.from({ length: 60 }, (_, i) => bar(T0 + i * 5 * MIN, 100 + (i % 5) * 0.25, 101 + (i % 3) * 0.25)),
            { periodMinutes: 5, tpoCharacters: "ABC" },
          ),
      ],
    ] as const)("answers what the records hold, without making them: %s", (_name, make) => {
      const before = { ...profileRecordCounter };
      const p: Profile = make();
      const rows = readRows(profileRowsOf(p));
      const periods = readPeriods(profilePeriodsOf(p));
      expect(profileRecordCounter).toEqual(before);
      const recordRows = p.levels.map((l) => ({
        price: l.price,
        tpoCount: l.tpoCount,
        volume: l.volume,
        letters: [...l.letters],
      }));
      const recordPeriods = p.periods.map((x) => ({
        high: x.high,
        low: x.low,
        startTime: x.startTime,
        endTime: x.endTime,
        letter: x.letter,
        ups: [...x.order.ups],
        downs: [...x.order.downs],
      }));
      expect(rows).toEqual(recordRows);
      expect(periods).toEqual(recordPeriods);
      // over the records (any other profile) the readers answer the same
      expect(readRows(levelRows(p.levels))).toEqual(recordRows);
      expect(readRows(profileRowsOf({ ...p }))).toEqual(recordRows);
      expect(readPeriods(periodList(p.periods))).toEqual(recordPeriods);
      expect(readPeriods(profilePeriodsOf({ ...p }))).toEqual(recordPeriods);
    });
  });

  it("profiles built one after another keep their own numbers", () => {
    // Enough profiles to need more than one block of memory, of different sizes,
    // and one too large to share a block.
    const lists = Array.from({ length: 200 }, (_, i) =>
      Array.from({ length: 20 + (i % 7) * 9 }, (_, j) =>
        bar(T0 + j * 10 * MIN, 100 + ((i * j) % 13) * 0.25, 101 + ((i + j) % 17) * 0.25, 10 + j),
      ),
    );
    lists.splice(100, 0, [bar(T0, 100, 500), bar(T0 + 30 * MIN, 300, 700)]);
    const read = (p: Profile) => [
      p.poc,
      p.vah,
      p.val,
      p.levels.map((l) => [l.tpoCount, l.volume]),
      p.periods.map((q) => [q.high, q.low, q.volume]),
    ];
    const eachAlone = lists.map((l) => read(buildProfile(l)));
    const built = lists.map((l) => buildProfile(l));
    expect(built.map(read)).toEqual(eachAlone);
  });

  it("counts each row's TPOs and letters from its periods across a price gap and past a period without rows", () => {
    const bars = [
      bar(T0, 100, 100.5),
      bar(T0 + 30 * MIN, 105, 105.25),
      bar(T0 + 60 * MIN, 103, 102), // low above high: the period has no rows
      bar(T0 + 90 * MIN, 100.25, 100.5),
    ];
    const p = buildProfile(bars);
    const other = buildProfile([bar(T0, 90, 95)]); // a build in between: the first keeps its own counts
    expect(p.levels.map((l) => [l.price, l.tpoCount, l.letters.join("")])).toEqual([
      [100, 1, "A"],
      [100.25, 2, "AD"],
      [100.5, 2, "AD"],
      [105, 1, "B"],
      [105.25, 1, "B"],
    ]);
    expect(p.periods.map((q) => q.letter)).toEqual(["A", "B", "C", "D"]);
    // equal counts: the row nearer the middle of the rows' range
    expect([p.tpoc, p.totalTpo, rowOutlineOf(p).largestTpo]).toEqual([100.5, 7, 2]);
    expect(p.valueAreaTpo).toBe(p.levels.filter((l) => l.inValueArea).reduce((n, l) => n + l.tpoCount, 0));
    expect(other.levels.every((l) => l.tpoCount === 1)).toBe(true);
  });

  it("never changes the bar list", () => {
    const bars = [bar(T0 + MIN, 100, 101), bar(T0, 100, 101)];
    const before = JSON.stringify(bars);
    buildProfile(bars);
    expect(JSON.stringify(bars)).toBe(before);
  });
});

describe("cachedProfile", () => {
  const bars = [bar(T0, 100, 101), bar(T0 + 30 * MIN, 100.5, 101.5)];

  it("answers the identical profile for the same list and an equal config", () => {
    const a = cachedProfile(bars, { periodMinutes: 30 });
    expect(cachedProfile(bars, { periodMinutes: 30 })).toBe(a);
    expect(cachedProfile(bars, {})).toBe(a); // the defaults are the same settings
    expect(cachedProfile([...bars], { periodMinutes: 30 })).not.toBe(a);
    expect(cachedProfile(bars, { periodMinutes: 15 })).not.toBe(a);
  });

  it("keys the label and the volume-at-price key", () => {
    const plain = cachedProfile(bars, {});
    const named = cachedProfile(bars, {}, "RTH");
    expect(named).not.toBe(plain);
    expect(named.label).toBe("RTH");
    expect(cachedProfile(bars, {}, "RTH")).toBe(named);
    expect(plain.label).toBeUndefined();
    const vapA = { key: "a", at: () => undefined };
    const withA = cachedProfile(bars, { vap: vapA });
    expect(withA).not.toBe(plain);
    expect(cachedProfile(bars, { vap: { key: "a", at: () => undefined } })).toBe(withA);
    expect(cachedProfile(bars, { vap: { key: "b", at: () => undefined } })).not.toBe(withA);
  });

  it.each<[string, ProfileConfigInput]>([
    ["tickSize", { tickSize: 0.5 }],
    ["pricePrecision", { pricePrecision: 3 }],
    ["periodMinutes", { periodMinutes: 15 }],
    ["valueAreaPercent", { valueAreaPercent: 0.5 }],
    ["valueAreaMetric", { valueAreaMetric: "volume" }],
    ["valueAreaExpansion", { valueAreaExpansion: "single" }],
    ["initialBalancePeriods", { initialBalancePeriods: 3 }],
    ["ticksPerLevel", { ticksPerLevel: 2 }],
    ["tpoCharacters", { tpoCharacters: "ABC" }],
    ["sessionStartMinuteUtc", { sessionStartMinuteUtc: 1 }],
    ["sessionEndMinuteUtc", { sessionEndMinuteUtc: 1439 }],
    ["sessionZone", { sessionZone: "UTC" }],
  ])("answers another profile for settings that differ in %s alone", (_name, change) => {
    const base: ProfileConfigInput = { sessionStartMinuteUtc: 0, sessionEndMinuteUtc: 1440 };
    const list = [...bars];
    const first = cachedProfile(list, base);
    const other = cachedProfile(list, { ...base, ...change });
    expect(other).not.toBe(first);
    expect(cachedProfile(list, { ...base, ...change })).toBe(other);
    expect(cachedProfile(list, base)).toBe(first);
  });

  it("keeps texts from running into each other in the key", () => {
    const a = cachedProfile(bars, { sessionZone: "UTC" }, "x");
    const b = cachedProfile(bars, { sessionZone: undefined }, "x|s3:UTC");
    expect(a).not.toBe(b);
  });

  it.each<[string, ProfileConfigInput, ProfileConfigInput]>([
    [
      "0 and -0",
      { sessionStartMinuteUtc: 0, sessionEndMinuteUtc: 1440 },
      { sessionStartMinuteUtc: -0, sessionEndMinuteUtc: 1440 },
    ],
    ["null and absent", { sessionZone: null as unknown as undefined }, {}],
  ])(
    "answers one profile for settings that write the same key (%s), also once pushed out of the front cache",
    (_name, a, b) => {
      const list = [...bars];
      const first = cachedProfile(list, a);
      expect(cachedProfile(list, b)).toBe(first);
      const others = Array.from({ length: 20 }, (_, i) => cachedProfile(list, { periodMinutes: i + 1 }));
      expect(new Set(others).size).toBe(20);
      expect(cachedProfile(list, a)).toBe(first);
      expect(cachedProfile(list, b)).toBe(first);
      others.forEach((p, i) => expect(cachedProfile(list, { periodMinutes: i + 1 })).toBe(p));
    },
  );

  describe("a new list that adds bars to an earlier one", () => {
    // An overnight window, 01:00 to 03:00 UTC; the day trades on from 14:00.
    const night: ProfileConfigInput = { sessionStartMinuteUtc: 60, sessionEndMinuteUtc: 180, sessionZone: "UTC" };
    const N0 = Date.UTC(2026, 5, 18, 1, 0);
    const early = () => [bar(N0, 100, 101), bar(N0 + 30 * MIN, 100.5, 102), bar(N0 + 60 * MIN, 99.75, 100.5)];
    const later = bar(T0, 104, 106);
    const inside = bar(N0 + 90 * MIN, 98, 99);
    const same = (a: Profile, b: Profile) =>
      expect({ levels: a.levels, periods: a.periods, poc: a.poc, vah: a.vah, val: a.val, total: a.totalTpo }).toEqual({
        levels: b.levels,
        periods: b.periods,
        poc: b.poc,
        vah: b.vah,
        val: b.val,
        total: b.totalTpo,
      });
    it.each<[string, ProfileConfigInput, (old: Bar[]) => Bar[], boolean]>([
      ["a bar after the window", night, (old) => [...old, later], true],
      ["no new bar (a copy)", night, (old) => [...old], true],
      ["a bar inside the window", night, (old) => [...old, inside], false],
      ["an earlier bar replaced", night, (old) => [old[0], bar(N0 + 30 * MIN, 100, 103), old[2], later], false],
      ["a bar before the window's last", night, (old) => [old[0], old[1], later, old[2]], false],
      ["no window", {}, (old) => [...old, later], false],
      ["volume at price", { ...night, vap: { key: "v", at: () => undefined } }, (old) => [...old, later], false],
    ])("%s", (_name, config, next, kept) => {
      const old = early();
      const first = cachedProfile(old, config, "ON");
      const bars = next(old);
      const now = cachedProfile(bars, config, "ON");
      expect(now === first).toBe(kept);
      // Either way it is what a build from the new list gives.
      same(now, buildProfile(bars, config));
      // A minute more after the window keeps the profile kept so far.
      if (kept) expect(cachedProfile([...bars, bar(T0 + MIN, 104, 105)], config, "ON")).toBe(now);
    });

    it.each<[string, ProfileConfigInput]>([
      ["without a window", {}],
      ["with a window", night],
    ])("keeps the profile of each list of a week so far (%s)", (_name, config) => {
      const days = [0, 1, 2].map((d) => [bar(N0 + d * 1440 * MIN, 100, 101), bar(T0 + d * 1440 * MIN, 103, 104)]);
      const lists = [days[0], days[0].concat(days[1]), days[0].concat(days[1], days[2])];
      const first = lists.map((l) => cachedProfile(l, config, "Week"));
      lists.forEach((l, i) => expect(cachedProfile(l, config, "Week")).toBe(first[i]));
    });

    it("keeps the label and the settings apart", () => {
      const old = early();
      const on = cachedProfile(old, night, "ON");
      const bars = [...old, later];
      expect(cachedProfile(bars, night, "Asia")).not.toBe(on);
      expect(cachedProfile(bars, { ...night, periodMinutes: 15 }, "ON")).not.toBe(on);
      expect(cachedProfile(bars, night, "ON")).toBe(on);
    });
  });

  it("WeakMemo computes once per object and key", () => {
    const memo = new WeakMemo<object, number>();
    const o = {};
    let calls = 0;
    expect(memo.get(o, "k", () => ++calls)).toBe(1);
    expect(memo.get(o, "k", () => ++calls)).toBe(1);
    expect(memo.get(o, "j", () => ++calls)).toBe(2);
    expect(memo.get({}, "k", () => ++calls)).toBe(3);
  });
});

describe("developing POC trail", () => {
  function profileOf(letterRows: string[][], tpoc: number): Pick<Profile, "levels" | "periods" | "tpoc"> {
    const letters = [...new Set(letterRows.flat())].sort();
    return {
      tpoc: asPrice(tpoc),
      levels: letterRows.map((ls, i) => ({
        ...rows([ls.length])[0],
        tickIndex: asRowIndex(i),
        price: asPrice(i),
        letters: ls,
      })),
      periods: letters.map((letter, index) => ({ index, letter }) as unknown as ProfilePeriod),
    };
  }

  it("lists periods whose developing POC differs from the final one, never the last period", () => {
    // A at rows 0-1, B at rows 1-3, C at rows 3-4, D at row 3
    const p = profileOf([["A"], ["A", "B"], ["B"], ["B", "C", "D"], ["C"]], 3);
    const t = tpocTrail(p);
    expect(t.current).toBe(3);
    // after A rows 0 and 1 tie at equal distance from the middle: the lower, row 0;
    // after B row 1 leads; after C rows 1 and 3 tie, equally near the middle 2: row 1;
    // D makes row 3 the final POC and, as the last period, is not listed.
    expect(t.trail).toEqual([
      { letter: "A", price: 0 },
      { letter: "B", price: 1 },
      { letter: "C", price: 1 },
    ]);
  });

  it("without rows or periods answers the profile's TPO POC and no trail", () => {
    expect(tpocTrail({ levels: [], periods: [], tpoc: asPrice(NaN) })).toEqual({ current: NaN, trail: [] });
  });
});
