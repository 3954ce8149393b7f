// The live side of one chart, put together for the chart window: its owner name,
// its written material (journal, alerts, plans), its feeds with the sweep of every
// ingested span, the Rithmic login the feeds may ask for, and what the frame shows
// of them (feed status, live price, pill and symbol picks, the doctor's inputs).

import { useCallback, useMemo, useRef, useState } from "react";
import type { AlertRef } from "../analytics/alerts";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { ChartDataset } from "../chart/chartDefaults";
import type { ChartDerived } from "../chart/derive/pipeline";
import { invoke } from "../core/core";
import { chartOwner } from "../feeds/chart-prompts";
import type { IbHealth } from "../feeds/ib-guidance";
import { getFeedPresence } from "../feeds/presence";
import type { RithmicStatusView } from "../feeds/rithmic-guidance";
import { instrumentOf, type FeedId } from "../market/contracts";
import { storeTicker } from "../store/tickerNames";
import { useToast } from "../shell/ui/toast";
import type { RithmicLogin } from "./chartFeeds";
import type { RithmicDoctor } from "./ConnectionDoctorDialog";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import type { RithmicLoginDialogProps } from "./RithmicBlock";
import { readSavedLogin } from "./rithmicBlock";
import type { IbHistory } from "./data/ibHistory";
import { useChartFeeds, type FeedHeaderInput } from "./useChartFeeds";
import { useChartPlans } from "./useChartPlans";
import { watchRoots } from "./watch/watchFeed";
import { watchSettingsOf } from "./watch/watchSettings";
import { useWatchFeed, type WatchFeedHook } from "./watch/useWatchFeed";
import type { WatchRowData } from "./watchboard";

export interface UseChartLiveArgs {
  readonly windowLabel: string;
  readonly label: string;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly dataset: ChartDataset;
  readonly setDataset: (dataset: ChartDataset) => void;
  /** A window or tab opened without a ticker. */
  readonly blank: boolean;
  /** A boot record waits to be acted on. */
  readonly bootPending: boolean;
  /** The chart's derived view of the last render. */
  readonly derivedRef: { readonly current: ChartDerived | null };
  /** The chart's IB minute history, shared with its IB feed. */
  readonly history?: IbHistory;
  /** The chart's references as the alerts engine and the plans read them. */
  readonly sweepLevels?: () => readonly AlertRef[];
  readonly weakRef?: { readonly current: { above?: number; below?: number } | null };
}

/** What the chart frame shows of the chart's feeds. */
export interface FrameFeeds {
  readonly header: FeedHeaderInput;
  readonly livePrice: number | null;
  /** A live stream feeds the chart. */
  readonly live: boolean;
  readonly pickFeed: (feed: FeedId) => void;
  readonly pickSymbol: (code: string) => void;
  readonly ib: { readonly health: IbHealth; readonly lastError: string | null; readonly delayed: boolean };
  readonly rithmic: RithmicDoctor;
  /** The watchboard's rows of the watched roots. */
  readonly watchRows: Readonly<Record<string, WatchRowData>>;
}

export function useChartLive(args: UseChartLiveArgs) {
  const { windowLabel, label, prefs, setPrefs, dataset, derivedRef } = args;
  const toast = useToast();
  const owner = chartOwner(windowLabel, label);
  const storeSymbol =
    dataset.source === "sample" || dataset.name !== "" ? storeTicker(dataset.source, dataset.name) : null;
  const instrument = instrumentOf(dataset.instrument);
  const liveDayKeyRef = useRef<string | null>(null);
  const watchRef = useRef<WatchFeedHook | null>(null);

  // The Rithmic block, opened by the feeds when a login is needed.
  const [rithmicAsk, setRithmicAsk] = useState<{ open: boolean; reason: string | null }>({ open: false, reason: null });
  const onRithmicLogin = useCallback((reason: string) => setRithmicAsk({ open: true, reason }), []);

  const liveCodeRef = useRef<string | null>(null);
  const chart = useChartPlans({
    storeSymbol,
    symbolKey: storeSymbol ?? dataset.instrument,
    storeToken: `chart:${owner}`,
    toast,
    ibContract: prefs.ibContract,
    outcomesOn: prefs.planOutcomesOn,
    derivedRef,
    liveDayKeyRef,
    liveCodeRef,
    precision: instrument.pricePrecision,
    tickSize: instrument.tickSize,
    sweepLevels: args.sweepLevels,
    weakRef: args.weakRef,
  });

  const feeds = useChartFeeds({
    owner,
    prefs,
    setPrefs,
    dataset,
    setDataset: args.setDataset,
    toast,
    blank: args.blank,
    bootPending: args.bootPending,
    sweepIngestedSpan: chart.sweepIngestedSpan,
    prevSweepCloseRef: chart.engine.prevSweepCloseRef,
    bracketFiredRef: chart.engine.bracketFiredRef,
    bracketBaselineRef: chart.engine.bracketBaselineRef,
    onRithmicLogin,
    history: args.history,
    // Trades of other store keys belong to the watchboard's entries.
    onForeignBatch: (batch, feed) => watchRef.current?.onForeignBatch(batch, feed),
  });
  const { view, ib } = feeds;
  const tickLive = view.tickFeedOn && view.liveOn;

  // The watchboard, fed from the chart's feed.
  const roots = watchRoots(prefs.watchSymbols, prefs.ibContract);
  const watch = useWatchFeed(
    () => ({
      on: prefs.watchboardOn,
      roots,
      settings: watchSettingsOf(prefs, derivedRef.current),
      ibLive: ib.ibLive,
      ibSeam: ib.ibSeam,
      tickLive,
      liveFeed: view.liveFeed,
    }),
    roots,
    ib.ibLive || (tickLive && view.liveFeed !== null),
  );
  watchRef.current = watch;
  const ibDated = ib.ibLive ? (ib.ibResolvedRef.current?.datedCode ?? null) : null;
  liveCodeRef.current = tickLive ? view.liveContract : ibDated;
  liveDayKeyRef.current = tickLive || ib.ibLive ? tradingDayKey(Date.now()) : null;

  const api = feeds.feeds;
  // Picking Rithmic without a saved login, and with no session running, asks for one first.
  const pickFeed = useCallback(
    (feed: FeedId) => {
      if (feed !== "rithmic" || getFeedPresence().rithmic) {
        void api.switchFeed(feed);
        return;
      }
      void readSavedLogin(invoke).then((s) => {
        if (s.saved) void api.switchFeed(feed);
        else setRithmicAsk({ open: true, reason: null });
      });
    },
    [api],
  );
  const pickSymbol = useCallback((code: string) => void api.switchTicker(code), [api]);
  const connectRithmic = useCallback(
    (login: RithmicLogin) => {
      setRithmicAsk({ open: false, reason: null });
      void api.switchFeed("rithmic", login);
    },
    [api],
  );

  const rithmicView: RithmicStatusView | null = api.rithmicDoctorSummary();
  const frame: FrameFeeds = {
    header: feeds.header,
    livePrice: feeds.livePrice?.price ?? null,
    live: tickLive || ib.ibLive,
    pickFeed,
    pickSymbol,
    ib: {
      health: feeds.header.feed === "ib" ? feeds.header.health : "off",
      lastError: feeds.header.feed === "ib" ? feeds.header.lastError : null,
      delayed: ib.ibDelayed,
    },
    rithmic: { view: rithmicView, first: prefs.feed === "rithmic", checkFrontMonth: api.frontMonthCheck },
    watchRows: watch.rows,
  };

  const closeRithmic = useCallback(() => setRithmicAsk({ open: false, reason: null }), []);
  const rithmicDialog: RithmicLoginDialogProps = useMemo(
    () => ({
      open: rithmicAsk.open,
      onClose: closeRithmic,
      invoke,
      reason: rithmicAsk.reason,
      saveFailed: view.loginSaveFailed,
      busy: view.liveStarting,
      onConnect: connectRithmic,
    }),
    [rithmicAsk, closeRithmic, view.loginSaveFailed, view.liveStarting, connectRithmic],
  );

  return { owner, feeds, chart, frame, rithmicDialog, vap: feeds.vap, livePrice: feeds.livePrice };
}
