// The banner at the top of a chart window while stored days load, the feed
// catches up, IB Gateway connects or history is fetched; or, with a notice, the
// IB Gateway connection's own message. It takes no pointer input but on its
// buttons, so the chart under it stays usable.

import { useId } from "react";
import { loadingStageText, type LoadingProgress } from "./loadingStage";
import "./loadingToast.css";

export interface LoadingToastProps {
  progress: LoadingProgress;
  /** Shown instead of the loading stage: a message about the IB Gateway connection. */
  notice?: string;
  onDismiss?: () => void;
  /** With a notice always; while loading only in the history stage (the chart passes "Stop"). */
  action?: { label: string; onClick: () => void };
}

const dismissTip = "Hide this and use your charts";

/** Sand drains from the upper bulb into the lower one, then the glass turns over. */
function Hourglass() {
  const id = useId();
  const upper = `${id}-upper`;
  const lower = `${id}-lower`;
  return (
    // The box is as wide as the glass is tall, so that the half turn clears the text beside it.
    <span className="vm-hourglass-box" aria-hidden="true">
      <svg className="vm-hourglass" width={34} height={62} viewBox="0 0 100 200" aria-hidden="true" focusable="false">
        <defs>
          <clipPath id={upper}>
            <polygon points="20,16 80,16 54,96 46,96" />
          </clipPath>
          <clipPath id={lower}>
            <polygon points="20,184 80,184 54,104 46,104" />
          </clipPath>
        </defs>
        <g clipPath={`url(#${upper})`}>
          <rect className="vm-hourglass-sand vm-hourglass-top" x={20} y={16} width={60} height={80} />
        </g>
        <g clipPath={`url(#${lower})`}>
          <rect className="vm-hourglass-sand vm-hourglass-bottom" x={20} y={104} width={60} height={80} />
        </g>
        <line className="vm-hourglass-stream" x1={50} y1={95} x2={50} y2={107} />
        <g className="vm-hourglass-glass">
          <polygon points="20,16 80,16 54,96 46,96" strokeWidth={3} />
          <polygon points="20,184 80,184 54,104 46,104" strokeWidth={3} />
        </g>
        <g className="vm-hourglass-frame">
          <line x1={8} y1={8} x2={92} y2={8} />
          <line x1={8} y1={192} x2={92} y2={192} />
          <line x1={12} y1={8} x2={12} y2={192} />
          <line x1={88} y1={8} x2={88} y2={192} />
        </g>
      </svg>
    </span>
  );
}

export function LoadingToast({ progress, notice, onDismiss, action }: LoadingToastProps) {
  const withNotice = notice !== undefined && notice !== "";
  const showAction = action !== undefined && (withNotice || progress.stage === "history");
  return (
    <div className="vm-loading-toast-wrap">
      <div className="vm-loading-toast" role="status" aria-live="polite">
        {withNotice ? <span className="vm-loading-dot" aria-hidden="true" /> : <Hourglass />}
        <div className="vm-loading-text">
          <div className="vm-loading-title">
            {withNotice ? "IB Gateway" : "Loading the skiff before ye set sail..."}
          </div>
          <div className="vm-loading-stage">{withNotice ? notice : loadingStageText(progress)}</div>
        </div>
        {showAction ? (
          <button type="button" className="vm-loading-action" onClick={action.onClick}>
            {action.label}
          </button>
        ) : null}
        {onDismiss !== undefined ? (
          <button
            type="button"
            className="vm-loading-dismiss"
            title={dismissTip}
            aria-label={withNotice ? "Hide connection banner" : "Hide loading banner"}
            onClick={onDismiss}
          >
            ×
          </button>
        ) : null}
      </div>
    </div>
  );
}
