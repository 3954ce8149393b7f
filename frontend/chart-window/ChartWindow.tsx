import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  datasetKeyOf,
  emptyDataset,
  sampleDataset,
  sampleDatasetInSteps,
  shortUsDate,
  type ChartDataset,
} from "../chart/chartDefaults";
import type { PaintInfo } from "./canvas/TpoChartCanvas";
import { startsEmpty } from "../feeds/chart-prompts";
import { instrumentOf } from "../market/contracts";
import { currentWindowLabel, isDesktop } from "../core/core";
import { ChartFrame, type ChartFrameExtras } from "./ChartFrame";
import { readBootRecord } from "../store/windowRecords";
import { sampleStoreTicker } from "../store/tickerNames";
import type { BootRequest } from "../shell/tabs/tabs-model";
import { useMenuTable } from "../shell/tabs/use-menu";
import { ChartDialogs, chartCanvasPng } from "./ChartDialogs";
import {
  chartFrameBack,
  noteChartPainted,
  noteChartTiming,
  offerChartActions,
  offerChartLiveStep,
  offerChartLook,
  subscribeChartFrame,
  withNextMinute,
} from "./chartChecks";
import { useHoverCards } from "./hoverCardsSwitch";
import { chartPrefsKey } from "../store/chartKeys";
import { useChartPipeline } from "./useChartPipeline";
import { useChartPrefs } from "./useChartPrefs";
import { useChartStartDuties } from "./useChartStartDuties";
import { useDisplayZone } from "./useDisplayZone";
import { CsvChooser } from "./data/CsvChooser";
import { chartAreaCanvas } from "./data/exportPng";
import { useChartDataTab } from "./data/useChartDataTab";
import { dataFeedSideOf } from "./data/feedSide";
import { useIbHistory } from "./data/useIbHistory";
import { crosshairSymbolOf, SyncedTpoCanvas } from "./SyncedTpoCanvas";
import { useChartActions } from "./chartActions";
import { ChartCommandDialogs } from "./ChartCommandDialogs";
import { useChartWindowCommands } from "./commands/useChartWindowCommands";
import { useChartDialogs } from "./useChartDialogs";
import { feedbackFeedStatus } from "./chartFeedTexts";
import type { CameraCommand } from "../chart/tpoView";
import { storeTicker } from "../store/tickerNames";
import { useToast } from "../shell/ui/toast";
import { useSteadyCallback } from "../shell/ui/useSteadyCallback";
import { DrawingArea } from "./drawings/DrawingArea";
import { useChartDrawingsStore } from "./drawings/useChartDrawings";
import type { ChartDerived } from "../chart/derive/pipeline";
import { RithmicBlock, RithmicLoginDialog } from "./RithmicBlock";
import { useChartLive } from "./useChartLive";
import { useReplay } from "./replay/useReplay";
import { ReplayTransport } from "./replay/ReplayTransport";
import { replayClockText } from "./replay/replayRules";
import { replayRuns } from "./replay/replayController";
import { stackSizes } from "./reads/chartReads";
import { useChartInsight, useInsightRefs } from "./useChartInsight";
import type { DebriefCard } from "./replay/useDebrief";
import { useChartAreaState } from "./area/useChartAreaState";
import { ChartArea } from "./area/ChartArea";
import { ChartContextMenu } from "./area/ChartContextMenu";
import { addManualLine } from "./area/addManualLine";
import { MomentQuizCard } from "./MomentQuizCard";
import { CrowsNest } from "./panel/CrowsNest";
import { railAlertsOf } from "./rail/railTools";
import type { VwapAnchorState } from "./rail/railTools";
import { roundToTick } from "../market/contracts";
import { ChartPicker } from "../shell/pickers/ChartPicker";
import { bootWaits, useBootDispatch, useChartTitle, useNewCharts, useWindowRestore } from "./useNewCharts";
import type { LevelLine } from "../analytics/levelLines";
import type { ManualZone } from "./prefs/levelSets";
import type { LevelsApi } from "./useLevelsStore";
import { levelsRootOf, useChartReferences } from "./useChartReferences";
import { addLineAtPoc, addVaZone } from "./references/levelList";

export interface ChartWindowProps {
  /** The chart's label; the window label when absent. */
  instanceLabel?: string;
  /** True while its tab is the visible one. */
  active?: boolean;
  /** The tabs shell's "+" counter: a change while active starts a new chart tab. */
  newChartSignal?: number;
  onNewChart?: (boot?: BootRequest) => void;
  /** The chart's symbol ("Chart" when it has none) and its feed. */
  onSymbol?: (symbol: string, feed: string | undefined) => void;
}

// Its props are memoised by the live hook: a live minute passes the closed dialog by.
const SteadyRithmicLogin = memo(RithmicLoginDialog);

/** The seed of the sample a chart starts with. */
const SAMPLE_SEED = 42;

const DAY_MS = 86_400_000;
let sharedSample: { seed: number; day: number; first: ChartDataset; full: () => ChartDataset; done: boolean } | null =
  null;

/**
 * The sample of a seed as of today. The same seed on the same UTC day gives the
 * same sessions, so every chart of the page shares one dataset (and with it the
 * profiles built from it). Until `completeSample` has run it holds only the
 * newest sessions.
 */
function todaysSample(seed: number, nowMs: number): ChartDataset {
  const day = Math.floor(nowMs / DAY_MS);
  if (sharedSample === null || sharedSample.seed !== seed || sharedSample.day !== day) {
    const t = performance.now();
    const steps = sampleDatasetInSteps(seed, nowMs);
    sharedSample = { seed, day, first: steps.first, full: steps.full, done: false };
    noteChartTiming("sampleMs", performance.now() - t);
  }
  return sharedSample.done ? sharedSample.full() : sharedSample.first;
}

/** The whole sample for a dataset that is the first step of the shared one; any other dataset as it is. */
function completeSample(dataset: ChartDataset): ChartDataset {
  const shared = sharedSample;
  if (shared === null || dataset !== shared.first) return dataset;
  const t = performance.now();
  const full = shared.full();
  shared.done = true;
  noteChartTiming("sampleRestMs", performance.now() - t);
  return full;
}

/** The root whose settings a dataset's chart remembers: "@ES#" for the sample. */
function datasetRoot(dataset: ChartDataset): string {
  return dataset.source === "sample" ? sampleStoreTicker : instrumentOf(dataset.instrument).root;
}

/**
 * The TPO chart of one tab or window: its settings (read at start, saved on every
 * change), its dataset (the sample, seed 42, or the empty dataset for a window or
 * tab opened without a boot record) drawn through the chart pipeline in the multi
 * or the composite view; its keys, its menu items for new charts and its symbol
 * report.
 */
/** The debrief card, made anew for each replayed day. */
function DebriefQuiz({ card }: { card: DebriefCard }) {
  const { key, ...props } = card;
  return <MomentQuizCard key={key} {...props} />;
}

export function ChartWindow({
  instanceLabel,
  active = true,
  newChartSignal = 0,
  onNewChart,
  onSymbol,
}: ChartWindowProps) {
  const windowLabel = currentWindowLabel();
  const label = instanceLabel ?? windowLabel;
  const prefsKey = chartPrefsKey(label);
  useChartStartDuties(label);

  const [start] = useState(() => {
    const boot = readBootRecord(label, Date.now());
    return { boot, empty: startsEmpty(label, boot !== null) };
  });
  const [dataset, setDataset] = useState<ChartDataset>(() =>
    start.empty ? emptyDataset : todaysSample(SAMPLE_SEED, Date.now()),
  );
  // The sample's newest days are painted first; the older ones are made after that frame.
  useEffect(() => {
    if (sharedSample === null || dataset !== sharedSample.first) return;
    let frame = 0;
    const timer = { id: 0 as ReturnType<typeof setTimeout> | 0 };
    frame = requestAnimationFrame(() => {
      timer.id = setTimeout(() => setDataset((d) => completeSample(d)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer.id !== 0) clearTimeout(timer.id);
    };
  }, [dataset]);
  const toast = useToast();
  const drawingStore = useChartDrawingsStore({ root: storeTicker(dataset.source, dataset.name), token: label, toast });
  // Read by the look's capture and apply, which run after the first render.
  const levelsRef = useRef<LevelsApi | null>(null);
  const { prefs, setPrefs, applyLook, workspaces } = useChartPrefs({
    prefsKey,
    isMain: label === "main",
    boot: start.boot,
    startsEmpty: start.empty,
    root: datasetRoot(dataset),
    lookState: () => ({
      drawings: drawingStore.getState().level,
      cameraDrawings: drawingStore.getState().chart,
      manualLines: levelsRef.current?.manualLines,
      manualZones: levelsRef.current?.manualZones,
    }),
    onLookState: (state) => {
      drawingStore.replaceDrawings(state);
      if (Array.isArray(state.manualLines)) levelsRef.current?.setManualLines(state.manualLines as LevelLine[]);
      if (Array.isArray(state.manualZones)) levelsRef.current?.setManualZones(state.manualZones as ManualZone[]);
    },
  });

  // A chart in a tab that was never shown builds nothing yet.
  const [shown, setShown] = useState(active);
  useEffect(() => {
    if (active) setShown(true);
  }, [active]);
  const derivedRef = useRef<ChartDerived | null>(null);
  // What the alerts engine and the plans read of the chart's reads, filled after them.
  const insightRefs = useInsightRefs();
  const [bootPending, setBootPending] = useState(() => bootWaits(start.boot));
  // The IB minute history shares its cache bookkeeping with the chart's IB feed.
  const ibHistory = useIbHistory({
    continuousRoots: prefs.continuousRoots,
    setContinuousRoots: (continuousRoots) => setPrefs({ continuousRoots }),
    toast,
  });
  const live = useChartLive({
    windowLabel,
    label,
    prefs,
    setPrefs,
    dataset,
    setDataset,
    blank: start.empty,
    bootPending,
    derivedRef,
    history: ibHistory.history,
    sweepLevels: insightRefs.sweepLevels,
    weakRef: insightRefs.weakRef,
    insight: insightRefs,
  });
  const owner = live.owner;
  const replay = useReplay({
    sessions: dataset.sessions,
    prefs,
    setPrefs,
    focusIndex: () => derivedRef.current?.focusIndex ?? null,
  });
  const pipe = useChartPipeline({
    dataset: shown ? dataset : null,
    prefs,
    setPrefs,
    vap: live.vap,
    livePrice: live.livePrice,
    replay: replay.view,
  });
  const view = pipe.derived;
  derivedRef.current = view;
  const instrument = instrumentOf(dataset.instrument);
  const precision = instrument.pricePrecision;
  const storeRoot = levelsRootOf(dataset);
  const [vwapAnchor, setVwapAnchor] = useState<VwapAnchorState>({ on: false, period: 1 });
  const feedsView = live.feeds.view;
  const shownNow = shown && view !== null;
  useBootDispatch({
    label,
    boot: start.boot,
    ready: shownNow,
    feeds: live.feeds.feeds,
    clearPending: () => setBootPending(false),
    setPendingBootBackfill: (days) => ibHistory.history.setPendingBootBackfill(days),
  });
  useWindowRestore({ keeps: label === "main" && windowLabel === "main" && isDesktop(), ready: shownNow });
  const { levels, refs } = useChartReferences({
    derived: view,
    prefs,
    dataset,
    owner,
    toast,
    plans: live.chart.plans.plans,
    feedLive: live.frame.live,
    vwapAnchor,
  });
  levelsRef.current = levels;
  const weakStacks = refs?.weakStacks;
  const briefStacks = useMemo(() => (weakStacks === undefined ? undefined : stackSizes(weakStacks)), [weakStacks]);
  const addLine = useCallback(
    (price: number, label?: string, note?: string) =>
      void addManualLine(levels, price, {
        tickSize: instrument.tickSize,
        precision,
        toast,
        now: Date.now(),
        label,
        note,
      }),
    [levels, instrument.tickSize, precision, toast],
  );
  const area = useRef<HTMLElement>(null);
  const capturePng = useCallback(() => chartCanvasPng(chartAreaCanvas(area.current)), []);
  const chartArea = useCallback(() => area.current?.querySelector("[data-chart-area]") ?? null, []);
  const dialogState = useChartDialogs();
  const { dialogs, setDialogs } = dialogState;
  const openSettings = useCallback(() => setDialogs({ settings: true }), [setDialogs]);
  const openFeedback = useCallback(() => setDialogs({ feedback: true }), [setDialogs]);
  const showToolbar = useCallback(() => setPrefs({ hidePalette: false }), [setPrefs]);
  const insight = useChartInsight({
    view,
    dataset,
    prefs,
    setPrefs,
    replay,
    refs: insightRefs,
    references: refs,
    live,
    precision,
    tickSize: instrument.tickSize,
    toast,
    storeRoot,
    storeToken: `chart:${owner}`,
    chartArea,
    onAddLine: addLine,
    nestSignals: dialogState.nestSignals,
    signalNest: dialogState.signalNest,
  });
  const areaState = useChartAreaState({ view, dataset, prefs, tickSize: instrument.tickSize });
  useEffect(() => (active ? offerChartLook(applyLook) : undefined), [active, applyLook]);
  // The desktop self-check may ask for a day to be framed; otherwise none is.
  const frameBack = useSyncExternalStore(subscribeChartFrame, chartFrameBack);
  const replayOn = replayRuns(replay.state);
  const debriefKey = replay.state.debriefOn ? view?.sessionsInView[view.focusIndex]?.key : undefined;
  const debriefDay = debriefKey !== undefined ? shortUsDate(debriefKey) : undefined;
  const frameDay =
    debriefDay ?? (view !== null && frameBack > 0 ? view.groups[view.groups.length - frameBack]?.date : undefined);
  const hoverCards = useHoverCards();
  const displayZone = useDisplayZone(prefs.timezone);
  const onPaint = useCallback(
    (info: PaintInfo) => noteChartPainted(info.result?.columns ?? 0, Date.now(), info.paintMs),
    [],
  );
  // The desktop self-check's bench mode may add minutes to the front chart's sample.
  const liveSteps = useRef(0);
  useEffect(
    () => (active ? offerChartLiveStep(() => setDataset((d) => withNextMinute(d, liveSteps.current++))) : undefined),
    [active],
  );

  const [camCmd, setCamCmd] = useState<CameraCommand>({ n: 0, dir: "reset" });
  const actions = useChartActions({
    prefs: () => prefs,
    setPrefs,
    selectDrawTool: (tool) => drawingStore.selectDrawTool(tool),
    undo: () => drawingStore.undoDrawing(),
    redo: () => drawingStore.redoDrawing(),
    hasCamera: () => (view?.groups.length ?? 0) > 0,
    cameraCommand: (dir) => setCamCmd((c) => ({ n: c.n + 1, dir })),
    priceRange: { zoom: areaState.zoomBy, reset: areaState.dropRange },
    replay: {
      toggle: () => replay.controller.toggleReplay(),
      play: () => replay.controller.actionPlay(),
      prev: () => replay.controller.prev(),
      next: () => replay.controller.next(),
      prevMinute: () => replay.controller.prevMinute(),
      nextMinute: () => replay.controller.nextMinute(),
    },
    togglePalette: dialogState.togglePalette,
    toggleCheatsheet: dialogState.toggleShortcuts,
  });
  const camera = (dir: CameraCommand["dir"]) => setCamCmd((c) => ({ n: c.n + 1, dir }));
  useEffect(() => (active ? offerChartActions(actions) : undefined), [active, actions]);
  // The zoom buttons' handlers keep their identity (the buttons are memoised); each runs the newest actions.
  const zoomIn = useSteadyCallback(() => actions.zoomIn?.());
  const zoomOut = useSteadyCallback(() => actions.zoomOut?.());
  const fitView = useSteadyCallback(() => {
    camera("reset");
    areaState.onResetZoom();
  });
  const toggleAutoCenter = useSteadyCallback(() => setPrefs({ autoCenter: !prefs.autoCenter }));

  useChartTitle(onSymbol, {
    feed: prefs.feed,
    ibTicker: prefs.ibContract,
    databentoTicker: feedsView.databentoTicker,
    rithmicTicker: feedsView.rithmicTicker,
  });
  const newCharts = useNewCharts({
    active,
    onNewChart,
    newChartSignal,
    feeds: live.feeds.feeds,
    liveTickFeed: feedsView.liveFeed,
    ibLive: live.feeds.ib.ibLive,
  });
  useMenuTable(
    {
      "new-chart-tab": newCharts.newChartTab,
      "new-chart-window": newCharts.newChartWindow,
    },
    active,
  );

  // An armed Morning Brief row waits as the next plan's fields; the panel opens on a new draft.
  const armBriefScenario = insight.armFromBrief;
  // Each "load sample" takes the next seed and shows its newest session.
  const seed = useRef(SAMPLE_SEED);
  const loadSample = useCallback(() => {
    seed.current += 1;
    const next = sampleDataset(seed.current, Date.now());
    setDataset(next);
    setPrefs({ selIndex: Math.max(0, next.sessions.length - 1) });
  }, [setPrefs]);
  const rithmic = live.rithmicDialog;
  const data = useChartDataTab({
    dataset,
    setDataset,
    prefs,
    setPrefs,
    toast,
    area,
    loadSample,
    ibHistory,
    ...dataFeedSideOf(live.feeds, prefs.feed),
    rithmicBlock: (
      <RithmicBlock
        invoke={rithmic.invoke}
        reason={rithmic.reason}
        saveFailed={rithmic.saveFailed}
        busy={rithmic.busy}
        onConnect={rithmic.onConnect}
      />
    ),
  });

  // The shared crosshair lands in the chart's newest profile's range.
  const newest = view?.mainProfiles[view.mainProfiles.length - 1];
  const latestRange = useMemo(
    () => (newest === undefined ? null : { high: newest.rangeHigh, low: newest.rangeLow }),
    [newest],
  );
  const sync = useMemo(
    () => ({
      enabled: prefs.syncCrosshair,
      ticker: crosshairSymbolOf(dataset),
      latest: latestRange,
      decimals: precision,
    }),
    [prefs.syncCrosshair, dataset, latestRange, precision],
  );

  const composite = prefs.view === "composite";
  const hasProfiles = (view?.groups.length ?? 0) > 0;
  const reads = insight.reads;
  const { tape } = insight;
  const transport =
    view !== null && replayOn && replay.state.transportActive && tape !== null && tape.bars.length > 0 ? (
      <ReplayTransport
        controller={replay.controller}
        state={replay.state}
        tape={tape}
        clock={replayClockText(tape, replay.state.cursor, view.dayFocusProfile, displayZone)}
        zoneName={displayZone.abbreviation ?? "LOCAL"}
        prefs={prefs}
        setPrefs={setPrefs}
      />
    ) : null;
  const quizCard = insight.debrief !== null ? <DebriefQuiz card={insight.debrief} /> : null;

  const { engine } = live.chart;
  const replayController = replay.controller;
  const replayRunning = replay.state.cameraOn ? (dataset.sessions[view?.focusIndex ?? -1]?.label ?? "") : null;
  const railReplay = useMemo(
    () => ({
      running: replayRunning,
      start: (index: number, minute: number) => replayController.startCameraReplay(index, minute),
      stop: () => replayController.stopCameraReplay(),
    }),
    [replayRunning, replayController],
  );
  const extras: ChartFrameExtras = {
    chips: reads.headerChips,
    balanceStrip: reads.balanceStrip,
    alerts: insight.alertsChip,
    dock: insight.dock !== null ? <CrowsNest {...insight.dock} spliceNote={data.spliceNote} /> : null,
    onDockClosed: insight.onDockClosed,
    notices: {
      tickProgress: live.feeds.view.connectDismissed ? null : live.feeds.view.connectStage,
      dismissTick: live.feeds.feeds.dismissConnect,
      history: live.feeds.view.historyDismissed ? null : live.feeds.view.historyProgress,
      dismissHistory: live.feeds.feeds.dismissHistory,
      stopHistory: () => live.feeds.feeds.requestFillStop(),
      ibConnecting: live.feeds.ib.feedHealth === "connecting",
      ibHint: live.feeds.ib.ibConnectHint,
      dismissHint: live.feeds.ib.dismissConnectHint,
    },
    onTourAction: () => replay.controller.startDebriefReplay(),
    railReplay,
    railTools: {
      drawings: drawingStore,
      alerts: railAlertsOf(engine, setPrefs),
      ibCone: reads.ibCone,
      lastPrice: live.frame.livePrice ?? view?.currentPrice ?? null,
      vwapAnchor,
      setVwapAnchor,
    },
    dropPriceRange: areaState.dropRange,
  };

  const commands = useChartWindowCommands({
    active,
    prefs,
    setPrefs,
    actions,
    dialogs: dialogState,
    workspaces,
    toast,
    cameraCommand: (dir) => setCamCmd((c) => ({ n: c.n + 1, dir })),
    loadSample,
    newChartWindow: () => newCharts.newChartWindow(),
    ib: {
      live: live.feeds.ib.ibLive,
      connect: () => void live.feeds.feeds.connectIbChart(),
      disconnect: () => void live.feeds.ib.disconnectIB(),
    },
    addLineAtPoc: () => levels.setManualLines((lines) => addLineAtPoc(lines, view?.focusProfile, Date.now())),
    addVaZone: () => levels.setManualZones((zones) => addVaZone(zones, view?.focusProfile, Date.now())),
    importLevelSet: (file) => void levels.importLevelSetFile(file),
    chooseCsv: () => data.rail.tools.openCsvChooser(),
    exportPng: () => data.rail.tools.exportPng(),
    hasReplay: replay.controller.canToggleReplay(),
    startDebrief: () => replay.controller.startDebriefReplay(),
  });

  return (
    <section
      ref={area}
      aria-label="TPO chart"
      data-chart-label={label}
      data-prefs-key={prefsKey}
      data-owner={owner}
      data-view={prefs.view}
      data-theme={prefs.themeName}
      data-groups={view?.groups.length ?? 0}
      className="vm-chart-window"
    >
      <ChartFrame
        active={active}
        dataset={dataset}
        prefs={prefs}
        setPrefs={setPrefs}
        prefsKey={prefsKey}
        workspaces={workspaces}
        view={view}
        precision={precision}
        onLoadSample={loadSample}
        onNewWindow={newCharts.newChartWindow}
        feeds={live.frame}
        newestDeveloping={live.frame.live}
        weakStacks={briefStacks}
        onArmBriefScenario={armBriefScenario}
        dialogState={dialogState}
        onSettings={openSettings}
        onFeedback={openFeedback}
        data={data.rail}
        levels={levels}
        extras={extras}
      >
        {/* Drawn even without profiles: the empty state lies over an empty canvas. */}
        {view !== null ? (
          <ChartArea
            view={view.camKey}
            hasGroups={view.groups.length > 0}
            hasProfiles={hasProfiles}
            isSample={dataset.source === "sample"}
            dateAxis={view.options.dateAxis}
            priceRange={areaState.explicit}
            onWheelRange={areaState.onWheelRange}
            onDropRange={areaState.dropRange}
            onZoomIn={zoomIn}
            onZoomOut={zoomOut}
            onFit={fitView}
            autoCenter={prefs.autoCenter}
            onAutoCenter={toggleAutoCenter}
            onDropFile={(file) => void data.rail.tools.importFile(file)}
            transport={transport}
            quizCard={quizCard}
          >
            <div style={{ position: "absolute", inset: 0, background: view.theme.bg }}>
              <DrawingArea
                store={drawingStore}
                hasProfiles={hasProfiles}
                toolbarHidden={prefs.hidePalette}
                onShowToolbar={showToolbar}
                levels={
                  refs === null ? undefined : { references: refs.levelLines, zones: refs.zones, view: view.camKey }
                }
              >
                {(drawing) => (
                  <SyncedTpoCanvas
                    key={view.camKey}
                    sync={sync}
                    groups={view.groups}
                    options={view.options}
                    theme={view.theme}
                    camKey={view.camKey}
                    chartLabel={label}
                    newHoverCards={hoverCards}
                    datasetKey={datasetKeyOf(dataset)}
                    frameDay={frameDay}
                    hoverTz={displayZone.hoverTz}
                    camCmd={camCmd}
                    onPaint={onPaint}
                    rollMarks={data.rollMarks}
                    virginRays={refs?.virginRays}
                    weakRays={refs?.weakRays}
                    gaps={refs?.gaps}
                    cumulative={refs?.cumulative}
                    cumulative2={refs?.cumulative2}
                    vwapView={refs?.vwapView}
                    cvdView={refs?.cvdView}
                    currentPrice={replayOn && !composite ? undefined : view.currentPrice}
                    ibCone={composite ? undefined : (reads.ibCone?.view ?? undefined)}
                    balanceOverlay={composite ? undefined : reads.balanceOverlay}
                    balanceStyle={composite ? undefined : reads.balanceStyle}
                    showLegend={!composite && prefs.showSetLegend}
                    autoCenter={!composite && prefs.autoCenter}
                    autoCenterBias={prefs.autoCenterBias}
                    autoCenterRightPct={prefs.autoCenterRightPct}
                    onAutoCenterOff={() => setPrefs({ autoCenter: false })}
                    viewMin={composite ? undefined : areaState.range?.min}
                    viewMax={composite ? undefined : areaState.range?.max}
                    panEnabled={!composite && view.options.proportionalZoom === true}
                    onPan={composite ? undefined : areaState.onPan}
                    onContextAt={areaState.openMenu}
                    pendingExpand={pipe.pendingExpand ?? undefined}
                    onExpandKeep={pipe.keepExpand}
                    onExpandUndo={pipe.undoExpand}
                    {...drawing}
                  />
                )}
              </DrawingArea>
            </div>
          </ChartArea>
        ) : null}
      </ChartFrame>
      <CsvChooser chooser={data.rail.tools.chooser} />
      {areaState.menu !== null ? (
        <ChartContextMenu
          at={areaState.menu}
          precision={precision}
          roundPrice={(p) => roundToTick(p, instrument.tickSize)}
          onToggleExpand={pipe.toggleExpand}
          onAddLine={(p) => addLine(p)}
          onAddAlert={(p) => void live.chart.engine.addAlertAt(p)}
          onFit={(all) => camera(all ? "reset-all" : "reset")}
          onClose={areaState.closeMenu}
        />
      ) : null}
      <SteadyRithmicLogin {...live.rithmicDialog} />
      {newCharts.picker !== null ? <ChartPicker frame="dialog" {...newCharts.picker} /> : null}
      <ChartDialogs
        label={label}
        active={active}
        capturePng={capturePng}
        context={{
          view: prefs.view,
          symbol: dataset?.instrument || "Chart",
          feedStatus: feedbackFeedStatus({ live: live.feeds.ib.ibLive, ...live.frame.ib }, dataset?.source ?? null),
        }}
        open={{ feedback: dialogs.feedback, shortcuts: dialogs.shortcuts }}
        onOpen={setDialogs}
      />
      <ChartCommandDialogs
        state={dialogState}
        prefs={prefs}
        setPrefs={setPrefs}
        palette={commands.palette}
        choosers={commands.choosers}
        files={commands.files}
        onCheckUpdates={isDesktop() ? commands.checkUpdates : undefined}
        openWhatsNew={commands.openWhatsNew}
      />
    </section>
  );
}
