import { describe, expect, it } from "vitest";
import type { VapSource } from "../../analytics/profileConfig";
import type { Session } from "../../analytics/sessions";
import { tradingDayKey } from "../../analytics/exchangeTime";
import { TEST_DAY, TEST_MIN, TEST_T0, testBars, type TestPeriod } from "../../analytics/testProfiles";
import { createDayBases, type DayBasesInput } from "./dayBases";
import { rthSet, testDataset } from "./testing/refFixtures";

/** A day of four half-hour periods around `mid`. */
const dayAround = (mid: number): TestPeriod[] => [
  [mid, mid + 2, mid - 1, mid + 1],
  [mid + 1, mid + 3, mid, mid + 2],
  [mid + 2, mid + 2, mid - 2, mid - 1],
  [mid - 1, mid + 1, mid - 3, mid],
];

const days = [100, 104, 98, 103, 110, 107].map(dayAround);

function inputOf(sessions: readonly Session[], patch: Partial<DayBasesInput> = {}): DayBasesInput {
  return {
    sessions,
    sets: [rthSet],
    vaPercent: 70,
    metric: "tpo",
    ibPeriods: 2,
    tickMult: 1,
    baseConfig: { tickSize: 0.25, pricePrecision: 2 },
    afterCloseOn: false,
    ...patch,
  };
}

/** What a builder with nothing kept answers. */
const fresh = (input: DayBasesInput) => createDayBases()(input);

describe("the day bases builder", () => {
  it("answers the same day objects again for the same sessions and settings", () => {
    const build = createDayBases();
    const { sessions } = testDataset(days);
    const first = build(inputOf(sessions));
    expect(first).toHaveLength(days.length);
    const again = build(inputOf([...sessions]));
    again.forEach((d, i) => expect(d).toBe(first[i]));
  });

  it("after a live batch keeps the older days and answers what a new builder answers", () => {
    const build = createDayBases();
    const { sessions } = testDataset(days);
    const first = build(inputOf(sessions));
    // The newest session gains a period: a new session object with new bars.
    const grown = testDataset([...days.slice(0, -1), [...days[days.length - 1], [107, 112, 106, 111]]]).sessions;
    const live = [...sessions.slice(0, -1), grown[grown.length - 1]];
    const next = build(inputOf(live));
    expect(next).toEqual(fresh(inputOf(live)));
    next.slice(0, -1).forEach((d, i) => expect(d).toBe(first[i]));
    expect(next[next.length - 1]).not.toBe(first[first.length - 1]);
    expect(next[next.length - 1].sets[0].high).toBe(112);
  });

  it("reads a session again when a neighbour changes, a session is dropped, or a setting changes", () => {
    const build = createDayBases();
    const all = testDataset(days).sessions;
    const before = build(inputOf(all.slice(0, 4)));
    // A new session after the newest: its neighbour is new.
    const appended = build(inputOf(all.slice(0, 5)));
    expect(appended).toEqual(fresh(inputOf(all.slice(0, 5))));
    appended.slice(0, 4).forEach((d, i) => expect(d).toBe(before[i]));
    // The oldest dropped: the next day's previous day is gone.
    const dropped = build(inputOf(all.slice(1, 5)));
    expect(dropped).toEqual(fresh(inputOf(all.slice(1, 5))));
    expect(dropped[0].sets[0].priorHigh).toBeUndefined();
    // Another value-area share.
    const wider = build(inputOf(all.slice(1, 5), { vaPercent: 95 }));
    expect(wider).toEqual(fresh(inputOf(all.slice(1, 5), { vaPercent: 95 })));
    expect(wider[0]).not.toBe(dropped[0]);
  });

  it("builds the profiles again when the volume rows behind them change their key", () => {
    const build = createDayBases();
    const { sessions } = testDataset(days);
    const vap = (key: string): VapSource => ({ key, at: () => null });
    const withVap = (key: string) =>
      inputOf(sessions, { baseConfig: { tickSize: 0.25, pricePrecision: 2, vap: vap(key) } });
    const first = build(withVap("a"));
    // A new source object under the same key reads the same rows.
    build(withVap("a")).forEach((d, i) => expect(d).toBe(first[i]));
    const changed = build(withVap("b"));
    expect(changed).toEqual(fresh(withVap("b")));
    changed.forEach((d, i) => expect(d.sets[0].profile).not.toBe(first[i].sets[0].profile));
  });

  it("reads a day again when the next session brings bars its set's window reaches", () => {
    // A set from midnight to 20:00 takes the next trading day's first evening hours.
    const late = { ...rthSet, id: "late", name: "Late", sessionStart: 0, sessionEnd: 1200 };
    const build = createDayBases();
    const { sessions } = testDataset(days.slice(0, 4));
    const before = build(inputOf(sessions, { sets: [late] }));
    const evening = TEST_T0 + 3 * TEST_DAY + 9 * 60 * TEST_MIN;
    const bars = [{ time: evening, open: 104, high: 150, low: 104, close: 105, volume: 100 }, ...testBars(4, days[4])];
    const key = tradingDayKey(bars[bars.length - 1].time);
    expect(tradingDayKey(evening)).toBe(key);
    const next: Session = { key, label: key.slice(5), bars };
    const after = build(inputOf([...sessions, next], { sets: [late] }));
    expect(after).toEqual(fresh(inputOf([...sessions, next], { sets: [late] })));
    expect(before[3].sets[0].high).toBeLessThan(150);
    expect(after[3].sets[0].high).toBe(150);
  });
});
