// The chart window's feeds as a hook: its IB feed (`useIbLive`), its tick feeds
// (the chart feeds module over the window's live intake), the volume-at-price
// source and live price they hand the chart pipeline, the header's feed status,
// the automatic joining of a feed that comes up, the feed stop from Connections,
// the saved history shown at window start, and the delayed-data notice.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { VapSource } from "../analytics/profileConfig";
import type { Bar } from "../analytics/types";
import type { ChartDataset } from "../chart/chartDefaults";
import type { LivePrice } from "../chart/derive/pipeline";
import { invoke, isDesktop } from "../core/core";
import { productSettings } from "../core/productSettings";
import { callDatabento } from "../feeds/databento";
import { readDatabentoKey } from "../feeds/databento-key";
import { onFeedStop, readFeeds } from "../feeds/feeds-record";
import type { IbHealth } from "../feeds/ib-guidance";
import { wantsBootFill } from "../feeds/launch";
import { windowLiveIntake, type TickFeed, type TradeBatch } from "../feeds/live-intake";
import { getFeedConn, getFeedPresence, onFeedPresence, useFeedConn } from "../feeds/presence";
import type { FeedId, IbContract } from "../market/contracts";
import { historyJournalMode, openHistoryCache, type HistoryCache } from "../store/historyCache";
import type { StoredDay } from "../store/retention";
import { announceIbJoin, onIbJoin } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import {
  createChartFeeds,
  type ChartFeeds,
  type ChartFeedsDeps,
  type ChartFeedsProps,
  type ChartFeedsView,
  type Ref,
} from "./chartFeeds";
import type { IbHeaderInput, TickHeaderInput } from "./header";
import type { IbHistory } from "./data/ibHistory";
import type { CacheHealthInfo, ContinuousDepth, IbLiveProps } from "./ib-live";
import { useIbLive } from "./useIbLive";

export const ibDelayedNotice =
  "IB is sending delayed data, about 15 minutes behind. Turn on a real-time CME data subscription in IB to go live.";

/** The module's dependencies in this window: the real core, clock, timers, cache and intake. */
export function windowChartFeedsDeps(): ChartFeedsDeps {
  return {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    invoke,
    isDesktop,
    openHistoryCache: () => openHistoryCache(),
    journalMode: historyJournalMode,
    readDatabentoKey: (cache) => readDatabentoKey(cache),
    callDatabento,
    intake: windowLiveIntake,
    log: console,
    supportAddress: productSettings.supportAddress,
    databentoSiteUrl: productSettings.databentoSiteUrl,
  };
}

export type FeedHeaderInput = Omit<IbHeaderInput, "dataset"> | Omit<TickHeaderInput, "dataset">;

export interface UseChartFeedsArgs {
  readonly owner: string;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly dataset: ChartDataset;
  readonly setDataset: (dataset: ChartDataset) => void;
  readonly toast: ToastFn;
  /** A window or tab opened without a ticker. */
  readonly blank: boolean;
  /** A boot record is still to be acted on: no automatic joining, no saved history at start. */
  readonly bootPending: boolean;
  readonly sweepIngestedSpan: (lo: number, hi: number, close: number) => void;
  readonly prevSweepCloseRef: Ref<number | null>;
  readonly bracketFiredRef: Ref<Set<unknown>>;
  readonly bracketBaselineRef: Ref<boolean>;
  readonly onForeignBatch?: (batch: TradeBatch, feed: TickFeed) => void;
  /** The Rithmic block is needed: no login saved, or the login failed. */
  readonly onRithmicLogin?: (reason: string) => void;
  /** The chart's IB minute history: its cache bookkeeping, flush and continuous depth. */
  readonly history?: IbHistory;
  /** Test seam: the module's dependencies. */
  readonly deps?: ChartFeedsDeps;
}

export interface ChartFeedsApi {
  readonly view: ChartFeedsView;
  readonly feeds: ChartFeeds;
  readonly ib: ReturnType<typeof useIbLive>;
  /** The live volume-at-price source of a tick feed, for the chart pipeline. */
  readonly vap: VapSource | undefined;
  /** The live price of the chart's feed, for the chart pipeline and the header. */
  readonly livePrice: LivePrice | null;
  /** The header's feed status inputs; the caller adds the shown dataset. */
  readonly header: FeedHeaderInput;
  /** The stored-days line of the IB minute cache. */
  readonly cacheHealth: CacheHealthInfo;
}

function ibHealthOf(feedHealth: string, connPhase: string): IbHealth {
  if (feedHealth === "live" || feedHealth === "idle" || feedHealth === "down" || feedHealth === "connecting")
    return feedHealth;
  if (connPhase === "connecting") return "connecting";
  if (connPhase === "failed") return "down";
  return "off";
}

export function useChartFeeds(args: UseChartFeedsArgs): ChartFeedsApi {
  const latest = useRef(args);
  latest.current = args;
  const { prefs, setPrefs } = args;

  // -- IB: the chart's IB module, with the stand-ins of the IB minute cache.
  const [ibTick, setIbTick] = useState<{ price: number; at: number } | null>(null);
  const [cacheHealth, setCacheHealth] = useState<CacheHealthInfo>(null);
  const ownCacheStoreRef = useRef<HistoryCache | null>(null);
  const ownCacheContractRef = useRef<IbContract | null>(null);
  const ownCachePendingRef = useRef(new Map<number, Bar>());
  const ownCacheSummariesRef = useRef(new Map<string, StoredDay>());
  const ownContinuousDepthRef = useRef<ContinuousDepth | null>(null);
  const history = args.history;
  const { cacheStoreRef, cacheContractRef, cachePendingRef, cacheSummariesRef, continuousDepthRef } = history?.refs ?? {
    cacheStoreRef: ownCacheStoreRef,
    cacheContractRef: ownCacheContractRef,
    cachePendingRef: ownCachePendingRef,
    cacheSummariesRef: ownCacheSummariesRef,
    continuousDepthRef: ownContinuousDepthRef,
  };
  const setCacheHealthInfo = (info: CacheHealthInfo) => {
    setCacheHealth(info);
    latest.current.history?.setCacheHealthInfo(info);
  };
  const ibProps: IbLiveProps = {
    ibContract: prefs.ibContract,
    setIbContract: (symbol) => setPrefs({ ibContract: symbol }),
    setDataset: (d) => latest.current.setDataset(d),
    setSelIndex: (index) => setPrefs({ selIndex: index }),
    setView: (v) => setPrefs({ view: v === "composite" ? "composite" : "multi" }),
    setLiveTick: setIbTick,
    prevSweepCloseRef: args.prevSweepCloseRef,
    bracketFiredRef: args.bracketFiredRef,
    bracketBaselineRef: args.bracketBaselineRef,
    cacheStoreRef,
    cacheContractRef,
    cachePendingRef,
    cacheSummariesRef,
    continuousDepthRef,
    setCacheHealthInfo,
    loadContinuousDepth: () => latest.current.history?.loadContinuousDepth(),
    flushCache: () => latest.current.history?.flushIbCache(),
    sweepIngestedSpan: (lo, hi, close) => latest.current.sweepIngestedSpan(lo, hi, close),
    onRollNotice: (text) => latest.current.toast(text, "info"),
  };
  const ib = useIbLive(ibProps);
  const ibRef = useRef(ib);
  ibRef.current = ib;

  // -- Tick feeds.
  const [vap, setVap] = useState<VapSource | undefined>(undefined);
  const made = useRef<ChartFeeds | null>(null);
  if (made.current === null) {
    const l = () => latest.current;
    made.current = createChartFeeds(args.deps ?? windowChartFeedsDeps(), (): ChartFeedsProps => ({
      owner: l().owner,
      feed: l().prefs.feed,
      setFeed: (feed) => l().setPrefs({ feed }),
      ibContract: l().prefs.ibContract,
      setIbContract: (text) => l().setPrefs({ ibContract: text }),
      setDataset: (d) => l().setDataset(d),
      setVap,
      selectLast: () => l().setPrefs({ selIndex: 999 }),
      toast: (...a) => l().toast(...a),
      ibLive: () => ibRef.current.ibLive,
      ibArmed: () => ibRef.current.ibArmedRef.current,
      connectIB: (ticker) => ibRef.current.connectIB(ticker),
      disconnectIB: () => ibRef.current.disconnectIB(),
      sweepIngestedSpan: (lo, hi, close) => l().sweepIngestedSpan(lo, hi, close),
      prevSweepCloseRef: l().prevSweepCloseRef,
      onForeignBatch: (batch, feed) => l().onForeignBatch?.(batch, feed),
      onRithmicLogin: (reason) => l().onRithmicLogin?.(reason),
      ibBackfillRunning: () => l().history?.getView().backfill?.running === true,
    }));
  }
  const feeds = made.current;
  useEffect(() => {
    feeds.start();
    return () => feeds.dispose();
  }, [feeds]);
  const view = useSyncExternalStore(feeds.subscribe, feeds.getView, feeds.getView);

  // -- A feed that comes up is joined by the charts that read it.
  const bootPending = useRef(args.bootPending);
  bootPending.current = args.bootPending;
  useEffect(() => {
    const join = (feed: FeedId) => {
      if (!bootPending.current) feeds.autoJoinFeed(feed);
    };
    const offPresence = onFeedPresence((previous, next) => {
      for (const feed of ["ib", "databento", "rithmic"] as const) if (!previous[feed] && next[feed]) join(feed);
    });
    const offJoin = onIbJoin(() => join("ib"));
    const offStop = onFeedStop((feed) => feeds.onFeedStopped(feed));
    return () => {
      offPresence();
      offJoin();
      offStop();
    };
  }, [feeds]);
  // Databento also counts as up once its connection is ready.
  const conn = useFeedConn();
  const databentoReady = conn.databento.ready === true;
  useEffect(() => {
    if (databentoReady && !bootPending.current) feeds.autoJoinFeed("databento");
  }, [databentoReady, feeds]);
  // The chart's IB going live tells the other charts of the window to join.
  const ibGoesLive = ib.feedHealth === "live";
  useEffect(() => {
    if (ibGoesLive) announceIbJoin();
  }, [ibGoesLive]);

  // -- Once at window start: the saved history of a chart that will not connect.
  const startDone = useRef(false);
  useEffect(() => {
    if (startDone.current) return;
    startDone.current = true;
    const a = latest.current;
    const feed = a.prefs.feed;
    const presence = getFeedPresence();
    const fill = wantsBootFill({
      desktop: isDesktop(),
      blank: a.blank,
      plusNote: a.bootPending,
      feed,
      up: presence[feed] || (feed === "databento" && getFeedConn().databento.ready === true),
      auto: readFeeds().auto?.[feed],
    });
    if (!fill) return;
    if (feed === "ib") void ibRef.current.loadSavedIB();
    else void feeds.resumeStoredTicks(feeds.getView().databentoTicker);
  }, [feeds]);

  // -- Reaction 9: delayed IB data, told once each time it turns on, until dismissed.
  const delayed = ib.ibDelayed;
  useEffect(() => {
    if (delayed) latest.current.toast(ibDelayedNotice, "info", { persist: true });
  }, [delayed]);

  // -- What the pipeline and the header read.
  const tickPrice = view.liveTick;
  const livePrice = useMemo<LivePrice | null>(() => {
    const t = prefs.feed === "ib" ? ibTick : tickPrice;
    return t === null ? null : { price: t.price, atMs: t.at };
  }, [prefs.feed, ibTick, tickPrice]);
  const nowMs = Date.now();
  const header: FeedHeaderInput =
    prefs.feed === "ib"
      ? {
          feed: "ib",
          live: ib.ibLive,
          health: ibHealthOf(ib.feedHealth, conn.ib.phase),
          lastError:
            ib.feedHealth === "down"
              ? ib.ibStatus || null
              : conn.ib.phase === "failed"
                ? (conn.ib.error ?? null)
                : null,
          delayed: ib.ibDelayed,
          lastBarMs: ib.lastBarAt,
          nowMs,
        }
      : {
          feed: prefs.feed,
          starting: view.liveStarting,
          loading: view.connectStage !== null && view.connectStage.stage !== "catchup",
          tickMode: view.tickFeedOn,
          connected: view.liveOn,
          stream: view.liveHealth,
          lastTradeMs: view.lastTradeMs,
          nowMs,
        };

  // The volume rows belong to the tick feeds' datasets only (IB bars, the sample and
  // imported files have none).
  const shownVap = args.dataset.source === "tick" ? vap : undefined;

  return { view, feeds, ib, vap: shownVap, livePrice, header, cacheHealth };
}
