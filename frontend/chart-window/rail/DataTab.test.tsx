// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState, useSyncExternalStore } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { sampleDataset } from "../../chart/chartDefaults";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { storeKeyOf } from "../../market/contracts";
import { daySummariesOf, HistoryCache } from "../../store/historyCache";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import type { FillStatus, TickFillPlan } from "../chartFeeds";
import { createIbHistory, type IbHistoryProps } from "../data/ibHistory";
import type { ChartDataTools } from "../data/useChartData";
import { allOffPrefs } from "../prefs/chartPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { DataTab, type RailData } from "./DataTab";
import type { RailContext } from "./railTabs";
import { liveLineTroubled, type TickFillControls } from "./TickFillSection";

const NOW = Date.UTC(2026, 4, 20, 14, 0);
const prefs0 = patchedPrefs(
  readChartPrefs(allOffPrefs, {
    isMain: true,
    startsEmpty: false,
    hadOwnRecord: false,
    marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
  }).prefs,
  { openSections: { Data: true, IB: true, Databento: true, Rithmic: true, "Tick history": true } },
);

let fake: FakeCore | null = null;
beforeEach(() => {
  fake = null;
});
afterEach(() => {
  cleanup();
  fake?.uninstall();
});

function tools(): ChartDataTools {
  return {
    importInstrument: "ES",
    setImportInstrument: vi.fn(),
    csvZone: "local",
    setCsvZone: vi.fn(),
    openCsvChooser: vi.fn(),
    importFile: vi.fn(async () => undefined),
    exportPng: vi.fn(),
    newSample: vi.fn(),
    chooser: { ref: { current: null }, onChange: vi.fn() },
  };
}

function tickControls(patch: Partial<TickFillControls> = {}): TickFillControls {
  return {
    fill: null,
    days: "60",
    setDays: vi.fn(),
    costChecking: false,
    plan: null,
    checkCost: vi.fn(),
    startFill: vi.fn(),
    stop: vi.fn(),
    liveFeed: null,
    liveLine: null,
    unsavedMinutes: 0,
    ...patch,
  };
}

/** The tab over a real history module on a real SQLite cache. */
async function renderTab(opts: { warnings?: string[]; tick?: TickFillControls; cache?: HistoryCache | null } = {}) {
  const cache = opts.cache === undefined ? new HistoryCache(sqlitePort(migrated())) : opts.cache;
  const toasts: string[] = [];
  const p: IbHistoryProps = {
    continuousRoots: [],
    setContinuousRoots: () => undefined,
    toast: (text) => toasts.push(text),
    ib: null,
    tickFeed: null,
    tickFillRunning: false,
  };
  const history = createIbHistory(
    {
      now: () => NOW,
      sleep: async () => undefined,
      isDesktop: () => true,
      invoke: (async () => []) as never,
      openHistoryCache: async () => cache,
    },
    () => p,
  );
  const dataset = { ...sampleDataset(42, NOW), warnings: opts.warnings ?? [] };
  const t = tools();
  function Tab() {
    const [prefs, setState] = useState<ChartViewPrefs>(prefs0);
    const historyView = useSyncExternalStore(history.subscribe, history.getView);
    const data: RailData = {
      tools: t,
      history,
      historyView,
      ibContract: null,
      ibLive: false,
      tick: opts.tick,
      rithmicBlock: opts.tick !== undefined ? <p>the Rithmic block</p> : undefined,
    };
    const ctx = {
      prefs,
      setPrefs: (patch: Partial<ChartViewPrefs>) => setState((s) => patchedPrefs(s, patch)),
      dataset,
      data,
    } as unknown as RailContext;
    return <DataTab {...ctx} />;
  }
  render(<Tab />);
  // The cache probe and the stored-days read answer right after the first paint.
  for (let i = 0; i < 3; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
  return { history, tools: t, toasts, cache };
}

const titles = () => screen.getAllByRole("button", { expanded: true }).map((b) => b.textContent);

describe("the Data tab", () => {
  it("in the browser has the Data and IB sections only; its buttons reach the chart's tools", async () => {
    const h = await renderTab({ tick: tickControls() });
    expect(titles()).toEqual(["Data", "IB Gateway (bar data)"]);
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    fireEvent.click(screen.getByRole("button", { name: "New sample" }));
    fireEvent.click(screen.getByRole("button", { name: "Export PNG" }));
    expect(h.tools.openCsvChooser).toHaveBeenCalledTimes(1);
    expect(h.tools.newSample).toHaveBeenCalledTimes(1);
    expect(h.tools.exportPng).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("status", { name: "Data warnings" })).toBeNull();
  });

  it("shows the first four of six warnings and the count of the rest", async () => {
    await renderTab({ warnings: ["w1", "w2", "w3", "w4", "w5", "w6"] });
    const box = screen.getByRole("status", { name: "Data warnings" });
    expect([...box.children].map((c) => c.textContent)).toEqual(["w1", "w2", "w3", "w4", "+2 more…"]);
  });

  it("in the program adds the tick download, the Rithmic block and the stored tick days", async () => {
    fake = installFakeCore(window, { label: "main" });
    await renderTab({ tick: tickControls() });
    expect(titles()).toEqual([
      "Data",
      "IB Gateway (bar data)",
      "Databento (tick data)",
      "Rithmic (tick data)",
      "Tick history",
    ]);
    expect(screen.getByText("the Rithmic block")).toBeTruthy();
    await screen.findByText("Nothing stored yet. Connect Databento or Rithmic to start building it.");
    // The cache opened, so the clear rows of the bar history show.
    expect(screen.getByRole("combobox", { name: "Clear history age" })).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Clear daily history age" })).toBeTruthy();
  });

  it("without a history cache says so and offers no clear rows", async () => {
    fake = installFakeCore(window, { label: "main" });
    await renderTab({ tick: tickControls(), cache: null });
    await screen.findByText("Local history is unavailable on this machine, so no tick days can be stored.");
    expect(screen.queryByRole("combobox", { name: "Clear history age" })).toBeNull();
  });
});

describe("the tick download", () => {
  const plan: TickFillPlan = { days: 3, usd: 1.25, reqs: [], root: "ES", targetDays: 60 };
  const section = () => within(screen.getByRole("button", { name: "Databento (tick data)" }).closest("section")!);

  beforeEach(() => {
    fake = installFakeCore(window, { label: "main" });
  });

  it("checks the cost, then offers the priced fill; the field keeps digits only", async () => {
    const tick = tickControls({ plan });
    await renderTab({ tick });
    fireEvent.click(section().getByRole("button", { name: "Check cost" }));
    expect(tick.checkCost).toHaveBeenCalledTimes(1);
    fireEvent.click(section().getByRole("button", { name: "Start fill: 3 ES days ($1.25)" }));
    expect(tick.startFill).toHaveBeenCalledTimes(1);
    fireEvent.change(section().getByRole("textbox", { name: "Tick history target days" }), {
      target: { value: "4a5" },
    });
    expect(tick.setDays).toHaveBeenCalledWith("45");
  });

  it("while the check runs both buttons are disabled and say so", async () => {
    await renderTab({ tick: tickControls({ plan: { ...plan, days: 1 }, costChecking: true }) });
    const checking = section().getByRole("button", { name: "Checking..." }) as HTMLButtonElement;
    expect(checking.disabled).toBe(true);
    expect(
      (section().getByRole("button", { name: "Start fill: 1 ES day ($1.25)" }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it("a running fill shows its progress and Stop; Rithmic's top-up shows nothing here", async () => {
    const running: FillStatus = { running: true, text: "Tick fill: 2 of 5 days (ESM6)" };
    const tick = tickControls({ fill: running });
    await renderTab({ tick });
    expect(section().getByText("Tick fill: 2 of 5 days (ESM6)")).toBeTruthy();
    fireEvent.click(section().getByRole("button", { name: "Stop" }));
    expect(tick.stop).toHaveBeenCalledTimes(1);
    expect(section().queryByRole("textbox", { name: "Tick history target days" })).toBeNull();
    cleanup();

    await renderTab({
      tick: tickControls({ fill: { running: true, source: "rithmic", text: "Loading stored days: 1 of 4..." } }),
    });
    expect(section().queryByText("Loading stored days: 1 of 4...")).toBeNull();
    expect(section().getByRole("textbox", { name: "Tick history target days" })).toBeTruthy();
  });

  it("shows the Databento live line, red on trouble, and the unsaved minutes; never Rithmic's", async () => {
    await renderTab({
      tick: tickControls({
        liveFeed: "databento",
        liveLine: "ESM6 live: stream lost, reconnecting",
        unsavedMinutes: 2,
      }),
    });
    const line = section().getByText("ESM6 live: stream lost, reconnecting");
    expect(line.hasAttribute("data-trouble")).toBe(true);
    expect(section().getByText("Live tick data: 2 minutes unsaved, retrying.")).toBeTruthy();
    cleanup();

    await renderTab({
      tick: tickControls({ liveFeed: "databento", liveLine: "ESM6 live · 12 trades", unsavedMinutes: 1 }),
    });
    expect(section().getByText("ESM6 live · 12 trades").hasAttribute("data-trouble")).toBe(false);
    expect(section().getByText("Live tick data: 1 minute unsaved, retrying.")).toBeTruthy();
    cleanup();

    await renderTab({ tick: tickControls({ liveFeed: "rithmic", liveLine: "Rithmic live", unsavedMinutes: 3 }) });
    expect(section().queryByText("Rithmic live")).toBeNull();
    expect(section().queryByText(/unsaved, retrying/)).toBeNull();
  });

  it.each([
    ["Databento unavailable", true],
    ["No stored days for ES", true],
    ["Stream stopped", true],
    ["Live did NOT START", true],
    ["ESM6 live", false],
  ])("%s troubled: %s", (line, troubled) => {
    expect(liveLineTroubled(line)).toBe(troubled);
  });
});

describe("the stored tick days", () => {
  beforeEach(() => {
    fake = installFakeCore(window, { label: "main" });
  });

  async function storeTicks(cache: HistoryCache, key: string, date: string): Promise<void> {
    const [y, m, d] = date.split("-").map(Number);
    const t = Date.UTC(y, m - 1, d, 14, 0);
    const bars: Bar[] = [{ time: t, open: 1, high: 2, low: 1, close: 2, volume: 1 }];
    await cache.upsertBars(key, "tick-1m", bars);
    await cache.upsertDaySummaries(daySummariesOf(key, "tick-1m", bars).map((s) => ({ ...s, complete: true })));
  }

  it("lists them per root; clearing every NQ day falls the ticker list back to all", async () => {
    const cache = new HistoryCache(sqlitePort(migrated()));
    await storeTicks(cache, storeKeyOf("ES", "202606"), "2026-05-19");
    await storeTicks(cache, storeKeyOf("NQ", "202606"), "2026-03-20");
    const h = await renderTab({ tick: tickControls(), cache });
    const ticker = (await screen.findByRole("combobox", { name: "Clear tick history ticker" })) as HTMLSelectElement;
    expect([...ticker.options].map((o) => o.textContent)).toEqual(["All tickers", "ES", "NQ"]);
    fireEvent.change(ticker, { target: { value: "2" } });
    const age = screen.getByRole("combobox", { name: "Clear tick history age" }) as HTMLSelectElement;
    fireEvent.change(age, {
      target: { value: String([...age.options].findIndex((o) => o.textContent === "All days")) },
    });
    const tickSection = within(screen.getByRole("button", { name: "Tick history" }).closest("section")!);
    fireEvent.click(tickSection.getByRole("button", { name: "Clear" }));
    await tickSection.findByText(
      "Delete 1 stored NQ tick day across 1 contract, every day before today? This cannot be undone.",
    );
    await act(async () => {
      fireEvent.click(tickSection.getByRole("button", { name: "Delete" }));
    });
    await waitFor(() => expect(h.toasts).toContain("Deleted 1 stored NQ tick day across 1 contract."));
    await waitFor(() => {
      const list = screen.getByRole("combobox", { name: "Clear tick history ticker" }) as HTMLSelectElement;
      expect([...list.options].map((o) => o.textContent)).toEqual(["All tickers", "ES"]);
      expect(list.selectedOptions[0].textContent).toBe("All tickers");
    });
  });
});
