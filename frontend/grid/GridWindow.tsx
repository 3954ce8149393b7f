import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type CSSProperties } from "react";
import { shellCssVars } from "../chart/themes";
import { currentWindowLabel } from "../core/core";
import type { FeedId } from "../market/contracts";
import { mainPrefsKey } from "../feeds/launch";
import { feedLight, startFeedStatusPoll, useFeedConn, useFeedPresence } from "../feeds/presence";
import { openConnections } from "../shell/connect/open-connections";
import { feedLightText } from "../shell/connections/feed-texts";
import { ConfirmDialog } from "../shell/ui/ConfirmDialog";
import { useToast } from "../shell/ui/toast";
import { WindowDialogs } from "../shell/WindowDialogs";
import { gridFeedKey } from "../store/gridKeys";
import { readStore, readStoreText, writeStoreText } from "../store/stores";
import type { GridDrawing } from "./drawings/gridDrawing";
import { gridFeeds } from "./feeds";
import { offerFrontGrid } from "./gridChecks";
import { boardPng } from "./window/boardPng";
import { feedMenuLabel, feedRows, feedTone, gridMenuFeeds, readFeedChoice } from "./window/feedLanes";
import { GridBoard } from "./window/GridBoard";
import { DrawingRail } from "./drawings/DrawingRail";
import type { GridDrawingState } from "./window/GridCell";
import { GridFeedContext, useFeedDecision, type GridFeedValue } from "./window/GridFeedContext";
import { makeGridLayout } from "./window/gridLayout";
import {
  deleteGridLayout,
  gridStateKey,
  loadGridLayout,
  readGridState,
  saveGridLayout,
  savedGridLayouts,
  writeGridState,
} from "./window/gridLayoutStore";
import { GridRailFooter } from "./window/GridRailFooter";
import { gridWindowReducer, initialWindowState } from "./window/gridWindowState";
import "./window/gridWindow.css";

export interface GridWindowProps {
  /** The grid's label; the window label when absent. */
  instanceLabel?: string;
  /** True while its tab is the visible one. */
  active?: boolean;
}

/** The wait after the last change before the layout is stored. */
export const gridSaveDelayMs = 300;

export const gridSaveFailedText =
  "This grid's layout could not be stored: the storage is full. Remove pictures from its charts to make room.";
export const removeAllDrawingsQuestion = "Remove all drawings from every chart?";

function readShellMode(): string {
  const prefs = readStore<{ shellMode?: unknown }>(mainPrefsKey);
  const mode = prefs?.shellMode;
  return mode === "light" || mode === "grey" ? mode : "dark";
}

const csvNamesNow = () => gridFeeds.oneTime.gridCsvList().map((e) => e.name);

const initialDrawing: GridDrawingState = Object.freeze({
  tool: "cursor",
  magnet: "off",
  stayInMode: false,
  lockAll: false,
  hideAll: false,
});

const isTextField = (t: EventTarget | null) =>
  t instanceof HTMLElement && (t.isContentEditable || t.closest("input, select, textarea") !== null);

/** The grid of time charts of one tab or window: its rail, its board and the feed it reads. */
export function GridWindow({ instanceLabel, active = true }: GridWindowProps) {
  const label = instanceLabel ?? currentWindowLabel();
  const stateKey = gridStateKey(label);
  const feedKey = gridFeedKey(label);
  const toast = useToast();

  const [state, dispatch] = useReducer(gridWindowReducer, stateKey, (key) =>
    initialWindowState(readGridState(key) ?? makeGridLayout(2, 2)),
  );
  const { layout } = state;
  const stateRef = useRef(state);
  useEffect(() => {
    stateRef.current = state;
  }, [state]);
  const [maximisedId, setMaximisedId] = useState<string | null>(null);
  const onToggleMax = useCallback((id: string) => setMaximisedId((m) => (m === id ? null : id)), []);

  // Stored 300 ms after opening and after the last change. While writes fail the
  // user hears of it once; a write that succeeds arms the message again.
  const pendingWrite = useRef(false);
  const failTold = useRef(false);
  const store = useCallback(
    (next: typeof layout) => {
      pendingWrite.current = false;
      if (writeGridState(next, stateKey)) {
        failTold.current = false;
      } else if (!failTold.current) {
        failTold.current = true;
        toast(gridSaveFailedText, "error");
      }
    },
    [stateKey, toast],
  );
  useEffect(() => {
    pendingWrite.current = true;
    const timer = window.setTimeout(() => store(layout), gridSaveDelayMs);
    return () => window.clearTimeout(timer);
  }, [layout, store]);
  useEffect(() => {
    // A page that goes away (reload, quit) stores the change it was still waiting on.
    const flush = () => {
      if (pendingWrite.current) store(stateRef.current.layout);
    };
    window.addEventListener("pagehide", flush);
    return () => window.removeEventListener("pagehide", flush);
  }, [store]);

  // Named layouts.
  const [saved, setSaved] = useState(() => savedGridLayouts());
  const onSave = (name: string) => {
    const ok = saveGridLayout(name, layout);
    setSaved(savedGridLayouts());
    if (!ok) toast(`The layout "${name.trim()}" could not be saved: the storage is full.`, "error");
    return ok;
  };
  const onLoad = (name: string) => {
    const found = loadGridLayout(name);
    if (found === null) return;
    setMaximisedId(null);
    dispatch({ type: "loadSaved", layout: found });
  };
  const onDelete = (name: string) => {
    deleteGridLayout(name);
    setSaved(savedGridLayouts());
  };
  const onPreset = (rows: number, cols: number) => {
    setMaximisedId(null);
    dispatch({ type: "applyPreset", rows, cols });
  };

  // The window's CSV feeds.
  const [csvNames, setCsvNames] = useState<readonly string[]>(csvNamesNow);
  useEffect(() => {
    setCsvNames(csvNamesNow());
    return gridFeeds.oneTime.onGridCsvChange(() => setCsvNames(csvNamesNow()));
  }, []);
  const onRemoveCsv = useCallback((name: string) => {
    gridFeeds.oneTime.removeGridCsv(name);
    dispatch({ type: "removeCsv", name });
  }, []);

  // The rail's drawing switches (not stored).
  const [drawing, setDrawing] = useState<GridDrawingState>(initialDrawing);
  const onToolDone = useCallback(
    () => setDrawing((d) => (d.stayInMode || d.tool === "cursor" ? d : { ...d, tool: "cursor" })),
    [],
  );
  const setTool = useCallback((tool: string) => setDrawing((d) => ({ ...d, tool })), []);
  const setMagnet = useCallback((magnet: GridDrawingState["magnet"]) => setDrawing((d) => ({ ...d, magnet })), []);
  const setStayInMode = useCallback((stayInMode: boolean) => setDrawing((d) => ({ ...d, stayInMode })), []);
  const setLockAll = useCallback((lockAll: boolean) => setDrawing((d) => ({ ...d, lockAll })), []);
  const setHideAll = useCallback((hideAll: boolean) => setDrawing((d) => ({ ...d, hideAll })), []);
  // The cells also learn whether this grid is in front: only then do keys reach their drawings.
  const cellDrawing = useMemo(() => ({ ...drawing, active }), [drawing, active]);
  const [confirmRemoveAll, setConfirmRemoveAll] = useState(false);

  // Shell colours: read again each time the grid comes back to the front.
  const [shellMode, setShellMode] = useState(readShellMode);
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) setShellMode(readShellMode());
    wasActive.current = active;
  }, [active]);
  const shellVars = useMemo(() => shellCssVars(shellMode), [shellMode]);
  useEffect(() => {
    if (!active) return;
    const root = document.documentElement;
    for (const [name, value] of Object.entries(shellVars)) root.style.setProperty(name, value);
    root.dataset.shellMode = shellMode;
  }, [active, shellVars, shellMode]);

  // The feed this grid reads.
  useEffect(() => startFeedStatusPoll(), []);
  const [choice, setChoice] = useState<FeedId | null>(() => readFeedChoice(readStoreText(feedKey)));
  const decision = useFeedDecision(gridFeeds, choice);
  const choose = useCallback(
    (feed: FeedId) => {
      writeStoreText(feedKey, feed);
      setChoice(feed);
    },
    [feedKey],
  );
  const feedValue = useMemo<GridFeedValue>(() => ({ decision, choose }), [decision, choose]);
  const conn = useFeedConn();
  const presence = useFeedPresence();
  const light = (id: FeedId) => feedLight(id, conn[id], presence);

  // Undo and redo of drawing changes, only while this grid is in front and not typing.
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || isTextField(e.target)) return;
      const key = e.key.toLowerCase();
      const step = key === "z" && !e.shiftKey ? "undo" : key === "z" || key === "y" ? "redo" : null;
      if (step === null) return;
      const { history } = stateRef.current;
      if ((step === "undo" ? history.undo : history.redo).length === 0) return;
      e.preventDefault();
      dispatch({ type: step });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);

  // The desktop check asks the grid in front for its layout and drawing changes.
  useEffect(() => {
    if (!active) return;
    return offerFrontGrid({
      label,
      layout: () => stateRef.current.layout,
      patchDrawings: (index: number, drawings: readonly GridDrawing[]) => {
        if (stateRef.current.layout.cells[index] === undefined) return false;
        dispatch({ type: "patchCell", index, patch: { drawings } });
        return true;
      },
      chooseFeed: choose,
    });
  }, [active, label, choose]);

  const board = useRef<HTMLDivElement>(null);

  return (
    <section
      className="vm-grid-window"
      aria-label="Grid of time charts"
      data-grid-label={label}
      data-state-key={stateKey}
      data-feed-key={feedKey}
      data-active={active ? "true" : "false"}
      style={shellVars as CSSProperties}
    >
      <GridFeedContext.Provider value={feedValue}>
        <DrawingRail
          tool={drawing.tool}
          onTool={setTool}
          magnet={drawing.magnet}
          onMagnet={setMagnet}
          stayInMode={drawing.stayInMode}
          onStayInMode={setStayInMode}
          lockAll={drawing.lockAll}
          onLockAll={setLockAll}
          hideAll={drawing.hideAll}
          onHideAll={setHideAll}
          onRemoveAll={() => setConfirmRemoveAll(true)}
          footer={
            <GridRailFooter
              rows={layout.rows}
              cols={layout.cols}
              onPreset={onPreset}
              saved={saved}
              onSave={onSave}
              onLoad={onLoad}
              onDelete={onDelete}
              feed={{
                decision,
                rows: feedRows(gridMenuFeeds, decision, light, feedLightText),
                tone: feedTone(decision, light),
                onChoose: choose,
                onConnections: openConnections,
              }}
            />
          }
        />
        <div ref={board} className="vm-grid-main">
          <GridBoard
            layout={layout}
            dispatch={dispatch}
            maximisedId={maximisedId}
            onToggleMax={onToggleMax}
            csvNames={csvNames}
            onRemoveCsv={onRemoveCsv}
            drawing={cellDrawing}
            onToolDone={onToolDone}
          />
        </div>
      </GridFeedContext.Provider>
      <ConfirmDialog
        open={confirmRemoveAll}
        title="Remove all drawings"
        message={removeAllDrawingsQuestion}
        confirmLabel="Remove"
        onConfirm={() => {
          setConfirmRemoveAll(false);
          dispatch({ type: "removeAllDrawings" });
        }}
        onCancel={() => setConfirmRemoveAll(false)}
      />
      <WindowDialogs
        active={active}
        capturePng={() => boardPng(board.current)}
        context={{
          view: "grid",
          symbol: layout.cells.map((c) => c.symbol).join(", "),
          feedStatus: feedMenuLabel(decision),
        }}
      />
    </section>
  );
}
