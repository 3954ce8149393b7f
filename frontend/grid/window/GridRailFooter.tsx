import type { FeedId } from "../../market/contracts";
import { gridPresets, type SavedGridLayout } from "./gridLayout";
import type { FeedLaneDecision, FeedMenuRow, FeedTone } from "./feedLanes";
import { GridFeedMenu } from "./GridFeedMenu";
import { SavedLayoutsMenu } from "./SavedLayoutsMenu";

export interface GridRailFooterProps {
  rows: number;
  cols: number;
  onPreset: (rows: number, cols: number) => void;
  saved: readonly SavedGridLayout[];
  onSave: (name: string) => boolean;
  onLoad: (name: string) => void;
  onDelete: (name: string) => void;
  feed: {
    decision: FeedLaneDecision;
    rows: readonly FeedMenuRow[];
    tone: FeedTone;
    onChoose: (feed: FeedId) => void;
    onConnections: () => void;
  };
}

/** The bottom of the grid's rail: the board presets, the feed menu and the saved layouts. */
export function GridRailFooter({ rows, cols, onPreset, saved, onSave, onLoad, onDelete, feed }: GridRailFooterProps) {
  return (
    <div className="vm-grid-railfoot">
      <div className="vm-grid-railsep" role="separator" />
      <div className="vm-grid-presets" role="group" aria-label="Board layout">
        {gridPresets.map((p) => (
          <button
            key={p.label}
            type="button"
            className="vm-grid-preset"
            aria-pressed={p.rows === rows && p.cols === cols}
            title={`${p.rows} × ${p.cols}`}
            onClick={() => onPreset(p.rows, p.cols)}
          >
            {p.label}
          </button>
        ))}
      </div>
      <GridFeedMenu {...feed} />
      <SavedLayoutsMenu saved={saved} onSave={onSave} onLoad={onLoad} onDelete={onDelete} />
    </div>
  );
}
