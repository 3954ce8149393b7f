import { memo } from "react";
import type { FeedId } from "../../market/contracts";
import { Icon } from "../../shell/icons/Icon";
import type { ChartTheme } from "../../chart/themes";
import { ChartTypeMenu } from "../ChartTypeMenu";
import { IndicatorMenu } from "../cell/IndicatorMenu";
import { syncGroupColors } from "../cell/plot/crosshairBus";
import type { IndicatorInstance } from "../indicators/indicatorEntry";
import { timeframes } from "../series/timeframes";
import { feedMenuNames } from "./feedLanes";
import type { GridCellState } from "./gridLayout";
import { LoadClock } from "./LoadClock";

export interface GridCellHeaderProps {
  cell: GridCellState;
  /** The symbol as the button shows it. */
  symbolText: string;
  onSymbol: () => void;
  /** Set for a CSV cell: removes its feed. */
  onRemoveCsv: (() => void) | null;
  onSync: () => void;
  /** The status line as shown, and with the feed's name for the tooltip. */
  status: string;
  statusTitle: string;
  /** While the cell's feed entry loads: when it began (the header shows the time since). */
  loadingSince: number | null;
  /** The feeds of the "Use <feed>" buttons, when the header shows them. */
  switchTo: readonly FeedId[] | null;
  onChoose: (feed: FeedId) => void;
  theme: ChartTheme;
  onIndicators: (list: IndicatorInstance[]) => void;
  onType: (id: string) => void;
  onTimeframe: (id: string) => void;
  /** Null on a board of one cell. */
  onMatchAll: (() => void) | null;
  settingsOpen: boolean;
  onSettings: () => void;
  maximised: boolean;
  onToggleMax: () => void;
}

/** The "Use <feed>" buttons of a cell that waits for a feed. */
export function FeedSwitches({ feeds, onChoose }: { feeds: readonly FeedId[]; onChoose: (feed: FeedId) => void }) {
  return feeds.map((f) => (
    <button key={f} type="button" className="vm-grid-use" onClick={() => onChoose(f)}>
      Use {feedMenuNames[f]}
    </button>
  ));
}

/**
 * One cell's header: symbol, sync group, status, indicators, chart type,
 * timeframe, match, settings, maximise. Its props stay the same while only the
 * chart's bars change, so a live batch redraws the chart and leaves the header.
 */
export const GridCellHeader = memo(function GridCellHeader(p: GridCellHeaderProps) {
  const group = p.cell.syncGroup;
  const color = syncGroupColors[group];
  return (
    <header
      className="vm-grid-head"
      onDoubleClick={(e) => {
        if (e.target === e.currentTarget) p.onToggleMax();
      }}
    >
      <button type="button" className="vm-grid-symbol" title="Data source" onClick={p.onSymbol}>
        {p.symbolText}
      </button>
      {p.onRemoveCsv ? (
        <button
          type="button"
          className="vm-grid-headbtn vm-grid-csvx"
          title={`Remove CSV "${p.cell.symbol}": every cell using it returns to a sample symbol (re-drop the file to bring it back)`}
          aria-label={`Remove CSV ${p.cell.symbol}`}
          onClick={p.onRemoveCsv}
        >
          ×
        </button>
      ) : null}
      <button
        type="button"
        className="vm-grid-sync"
        data-group={group}
        style={color ? { background: color, color: "#0a0e17", borderColor: color } : undefined}
        title={group === 0 ? "Link crosshair (click to set a sync group)" : `Sync group ${group} (click to change)`}
        aria-label={group === 0 ? "Not linked" : `Sync group ${group}`}
        onClick={p.onSync}
      >
        {group === 0 ? "" : group}
      </button>
      <span className="vm-grid-status" title={p.statusTitle}>
        {p.status}
        {p.loadingSince !== null ? (
          <>
            {" · "}
            <LoadClock since={p.loadingSince} />
          </>
        ) : null}
      </span>
      {p.switchTo ? <FeedSwitches feeds={p.switchTo} onChoose={p.onChoose} /> : null}
      <span className="vm-grid-headspacer" onDoubleClick={p.onToggleMax} />
      <IndicatorMenu instances={p.cell.indicators} onChange={p.onIndicators} theme={p.theme} />
      <ChartTypeMenu kind={p.cell.type} onSelect={p.onType} />
      <select
        className="vm-grid-tf"
        title="Timeframe"
        aria-label="Timeframe"
        value={p.cell.timeframe}
        onChange={(e) => p.onTimeframe(e.target.value)}
      >
        {timeframes.map((t) => (
          <option key={t.id} value={t.id}>
            {t.label}
          </option>
        ))}
      </select>
      {p.onMatchAll ? (
        <button
          type="button"
          className="vm-grid-headbtn"
          title="Match all charts to this one: timeframe, chart type and dates"
          aria-label="Match all charts to this one"
          onClick={p.onMatchAll}
        >
          <Icon name="squares" size={14} />
        </button>
      ) : null}
      <button
        type="button"
        className="vm-grid-headbtn"
        title="Chart settings"
        aria-label="Chart settings"
        aria-pressed={p.settingsOpen}
        onClick={p.onSettings}
      >
        <Icon name="sliders" size={14} />
      </button>
      <button
        type="button"
        className="vm-grid-headbtn"
        title={p.maximised ? "Restore" : "Maximize"}
        aria-label={p.maximised ? "Restore" : "Maximize"}
        onClick={p.onToggleMax}
      >
        {p.maximised ? "⤡" : "⤢"}
      </button>
    </header>
  );
});
