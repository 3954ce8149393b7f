// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useMemo, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  normalizeRefAlertSettings,
  type AlertEvent,
  type PriceAlert,
  type RefAlertSettings,
} from "../../analytics/alerts";
import { sampleDataset } from "../../chart/chartDefaults";
import { createChartPipeline, type ChartDerived } from "../../chart/derive/pipeline";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { writeTickerStoreChecked } from "../../store/stores";
import { ChartDrawingsStore } from "../drawings/drawings-store";
import { allOffPrefs } from "../prefs/chartPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { chartDisplayZone } from "../useDisplayZone";
import type { WorkspacesApi } from "../useWorkspaces";
import { ControlRail } from "./ControlRail";
import type { RailContext } from "./railTabs";
import { railAlertsOf, type RailAlerts, type RailTools } from "./railTools";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

const NOW = Date.UTC(2026, 5, 17, 18);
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

const hline = (id: string, price: number, text?: string): TpoDrawing => ({
  id,
  tool: "hline",
  points: [{ xf: 0, price }],
  color: "#e8b04b",
  ...(text !== undefined ? { text } : {}),
});

function drawingsStore(level: readonly TpoDrawing[], chart: readonly TpoDrawing[] = []) {
  localStorage.setItem("draw:ES", JSON.stringify(level));
  localStorage.setItem("cdraw:ES", JSON.stringify(chart));
  const store = new ChartDrawingsStore({
    token: "chart-a",
    toast: () => {},
    schedule: (flush) => {
      flush();
      return () => undefined;
    },
    write: writeTickerStoreChecked,
  });
  store.load("ES");
  return store;
}

/** An engine stand-in keeping its state in plain fields, as the chart's engine does. */
function fakeEngine() {
  const e = {
    alerts: [] as PriceAlert[],
    alertPriceInput: "",
    refAlertCfg: normalizeRefAlertSettings(undefined) as RefAlertSettings,
    refEvents: [] as AlertEvent[],
    cfgSets: 0,
    setAlerts(next: PriceAlert[]) {
      e.alerts = next;
    },
    setAlertPriceInput(t: string) {
      e.alertPriceInput = t;
    },
    setRefAlertCfg(c: RefAlertSettings) {
      e.cfgSets += 1;
      e.refAlertCfg = c;
    },
    setRefEvents(next: AlertEvent[]) {
      e.refEvents = next;
    },
    addAlertFromInput() {},
  };
  return e;
}

function sided(view: ChartDerived): ChartDerived {
  return {
    ...view,
    groups: view.groups.map((g) => ({
      ...g,
      cols: g.cols.map((c) => ({ ...c, profile: Object.assign(Object.create(c.profile), { hasSide: true }) })),
    })),
  };
}

interface Setup {
  patch?: Partial<ChartViewPrefs>;
  store?: ChartDrawingsStore;
  engine?: ReturnType<typeof fakeEngine>;
  withSides?: boolean;
}

function renderTools(o: Setup = {}) {
  const h = {
    prefs: patchedPrefs(firstStart, {
      railGroup: "levels",
      ibConeOn: true,
      showVwap: true,
      balanceOverlayOn: true,
      ...o.patch,
    }),
    rerender: () => {},
  };
  const store = o.store ?? drawingsStore([]);
  const engine = o.engine ?? fakeEngine();
  const pipeline = createChartPipeline();
  function Chart() {
    const [prefs, setState] = useState(h.prefs);
    const [, bump] = useState(0);
    h.rerender = () => bump((n) => n + 1);
    const derived = useMemo(() => pipeline({ dataset, prefs, now: () => NOW }), [prefs]);
    const view = o.withSides === true ? sided(derived) : derived;
    const [vwapAnchor, setVwapAnchor] = useState({ on: false, period: 1 });
    const setPrefs = (p: Partial<ChartViewPrefs>) =>
      setState((s) => {
        h.prefs = patchedPrefs(s, p);
        return h.prefs;
      });
    const alerts: RailAlerts = railAlertsOf({ ...engine }, setPrefs);
    const tools: RailTools = {
      drawings: store,
      alerts: {
        ...alerts,
        setRefAlertCfg: (c) => {
          alerts.setRefAlertCfg(c);
          bump((n) => n + 1);
        },
      },
      ibCone: null,
      lastPrice: null,
      vwapAnchor,
      setVwapAnchor,
    };
    const ctx: RailContext = {
      prefs,
      setPrefs,
      view,
      dataset,
      zone: chartDisplayZone(prefs.timezone, NOW),
      prefsKey: "tp:prefs",
      workspaces,
      toast: vi.fn(),
      dropPriceRange: () => {},
      precision: 2,
      tools,
      levels: noLevels,
    };
    return <ControlRail ctx={ctx} />;
  }
  render(<Chart />);
  return { h, store, engine };
}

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

const section = (title: string) => screen.getByRole("button", { name: title }).closest("section")!;
const open = (title: string) => {
  const b = screen.getByRole("button", { name: title });
  if (b.getAttribute("aria-expanded") !== "true") fireEvent.click(b);
  return within(section(title));
};

describe("the Tools tab", () => {
  it("stands in the tab bar and opens with Drawings and Alerts", () => {
    renderTools({ patch: { openSections: {} } });
    expect(screen.getByRole("button", { name: "Drawings" }).getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("button", { name: "Alerts" }).getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("button", { name: "VWAP" }).getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByRole("button", { name: "Balance map" }).getAttribute("aria-expanded")).toBe("false");
  });
});

describe("Drawings", () => {
  it("with no drawings shows only the hint", () => {
    renderTools();
    const s = open("Drawings");
    expect(s.getByText(/Pick a tool from the chart toolbar/)).toBeTruthy();
    expect(s.queryByRole("button", { name: "Clear all drawings" })).toBeNull();
  });

  it("with one drawing there is no Clear all; its row reads the tool, price and text", () => {
    renderTools({ store: drawingsStore([hline("d:1", 5012.25, "pivot")]) });
    const s = open("Drawings");
    expect(s.getByText("Horizontal line 5012.25 · pivot")).toBeTruthy();
    expect(s.queryByRole("button", { name: "Clear all drawings" })).toBeNull();
  });

  it("a chart drawing names the view; Clear all empties both lists", () => {
    const store = drawingsStore([hline("d:1", 5000)], [hline("cd:1", 5012.25, "pivot")]);
    renderTools({ store });
    const s = open("Drawings");
    expect(s.getByText("Horizontal line 5012.25 · multi · pivot")).toBeTruthy();
    fireEvent.click(s.getByRole("button", { name: "Clear all drawings" }));
    expect(store.getState().level).toEqual([]);
    expect(store.getState().chart).toEqual([]);
    expect(s.getByText(/Pick a tool from the chart toolbar/)).toBeTruthy();
  });

  it("the row's switch hides the drawing and × removes it, both undoable through the store", () => {
    const store = drawingsStore([hline("d:1", 5000), hline("d:2", 5010)]);
    renderTools({ store });
    const s = open("Drawings");
    fireEvent.click(s.getAllByRole("switch", { name: "Show or hide drawing" })[0]);
    expect(store.getState().level[0].hidden).toBe(true);
    fireEvent.click(s.getAllByRole("button", { name: "Remove" })[1]);
    expect(store.getState().level.map((d) => d.id)).toEqual(["d:1"]);
    act(() => store.undoDrawing());
    expect(store.getState().level.map((d) => d.id)).toEqual(["d:1", "d:2"]);
  });

  it("a style panel shows under the row until folded", () => {
    renderTools({ store: drawingsStore([hline("d:1", 5000)]) });
    const s = open("Drawings");
    expect(s.getByTestId("drawing-style-editor")).toBeTruthy();
    fireEvent.click(s.getByRole("button", { name: "Style options" }));
    expect(s.queryByTestId("drawing-style-editor")).toBeNull();
  });

  it("the measure switch turns measure mode on, and off again with the last band cleared", () => {
    const store = drawingsStore([]);
    renderTools({ store });
    const s = open("Drawings");
    fireEvent.click(s.getByRole("switch", { name: "Measure tool" }));
    expect(store.getState().measure).toBe(true);
    const clears = store.getState().measureClears;
    fireEvent.click(s.getByRole("switch", { name: "Measure tool" }));
    expect(store.getState().measure).toBe(false);
    expect(store.getState().measureClears).toBe(clears + 1);
  });

  it("the toolbar switch writes hidePalette", () => {
    const { h } = renderTools();
    fireEvent.click(open("Drawings").getByRole("switch", { name: "Show drawing toolbar" }));
    expect(h.prefs.hidePalette).toBe(true);
  });
});

describe("Alerts", () => {
  it("choosing None as the sound disables Test, and the choice is stored at once", () => {
    renderTools();
    const s = open("Alerts");
    const test = s.getByRole("button", { name: "Test" }) as HTMLButtonElement;
    expect(test.disabled).toBe(false);
    const list = s.getByRole("combobox", { name: "Alert sound" }) as HTMLSelectElement;
    const none = [...list.options].findIndex((o) => o.text === "None");
    fireEvent.change(list, { target: { value: String(none) } });
    expect(localStorage.getItem("vm:alertTone")).toBe("none");
    expect(test.disabled).toBe(true);
  });

  it("the keep list is stored at once", () => {
    renderTools();
    const list = open("Alerts").getByRole("combobox", { name: "Keep alerts on screen" }) as HTMLSelectElement;
    const at = [...list.options].findIndex((o) => o.text === "Until I close it");
    fireEvent.change(list, { target: { value: String(at) } });
    expect(localStorage.getItem("vm:alertKeep")).toBe("0");
  });

  it("an edit of the reference events writes refAlerts; the engine re-reading its stores does not", () => {
    const engine = fakeEngine();
    const { h } = renderTools({ engine });
    expect(h.prefs.refAlerts).toBeUndefined();
    // A re-read changes the engine's own state only.
    engine.setRefAlertCfg(normalizeRefAlertSettings({ enabled: false }));
    act(() => h.rerender());
    expect(h.prefs.refAlerts).toBeUndefined();
    fireEvent.click(open("Alerts").getByRole("switch", { name: "Reference events" }));
    expect(h.prefs.refAlerts).toMatchObject({ enabled: true, kinds: { virgin: true, weak: false } });
  });

  it("with reference events on, the kinds switch by name, the balance map's three among them", () => {
    const engine = fakeEngine();
    engine.refAlertCfg = normalizeRefAlertSettings({ enabled: true });
    const { h } = renderTools({ engine });
    const s = open("Alerts");
    fireEvent.click(s.getByRole("switch", { name: "Weak references events" }));
    expect((h.prefs.refAlerts as { kinds: Record<string, boolean> }).kinds.weak).toBe(true);
    expect(s.getByRole("switch", { name: "Failed looks events" })).toBeTruthy();
  });

  it("a fired alert reads hit with its time and can be re-armed; no alerts reads No alerts set.", () => {
    const engine = fakeEngine();
    renderTools({ engine });
    expect(open("Alerts").getByText("No alerts set.")).toBeTruthy();
    cleanup();
    engine.alerts = [{ id: "a", price: 5000, enabled: true, createdAt: 1, triggeredAt: NOW }];
    renderTools({ engine });
    const s = open("Alerts");
    expect(s.getByRole("switch", { name: "Alert at 5000.00" })).toBeTruthy();
    expect(s.getByText(/^hit \d{2}:\d{2}/)).toBeTruthy();
    fireEvent.click(s.getByRole("button", { name: "Re-arm" }));
    expect(engine.alerts[0].triggeredAt).toBeUndefined();
  });
});

describe("IB extension zones", () => {
  it("program days: 3 stores 8, above the available stores the available, empty stores null", () => {
    const { h } = renderTools({ patch: { ibConeMode: "program" } });
    const s = open("IB extension zones");
    const field = s.getByRole("spinbutton", { name: "IB extension days" }) as HTMLInputElement;
    const commit = (text: string) => {
      fireEvent.change(field, { target: { value: text } });
      fireEvent.blur(field);
    };
    commit("3");
    expect(h.prefs.ibConeDays).toBe(8);
    expect(field.value).toBe("8");
    const available = Number(field.max);
    commit(String(available + 50));
    expect(h.prefs.ibConeDays).toBe(Math.max(8, available));
    commit("");
    expect(h.prefs.ibConeDays).toBeNull();
  });

  it("the Theme box hands over the theme's colour as the start of a custom one", () => {
    const { h } = renderTools();
    const s = open("IB extension zones");
    const theme = s.getAllByRole("checkbox", { name: "Theme" })[0] as HTMLInputElement;
    expect(theme.checked).toBe(true);
    fireEvent.click(theme);
    expect(h.prefs.ibZoneUpColor).toMatch(/^#/);
  });

  it("the line thickness is clamped", () => {
    const { h } = renderTools();
    fireEvent.change(open("IB extension zones").getByRole("spinbutton", { name: "IB zone line thickness" }), {
      target: { value: "9" },
    });
    expect(h.prefs.ibZoneLineWidth).toBe(4);
  });
});

describe("VWAP", () => {
  it("unchecking one set while the list is empty leaves every other set checked", () => {
    const { h } = renderTools();
    const s = open("VWAP");
    const boxes = s.getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.length).toBe(h.prefs.profileSets.length);
    expect(boxes.every((b) => b.checked)).toBe(true);
    fireEvent.click(boxes[0]);
    expect(h.prefs.vwapSets).toEqual(h.prefs.profileSets.slice(1).map((p) => p.id));
    const after = s.getAllByRole("checkbox") as HTMLInputElement[];
    expect(after.map((b) => b.checked)).toEqual(h.prefs.profileSets.map((_, i) => i !== 0));
  });

  it("bands show a colour row each, and the anchor slider names its period", () => {
    renderTools({ patch: { vwapBandCount: 2 } });
    const s = open("VWAP");
    expect(s.getByText("Band 1 color")).toBeTruthy();
    expect(s.getByText("Band 2 color")).toBeTruthy();
    expect(s.queryByText("Band 3 color")).toBeNull();
    fireEvent.click(s.getByRole("switch", { name: "Anchor VWAP" }));
    expect(s.getByText(/^Anchored from period 1 \/ \d+ → close$/)).toBeTruthy();
  });
});

describe("CVD", () => {
  it("without aggressor sides the switch is absent even with cvdOn stored", () => {
    renderTools({ patch: { cvdOn: true } });
    const s = open("CVD");
    expect(s.queryByRole("switch", { name: "Show CVD strip" })).toBeNull();
    expect(s.getByText(/Tick data required/)).toBeTruthy();
  });

  it("with sides the switch and its sliders show", () => {
    renderTools({ patch: { cvdOn: true }, withSides: true });
    const s = open("CVD");
    expect(s.getByRole("switch", { name: "Show CVD strip" })).toBeTruthy();
    expect(s.getByRole("slider", { name: "CVD strip height" })).toBeTruthy();
  });
});

describe("Balance map", () => {
  it("Return to default restores the look and leaves both switches", () => {
    const { h } = renderTools({ patch: { bmShow: "plus1", bmFade: true, bmFillOpacity: 0.3, balanceStripOn: false } });
    const s = open("Balance map");
    fireEvent.click(s.getByRole("button", { name: "Return to default" }));
    expect(h.prefs.bmShow).toBe("all");
    expect(h.prefs.bmFade).toBe(false);
    expect(h.prefs.bmFillOpacity).toBe(0.09);
    expect(h.prefs.balanceStripOn).toBe(false);
    expect(h.prefs.balanceOverlayOn).toBe(true);
  });

  it("the fill opacity reads in percent", () => {
    renderTools({ patch: { bmFillOpacity: 0.12 } });
    const s = open("Balance map");
    expect((s.getByRole("slider", { name: "Balance area fill opacity percent" }) as HTMLInputElement).value).toBe("12");
  });
});
