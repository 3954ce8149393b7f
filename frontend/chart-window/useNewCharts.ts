// The chart window's new charts and start roads as hooks: "New chart window" and
// "New chart tab" (the picker when a feed can be read, else a blank chart at once),
// the one dispatch of the boot record after the chart first shows, the title the
// chart reports to its tab, and the main chart's restore of the extra windows.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { isDesktop } from "../core/core";
import { openWindowLabels } from "../core/facilities";
import { readFeeds } from "../feeds/feeds-record";
import type { TickFeed } from "../feeds/live-intake";
import { getFeedPresence } from "../feeds/presence";
import type { FeedId } from "../market/contracts";
import type { ChartPick, ChartPickerDeps } from "../shell/pickers/chart-picker-model";
import { openChartWindow } from "../shell/tabs/open-window";
import type { BootRequest } from "../shell/tabs/tabs-model";
import { readStore, writeStore } from "../store/stores";
import { clearBootRecord, type WindowBoot } from "../store/windowRecords";
import type { ChartFeeds } from "./chartFeeds";
import {
  chartTitle,
  createWindowRestore,
  dispatchBoot,
  feedChoices,
  type BootedChartOps,
  type TitleInput,
} from "./newCharts";

/** Runs fn once the next frame has been painted; answers the cancel. */
function afterNextPaint(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  if (typeof requestAnimationFrame !== "function") {
    timer = setTimeout(fn, 0);
    return () => clearTimeout(timer ?? undefined);
  }
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}

// ---------------------------------------------------------------------------
// New charts

export type NewChartTarget = "window" | "tab";

/** What the chart window hands `useNewCharts`. */
export interface UseNewChartsArgs {
  readonly active: boolean;
  /** Adds a chart tab with its boot; absent when the chart lives where no tab can be added. */
  readonly onNewChart?: (boot?: BootRequest) => void;
  /** The tabs shell's "+" counter. */
  readonly newChartSignal: number;
  /** The chart's feeds: its history cache and Databento access for the picker's history step. */
  readonly feeds: Pick<ChartFeeds, "openCache" | "databentoKey" | "callDatabento">;
  /** The tick feed the chart holds. */
  readonly liveTickFeed: TickFeed | null;
  readonly ibLive: boolean;
  /** Test seams. */
  readonly openWindow?: (label?: string, boot?: BootRequest) => Promise<unknown>;
  readonly desktop?: () => boolean;
}

/** The open picker's props for `ChartPicker`, or null while it is closed. */
export interface NewChartPicker {
  readonly feeds: readonly FeedId[];
  readonly deps: ChartPickerDeps;
  readonly onOpen: (pick: ChartPick) => void;
  readonly onCancel: () => void;
}

export interface NewCharts {
  readonly newChartWindow: () => void;
  readonly newChartTab: () => void;
  readonly openNewChart: (boot?: BootRequest) => void;
  readonly picker: NewChartPicker | null;
}

export function useNewCharts(args: UseNewChartsArgs): NewCharts {
  const latest = useRef(args);
  latest.current = args;
  const target = useRef<NewChartTarget>("window");
  const [pickerFeeds, setPickerFeeds] = useState<readonly FeedId[] | null>(null);

  const choices = useCallback(() => {
    const a = latest.current;
    return feedChoices({
      presence: getFeedPresence(),
      order: readFeeds().order,
      liveTickFeed: a.liveTickFeed,
      ibLive: a.ibLive,
    });
  }, []);

  const openNewChart = useCallback((boot?: BootRequest) => {
    const a = latest.current;
    if (target.current === "tab" && a.onNewChart) {
      a.onNewChart(boot);
      return;
    }
    void (a.openWindow ?? openChartWindow)(undefined, boot);
  }, []);

  const newChartWindow = useCallback(() => {
    target.current = "window";
    const feeds = choices();
    if (feeds.length > 0 && (latest.current.desktop ?? isDesktop)()) setPickerFeeds(feeds);
    else openNewChart();
  }, [choices, openNewChart]);

  const newChartTab = useCallback(() => {
    if (!latest.current.onNewChart) {
      newChartWindow();
      return;
    }
    target.current = "tab";
    const feeds = choices();
    if (feeds.length > 0) setPickerFeeds(feeds);
    else openNewChart();
  }, [choices, newChartWindow, openNewChart]);

  // The "+" of the tab strip reaches every chart of the window; the one in front acts.
  const { newChartSignal } = args;
  const seenSignal = useRef(newChartSignal);
  useEffect(() => {
    if (newChartSignal === seenSignal.current) return;
    seenSignal.current = newChartSignal;
    if (newChartSignal !== 0 && latest.current.active) newChartTab();
  }, [newChartSignal, newChartTab]);

  const pickerDeps = useMemo<ChartPickerDeps>(
    () => ({
      openStore: () => latest.current.feeds.openCache(),
      db: {
        key: () => latest.current.feeds.databentoKey(),
        call: (method, path, params, key) => latest.current.feeds.callDatabento(method, path, params, key),
      },
    }),
    [],
  );
  const picker = useMemo<NewChartPicker | null>(
    () =>
      pickerFeeds === null
        ? null
        : {
            feeds: pickerFeeds,
            deps: pickerDeps,
            onOpen: (pick) => {
              setPickerFeeds(null);
              openNewChart({ root: pick.root, fillDays: pick.fillDays, source: pick.feed });
            },
            onCancel: () => setPickerFeeds(null),
          },
    [pickerFeeds, pickerDeps, openNewChart],
  );

  return { newChartWindow, newChartTab, openNewChart, picker };
}

// ---------------------------------------------------------------------------
// Boot dispatch

/** A boot record that is not a restore waits to be acted on. */
export function bootWaits(boot: WindowBoot | null): boolean {
  return boot !== null && boot.restore !== true;
}

export interface UseBootDispatchArgs {
  readonly label: string;
  readonly boot: WindowBoot | null;
  /** The chart has shown itself (its first view is built). */
  readonly ready: boolean;
  readonly feeds: ChartFeeds;
  readonly clearPending: () => void;
  /** The chart's opening of its history cache; the feeds' own by default. */
  readonly openCache?: () => Promise<unknown>;
  /** The IB backfill's days of a boot; absent while the chart has no IB backfill. */
  readonly setPendingBootBackfill?: (days: number) => void;
  readonly desktop?: () => boolean;
}

/**
 * Acts on the boot record once, after the chart first shows; answers whether the
 * history cache opened (null until known).
 */
export function useBootDispatch(args: UseBootDispatchArgs): { cacheAvailable: boolean | null } {
  const latest = useRef(args);
  latest.current = args;
  const [cacheAvailable, setCacheAvailable] = useState<boolean | null>(null);
  const started = useRef(false);
  const { ready } = args;
  useEffect(() => {
    if (!ready || started.current) return;
    return afterNextPaint(() => {
      if (started.current) return;
      started.current = true;
      const a = latest.current;
      const feeds = a.feeds;
      const ops: BootedChartOps = {
        connectIbChart: (t) => feeds.connectIbChart(t),
        startRithmicLive: (t, o) => feeds.startRithmicLive(t, o),
        startDatabentoLive: (t, o) => feeds.startDatabentoLive(t, o),
        waitForLiveStart: () => feeds.waitForLiveStart(),
        loadDatabentoHistory: (root, days) => feeds.loadDatabentoHistory(root, days),
        setPendingBootBackfill: a.setPendingBootBackfill
          ? (days) => latest.current.setPendingBootBackfill?.(days)
          : undefined,
      };
      void dispatchBoot({
        desktop: a.desktop ?? isDesktop,
        label: a.label,
        boot: a.boot,
        openCache: () => (latest.current.openCache ?? feeds.openCache)(),
        onCacheKnown: setCacheAvailable,
        clearBoot: clearBootRecord,
        setDatabentoTicker: (root) => feeds.setDatabentoTicker(root),
        ops,
        clearPending: () => latest.current.clearPending(),
        log: console,
      });
    });
  }, [ready]);
  return { cacheAvailable };
}

// ---------------------------------------------------------------------------
// Title

/** Reports the chart's title and feed to its tab whenever the feed or its ticker changes. */
export function useChartTitle(
  onSymbol: ((symbol: string, feed: string | undefined) => void) | undefined,
  input: TitleInput,
): void {
  const report = useRef(onSymbol);
  report.current = onSymbol;
  const title = chartTitle(input);
  const { feed } = input;
  useEffect(() => {
    report.current?.(title, feed);
  }, [title, feed]);
}

// ---------------------------------------------------------------------------
// Window restore

export interface UseWindowRestoreArgs {
  /** The main window's own chart in the program: the only one that keeps the extra windows. */
  readonly keeps: boolean;
  readonly ready: boolean;
}

/** Reopens the extra windows open last time, then keeps "tp:open-windows" in step every 3 s. */
export function useWindowRestore({ keeps, ready }: UseWindowRestoreArgs): void {
  const go = keeps && ready;
  useEffect(() => {
    if (!go) return;
    const restore = createWindowRestore({
      readStore: (key) => readStore(key),
      writeStore: (key, value) => void writeStore(key, value),
      openLabels: openWindowLabels,
      openWindow: (label) => openChartWindow(label),
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    });
    // After the first paint: opening windows must not slow the chart's first show.
    const cancel = afterNextPaint(() => void restore.start());
    return () => {
      cancel();
      restore.stop();
    };
  }, [go]);
}
