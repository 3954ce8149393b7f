import { memo, useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { useFeedPresence } from "../../feeds/presence";
import { useShowFeedName } from "../../shell/connections/feed-name";
import { SymbolPicker } from "../../shell/pickers/SymbolPicker";
import { readRecentSymbols } from "../../store/recentSymbols";
import { GridChartCell } from "../cell/GridChartCell";
import { GridSettingsPanel } from "../cell/GridSettingsPanel";
import { resolveGridAppearance, type GridAppearance } from "../cell/plot/appearance";
import type { GridView, TimeWindow } from "../cell/plot/view";
import type { MatchRequest } from "../cell/plot/viewTracker";
import type { GridDrawing } from "../drawings/gridDrawing";
import { gridFeeds, liveFeedId } from "../feeds";
import type { IndicatorInstance } from "../indicators";
import { cellPlaceholder } from "./cellPlaceholder";
import { cellStatusText, listedFuturesNote } from "./feedLanes";
import { FeedSwitches, GridCellHeader } from "./GridCellHeader";
import { useGridFeedOf } from "./GridFeedContext";
import { nextSyncGroup, type GridCellState } from "./gridLayout";
import type { GridWindowAction } from "./gridWindowState";
import { useCellData } from "./useCellData";

/** The drawing switches of the rail, the same for every cell. */
export interface GridDrawingState {
  readonly tool: string;
  readonly magnet: "off" | "weak" | "strong";
  readonly stayInMode: boolean;
  readonly lockAll: boolean;
  readonly hideAll: boolean;
  /** The grid is the front tab. */
  readonly active?: boolean;
}

export interface GridCellProps {
  cell: GridCellState;
  /** The cell's slot on the board. */
  index: number;
  dispatch: (action: GridWindowAction) => void;
  onToggleMax: (id: string) => void;
  maximised: boolean;
  /** The board holds more than this cell. */
  multi: boolean;
  csvNames: readonly string[];
  onRemoveCsv: (name: string) => void;
  drawing: GridDrawingState;
  onToolDone: () => void;
  onMatchAll: (index: number, window: TimeWindow | null) => void;
  matchTo: MatchRequest | null;
  onMatched: (id: string, seq: number) => void;
}

const zone = "America/New_York";
const errorShownMs = 5_000;
const csvAccept = ".csv,text/csv,text/plain";

const isImage = (f: File) => f.type.startsWith("image/");

function readText(file: File): Promise<string> {
  return typeof file.text === "function"
    ? file.text()
    : new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result ?? ""));
        reader.onerror = () => reject(reader.error);
        reader.readAsText(file);
      });
}

/** One chart of the board: its header, and its chart or the text of why it has none. */
export const GridCell = memo(function GridCell(props: GridCellProps) {
  const { cell, index, dispatch, onToggleMax, maximised, multi, csvNames, onRemoveCsv, drawing, onToolDone } = props;
  const { onMatchAll, matchTo, onMatched } = props;
  const { decision, choose } = useGridFeedOf(gridFeeds);
  const presence = useFeedPresence();
  const showFeed = useShowFeedName();
  const look = useMemo(() => resolveGridAppearance(cell.appearance), [cell.appearance]);
  const lane = decision.lane;
  const data = useCellData(gridFeeds, cell, lane, look);
  const { series } = data;
  const hasBars = series.bars.length > 0;
  const isCsv = cell.feedId === "csv";

  const onPatch = useCallback(
    (patch: Partial<GridCellState>) => dispatch({ type: "patchCell", index, patch }),
    [dispatch, index],
  );
  const [pickerOpen, setPickerOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const windowOut = useRef<TimeWindow | null>(null);

  // Errors of a dropped or picked file, each shown for five seconds.
  // A newer error restarts the time, even one of the same text.
  const [fileError, setFileError] = useState<{ readonly text: string; readonly n: number } | null>(null);
  useEffect(() => {
    if (fileError === null) return;
    const timer = window.setTimeout(() => setFileError(null), errorShownMs);
    return () => window.clearTimeout(timer);
  }, [fileError]);
  const showError = (text: string) => setFileError((old) => ({ text, n: (old?.n ?? 0) + 1 }));

  const loadCsv = async (file: File) => {
    let text: string;
    try {
      text = await readText(file);
    } catch {
      showError("Could not read that file.");
      return;
    }
    const answer = await gridFeeds.oneTime.gridCsvFeed(file.name, text);
    if (answer.ok) onPatch({ feedId: "csv", symbol: answer.name });
    else showError(answer.error || "Could not parse that CSV.");
  };

  // Dragging over child elements fires enter and leave on each: count them.
  const dragDepth = useRef(0);
  const [dragging, setDragging] = useState(false);
  const hasFiles = (e: DragEvent) => [...e.dataTransfer.types].includes("Files");
  const onDragEnter = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    dragDepth.current += 1;
    setDragging(true);
  };
  const onDragLeave = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    dragDepth.current = Math.max(0, dragDepth.current - 1);
    if (dragDepth.current === 0) setDragging(false);
  };
  const onDragOver = (e: DragEvent) => {
    if (hasFiles(e)) e.preventDefault();
  };
  const onDrop = (e: DragEvent) => {
    dragDepth.current = 0;
    setDragging(false);
    const file = e.dataTransfer.files[0];
    // Pictures are placed by the chart's drawing layer.
    if (file === undefined || isImage(file)) return;
    e.preventDefault();
    void loadCsv(file);
  };
  const fileInput = useRef<HTMLInputElement>(null);

  const statusInput = {
    lane,
    dailyStatus: data.dailyStatus,
    databentoNote: data.databentoNote,
    hubStatus: data.hubStatus,
    zone,
    presence,
    waitingFor: decision.waitingFor,
  };
  const statusShown = cellStatusText(statusInput, showFeed);
  const statusNamed = cellStatusText(statusInput, true);
  const head = series.label + (series.windowed ? " · RTH" : "");
  const line = (status: string) => (head && status ? `${head} · ${status}` : head || status);
  const loadingSince = data.hubStatus?.state === "loading" ? (data.hubStatus.since ?? null) : null;
  const offerSwitch = cell.feedId === liveFeedId && decision.waitingFor !== null && decision.switchTo.length > 0;

  const csvLoaded = csvNames.includes(cell.symbol);
  const symbolText = isCsv && !csvLoaded ? `${cell.symbol} (not loaded)` : cell.symbol;

  // The header's actions stay the same functions while only the bars change.
  const { symbol, syncGroup, id } = cell;
  const openPicker = useCallback(() => setPickerOpen(true), []);
  const removeCsv = useCallback(() => onRemoveCsv(symbol), [onRemoveCsv, symbol]);
  const onSync = useCallback(() => onPatch({ syncGroup: nextSyncGroup(syncGroup) }), [onPatch, syncGroup]);
  const onIndicators = useCallback((list: IndicatorInstance[]) => onPatch({ indicators: list }), [onPatch]);
  const onType = useCallback((type: string) => onPatch({ type }), [onPatch]);
  const onTimeframe = useCallback((timeframe: string) => onPatch({ timeframe }), [onPatch]);
  const matchAll = useCallback(
    () => onMatchAll(index, hasBars ? windowOut.current : null),
    [onMatchAll, index, hasBars],
  );
  const toggleSettings = useCallback(() => setSettingsOpen((o) => !o), []);
  const toggleMax = useCallback(() => onToggleMax(id), [onToggleMax, id]);
  const onViewChange = useCallback((v: GridView | null) => onPatch({ view: v ?? undefined }), [onPatch]);
  const onPaneHeights = useCallback((h: Record<string, number>) => onPatch({ paneHeights: h }), [onPatch]);
  const onDrawingsChange = useCallback((d: readonly GridDrawing[]) => onPatch({ drawings: d }), [onPatch]);
  const onCellMatched = useCallback((seq: number) => onMatched(cell.id, seq), [onMatched, cell.id]);

  const placeholder = hasBars
    ? null
    : cellPlaceholder({
        feedId: cell.feedId,
        symbol: cell.symbol,
        dailyStatus: data.dailyInUse ? data.dailyStatus : null,
        dailyFirstLoad: data.dailyFirstLoad,
        hubStatus: data.hubStatus,
        presence,
        waitingFor: decision.waitingFor,
        switchTo: offerSwitch ? decision.switchTo : [],
      });

  return (
    <div
      className="vm-grid-cell"
      data-cell-index={index}
      data-symbol={cell.symbol}
      data-maximised={maximised ? "true" : undefined}
      data-dragging={dragging ? "true" : undefined}
      onDragEnter={onDragEnter}
      onDragLeave={onDragLeave}
      onDragOver={onDragOver}
      onDrop={onDrop}
    >
      <GridCellHeader
        cell={cell}
        symbolText={symbolText}
        onSymbol={openPicker}
        onRemoveCsv={isCsv ? removeCsv : null}
        onSync={onSync}
        status={line(statusShown)}
        statusTitle={line(statusNamed)}
        loadingSince={loadingSince}
        switchTo={hasBars && offerSwitch ? decision.switchTo : null}
        onChoose={choose}
        theme={look.theme}
        onIndicators={onIndicators}
        onType={onType}
        onTimeframe={onTimeframe}
        onMatchAll={multi ? matchAll : null}
        settingsOpen={settingsOpen}
        onSettings={toggleSettings}
        maximised={maximised}
        onToggleMax={toggleMax}
      />
      <div className="vm-grid-body">
        {hasBars ? (
          <GridChartCell
            bars={series.bars}
            deltas={series.deltas}
            revision={series.revision}
            changedFrom={series.changedFrom}
            indicators={cell.indicators}
            paneHeights={cell.paneHeights}
            onPaneHeights={onPaneHeights}
            savedView={cell.view ?? null}
            onViewChange={onViewChange}
            levels={data.levels}
            joinTime={data.joinTime}
            cellId={cell.id}
            symbol={cell.symbol}
            syncGroup={cell.syncGroup}
            kind={cell.type}
            tf={data.tf}
            tz={zone}
            tzAbbr="ET"
            theme={look.theme}
            grey={look.grey}
            canvas={look.canvas}
            candles={look.candles}
            scale={look.scale}
            polish={look.polish}
            tool={drawing.tool}
            magnet={drawing.magnet}
            lockAll={drawing.lockAll}
            hideAll={drawing.hideAll}
            stayInMode={drawing.stayInMode}
            onToolDone={onToolDone}
            drawings={cell.drawings}
            onDrawingsChange={onDrawingsChange}
            active={drawing.active}
            windowOut={windowOut}
            matchTo={matchTo}
            onMatched={onCellMatched}
          />
        ) : (
          <div className="vm-grid-placeholder" data-kind={placeholder?.kind}>
            <p>{placeholder?.text}</p>
            {placeholder?.kind === "switch" ? (
              <div className="vm-grid-switches">
                <FeedSwitches feeds={placeholder.switchTo} onChoose={choose} />
              </div>
            ) : null}
          </div>
        )}
        {dragging ? (
          <div className="vm-grid-drop" aria-hidden="true">
            Drop a CSV to chart it, or an image to place it
          </div>
        ) : null}
        {fileError !== null ? (
          <div className="vm-grid-fileerror" role="alert">
            {fileError.text}
          </div>
        ) : null}
        {settingsOpen ? (
          <GridSettingsPanel
            appearance={cell.appearance}
            onChange={(next: GridAppearance) => onPatch({ appearance: next })}
            onClose={closeSettings}
            symbol={cell.symbol}
          />
        ) : null}
      </div>
      <SymbolPicker
        open={pickerOpen}
        onClose={() => setPickerOpen(false)}
        listedOnly
        unlistedNote={listedFuturesNote}
        current={cell.feedId === liveFeedId ? cell.symbol : undefined}
        recents={pickerOpen ? readRecentSymbols() : undefined}
        onPick={(code) => {
          setPickerOpen(false);
          onPatch({ feedId: liveFeedId, symbol: code });
        }}
        footer={
          <div className="vm-grid-csvpick">
            <div className="vm-grid-csvhead">CSV</div>
            {csvNames.map((name) => (
              <button
                key={name}
                type="button"
                className="vm-grid-csvname"
                aria-pressed={isCsv && cell.symbol === name}
                onClick={() => {
                  setPickerOpen(false);
                  onPatch({ feedId: "csv", symbol: name });
                }}
              >
                {name}
              </button>
            ))}
            <button type="button" className="vm-grid-csvload" onClick={() => fileInput.current?.click()}>
              Load CSV…
            </button>
          </div>
        }
      />
      <input
        ref={fileInput}
        type="file"
        accept={csvAccept}
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file === undefined) return;
          setPickerOpen(false);
          void loadCsv(file);
        }}
      />
    </div>
  );
});
