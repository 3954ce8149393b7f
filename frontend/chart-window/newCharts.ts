// New charts and what a chart does with the boot record it found at start, as plain
// functions over the chart's feeds: which feeds a new chart can be read from, the
// one dispatch of the boot record (the road per feed), the title a chart reports
// to its tab, and the main window's restore of the extra windows open last time.
// The React side is `useNewCharts` and `useBootDispatch`.

import { orderFeeds } from "../feeds/backfill";
import type { TickFeed } from "../feeds/live-intake";
import { feedIds, type FeedId } from "../feeds/feeds-record";
import { extraWindowLabels, type BootSource, type ExtraWindowLabel, type WindowBoot } from "../store/windowRecords";
import type { StartOptions } from "./chartFeeds";

// ---------------------------------------------------------------------------
// Feed choices

export interface FeedChoiceInput {
  /** Which feeds are up in this window. */
  readonly presence: Readonly<Record<FeedId, boolean>>;
  /** The user's order of feeds (the feeds record's `order`). */
  readonly order: readonly string[] | undefined;
  /** The tick feed the chart holds, if any. */
  readonly liveTickFeed: TickFeed | null;
  /** The chart's IB feed is live. */
  readonly ibLive: boolean;
}

/**
 * The feeds a new chart may read: those up, in the user's order (the rest after it
 * as "ib", "databento", "rithmic"); with none up, the feed this chart holds; else none.
 */
export function feedChoices(q: FeedChoiceInput): FeedId[] {
  const up = feedIds.filter((id) => q.presence[id] === true);
  if (up.length > 0) return orderFeeds(up, q.order ?? []);
  if (q.liveTickFeed !== null) return [q.liveTickFeed];
  if (q.ibLive) return ["ib"];
  return [];
}

// ---------------------------------------------------------------------------
// The boot record acted on

/** What of the chart's feeds the boot road uses. */
export interface BootedChartOps {
  connectIbChart(ticker?: string): Promise<void>;
  startRithmicLive(ticker?: string, opts?: StartOptions): Promise<void>;
  startDatabentoLive(ticker?: string, opts?: StartOptions): Promise<void>;
  waitForLiveStart(): Promise<void>;
  loadDatabentoHistory(root: string, days: number): Promise<void>;
  /**
   * Days of IB history the boot asks for, backfilled once the chart's IB feed is
   * live. Absent while the chart has no IB backfill: the IB chart then opens
   * without one.
   */
  setPendingBootBackfill?(days: number): void;
}

/** Opens the booted root on its feed; a Databento history download runs on behind it. */
export async function openBootedChart(
  root: string,
  fillDays: number | null,
  source: BootSource | undefined,
  ops: BootedChartOps,
): Promise<void> {
  if (source === "ib") {
    if (fillDays !== null && fillDays > 0) ops.setPendingBootBackfill?.(fillDays);
    await ops.connectIbChart(root);
    return;
  }
  if (source === "rithmic") {
    await ops.startRithmicLive(root, fillDays !== null ? { topUpDays: fillDays } : {});
    return;
  }
  if (fillDays === null) {
    await ops.startDatabentoLive(root);
    return;
  }
  // The boot's days are the user's priced choice: the live start tops up nothing
  // itself, and the download follows once no start runs any more.
  await ops.startDatabentoLive(root, { topUpDays: 0 });
  if (fillDays > 0) {
    await ops.waitForLiveStart();
    void ops.loadDatabentoHistory(root, fillDays);
  }
}

export interface BootDispatchDeps {
  readonly desktop: () => boolean;
  /** The chart's label: its boot record is stored under it. */
  readonly label: string;
  /** The boot record the chart read at start, or null. */
  readonly boot: WindowBoot | null;
  readonly openCache: () => Promise<unknown>;
  /** Whether the history cache opened (the Data tab shows its cache sections only then). */
  readonly onCacheKnown: (available: boolean) => void;
  readonly clearBoot: (label: string) => void;
  readonly setDatabentoTicker: (root: string) => void;
  readonly ops: BootedChartOps;
  /** Clears the boot pending flag; called once, whatever happened. */
  readonly clearPending: () => void;
  readonly log?: { warn(...args: unknown[]): void };
}

/** The chart's one dispatch of its boot record, in the program only. */
export async function dispatchBoot(d: BootDispatchDeps): Promise<void> {
  try {
    if (!d.desktop()) return;
    let cache: unknown = null;
    try {
      cache = await d.openCache();
    } catch {
      cache = null;
    }
    d.onCacheKnown(cache !== null && cache !== undefined);
    const boot = d.boot;
    if (boot === null) return;
    d.clearBoot(d.label);
    d.setDatabentoTicker(boot.root);
    if (boot.restore === true) return;
    await openBootedChart(boot.root, boot.fillDays, boot.source, d.ops);
  } catch (e) {
    d.log?.warn("The chart's boot record could not be acted on:", e);
  } finally {
    d.clearPending();
  }
}

// ---------------------------------------------------------------------------
// Title

export interface TitleInput {
  readonly feed: FeedId;
  readonly ibTicker: string;
  readonly databentoTicker: string;
  readonly rithmicTicker: string;
}

/** The ticker of the chart's feed, "Chart" when it is empty. */
export function chartTitle(t: TitleInput): string {
  const ticker = t.feed === "rithmic" ? t.rithmicTicker : t.feed === "databento" ? t.databentoTicker : t.ibTicker;
  const text = String(ticker ?? "").trim();
  return text === "" ? "Chart" : text;
}

// ---------------------------------------------------------------------------
// Window restore

export const openWindowsKey = "tp:open-windows";
export const openWindowsPollMs = 3_000;

function isExtraLabel(value: unknown): value is ExtraWindowLabel {
  return typeof value === "string" && (extraWindowLabels as readonly string[]).includes(value);
}

/** The extra labels of a stored "tp:open-windows" value, in order, once each; anything else is dropped. */
export function storedOpenWindows(value: unknown): ExtraWindowLabel[] {
  if (!Array.isArray(value)) return [];
  const out: ExtraWindowLabel[] = [];
  for (const v of value) if (isExtraLabel(v) && !out.includes(v)) out.push(v);
  return out;
}

/** The extra windows among the open ones, in label order. */
export function openExtraLabels(open: readonly string[]): ExtraWindowLabel[] {
  return extraWindowLabels.filter((label) => open.includes(label));
}

export interface WindowRestoreDeps {
  readStore(key: string): unknown;
  writeStore(key: string, value: unknown): void;
  openLabels(): Promise<string[]>;
  openWindow(label: ExtraWindowLabel): Promise<unknown>;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/**
 * The main chart's keeping of the extra windows: reopens those open last time, one
 * after the other, then every 3 s stores the open ones when they changed.
 */
export function createWindowRestore(deps: WindowRestoreDeps) {
  let stopped = false;
  let timer: unknown = null;
  let polling = false;
  let writes = 0;
  // What storage holds stands for the last write: a window that could not be
  // reopened, or was closed before the first look, is then dropped by the first poll
  // instead of being reopened at every start.
  let lastWritten = "";

  async function restore(): Promise<void> {
    const wanted = storedOpenWindows(deps.readStore(openWindowsKey));
    lastWritten = wanted.join(",");
    if (wanted.length === 0) return;
    let open: string[] = [];
    try {
      open = await deps.openLabels();
    } catch {
      open = [];
    }
    for (const label of wanted) {
      if (stopped) return;
      if (open.includes(label)) continue;
      try {
        await deps.openWindow(label);
      } catch {
        // the next one is still tried; the poll stores what is open
      }
    }
  }

  async function poll(): Promise<void> {
    if (polling || stopped) return;
    polling = true;
    try {
      const open = await deps.openLabels();
      if (stopped) return;
      const labels = openExtraLabels(open);
      const text = labels.join(",");
      if (text === lastWritten) return;
      deps.writeStore(openWindowsKey, labels);
      lastWritten = text;
      writes += 1;
    } catch {
      // the windows are listed again at the next tick
    } finally {
      polling = false;
    }
  }

  return {
    async start(): Promise<void> {
      await restore();
      if (stopped || timer !== null) return;
      timer = deps.setInterval(() => void poll(), openWindowsPollMs);
    },
    stop(): void {
      stopped = true;
      if (timer !== null) deps.clearInterval(timer);
      timer = null;
    },
    poll,
    /** How many times the list was stored. */
    writes: () => writes,
  };
}
