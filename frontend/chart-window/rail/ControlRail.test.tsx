// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useCallback, useMemo, useState } from "react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import type { ToastFn } from "../../shell/ui/toast";
import { sampleDataset, type ChartDataset } from "../../chart/chartDefaults";
import { createChartPipeline } from "../../chart/derive/pipeline";
import { addProfileSet } from "../../chart/profileSets";
import { allOffPrefs } from "../prefs/chartPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { chartDisplayZone } from "../useDisplayZone";
import type { WorkspacesApi } from "../useWorkspaces";
import { ControlRail } from "./ControlRail";
import { sameData } from "../panel/sameData";
import { withNextMinute } from "../chartChecks";
import { steadyRailOf, type RailContext, type RailReplay } from "./railTabs";

afterEach(cleanup);

const NOW = Date.UTC(2026, 5, 17, 18); // a Wednesday, 14:00 in New York
const dataset = sampleDataset(42, NOW);
const firstStart = readChartPrefs(allOffPrefs, {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: false,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
}).prefs;

const workspaces: WorkspacesApi = {
  workspaces: [],
  wsName: "",
  setWsName: () => {},
  saveWorkspace: () => {},
  loadWorkspace: () => {},
  deleteWorkspace: () => {},
  exportWorkspace: () => {},
  exportCurrent: () => {},
  importWorkspaceFile: async () => {},
};

const noLevels: RailContext["levels"] = {
  store: {
    heldLevels: [],
    manualLines: [],
    manualZones: [],
    setHeldLevels: () => {},
    setManualLines: () => {},
    setManualZones: () => {},
    exportLevelSet: () => {},
    importLevelSetFile: async () => {},
  },
  collapsedRefs: new Set(),
  toggleRefPanel: () => {},
};

interface Harness {
  prefs: ChartViewPrefs;
  toast: Mock<ToastFn>;
  dropPriceRange: Mock<() => void>;
  /** Hands the chart a new dataset, as a live batch does. */
  setDataset: (next: (d: ChartDataset) => ChartDataset) => void;
}

/** The rail over settings that take its patches as the chart's do, with the chart's derivation. */
function renderRail(patch: Partial<ChartViewPrefs> = {}, extra: Partial<RailContext> = {}, timezone = "et") {
  const h: Harness = {
    prefs: patchedPrefs(firstStart, { timezone, ...patch }),
    toast: vi.fn<ToastFn>(),
    dropPriceRange: vi.fn<() => void>(),
    setDataset: () => {},
  };
  const pipeline = createChartPipeline();
  function Chart() {
    const [prefs, setState] = useState(h.prefs);
    const [data, setData] = useState(dataset);
    h.setDataset = (next) => act(() => setData(next));
    const view = useMemo(() => pipeline({ dataset: data, prefs, now: () => NOW }), [data, prefs]);
    // Kept across renders as the chart's is, so the memoised tabs can skip one.
    const setPrefs = useCallback(
      (p: Partial<ChartViewPrefs>) =>
        setState((s) => {
          h.prefs = patchedPrefs(s, p);
          return h.prefs;
        }),
      [],
    );
    const zone = useMemo(() => chartDisplayZone(prefs.timezone, NOW), [prefs.timezone]);
    const ctx: RailContext = {
      prefs,
      setPrefs,
      view,
      dataset: data,
      zone,
      prefsKey: "tp:prefs",
      workspaces,
      toast: h.toast,
      dropPriceRange: h.dropPriceRange,
      precision: 2,
      levels: noLevels,
      ...extra,
    };
    return <ControlRail ctx={ctx} />;
  }
  render(<Chart />);
  return h;
}

const sectionTitles = () =>
  screen.getAllByRole("button", { expanded: true }).concat(screen.getAllByRole("button", { expanded: false }));
const section = (title: string) => screen.getByRole("button", { name: title }).closest("section")!;
const open = (title: string) => {
  const b = screen.getByRole("button", { name: title });
  if (b.getAttribute("aria-expanded") !== "true") fireEvent.click(b);
  return within(section(title));
};

describe("the tab bar", () => {
  it("shows Chart, Style, Tools and Data (no tab without sections), the open one pressed", () => {
    renderRail();
    const bar = screen.getByRole("group", { name: "Control groups" });
    expect(bar.getAttribute("data-tour")).toBe("rail");
    expect(
      within(bar)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Chart", "Style", "Tools", "Data"]);
    expect(within(bar).getByRole("button", { name: "Chart" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("switching tabs writes railGroup and scrolls the column back to the top", () => {
    const h = renderRail();
    const column = document.querySelector<HTMLElement>("[data-rail-column]")!;
    column.scrollTop = 400;
    fireEvent.click(screen.getByRole("button", { name: "Style" }));
    expect(h.prefs.railGroup).toBe("style");
    expect(column.scrollTop).toBe(0);
    expect(screen.getByRole("button", { name: "Theme" })).toBeTruthy();
  });

  it("a stored tab the rail does not have shows the Chart tab", () => {
    // Every group has its tab now; a stored value of another build can still name none.
    renderRail({ railGroup: "replay" as ChartViewPrefs["railGroup"] });
    expect(screen.getByRole("button", { name: "View" })).toBeTruthy();
  });
});

/** The dataset with one more day after its newest, of one bar a day later. */
function withNextDay(d: ChartDataset): ChartDataset {
  const last = d.sessions[d.sessions.length - 1];
  const bar = last.bars[last.bars.length - 1];
  const key = new Date(Date.parse(`${last.key}T00:00:00Z`) + 86_400_000).toISOString().slice(0, 10);
  return {
    ...d,
    sessions: [...d.sessions, { key, label: `Day ${key}`, bars: [{ ...bar, time: bar.time + 86_400_000 }] }],
  };
}

const withoutOldestDay = (d: ChartDataset): ChartDataset => ({ ...d, sessions: d.sessions.slice(1) });

describe("the Chart tab through live updates", () => {
  // The Chart tab is memoised over a narrowed view: what it shows must still follow the data.
  const replay: RailReplay = { running: null, start: vi.fn(), stop: vi.fn() };
  const cases: { name: string; step: (d: ChartDataset) => ChartDataset; steady: boolean }[] = [
    { name: "a minute on the newest day", step: (d) => withNextMinute(d, 0), steady: true },
    { name: "a new day", step: withNextDay, steady: false },
    { name: "the oldest day dropped", step: withoutOldestDay, steady: false },
  ];
  const shown = () => {
    const from = within(section("View")).getByLabelText<HTMLInputElement>("From");
    const days = within(section("Replay")).getByRole<HTMLSelectElement>("combobox", { name: "Replay day" });
    return { min: from.min, max: from.max, days: Array.from(days.options).map((o) => o.textContent) };
  };
  const expected = (d: ChartDataset) => ({
    min: d.sessions[0].key,
    max: d.sessions[d.sessions.length - 1].key,
    days: d.sessions.filter((s) => s.bars.length > 0).map((s) => s.label || s.key),
  });

  it.each(cases)("$name: the date bounds and the replay days follow the dataset", ({ step }) => {
    const h = renderRail({ view: "multi", loadRange: { mode: "custom", start: dataset.sessions[0].key } }, { replay });
    open("View");
    open("Replay");
    expect(shown()).toEqual(expected(dataset));
    h.setDataset(step);
    expect(shown()).toEqual(expected(step(dataset)));
  });

  it.each(cases)(
    "$name: the steady context is the same by value exactly when nothing it shows moved",
    ({ step, steady }) => {
      const prefs = patchedPrefs(firstStart, { view: "multi" });
      const pipeline = createChartPipeline();
      const fixed = { setPrefs: vi.fn(), zone: chartDisplayZone("et", NOW), toast: vi.fn<ToastFn>(), drop: vi.fn() };
      const ctxOf = (d: ChartDataset): RailContext => ({
        prefs,
        setPrefs: fixed.setPrefs,
        view: pipeline({ dataset: d, prefs, now: () => NOW }),
        dataset: d,
        zone: fixed.zone,
        prefsKey: "tp:prefs",
        workspaces,
        toast: fixed.toast,
        dropPriceRange: fixed.drop,
        precision: 2,
        levels: noLevels,
        replay,
      });
      const before = steadyRailOf(ctxOf(dataset));
      const after = steadyRailOf(ctxOf(step(dataset)));
      expect(sameData(before, after)).toBe(steady);
    },
  );
});

describe("the Chart tab by view", () => {
  const replay: RailReplay = { running: null, start: vi.fn(), stop: vi.fn() };

  it("the multi view has Profile sets and Replay; the composite view has Composite instead", () => {
    renderRail({ view: "multi" }, { replay });
    const multi = sectionTitles().map((b) => b.textContent);
    expect(multi).toEqual(expect.arrayContaining(["View", "Profile sets", "Compression", "Replay", "Workspace"]));
    expect(multi).not.toContain("Composite");
    cleanup();
    renderRail({ view: "composite" }, { replay });
    const composite = sectionTitles().map((b) => b.textContent);
    expect(composite).toEqual(expect.arrayContaining(["View", "Composite", "Compression", "Cumulative volume"]));
    for (const gone of ["Profile sets", "Replay", "Live tail"]) expect(composite).not.toContain(gone);
  });

  it("the composite view's cumulative section edits the ccum keys, never the cum ones", () => {
    const h = renderRail({ view: "composite", ccumOn: false, cumOn: false, ccum2On: false, cum2On: false });
    const cum = open("Cumulative volume");
    fireEvent.click(cum.getAllByRole("switch", { name: "Show cumulative profile" })[0]);
    expect([h.prefs.ccumOn, h.prefs.cumOn]).toEqual([true, false]);
    fireEvent.click(cum.getByRole("button", { name: "Right" }));
    expect([h.prefs.ccumDock, h.prefs.cumDock]).toEqual(["right", "left"]);
    fireEvent.click(cum.getByRole("switch", { name: "Add a second cumulative profile" }));
    expect([h.prefs.ccum2On, h.prefs.cum2On]).toEqual([true, false]);
    expect(cum.getByText("Left (opposite of first)")).toBeTruthy();
  });

  it("the replay start takes HH:MM in exchange time and refuses anything else with a toast", () => {
    const start = vi.fn();
    const h = renderRail({ view: "multi" }, { replay: { running: null, start, stop: vi.fn() } });
    const r = open("Replay");
    const time = r.getByRole("textbox", { name: "Replay start time" });
    expect((time as HTMLInputElement).value).toBe("09:30");
    fireEvent.change(time, { target: { value: "9.30" } });
    fireEvent.click(r.getByRole("button", { name: "Start replay" }));
    expect(h.toast).toHaveBeenCalledWith("Start time reads HH:MM, ET", "error");
    expect(start).not.toHaveBeenCalled();
    expect((time as HTMLInputElement).value).toBe("9.30");
    fireEvent.change(time, { target: { value: "25:10" } });
    fireEvent.click(r.getByRole("button", { name: "Start replay" }));
    expect(start).toHaveBeenCalledWith(dataset.sessions.length - 1, 1439);
  });

  it("a running replay offers its stop", () => {
    const stop = vi.fn();
    renderRail({ view: "multi" }, { replay: { running: "Jun 16", start: vi.fn(), stop } });
    const r = open("Replay");
    expect(r.getByText(/^Replaying Jun 16\. /)).toBeTruthy();
    fireEvent.click(r.getByRole("button", { name: "Stop replay" }));
    expect(stop).toHaveBeenCalled();
  });

  it("squeeze 70 % stores vScale 0.3; ticks per row is one value over both rows", () => {
    const frames: FrameRequestCallback[] = [];
    const raf = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) => frames.push(cb);
    try {
      const h = renderRail();
      const c = open("Compression");
      fireEvent.change(c.getByRole("slider", { name: "Vertical squeeze" }), { target: { value: "70" } });
      act(() => frames.shift()!(0));
      expect(h.prefs.display.vScale).toBe(0.3);
      expect(c.getByText("70%")).toBeTruthy();
      fireEvent.click(c.getByRole("button", { name: "×32" }));
      expect(h.prefs.display.tickMult).toBe(32);
      expect(c.getAllByRole("button", { pressed: true }).map((b) => b.textContent)).toEqual(["×32"]);
    } finally {
      window.requestAnimationFrame = raf;
    }
  });

  it("a fold is written under its own key", () => {
    const h = renderRail();
    fireEvent.click(screen.getByRole("button", { name: "Crosshair" }));
    expect(h.prefs.openSections["Synced crosshair"]).toBe(true);
  });
});

describe("composites", () => {
  it("the active period button goes back to custom without changing the dates", () => {
    const h = renderRail({
      view: "composite",
      compositeRangeMode: "week",
      compositeStartDate: "",
      compositeEndDate: "",
    });
    const c = open("Composite");
    const week = c.getByRole("button", { name: "week" });
    expect(week.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(week);
    expect(h.prefs.compositeRangeMode).toBe("custom");
    expect([h.prefs.compositeStartDate, h.prefs.compositeEndDate]).toEqual(["", ""]);
  });

  it("an edited date writes custom and both dates; Add composite stops at 8 with the limit text", () => {
    const h = renderRail({ view: "composite", compositeRangeMode: "week" });
    const c = open("Composite");
    const start = (c.getByLabelText("Composite start") as HTMLInputElement).value;
    expect(start).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    // A one-day composite: the end moved onto the resolved start.
    fireEvent.change(c.getByLabelText("Composite end"), { target: { value: start } });
    expect(h.prefs).toMatchObject({ compositeRangeMode: "custom", compositeStartDate: start, compositeEndDate: start });
    for (let i = 0; i < 7; i++) fireEvent.click(c.getByRole("button", { name: "Add composite" }));
    expect(h.prefs.compositeExtras).toHaveLength(7);
    expect(c.queryByText("The chart holds at most 8 composites.")).toBeNull();
    fireEvent.click(c.getByRole("button", { name: "Add composite" }));
    expect(h.prefs.compositeExtras).toHaveLength(7);
    expect(c.getByText("The chart holds at most 8 composites.")).toBeTruthy();
    // Removing the first moves the second into the main range.
    const second = h.prefs.compositeExtras[0];
    fireEvent.click(c.getByRole("button", { name: "Remove composite 1" }));
    expect(h.prefs.compositeExtras).toHaveLength(6);
    expect([h.prefs.compositeStartDate, h.prefs.compositeEndDate]).toEqual([second.start, second.end]);
  });
});

describe("profile set cards", () => {
  it("disable the buttons that would break the limits", () => {
    renderRail({ profileSets: firstStart.profileSets.slice(0, 1) });
    const card = within(open("Profile sets").getByRole("group", { name: /^Profile set / }));
    for (const name of ["Move up (left on chart)", "Move down (right on chart)", "Remove set"]) {
      expect(card.getByRole("button", { name })).toHaveProperty("disabled", true);
    }
    expect(card.getByRole("button", { name: "Duplicate set" })).toHaveProperty("disabled", false);
  });

  it("at 8 sets neither a duplicate nor an add is offered", () => {
    let sets = firstStart.profileSets;
    for (let i = 0; sets.length < 8; i++) sets = addProfileSet(sets, "rth", "red", "day", NOW + i);
    renderRail({ profileSets: sets });
    const s = open("Profile sets");
    expect(s.getAllByRole("button", { name: "Duplicate set" }).every((b) => (b as HTMLButtonElement).disabled)).toBe(
      true,
    );
    expect(s.getByRole("button", { name: "+ Add set (8/8)" })).toHaveProperty("disabled", true);
  });

  it("shows and takes the window in the display zone", () => {
    const h = renderRail({}, {}, "tok");
    const s = open("Profile sets");
    const rthStart = s.getByRole("textbox", { name: "RTH window start" }) as HTMLInputElement;
    expect(s.getAllByText("Window (JST)").length).toBe(3);
    expect(rthStart.value).toBe("22:30");
    fireEvent.change(rthStart, { target: { value: "23:00" } });
    expect(h.prefs.profileSets.find((x) => x.id === "rth")!.sessionStart).toBe(600);
  });

  it("keeps one display list and one style editor open at a time, and adds a set from the menu", () => {
    const h = renderRail();
    const s = open("Profile sets");
    const bars = () => s.getAllByRole("button", { name: /^Display: / });
    fireEvent.click(bars()[0]);
    fireEvent.click(bars()[1]);
    expect(bars().map((b) => b.getAttribute("aria-expanded"))).toEqual(["false", "true", "false"]);
    fireEvent.click(s.getByRole("checkbox", { name: "Select all" }));
    expect(h.prefs.profileSets[1].display).toEqual({
      today: true,
      yesterday: true,
      thisWeek: true,
      thisMonth: true,
      everythingElse: true,
    });
    const styles = () => s.getAllByRole("button", { name: /^Style: / });
    fireEvent.click(styles()[2]);
    fireEvent.click(styles()[0]);
    expect(styles().map((b) => b.getAttribute("aria-expanded"))).toEqual(["true", "false", "false"]);
    fireEvent.click(s.getByRole("button", { name: "+ Add set (3/8)" }));
    fireEvent.click(s.getByRole("button", { name: "Week" }));
    fireEvent.click(s.getByRole("button", { name: "Add Weekly Full day set" }));
    expect(h.prefs.profileSets.at(-1)).toMatchObject({ name: "Weekly Full day", span: "week", color: "#ff2ea8" });
  });
});

describe("the Style tab", () => {
  it('"Reset" of the line colour and switching the line off and on leave no key behind', () => {
    const h = renderRail({ railGroup: "style" });
    const picker = screen.getByRole("button", { name: "Choose current price line color" });
    expect(picker.getAttribute("style") ?? "").toMatch(/rgb\(232, 176, 75\)|#e8b04b/i);
    fireEvent.click(screen.getByRole("switch", { name: "Show the line" }));
    expect(h.prefs.display.currentPriceLineHidden).toBe(true);
    fireEvent.click(screen.getByRole("switch", { name: "Show the line" }));
    expect(h.prefs.display).not.toHaveProperty("currentPriceLineHidden");
    cleanup();
    const h2 = renderRail({ railGroup: "style", display: { ...firstStart.display, currentPriceLineColor: "#123456" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Reset" })[1]);
    expect(h2.prefs.display).not.toHaveProperty("currentPriceLineColor");
    expect(screen.getAllByRole("button", { name: "Reset" })).toHaveLength(1);
    const shown = screen.getByRole("button", { name: "Choose current price line color" }).getAttribute("style");
    expect(shown ?? "").toMatch(/rgb\(232, 176, 75\)|#e8b04b/i);
  });

  it("proportional zoom drops the chart's own price range", () => {
    const h = renderRail({ railGroup: "style" });
    fireEvent.click(screen.getByRole("switch", { name: "Proportional zoom" }));
    expect(h.prefs.display.proportionalZoom).toBe(!firstStart.display.proportionalZoom);
    expect(h.dropPriceRange).toHaveBeenCalledTimes(1);
  });

  it("reads the auto-centre price position", () => {
    renderRail({ railGroup: "style", autoCenter: true, autoCenterBias: 0.4 });
    expect(screen.getByText("high (room below)")).toBeTruthy();
    cleanup();
    renderRail({ railGroup: "style", autoCenter: false });
    expect(screen.getByText("target button")).toBeTruthy();
    expect(screen.queryByRole("slider", { name: "Auto center price position" })).toBeNull();
  });
});
