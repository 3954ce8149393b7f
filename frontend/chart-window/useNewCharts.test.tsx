// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sampleDataset } from "../chart/chartDefaults";
import { installFakeCore, type FakeCore } from "../core/testing/fakeCore";
import { refreshFeedPresence } from "../feeds/presence";
import type { BootRequest } from "../shell/tabs/tabs-model";
import type { ChartFeedsDeps } from "./chartFeeds";
import { readChartPrefs } from "./prefs/viewPrefs";
import { useChartFeeds, type UseChartFeedsArgs } from "./useChartFeeds";
import { useNewCharts, type UseNewChartsArgs } from "./useNewCharts";

let core: FakeCore;

/** Publishes this window's presence of Databento as the status poll finds it. */
async function databentoUp(up: boolean): Promise<void> {
  core.answer("db_live_status", { running: up, connected: up, subs: [] });
  await act(() => refreshFeedPresence());
}

beforeEach(() => {
  localStorage.clear();
  core = installFakeCore(window, {
    label: "main",
    answers: { ib_direct_status: { connected: false }, rth_live_status: { running: false } },
  });
});
afterEach(async () => {
  await databentoUp(false);
  core.uninstall();
});

describe("while a boot waits to be acted on", () => {
  function feedsDeps(calls: string[]): ChartFeedsDeps {
    return {
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      setInterval: () => 0,
      clearInterval: () => undefined,
      invoke: (async (cmd: string) => {
        calls.push(cmd);
        throw new Error("offline");
      }) as ChartFeedsDeps["invoke"],
      isDesktop: () => true,
      openHistoryCache: async () => null,
      journalMode: () => null,
      readDatabentoKey: async () => "",
      callDatabento: async () => "",
      intake: { onTrades: () => () => undefined },
      log: { warn: () => undefined },
      supportAddress: "help@example.test",
      databentoSiteUrl: "https://databento.example.test",
    };
  }

  it("a feed that comes up is not joined; once the boot is done, the next rise is", async () => {
    const calls: string[] = [];
    const prefs = readChartPrefs(
      { feed: "databento", ibContract: "ES" },
      {
        isMain: false,
        startsEmpty: false,
        hadOwnRecord: true,
        marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
      },
    ).prefs;
    const args = (bootPending: boolean): UseChartFeedsArgs => ({
      owner: "chart-2",
      prefs,
      setPrefs: () => undefined,
      dataset: sampleDataset(42, Date.now()),
      setDataset: () => undefined,
      toast: () => undefined,
      blank: false,
      bootPending,
      sweepIngestedSpan: () => undefined,
      prevSweepCloseRef: { current: null },
      bracketFiredRef: { current: new Set() },
      bracketBaselineRef: { current: false },
      deps: feedsDeps(calls),
    });
    const hook = renderHook((p: { pending: boolean }) => useChartFeeds(args(p.pending)), {
      initialProps: { pending: true },
    });
    await databentoUp(true);
    // The live start's first step asks the feed's status: it never came.
    expect(calls).toEqual([]);
    await databentoUp(false);
    hook.rerender({ pending: false });
    await databentoUp(true);
    await vi.waitFor(() => expect(calls).toContain("db_live_status"));
    hook.unmount();
  });
});

describe("new chart tabs and windows", () => {
  function setup(o: Partial<UseNewChartsArgs> = {}) {
    const tabs: (BootRequest | undefined)[] = [];
    const windows: (BootRequest | undefined)[] = [];
    const base: UseNewChartsArgs = {
      active: true,
      onNewChart: (boot) => void tabs.push(boot),
      newChartSignal: 0,
      feeds: { openCache: async () => null, databentoKey: async () => "", callDatabento: async () => "" },
      liveTickFeed: null,
      ibLive: false,
      openWindow: async (_label, boot) => void windows.push(boot),
      desktop: () => true,
      ...o,
    };
    const hook = renderHook((p: Partial<UseNewChartsArgs>) => useNewCharts({ ...base, ...p }), { initialProps: {} });
    return { hook, tabs, windows };
  }

  it("with no feed to read, a new tab or window opens blank at once", async () => {
    const { hook, tabs, windows } = setup();
    act(() => hook.result.current.newChartTab());
    act(() => hook.result.current.newChartWindow());
    expect(tabs).toEqual([undefined]);
    expect(windows).toEqual([undefined]);
    expect(hook.result.current.picker).toBeNull();
  });

  it("with a feed up, the tab's picker opens on it and its pick becomes the new tab's boot", async () => {
    await databentoUp(true);
    const { hook, tabs, windows } = setup();
    act(() => hook.result.current.newChartTab());
    expect(tabs).toEqual([]);
    expect(hook.result.current.picker?.feeds).toEqual(["databento"]);
    act(() => hook.result.current.picker?.onOpen({ root: "ES", fillDays: 30, feed: "databento" }));
    expect(tabs).toEqual([{ root: "ES", fillDays: 30, source: "databento" }]);
    expect(windows).toEqual([]);
    expect(hook.result.current.picker).toBeNull();

    // The window's picker hands its pick to a new window; a cancel opens nothing.
    act(() => hook.result.current.newChartWindow());
    act(() => hook.result.current.picker?.onCancel());
    expect(hook.result.current.picker).toBeNull();
    act(() => hook.result.current.newChartWindow());
    act(() => hook.result.current.picker?.onOpen({ root: "NQ", fillDays: null, feed: "databento" }));
    expect(windows).toEqual([{ root: "NQ", fillDays: null, source: "databento" }]);
    expect(tabs).toHaveLength(1);
  });

  it("the chart's own live feed is offered when no feed is up; outside the program a window opens blank", () => {
    const { hook, windows } = setup({ liveTickFeed: "rithmic", desktop: () => false, onNewChart: undefined });
    // Without a tabs shell, "New chart tab" is a new window.
    act(() => hook.result.current.newChartTab());
    expect(windows).toEqual([undefined]);
    hook.rerender({ desktop: () => true });
    act(() => hook.result.current.newChartTab());
    expect(hook.result.current.picker?.feeds).toEqual(["rithmic"]);
  });

  it("the tab strip's + acts in the chart in front only, once per new count", () => {
    const { hook, tabs } = setup({ active: false });
    hook.rerender({ active: false, newChartSignal: 1 });
    expect(tabs).toEqual([]);
    hook.rerender({ active: true, newChartSignal: 1 });
    expect(tabs).toEqual([]);
    hook.rerender({ active: true, newChartSignal: 2 });
    hook.rerender({ active: true, newChartSignal: 2 });
    expect(tabs).toEqual([undefined]);
  });
});
