import { currentWindowLabel } from "../core/core";
import { gridFeedKey, gridStateKey } from "../store/gridKeys";
import "../shell/placeholder.css";

export interface GridWindowProps {
  /** The grid's label; the window label when absent. */
  instanceLabel?: string;
  /** True while its tab is the visible one. */
  active?: boolean;
}

/** The grid of time charts of one tab or window; holds the grid's place and keys. */
export function GridWindow({ instanceLabel, active = true }: GridWindowProps) {
  const label = instanceLabel ?? currentWindowLabel();
  return (
    <section
      className="vm-placeholder"
      aria-label="Grid of time charts"
      data-grid-label={label}
      data-state-key={gridStateKey(label)}
      data-feed-key={gridFeedKey(label)}
      data-active={active ? "true" : "false"}
    >
      <div className="vm-placeholder-card">
        <p className="vm-placeholder-title">Grid of time charts</p>
        <p className="vm-placeholder-line">The grid opens here.</p>
        <p className="vm-placeholder-meta">
          {label} · {gridStateKey(label)}
        </p>
      </div>
    </section>
  );
}
