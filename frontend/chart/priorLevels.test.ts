import { describe, expect, it } from "vitest";
import { exchangeTimeZone } from "../analytics/exchangeTime";
import { cachedProfile, type Profile } from "../analytics/profile";
import { generateDays } from "../analytics/sample";
import { sessionBars, splitSessions } from "../analytics/sessions";
import {
  isoWeekId,
  priorDaySetFor,
  priorLevelLines,
  priorLevels,
  priorPeriodRefs,
  priorWeekComposite,
  type PriorLevel,
} from "./priorLevels";
import { defaultProfileSets, type ProfileSet } from "./profileSets";

describe("isoWeekId", () => {
  it.each([
    ["2020-12-31", 202053],
    ["2021-01-01", 202053],
    ["2021-01-03", 202053],
    ["2021-01-04", 202101],
    ["2024-12-30", 202501],
    ["2026-06-17", 202625],
  ])("%s is week %i", (date, id) => {
    expect(isoWeekId(Date.parse(`${date}T00:00:00Z`))).toBe(id);
  });
});

// RTH profiles of Mon 2020-12-28 .. Fri 2021-01-01 (ISO week 53) and Mon 2021-01-04 (week 1).
const sessions = splitSessions(generateDays({ days: 6, startDate: "2020-12-28", seed: 3, basePrice: 3700 }));
const config = { tickSize: 0.25, pricePrecision: 2, sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960 };
const days: Profile[] = sessions.map((_, i) =>
  cachedProfile(sessionBars(sessions, i, 570, 960, exchangeTimeZone, true), {
    ...config,
    sessionZone: exchangeTimeZone,
  }),
);

describe("prior-period levels across a new year", () => {
  it("takes week 53 as the prior week of week 1, over its five sessions", () => {
    expect(sessions.map((s) => s.key)).toEqual([
      "2020-12-28",
      "2020-12-29",
      "2020-12-30",
      "2020-12-31",
      "2021-01-01",
      "2021-01-04",
    ]);
    const week = priorWeekComposite(days)!;
    expect([week.id, week.first, week.last]).toEqual([202053, 0, 4]);
    expect(week.profile.rangeHigh).toBe(Math.max(...days.slice(0, 5).map((p) => p.rangeHigh)));
    expect(priorPeriodRefs(days).map((r) => r.key)).toEqual([
      "weekly:202053:vah",
      "weekly:202053:poc",
      "weekly:202053:val",
    ]);
  });

  it("keeps the prior week's composite for a new list with the same members, and builds it again when one changes", () => {
    const week = priorWeekComposite(days)!;
    // A live batch: the newest day is a new profile, the prior week's are the same objects.
    const newest = cachedProfile(sessionBars(sessions, 5, 570, 960, exchangeTimeZone, true).slice(0, 1000), {
      ...config,
      sessionZone: exchangeTimeZone,
    });
    expect(priorWeekComposite([...days.slice(0, 5), newest])!.profile).toBe(week.profile);
    // A member replaced (a day cut at 16:00 UTC, early in its session): its own composite.
    const shorter = cachedProfile(sessionBars(sessions, 2, 570, 960, exchangeTimeZone, true).slice(0, 960), {
      ...config,
      sessionZone: exchangeTimeZone,
    });
    const changed = [...days.slice(0, 2), shorter, ...days.slice(3)];
    const again = priorWeekComposite(changed)!;
    expect(again.profile).not.toBe(week.profile);
    expect(again.profile.rangeHigh).toBe(Math.max(...changed.slice(0, 5).map((p) => p.rangeHigh)));
    expect(again.profile.rangeLow).toBe(Math.min(...changed.slice(0, 5).map((p) => p.rangeLow)));
  });

  it("gives the prior day's levels from the session before the newest, and none with one session", () => {
    const levels = priorLevels(days);
    const day = levels.filter((l) => l.period === "day");
    expect(day.map((l) => l.kind)).toEqual(["high", "low", "vah", "val", "poc", "vpoc"]);
    expect(day[0].price).toBe(days[4].rangeHigh);
    expect(day[0].label).toMatch(/^pdH \d/);
    expect(levels.some((l) => l.period === "week")).toBe(true);
    expect(priorLevels(days.slice(0, 1))).toEqual([]);
  });
});

describe("the drawn prior levels", () => {
  const level = (kind: "high" | "low", crossed: boolean): PriorLevel => ({
    key: `prior:day:${kind}:1`,
    period: "day",
    kind,
    price: kind === "high" ? 10 : 5,
    label: kind,
    originIndex: 0,
    originEnd: 0,
    crossed,
  });
  const levels = [level("high", true), level("low", false)];
  const choice = (priorCrossed: "keep" | "remove" | "dim") => ({
    priorLevelsOn: true,
    priorLevelSet: ["day:high", "day:low"],
    priorCrossed,
    priorLineWidth: 2,
    refLineColors: { priorHigh: "#010203", priorLow: "set" },
  });

  it.each([
    ["keep", ["high", "low"], [false, false]],
    ["remove", ["low"], [false]],
    ["dim", ["high", "low"], [true, false]],
  ] as const)("a level traded through with %s", (rule, kinds, dimmed) => {
    const lines = priorLevelLines(levels, [], choice(rule));
    expect(lines.map((l) => l.level.kind)).toEqual(kinds);
    expect(lines.map((l) => l.dimmed)).toEqual(dimmed);
  });

  it("colours by kind, a colour that is no hex falling back to the prior colour; chosen kinds only", () => {
    const lines = priorLevelLines(levels, [], choice("keep"));
    expect(lines.map((l) => l.color)).toEqual(["#010203", "#8fb3d9"]);
    expect(priorLevelLines(levels, [], { ...choice("keep"), priorLevelSet: ["day:low"] })).toHaveLength(1);
    expect(priorLevelLines(levels, [], { ...choice("keep"), priorLevelsOn: false })).toEqual([]);
  });

  it("takes the prior-day set: the chosen one, else the enabled RTH day set, else the first day set", () => {
    const rth = defaultProfileSets[0];
    const on: ProfileSet = { ...rth, id: "on", sessionStart: 960, sessionEnd: 570 };
    const week: ProfileSet = { ...rth, id: "wk", span: "week" };
    expect(priorDaySetFor([on, rth, week], "wk")?.id).toBe(rth.id);
    expect(priorDaySetFor([on, rth], "on")?.id).toBe("on");
    expect(priorDaySetFor([on, { ...rth, enabled: false }], null)?.id).toBe("on");
    expect(priorDaySetFor([week], null)).toBeNull();
  });
});
