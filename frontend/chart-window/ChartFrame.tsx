// The chart window's frame around the chart canvas: the header, the two ribbons, the
// watchboard strip, the body row (control rail, chart area and insights dock), the empty state, the
// tour, the symbol picker and the connection doctor; and the window-wide reactions
// to the reading options, the shell mode and the help-card switch.

import { memo, useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { ScenarioArm } from "../analytics/dayType";
import { glanceOf } from "../analytics/glance";
import type { WeakStack } from "../analytics/magnets";
import type { ChartDataset } from "../chart/chartDefaults";
import { fontStackOf } from "../chart/displayChoices";
import { shellCssVars } from "../chart/themes";
import { connectPrompt, sampleDataNotice } from "../feeds/chart-prompts";
import { feedSymbolError, type FeedId } from "../market/contracts";
import { isDesktop } from "../core/core";
import { readFeeds } from "../feeds/feeds-record";
import { runIbDoctor, type DoctorProbe, type IbHealth } from "../feeds/ib-guidance";
import { feedLight, useFeedConn, useFeedPresence } from "../feeds/presence";
import { openConnections } from "../shell/connect/open-connections";
import { useShowFeedName } from "../shell/connections/feed-name";
import { feedLightText } from "../shell/connections/feed-texts";
import { Icon } from "../shell/icons/Icon";
import { SymbolPicker } from "../shell/pickers/SymbolPicker";
import { setHelpCardsOn } from "../shell/ui/help-switch";
import { IconButton } from "../shell/ui/IconButton";
import { useToast } from "../shell/ui/toast";
import { useSteadyCallback } from "../shell/ui/useSteadyCallback";
import { ChartHeader } from "./ChartHeader";
import { tickerResolveError } from "./chartFeedTexts";
import { readChartGroups } from "./chartState";
import { ConnectionDoctorDialog } from "./ConnectionDoctorDialog";
import { CrowsNestDock } from "./CrowsNestDock";
import { EmptyChartState, logoMarkSrc } from "./EmptyChartState";
import { MorningBriefDialog } from "./MorningBriefDialog";
import {
  displayNameOf,
  headerFeedStatus,
  headerStats,
  isBlankSample,
  noteRecentSymbol,
  readRecentSymbols,
  showsConnectRibbon,
  splitSignalChips,
} from "./header";
import type { ChartDerived } from "../chart/derive/pipeline";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import { ControlRail } from "./rail/ControlRail";
import type { RailData } from "./rail/DataTab";
import type { RailContext, RailReplay } from "./rail/railTabs";
import { railHasTab } from "./rail/railTabs";
import type { ChartDialogsState } from "./useChartDialogs";
import type { PanelLevels } from "./rail/ReferencesPanel";
import { toggledFold } from "./rail/referencesRules";
import type { FrameFeeds } from "./useChartLive";
import type { StatusChip } from "../analytics/statusChips";
import type { ChartNoticeFeeds } from "./area/ChartNotices";
import type { RailTools } from "./rail/railTools";
import { ChartNotices } from "./area/ChartNotices";
import { TourOverlay } from "./TourOverlay";
import { useDisplayZone } from "./useDisplayZone";
import { useMorningBrief } from "./useMorningBrief";
import { markToured, useTourEndsWhenToured } from "./useToured";
import type { WorkspacesApi } from "./useWorkspaces";
import { watchRoots } from "./watch/watchFeed";
import { normalizeWatchSymbols, Watchboard, type WatchRowData } from "./watchboard";
import "./frame.css";

/**
 * What the chart window hands its frame beyond the chart itself: the reads the
 * header and the balance strip show, the alert chip, the Zare'v Udiv's body, the
 * loading notices' inputs, the tour's debrief action, and the rail's replay and
 * tools.
 */
export interface ChartFrameExtras {
  /** The chart's read chips (the frame keeps the day-character ones for the panel). */
  readonly chips?: readonly StatusChip[];
  /** The balance strip's text, null while it is not shown. */
  readonly balanceStrip?: string | null;
  readonly alerts?: { readonly count: number; readonly onOpen: () => void };
  /** The panel in the dock. */
  readonly dock?: ReactNode;
  /** The dock was closed (the notes forget their chosen day). */
  readonly onDockClosed?: () => void;
  readonly notices?: ChartNoticeFeeds;
  /** The tour's "Try a debrief". */
  readonly onTourAction?: () => void;
  readonly railReplay?: RailReplay;
  readonly railTools?: RailTools;
  /** Forgets the chart area's explicit price range. */
  readonly dropPriceRange?: () => void;
}

export interface ChartFrameProps {
  active: boolean;
  dataset: ChartDataset;
  prefs: ChartViewPrefs;
  setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  /** The chart's preference key and workspaces, for the rail's Workspace section. */
  prefsKey: string;
  workspaces: WorkspacesApi;
  view: ChartDerived | null;
  precision: number;
  onLoadSample: () => void;
  onNewWindow: () => void;
  /** True while a live feed builds the newest session (the brief then reads it as today's). */
  newestDeveloping?: boolean;
  /** The chart's weak-reference stacks, for the Morning Brief's magnets. */
  weakStacks?: readonly WeakStack[];
  /** Turns a row of the Morning Brief into a plan draft; without it the brief offers no Arm. */
  onArmBriefScenario?: (arm: ScenarioArm, text: string) => void;
  /** The chart's levels store, edited in the rail's References section. */
  levels: PanelLevels;
  /** The Data tab's tools and history (the CSV chooser also serves the empty state). */
  data?: RailData;
  /** The chart's feeds: status, live price, picks and the doctor's inputs. */
  feeds?: FrameFeeds;
  /** The chart's reads, panel, notices, replay and tools, as the frame shows them. */
  extras?: ChartFrameExtras;
  /** The chart window's dialogs and panels: which is open, the tour step. */
  dialogState: ChartDialogsState;
  /** The header's settings button (and the Style tab's "Customize colors…"). */
  onSettings?: () => void;
  /** The header's "Send feedback" button. */
  onFeedback?: () => void;
  /** The chart canvas, shown while there is a profile to draw. */
  children?: ReactNode;
}

function useWindowWidth(): number {
  const [w, setW] = useState(() => window.innerWidth);
  useEffect(() => {
    const on = () => setW(window.innerWidth);
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return w;
}

/** The IB health the header can tell without a live IB stream: from the connection's phase. */
function ibHealthOf(phase: string): IbHealth {
  if (phase === "connecting") return "connecting";
  if (phase === "failed") return "down";
  return "off";
}

const feedName = (feed: FeedId) => (feed === "rithmic" ? "Rithmic" : "Databento");
const noWatchRows: Readonly<Record<string, WatchRowData>> = Object.freeze({});
// Memoised here: with their handlers kept, a live minute passes the closed dialogs by.
const SteadySymbolPicker = memo(SymbolPicker);
const SteadyBriefDialog = memo(MorningBriefDialog);

/** The sample's "connect your data" ribbon. */
const ConnectRibbon = memo(function ConnectRibbon({
  onConnect,
  onDismiss,
}: {
  onConnect: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="vm-ribbon reading-zoom" data-ribbon="connect">
      <Icon name="download" size={14} className="vm-gold" />
      <span className="vm-ribbon-text">
        <strong>{sampleDataNotice}</strong>
        {connectPrompt}
      </span>
      <button type="button" className="vm-button vm-button-primary" onClick={onConnect}>
        Connect your data
      </button>
      <IconButton icon="x" label="Dismiss" onClick={onDismiss} />
    </div>
  );
});

export function ChartFrame(props: ChartFrameProps) {
  const { active, dataset, prefs, setPrefs, view, precision } = props;
  const windowWidth = useWindowWidth();
  const [, setGroups] = useState(readChartGroups);
  const { dialogs, setDialogs } = props.dialogState;
  const [recents, setRecents] = useState(readRecentSymbols);

  // Reading font, text zoom and letter spacing of the page follow the active chart.
  const { readingFont, readingZoom, crowsNestZoom, readingTracking, shellMode, helpCards } = prefs;
  useEffect(() => {
    if (!active) return;
    const root = document.documentElement.style;
    root.setProperty("--font-sans", fontStackOf(readingFont));
    root.setProperty("--vm-reading-zoom", String(readingZoom));
    root.setProperty("--vm-nest-zoom", String(crowsNestZoom));
    root.setProperty("--vm-reading-letter-spacing", readingTracking === 0 ? "normal" : `${readingTracking}em`);
  }, [active, readingFont, readingZoom, crowsNestZoom, readingTracking]);
  useEffect(() => {
    if (!active) return;
    const root = document.documentElement.style;
    for (const [name, value] of Object.entries(shellCssVars(shellMode))) root.setProperty(name, value);
    document.documentElement.dataset.shellMode = shellMode;
  }, [active, shellMode]);
  useEffect(() => setHelpCardsOn(helpCards), [helpCards]);

  // Feed pill.
  const conn = useFeedConn();
  const presence = useFeedPresence();
  const showName = useShowFeedName();
  const nowMs = Date.now();
  const feeds = props.feeds;
  const ibHealth = feeds?.ib.health ?? ibHealthOf(conn.ib.phase);
  const ibLastError = feeds?.ib.lastError ?? (conn.ib.phase === "failed" ? (conn.ib.error ?? null) : null);
  const status = feeds
    ? headerFeedStatus({ ...feeds.header, dataset })
    : prefs.feed === "ib"
      ? headerFeedStatus({
          feed: "ib",
          dataset,
          live: false,
          health: ibHealth,
          lastError: ibLastError,
          delayed: false,
          lastBarMs: null,
          nowMs,
        })
      : headerFeedStatus({
          feed: prefs.feed,
          dataset,
          starting: false,
          loading: false,
          tickMode: false,
          connected: false,
          stream: "ok",
          lastTradeMs: null,
          nowMs,
        });

  // Connection doctor: its check runs in the desktop shell only.
  const [probe, setProbe] = useState<DoctorProbe | null>(null);
  const checking = useRef(false);
  const runCheck = useCallback(async () => {
    if (checking.current) return;
    checking.current = true;
    try {
      const p = await runIbDoctor(readFeeds().ibEndpoint ?? null, prefs.ibContract);
      if (p !== null) setProbe(ibHealth === "down" && ibLastError !== null ? { ...p, liveError: ibLastError } : p);
    } finally {
      checking.current = false;
    }
  }, [prefs.ibContract, ibHealth, ibLastError]);
  // A connect that fails runs the check once by itself; a live feed drops the kept report.
  const lastHealth = useRef(ibHealth);
  useEffect(() => {
    const before = lastHealth.current;
    lastHealth.current = ibHealth;
    if (ibHealth === "live") setProbe(null);
    if (isDesktop() && before === "connecting" && ibHealth === "down") void runCheck();
  }, [ibHealth, runCheck]);

  // Statistics of the focus profile.
  const composite = prefs.view === "composite";
  const focus = view?.focusProfile;
  const newestShown = view !== null && view.focusIndex === view.newestIndex;
  const stats =
    focus !== undefined
      ? headerStats({
          profile: focus,
          composite,
          livePrice: feeds?.livePrice ?? null,
          selectedIsNewest: newestShown,
          precision,
        })
      : null;
  const extras = props.extras;
  const chips = splitSignalChips(extras?.chips ?? [], !composite && newestShown);

  // Symbol picker: its handlers keep their identity (it is memoised) and read the current feed.
  const pickSymbol = useSteadyCallback((code: string) => {
    setRecents(noteRecentSymbol(code));
    setDialogs({ symbolSearch: false });
    feeds?.pickSymbol(code);
  });
  const refuse = useSteadyCallback((code: string) =>
    prefs.feed === "ib"
      ? tickerResolveError(code, Date.now())
      : feedSymbolError(code, feedName(prefs.feed), Date.now()),
  );
  const closeSymbols = useCallback(() => setDialogs({ symbolSearch: false }), [setDialogs]);

  const displayName = displayNameOf(dataset);
  const dockShown = prefs.insightsOpen && focus !== undefined;
  const watchSymbols = watchRoots(prefs.watchSymbols, prefs.ibContract);
  const brief = useMorningBrief({
    open: dialogs.morningBrief,
    view,
    symbol: displayName,
    precision,
    lastIsDeveloping: props.newestDeveloping === true,
    afterCloseOn: prefs.afterCloseOn,
    weakStacks: props.weakStacks,
  });
  const armBrief = props.onArmBriefScenario;
  const armScenario = useSteadyCallback((arm: ScenarioArm, text: string) => {
    armBrief?.(arm, text);
    setDialogs({ morningBrief: false });
  });
  const onArmScenario = armBrief ? armScenario : undefined;
  const closeBrief = useCallback(() => setDialogs({ morningBrief: false }), [setDialogs]);

  const tourOn = active && dialogs.tourStep >= 0;
  const endTour = () => {
    markToured();
    setDialogs({ tourStep: -1 });
  };
  useTourEndsWhenToured(dialogs.tourStep, () => setDialogs({ tourStep: -1 }));

  const zone = useDisplayZone(prefs.timezone);
  const toast = useToast();
  // Which reference families are folded: kept while the window runs, not stored.
  const [collapsedRefs, setCollapsedRefs] = useState<ReadonlySet<string>>(() => new Set());
  const dropArea = extras?.dropPriceRange;
  const dropPriceRange = useCallback(() => {
    setGroups((g) => (g.priceRange === null ? g : { ...g, priceRange: null }));
    dropArea?.();
  }, [dropArea]);
  const railCtx: RailContext = {
    prefs,
    setPrefs,
    view,
    dataset,
    zone,
    prefsKey: props.prefsKey,
    workspaces: props.workspaces,
    toast,
    dropPriceRange,
    openSettings: props.onSettings,
    precision,
    replay: extras?.railReplay,
    tools: extras?.railTools,
    levels: {
      store: props.levels,
      collapsedRefs,
      toggleRefPanel: (id) => setCollapsedRefs((s) => toggledFold(s, id)),
    },
    data: props.data,
  };
  const balanceStrip = extras?.balanceStrip ?? null;

  // The header's handlers keep their identity across renders: its memoised parts then
  // skip a live minute. Each reads the current preferences when it runs.
  const toggleRail = useSteadyCallback(() => setPrefs({ railCollapsed: !prefs.railCollapsed }));
  const toggleInsights = useSteadyCallback(() => {
    if (prefs.insightsOpen) extras?.onDockClosed?.();
    setPrefs({ insightsOpen: !prefs.insightsOpen });
  });
  const toggleWatchboard = useSteadyCallback(() => setPrefs({ watchboardOn: !prefs.watchboardOn }));
  const pickFeed = useSteadyCallback((feed: FeedId) => (feeds ? feeds.pickFeed(feed) : setPrefs({ feed })));
  const openSymbols = useCallback(() => setDialogs({ symbolSearch: true }), [setDialogs]);
  const openDoctor = useCallback(() => setDialogs({ doctor: true }), [setDialogs]);
  const openBrief = useCallback(() => setDialogs({ morningBrief: true }), [setDialogs]);
  const connectData = useCallback(() => {
    // Until the rail has its Data tab, data is connected on the Connections screen.
    if (railHasTab("data")) setPrefs({ railCollapsed: false, railGroup: "data" });
    else openConnections();
  }, [setPrefs]);
  const dismissRibbon = useCallback(() => {
    setDialogs({ connectRibbonDismissed: true });
    setPrefs({ connectRibbonDismissed: true });
  }, [setDialogs, setPrefs]);

  return (
    <>
      <ChartHeader
        windowWidth={windowWidth}
        shellMode={shellMode}
        rail={{ shown: !prefs.railCollapsed, onToggle: toggleRail }}
        displayName={displayName}
        onSymbol={openSymbols}
        feedPill={{
          feed: prefs.feed,
          ticker: displayName,
          tone: status.tone,
          statusLine: status.line,
          showName,
          feeds: (feeds ? (["ib", "databento", "rithmic"] as const) : (["ib", "databento"] as const)).map((id) => {
            const light = feedLight(id, conn[id], presence);
            // Rithmic is picked to log in: its login lives in the chart.
            const pickable = light === "on" || id === "rithmic";
            return { id, current: id === prefs.feed, pickable, status: feedLightText(light) };
          }),
          onPick: pickFeed,
          onConnections: openConnections,
          onDoctor: status.doctor ? openDoctor : undefined,
        }}
        stats={stats}
        alerts={extras?.alerts}
        chips={chips.header}
        insights={{
          open: prefs.insightsOpen,
          onToggle: toggleInsights,
        }}
        watchboard={{ on: prefs.watchboardOn, onToggle: toggleWatchboard }}
        onNewWindow={props.onNewWindow}
        onMorningBrief={openBrief}
        onFeedback={props.onFeedback}
        onSettings={props.onSettings}
      />
      {showsConnectRibbon(dataset, dialogs.connectRibbonDismissed) ? (
        <ConnectRibbon onConnect={connectData} onDismiss={dismissRibbon} />
      ) : null}
      {balanceStrip !== null && !composite ? (
        <div className="vm-balance-strip reading-zoom" data-strip="balance">
          <span className="vm-gold">Balance map</span>
          <span className="vm-balance-strip-text">{balanceStrip}</span>
        </div>
      ) : null}
      {prefs.watchboardOn && view !== null ? (
        <div className="vm-watch-strip reading-zoom">
          <Watchboard
            activeKey={displayName}
            activeRow={{ glance: glanceOf(view.mainProfiles), status: "active" }}
            symbols={watchSymbols}
            rows={feeds?.watchRows ?? noWatchRows}
            precision={precision}
            feedLive={feeds?.live ?? false}
            onPick={pickSymbol}
            onAdd={(sym) => setPrefs({ watchSymbols: normalizeWatchSymbols([...prefs.watchSymbols, sym]) })}
            onRemove={(sym) => setPrefs({ watchSymbols: prefs.watchSymbols.filter((s) => s !== sym) })}
          />
        </div>
      ) : null}
      <div className="vm-body-row">
        {!prefs.railCollapsed ? <ControlRail ctx={railCtx} /> : null}
        <div className="vm-chart-area" data-chart-area="">
          {props.children}
          {view !== null && view.groups.length === 0 ? (
            <EmptyChartState
              onSample={props.onLoadSample}
              onImport={props.data?.tools.openCsvChooser}
              markSrc={logoMarkSrc(shellMode)}
              {...(isBlankSample(dataset)
                ? { heading: "Type a ticker to start", body: "Use the symbol button at the top." }
                : {})}
            />
          ) : null}
        </div>
        {dockShown ? (
          <CrowsNestDock
            width={prefs.insightsW}
            zoom={crowsNestZoom}
            onWidth={(insightsW) => setPrefs({ insightsW })}
            onHide={() => {
              extras?.onDockClosed?.();
              setPrefs({ insightsOpen: false });
            }}
          >
            {extras?.dock}
          </CrowsNestDock>
        ) : null}
      </div>
      {extras?.notices !== undefined ? (
        <ChartNotices
          feeds={extras.notices}
          ibPhase={conn.ib.phase}
          ibError={conn.ib.error ?? null}
          failureApplies={isDesktop() && prefs.feed === "ib" && !(feeds?.live ?? false)}
          ibDown={ibHealth === "down"}
          probe={probe}
          onDoctor={() => setDialogs({ doctor: true })}
          onConnections={openConnections}
        />
      ) : null}
      <SteadySymbolPicker
        open={dialogs.symbolSearch}
        onClose={closeSymbols}
        current={prefs.feed === "ib" ? prefs.ibContract : undefined}
        recents={recents}
        onPick={pickSymbol}
        refuse={refuse}
      />
      <SteadyBriefDialog open={dialogs.morningBrief} onClose={closeBrief} brief={brief} onArmScenario={onArmScenario} />
      <ConnectionDoctorDialog
        open={dialogs.doctor}
        onClose={() => setDialogs({ doctor: false })}
        health={ibHealth}
        lastError={ibLastError}
        delayed={feeds?.ib.delayed ?? false}
        nowMs={nowMs}
        probe={probe}
        onRunCheck={isDesktop() ? runCheck : undefined}
        rithmic={feeds?.rithmic}
      />
      {tourOn ? (
        <TourOverlay
          step={dialogs.tourStep}
          isSample={dataset.source === "sample"}
          onNext={() => setDialogs({ tourStep: dialogs.tourStep + 1 })}
          onDone={endTour}
          onAction={
            extras?.onTourAction !== undefined
              ? () => {
                  endTour();
                  extras.onTourAction?.();
                }
              : undefined
          }
        />
      ) : null}
    </>
  );
}
