import { describe, expect, it } from "vitest";
import { profileBuildCounter } from "../../analytics/profile";
import { generateDays } from "../../analytics/sample";
import { splitSessions } from "../../analytics/sessions";
import { allDateGroupsShown, defaultSetStyle, type ProfileSet } from "../profileSets";
import { buildDayGroups, createDayGroupsMemo, type DayGroupsInput } from "./dayGroups";

// Three UTC days of sample bars (2026-06-15 .. 17), as the sample source splits them.
const sessions = splitSessions(generateDays({ days: 3, startDate: "2026-06-15", seed: 7, basePrice: 5300 }));

const set = (over: Partial<ProfileSet>): ProfileSet => ({
  id: "rth",
  name: "RTH",
  enabled: true,
  color: "#ff0000",
  sessionStart: 570,
  sessionEnd: 960,
  periodMinutes: 30,
  ticksPerLevel: 1,
  display: allDateGroupsShown,
  style: defaultSetStyle,
  ...over,
});

const input = (over: Partial<DayGroupsInput>): DayGroupsInput => ({
  sessions,
  sets: [set({})],
  vaPercent: 70,
  metric: "tpo",
  ibPeriods: 2,
  chartMode: "dark",
  tickMult: 1,
  expandOverrides: new Map(),
  baseConfig: { tickSize: 0.25, pricePrecision: 2 },
  afterCloseOn: false,
  ...over,
});

describe("buildDayGroups", () => {
  it("gives each session a group of the enabled day sets, dated M/D/YY, with the set's profile", () => {
    const groups = buildDayGroups(
      input({ sets: [set({}), set({ id: "on", name: "ON", sessionStart: 960, sessionEnd: 570, color: "#000000" })] }),
    );
    expect(groups.map((g) => g.date)).toEqual(["6/15/26", "6/16/26", "6/17/26"]);
    expect(groups.map((g) => g.label)).toEqual(["Jun 15", "Jun 16", "Jun 17"]);
    const [rth, on] = groups[1].cols;
    expect([rth.setId, on.setId]).toEqual(["rth", "on"]);
    expect(rth.profile.label).toBe("RTH");
    expect(rth.profile.periods).toHaveLength(13);
    expect(rth.profile.config).toMatchObject({ periodMinutes: 30, valueAreaPercent: 0.7, sessionStartMinuteUtc: 570 });
    expect(groups[1].bars).toBe(sessions[1].bars);
  });

  it("draws a set that shows only today on the newest session alone", () => {
    const today = set({
      id: "now",
      display: { today: true, yesterday: false, thisWeek: false, thisMonth: false, everythingElse: false },
    });
    const groups = buildDayGroups(input({ sets: [set({ display: { today: false } }), today] }));
    expect(groups.map((g) => g.cols.map((c) => c.setId))).toEqual([["rth"], ["rth"], ["now"]]);
  });

  it("shows the expanded part on the recent days only, unless the day's override says otherwise", () => {
    const style = { ...defaultSetStyle, showExpanded: true, expandRecentDays: 2 };
    const expanded = (overrides: Map<string, boolean>) =>
      buildDayGroups(input({ sets: [set({ style })], expandOverrides: overrides })).map(
        (g) => g.cols[0].style!.showExpanded,
      );
    expect(expanded(new Map())).toEqual([false, true, true]);
    expect(
      expanded(
        new Map([
          ["rth|6/15/26", true],
          ["rth|6/17/26", false],
        ]),
      ),
    ).toEqual([true, true, false]);
  });

  it("multiplies the set's ticks by the tick multiplier and adapts colours to the chart mode", () => {
    const groups = buildDayGroups(
      input({
        sets: [set({ ticksPerLevel: 2, style: { ...defaultSetStyle, cLetter: "#ffffff" } })],
        tickMult: 4,
        chartMode: "light",
      }),
    );
    const col = groups[0].cols[0];
    expect(col.profile.config.ticksPerLevel).toBe(8);
    expect(col.color).toBe("#ff0000");
    expect(col.style!.cLetter).toBe("#000000");
  });

  it("drops columns without rows and groups without columns; disabled sets give nothing", () => {
    const withEmpty = [...sessions, { key: "2026-06-18", label: "Jun 18", bars: [] }];
    const groups = buildDayGroups(input({ sessions: withEmpty, sets: [set({})] }));
    expect(groups.map((g) => g.date)).toEqual(["6/15/26", "6/16/26", "6/17/26"]);
    expect(groups.every((g) => g.cols.length === 1)).toBe(true);
    expect(buildDayGroups(input({ sets: [set({ enabled: false })] }))).toEqual([]);
  });

  it("puts a week set's volume-only composite on the week's last session only, after the day sets of that day", () => {
    const week = set({ id: "wk", name: "Weekly RTH", span: "week", color: "#00c853" });
    const groups = buildDayGroups(input({ sets: [week, set({})] }));
    expect(groups.map((g) => g.cols.map((c) => c.setId))).toEqual([["rth"], ["rth"], ["wk", "rth"]]);
    const col = groups[2].cols[0];
    const days = groups.map((g) => g.cols[g.cols.length - 1].profile);
    expect(col.span).toBe("week");
    expect(col.profile.label).toBe("Weekly RTH");
    expect(col.profile.totalVolume).toBeCloseTo(
      days.reduce((v, p) => v + p.totalVolume, 0),
      3,
    );
    expect(col.endTime).toBe(days[2].periods[days[2].periods.length - 1].endTime);
    expect(col.style).toMatchObject({ showTpo: false, showExpanded: false, volMode: "total" });
    // The same members answer the same composite.
    expect(buildDayGroups(input({ sets: [week, set({})] }))[2].cols[0].profile).toBe(col.profile);
  });
});

describe("createDayGroupsMemo", () => {
  it("answers the same list, building no profile, while the inputs are the same", () => {
    const memo = createDayGroupsMemo();
    const i = input({});
    const first = memo(i);
    const built = profileBuildCounter.built;
    expect(memo(i)).toBe(first);
    expect(memo({ ...i })).toBe(first);
    expect(profileBuildCounter.built).toBe(built);
    expect(memo({ ...i, vaPercent: 60 })).not.toBe(first);
  });

  it("after a live append to the newest session rebuilds the newest days only, as a full build would", () => {
    const sets = [
      set({ id: "on", name: "ON", sessionStart: 960, sessionEnd: 570 }),
      set({}),
      set({ id: "wk", name: "Weekly RTH", span: "week" }),
    ];
    const memo = createDayGroupsMemo();
    // The newest day has traded until 15:00 so far: its next minute lies inside the RTH window.
    const whole = sessions[sessions.length - 1];
    const last = { ...whole, bars: whole.bars.filter((b) => new Date(b.time).getUTCHours() < 15) };
    const first = input({ sets, sessions: [...sessions.slice(0, -1), last] });
    const before = memo(first);
    const bar = last.bars[last.bars.length - 1];
    const live = [...sessions.slice(0, -1), { ...last, bars: [...last.bars, { ...bar, time: bar.time + 60_000 }] }];
    const after = memo({ ...first, sessions: live });
    expect(after).toEqual(buildDayGroups({ ...first, sessions: live }));
    expect(after[0]).toBe(before[0]);
    expect(after[2]).not.toBe(before[2]);
    const profileOf = (groups: typeof after, id: string) => groups[2].cols.find((c) => c.setId === id)!.profile;
    expect(profileOf(after, "wk")).not.toBe(profileOf(before, "wk"));
    expect(profileOf(after, "rth")).not.toBe(profileOf(before, "rth"));
    // The overnight set's window leaves the new minute out: its profile is the one it had.
    expect(profileOf(after, "on")).toBe(profileOf(before, "on"));
    // A new session moves every age: everything is built again.
    const more = [...live, { ...last, key: "2026-06-18", label: "Jun 18", bars: [] }];
    expect(memo({ ...first, sessions: more })).toEqual(buildDayGroups({ ...first, sessions: more }));
  });
});
