import type { ReactNode } from "react";
import { LaunchScreenFrame } from "./LaunchScreenFrame";
import "../ui/kit.css";
import "./pickers.css";

export type ChartPickerFrameKind = "launch" | "dialog";

export interface ChartPickerFrameProps {
  frame: ChartPickerFrameKind;
  title: string;
  sub?: string;
  width?: number;
  screen: string;
  onCancel?: () => void;
  children?: ReactNode;
}

/** The chart picker as a launch screen, or as a dialog over a chart window. */
export function ChartPickerFrame({ frame, title, sub, width, screen, onCancel, children }: ChartPickerFrameProps) {
  if (frame === "launch") {
    return (
      <LaunchScreenFrame title={title} sub={sub} width={width} testId="chart-picker" screen={screen}>
        {children}
      </LaunchScreenFrame>
    );
  }
  return (
    <div
      className="vm-picker-backdrop"
      data-screen={screen}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onCancel?.();
      }}
    >
      <div
        className="vm-picker-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        style={{ width: `min(92vw, ${width ?? 440}px)` }}
      >
        <h2 className="vm-picker-dialog-title">{title}</h2>
        {sub ? <p className="vm-picker-dialog-sub">{sub}</p> : null}
        <div className="vm-picker-body">{children}</div>
        <button type="button" className="vm-action-secondary vm-action-large vm-picker-cancel" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
