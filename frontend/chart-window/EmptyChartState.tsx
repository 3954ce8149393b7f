// What the chart area shows when there is no profile to draw.

import { csvHelpText } from "../chart/chartDefaults";
import { Icon } from "../shell/icons/Icon";
import { modKeyLabel } from "../shell/ui/app-info";
import { Kbd } from "../shell/ui/small";
import "./frame.css";

export interface EmptyChartStateProps {
  onSample: () => void;
  /** The CSV import; the button is absent until the chart has one. */
  onImport?: () => void;
  markSrc: string;
  heading?: string;
  body?: string;
}

export function EmptyChartState({
  onSample,
  onImport,
  markSrc,
  heading = "Read the auction at a glance",
  body = "TPO profile + volume analytics for futures. Load a sample session or drop a CSV of bars to begin. The Zare’v Udiv reads the day for you.",
}: EmptyChartStateProps) {
  return (
    <div className="vm-empty" data-empty-chart="">
      <img className="vm-empty-mark" src={markSrc} alt="" />
      <h2 className="vm-empty-heading">{heading}</h2>
      <p className="vm-empty-body">{body}</p>
      <div className="vm-empty-buttons">
        <button type="button" className="vm-button vm-button-primary" onClick={onSample}>
          <Icon name="anchor" size={14} /> Load sample session
        </button>
        {onImport ? (
          <button type="button" className="vm-button" title={csvHelpText} onClick={onImport}>
            <Icon name="download" size={14} /> Import CSV
          </button>
        ) : null}
      </div>
      <p className="vm-empty-tip">
        Tip: press <Kbd>{`${modKeyLabel}K`}</Kbd> for the command palette, <Kbd>?</Kbd> for shortcuts.
      </p>
    </div>
  );
}

/** The logo mark for the shell mode: black on light, white otherwise. */
export function logoMarkSrc(shellMode: string): string {
  return shellMode === "light" ? "/vm-logo-mark-black.png" : "/vm-logo-mark-white.png";
}
