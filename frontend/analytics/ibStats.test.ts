import { describe, expect, it } from "vitest";
import {
  ibExtensionStats,
  ibExtensionZones,
  ibRetraceLines,
  ibRetraceStats,
  ibZonesLabel,
  latestIbProfile,
  usableIbWidth,
} from "./ibStats";
import type { Profile } from "./profile";
import { testSession, type TestPeriod } from "./testProfiles";

/** A day whose IB (the first two periods) spans [ibLow, ibHigh], then the later periods as [low, high]. */
function ibDay(ibLow: number, ibHigh: number, later: readonly (readonly [number, number])[] = [[ibLow, ibHigh]]) {
  const periods: TestPeriod[] = [
    [ibLow, ibHigh, ibLow, ibHigh],
    [ibHigh, ibHigh, ibLow, ibLow],
    ...later.map(([low, high]): TestPeriod => [low, high, low, high]),
  ];
  return testSession(periods);
}

describe("IB extension statistics", () => {
  // Up extensions in IB widths (IB 100-102): sorted 0, 0, 0, 0.5, 1, 1, 1.5, 2.
  const ups = [0, 0.5, 1, 1.5, 2, 0, 0, 1];
  const days = ups.map((u) => ibDay(100, 102, [[101, 102 + 2 * u]]));
  const target = ibDay(200, 204, [[201, 203]]);

  it("needs eight usable days before the target; seven give none", () => {
    expect(ibExtensionStats([...days.slice(1), target])).toBeNull();
    expect(ibExtensionStats([...days, target])).toEqual({
      n: 8,
      upMid: 0.75,
      upStretch: expect.closeTo(1.3, 12),
      downMid: 0,
      downStretch: 0,
    });
  });

  it("leaves out days whose IB is the whole session, and the target itself", () => {
    const whole = testSession([
      [100, 110, 100, 110],
      [110, 110, 100, 100],
    ]);
    expect(usableIbWidth(whole)).toBeNull();
    expect(usableIbWidth(days[0])).toBe(2);
    expect(ibExtensionStats([...days.slice(1), whole, target])).toBeNull();
    expect(ibRetraceStats([whole])).toEqual([]);
  });

  it("lays the statistics around the target's IB", () => {
    const stats = ibExtensionStats([...days, target])!;
    const zones = ibExtensionZones(target, stats)!;
    expect(zones.ib).toBe(4);
    expect(zones.up).toEqual({ mid: 207, stretch: expect.closeTo(209.2, 9) });
    expect(zones.down).toEqual({ mid: 200, stretch: 200 });
    expect(ibExtensionZones(target, null)).toBeNull();
    expect(ibZonesLabel(stats.n)).toBe("IB ext · 8d");
  });
});

describe("ibRetraceStats", () => {
  const profiles = [
    // up break, then back to the IB midpoint (retrace 0.5)
    ibDay(100, 102, [
      [101.5, 104],
      [101.5, 103],
      [101, 102],
    ]),
    ibDay(100, 102, [[99, 103]]), // both ends
    ibDay(100, 102, [[100.5, 101.5]]), // inside
    ibDay(100, 102, [[98, 100.5]]), // down break in the last period: no retrace value
    ibDay(100, 101, [[101.5, 103]]), // small IB, broke by more than its width
    ibDay(100, 104, [[101, 103]]), // large IB, inside
  ];

  it("tallies ends broken, retraces and small against large IB days", () => {
    const rows = Object.fromEntries(ibRetraceStats(profiles).map((r) => [r.id, [r.hits, r.n]]));
    expect(rows).toEqual({
      "ib-ext-one": [3, 6],
      "ib-ext-both": [1, 6],
      "ib-ext-inside": [2, 6],
      "ib-retrace-25": [1, 1],
      "ib-retrace-50": [1, 1],
      "ib-retrace-75": [0, 1],
      "ib-small-bigbreak": [1, 1],
      "ib-small-inside": [0, 1],
      "ib-large-bigbreak": [0, 1],
      "ib-large-inside": [1, 1],
    });
  });

  it("writes the lines, each only when one of its parts has a row", () => {
    expect(ibRetraceLines(ibRetraceStats(profiles))).toEqual([
      "Extended beyond: one end 3/6 · both ends 1/6 · inside 2/6",
      "Retraced after a one-end break: a quarter 1/1 · half 1/1 · three quarters 0/1",
      "Small IB days: broke by more than their IB 1/1 · stayed inside 0/1",
      "Large IB days: broke by more than their IB 0/1 · stayed inside 1/1",
    ]);
    // Equal IB widths: no day is small or large.
    expect(ibRetraceLines(ibRetraceStats(profiles.slice(1, 3)))).toEqual([
      "Extended beyond: one end 0/2 · both ends 1/2 · inside 1/2",
    ]);
    expect(ibRetraceLines([])).toEqual([]);
  });
});

describe("latestIbProfile", () => {
  type P = Profile & { name: string };
  const shape = (name: string, config: object, usable = true): P =>
    ({
      name,
      levels: [{}],
      periods: usable ? [{}, {}, {}] : [{}, {}],
      ibHigh: 102,
      ibLow: 100,
      config: { initialBalancePeriods: 2, periodMinutes: 30, ...config },
    }) as unknown as P;
  const rth = { sessionStartMinuteUtc: 870, sessionEndMinuteUtc: 1260 };
  const rthShort = { sessionStartMinuteUtc: 870, sessionEndMinuteUtc: 1200 };
  const hourly = { ...rth, periodMinutes: 60 };
  const group = (...profiles: (P | null)[]) => ({ cols: profiles.map((profile) => ({ profile })) });
  const names = (r: ReturnType<typeof latestIbProfile<P>>) =>
    r && { target: r.target.name, sample: r.sample.map((p) => p.name), available: r.available };

  it("takes the newest group's last column, or an earlier one of the same shape with a usable IB", () => {
    expect(names(latestIbProfile([group(shape("a", rth)), group(shape("x", hourly), shape("t", rth))]))).toEqual({
      target: "t",
      sample: ["a"],
      available: 1,
    });
    const fallback = latestIbProfile([group(shape("a", rth)), group(shape("t", rth), shape("last", rth, false))]);
    expect(names(fallback)!.target).toBe("t");
    expect(latestIbProfile([group(shape("h", hourly), shape("last", rth, false))])).toBeNull();
    expect(latestIbProfile([])).toBeNull();
  });

  it("samples one profile of the same shape per earlier group, else one with the same start", () => {
    const r = latestIbProfile([
      group(shape("loose1", rthShort), shape("exact1", rth)),
      group(shape("loose2", rthShort)),
      group(shape("hourly3", hourly), null),
      group(shape("t", rth)),
    ]);
    expect(names(r)).toEqual({ target: "t", sample: ["exact1", "loose2"], available: 2 });
  });
});
