import { describe, expect, it } from "vitest";
import { buildSetComposite } from "../../analytics/setComposite";
import { sampleDataset } from "../../chart/chartDefaults";
import type { ProfileGroup } from "../../chart/layout";
import { addProfileSet } from "../../chart/profileSets";
import { darkTheme } from "../../chart/themes";
import { vwapLevelLine } from "./levelList";
import { derive, firstStartPrefs, rthSet, testPrefs } from "./testing/refFixtures";
import {
  chartVwapValue,
  cumulativeFieldsOf,
  cumulativeInput,
  cumulativeSlots,
  cvdViewOf,
  liveVwapProfiles,
  vwapBands,
  vwapLiveMs,
  vwapViewOf,
} from "./volumeViews";

const now = Date.UTC(2026, 5, 17, 18);
const sample = sampleDataset(42, now);

describe("the cumulative profiles", () => {
  const base = {
    view: "multi",
    cumOn: true,
    cum2On: true,
    ccumOn: true,
    ccum2On: true,
    cumDock: "left",
    ccumDock: "right",
  } as const;

  it.each([
    ["both on, the second on the free side", base, ["cum:left", "cum2:right"]],
    ["the first off hides the second", { ...base, cumOn: false }, []],
    ["the second alone off", { ...base, cum2On: false }, ["cum:left"]],
    ["the composite view's own pair", { ...base, view: "composite" }, ["ccum:right", "ccum2:left"]],
    ["the composite's first off hides its second", { ...base, view: "composite", ccumOn: false }, []],
  ] as const)("%s", (_, prefs, want) => {
    const slots = cumulativeSlots(prefs).filter((s) => s !== null);
    expect(slots.map((s) => `${s.family}:${s.dock}`)).toEqual(want);
  });

  it("an empty range date counts as absent: both empty read the last N days", () => {
    const prefs = testPrefs({ cumRange: true, cumStart: "", cumEnd: "", cumDays: 3 });
    const d = derive(sample, prefs);
    const input = (patch: object) =>
      cumulativeInput(
        { ...cumulativeFieldsOf(prefs, "cum"), ...patch },
        d.sessionsInView,
        prefs.profileSets,
        1,
        d.baseConfig,
        0.25,
      );
    expect(input({}).range).toBeUndefined();
    expect(input({ start: "2026-06-01" }).range).toEqual({ start: "2026-06-01" });
    const ranged = buildSetComposite(input({}));
    const lastThree = buildSetComposite(input({ range: false }));
    expect(ranged).not.toBeNull();
    expect(ranged!.totalVolume).toBe(lastThree!.totalVolume);
    // The last three sessions, not the whole history.
    const all = buildSetComposite(input({ range: false, days: 400 }));
    expect(all!.totalVolume).toBeGreaterThan(ranged!.totalVolume);
    // Zero days still reads the newest session.
    expect(buildSetComposite(input({ range: false, days: 0 }))!.totalVolume).toBeGreaterThan(0);
  });
});

describe("the VWAP view", () => {
  const weekSets = addProfileSet([rthSet], "rth", "blue", "week", now);
  const prefs = testPrefs({ profileSets: weekSets, showVwap: true });
  const groups = derive(sample, prefs).dayGroups;
  const view = (vwapSets: readonly string[], live = new Set<never>()) =>
    vwapViewOf(
      groups,
      { vwapSets, vwapWidth: 2, vwapBandWidth: 1, vwapBandCount: 2, vwapBandColors: [], chartMode: "dark" },
      darkTheme,
      live,
    );
  const columns = (g: readonly ProfileGroup[]) => g.flatMap((x) => x.cols);

  it("takes every day column of the listed sets and never a span column", () => {
    const span = columns(groups).filter((c) => c.span !== undefined);
    const days = columns(groups).filter((c) => c.span === undefined && c.setId === "rth");
    expect(span.length).toBeGreaterThan(0);
    for (const sets of [[], ["rth"]]) {
      const v = view(sets)!;
      expect(span.some((c) => v.byProfile.has(c.profile))).toBe(false);
      expect(days.filter((c) => c.profile.periods.length > 0).every((c) => v.byProfile.has(c.profile))).toBe(true);
    }
    expect(view(["on"])).toBeUndefined();
  });

  it("keeps each column's steps with its profile: a second view reuses them", () => {
    const a = view([])!;
    const b = view([])!;
    const p = [...a.byProfile.keys()][0]!;
    expect(b.byProfile.get(p)!.steps).toBe(a.byProfile.get(p)!.steps);
  });

  it.each([
    [2, ["#123456"], ["#123456", darkTheme.vwap]],
    [3, ["#111111", "", "#333333"], ["#111111", darkTheme.vwap, "#333333"]],
    [5, [], [darkTheme.vwap, darkTheme.vwap, darkTheme.vwap]],
    [0, ["#111111"], []],
  ])("%d bands over %j take %j", (count, colors, want) => {
    const bands = vwapBands(count, colors, darkTheme.vwap, "dark");
    expect(bands.map((b) => b.color)).toEqual(want);
    expect(bands.map((b) => b.mult)).toEqual([1, 2, 3].slice(0, want.length));
  });

  it("marks the newest columns live only while a feed runs and their last period ended within 90 s", () => {
    const newest = groups[groups.length - 1]!;
    const end = Math.max(...newest.cols.map((c) => c.profile.periods.at(-1)?.endTime ?? 0));
    const live = (feed: boolean, at: number) => [...liveVwapProfiles(groups, feed, at)];
    expect(live(true, end + vwapLiveMs).length).toBeGreaterThan(0);
    expect(live(true, end + vwapLiveMs).every((p) => newest.cols.some((c) => c.profile === p))).toBe(true);
    expect(live(true, end + vwapLiveMs + 1)).toEqual([]);
    expect(live(false, end)).toEqual([]);
  });
});

describe("the chart's VWAP value", () => {
  const prefs = testPrefs({ showVwap: true });
  const d = derive(sample, prefs);
  const value = (composite: boolean, on: boolean, period = 3) =>
    chartVwapValue({
      focus: d.focusProfile,
      composite,
      anchor: { on, period },
      sessions: d.sessionsInView,
      focusIndex: d.focusIndex,
      window: d.activeWindow,
      afterCloseOn: prefs.afterCloseOn,
    });

  it("is the focus VWAP, anchored at a period only outside the composite view", () => {
    const plain = value(false, false)!;
    expect(plain).toEqual({ price: d.focusProfile!.vwap, anchoredPeriod: null });
    expect(vwapLevelLine(plain).label).toBe("VWAP");
    const anchored = value(false, true)!;
    expect(anchored.anchoredPeriod).toBe(3);
    expect(anchored.price).not.toBe(plain.price);
    expect(vwapLevelLine(anchored).label).toBe("aVWAP·P3");
    // The composite view shows the plain VWAP whatever the switch says.
    expect(value(true, true)).toEqual(plain);
  });
});

describe("the CVD strip", () => {
  const prefs = { ...firstStartPrefs, cvdOn: true };
  it("shows only with aggressor sides and the switch on", () => {
    expect(cvdViewOf(prefs, false)).toBeUndefined();
    expect(cvdViewOf({ ...prefs, cvdOn: false }, true)).toBeUndefined();
    expect(cvdViewOf(prefs, true)).toMatchObject({ width: prefs.cvdLineWidth, height: prefs.cvdStripHeight });
  });
});
