import { describe, expect, it } from "vitest";
import { profileBuildCounter } from "../../analytics/profile";
import type { Session } from "../../analytics/sessions";
import { emptyDataset, sampleDataset, type ChartDataset } from "../chartDefaults";
import { updateProfileSetStyle } from "../profileSets";
import { allOffPrefs } from "../../chart-window/prefs/chartPrefs";
import { createChartPipeline, type ChartPipelineInput } from "./pipeline";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../../chart-window/prefs/viewPrefs";

// Wednesday 2026-06-17, 14:00 in New York: 26 sample sessions up to that day.
const now = Date.UTC(2026, 5, 17, 18);
const dataset = sampleDataset(42, now);
const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const firstStart = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;

function pipeline() {
  const run = createChartPipeline();
  return (prefs: ChartViewPrefs, over: Partial<ChartPipelineInput> = {}) =>
    run({ dataset, prefs, now: () => now, ...over });
}

/** The profiles built while `f` runs. */
function builds(f: () => void): number {
  const before = profileBuildCounter.built;
  f();
  return profileBuildCounter.built - before;
}

/** The dataset after a live bar was appended to its newest session. */
function appended(ds: ChartDataset): ChartDataset {
  const sessions = [...ds.sessions];
  const last = sessions[sessions.length - 1];
  const bar = last.bars[last.bars.length - 1];
  const step = bar.time - last.bars[last.bars.length - 2].time;
  const next: Session = { ...last, bars: [...last.bars, { ...bar, time: bar.time + step, close: bar.close + 0.25 }] };
  sessions[sessions.length - 1] = next;
  return { ...ds, sessions };
}

describe("the chart pipeline", () => {
  it("builds the multi view from the first-start settings: a main profile per session, a group per day", () => {
    const d = pipeline()(firstStart);
    expect(d.camKey).toBe("multi");
    expect(d.mainProfiles).toHaveLength(dataset.sessions.length);
    expect(d.groups).toBe(d.dayGroups);
    expect(d.groups.length).toBe(dataset.sessions.length);
    expect(d.focusIndex).toBe(d.newestIndex);
    expect(d.keyBounds).toEqual({ min: dataset.sessions[0].key, max: dataset.sessions.at(-1)!.key });
    const bars = dataset.sessions.at(-1)!.bars;
    expect(d.currentPrice).toBe(bars[bars.length - 1].close);
  });

  it.each([
    ["the theme", { themeName: "calm" }],
    ["the chart's light mode", { chartMode: "light" }],
    ["colours laid over the theme", { styleOverrides: { vwap: "#123456" } }],
    ["a display option", { display: { ...firstStart.display, showVolumeNumbers: false } }],
    ["a set's colour", { profileSets: updateProfileSetStyle(firstStart.profileSets, "rth", { cVolHigh: "#010101" }) }],
    ["the composite's style", { compositeStyle: { ...firstStart.compositeStyle, cLetter: "#ababab" } }],
    ["a reference switch", { autoRefsOn: true, priorLevelsOn: true }],
  ])("a change of %s builds no profile and keeps the prior-period references", (_name, patch) => {
    const derive = pipeline();
    const before = derive(firstStart);
    const weekly = before.weeklyRefs();
    const full = before.fullDayProfiles();
    const changed = patchedPrefs(firstStart, patch);
    let after = before;
    expect(builds(() => (after = derive(changed)))).toBe(0);
    expect(after.fullDayProfiles()).toBe(full);
    expect(after.weeklyRefs()).toBe(weekly);
  });

  it("a set's value-area metric rebuilds that set's profiles only", () => {
    const derive = pipeline();
    const before = derive(firstStart);
    const sets = updateProfileSetStyle(firstStart.profileSets, "rth", { valueAreaMetric: "volume" });
    let after = before;
    const n = builds(() => (after = derive(patchedPrefs(firstStart, { profileSets: sets }))));
    expect(n).toBeGreaterThan(0);
    const col = (g: (typeof before.groups)[number], id: string) => g.cols.find((c) => c.setId === id)?.profile;
    // Yesterday: the RTH set of the first start does not show today.
    const last = before.groups.length - 2;
    expect(col(before.groups[last], "rth")).toBeDefined();
    expect(col(after.groups[last], "rth")).not.toBe(col(before.groups[last], "rth"));
    const others = before.groups[last].cols.filter((c) => c.setId !== "rth" && c.span === undefined);
    expect(others.length).toBeGreaterThan(0);
    for (const c of others) expect(col(after.groups[last], c.setId!)).toBe(c.profile);
    expect(after.mainProfiles).toBe(before.mainProfiles);
  });

  it("a live append rebuilds the newest session's profiles only", () => {
    const derive = pipeline();
    const before = derive(firstStart);
    const live = appended(dataset);
    let after = before;
    const n = builds(() => (after = derive(firstStart, { dataset: live })));
    const daySets = firstStart.profileSets.filter((s) => s.enabled && s.span === undefined).length;
    expect(n).toBeGreaterThan(0);
    expect(n).toBeLessThanOrEqual(daySets + 1);
    const k = before.mainProfiles.length - 1;
    expect(after.mainProfiles.slice(0, k)).toEqual(before.mainProfiles.slice(0, k));
    after.mainProfiles.slice(0, k).forEach((p, i) => expect(p).toBe(before.mainProfiles[i]));
    expect(after.mainProfiles[k]).not.toBe(before.mainProfiles[k]);
    expect(after.currentPrice).toBe(before.currentPrice! + 0.25);
  });

  it("draws a stored composite view: ranges sorted by their first day, the newest composite last", () => {
    const composite = patchedPrefs(firstStart, {
      view: "composite",
      compositeRangeMode: "week",
      compositeExtras: [
        { mode: "custom", start: "2026-05-18", end: "2026-05-22" },
        { mode: "month", start: "", end: "" },
      ],
    });
    const derive = pipeline();
    const d = derive(composite);
    expect(d.camKey).toBe("composite");
    expect(d.groups.map((g) => g.label)).toEqual(["5/18–5/22 · 5d", "6/1–6/17 · 13d", "6/14–6/17 · 3d"]);
    expect(d.groups.every((g) => g.composite && g.cols.length === 1)).toBe(true);
    expect(d.focusProfile).toBe(d.groups[2].cols[0].profile);
    // Back to the multi view and to the composite again: nothing is built.
    expect(builds(() => derive(patchedPrefs(composite, { view: "multi" })))).toBe(0);
    expect(builds(() => derive(composite))).toBe(0);
  });

  it("a week load range on a Wednesday keeps the groups from Monday on and every main profile", () => {
    const d = pipeline()(patchedPrefs(firstStart, { loadRange: { mode: "week" } }));
    expect(d.sessionsInRange.map((s) => s.key)).toEqual(["2026-06-15", "2026-06-16", "2026-06-17"]);
    expect(d.groups).toHaveLength(3);
    expect(d.mainProfiles).toHaveLength(dataset.sessions.length);
  });

  it.each([
    ["59 s old: the live price", 59_000, 1234.5],
    ["61 s old: the last bar's close", 61_000, undefined],
  ])("a live price %s", (_name, age, expected) => {
    const d = pipeline()(firstStart, { livePrice: { price: 1234.5, atMs: now - age } });
    const bars = dataset.sessions.at(-1)!.bars;
    expect(d.currentPrice).toBe(expected ?? bars[bars.length - 1].close);
  });

  it("gives prior-day, full-day and overnight profiles, and the prior levels when they are on", () => {
    const on = patchedPrefs(firstStart, { priorLevelsOn: true });
    const d = pipeline()(on);
    expect(d.priorDayProfiles()).toHaveLength(dataset.sessions.length);
    expect(d.fullDayProfiles()[0].label).toBe("Full day");
    expect(d.focusOvernight()?.label).toBe("overnight");
    expect(d.priorLevelLines().some((l) => l.level.period === "day")).toBe(true);
    expect(pipeline()(firstStart).priorLevelLines()).toEqual([]);
  });

  it("an empty dataset gives no profiles, groups, price or bounds", () => {
    const d = pipeline()(firstStart, { dataset: emptyDataset });
    expect([d.mainProfiles, d.groups, d.compositeGroups()]).toEqual([[], [], []]);
    expect(d.currentPrice).toBeUndefined();
    expect(d.keyBounds).toEqual({ min: "", max: "" });
    expect(d.allComposite()).toBeUndefined();
  });
});
