import { memo } from "react";
import type { FeedbackContext } from "../shell/feedback/feedback";
import { ReleaseDialogs } from "../shell/updates/ReleaseDialogs";
import { WindowDialogs, type WindowDialogsProps } from "../shell/WindowDialogs";
import { currentWindowLabel } from "../core/core";
import { sameData } from "./panel/sameData";

export interface ChartDialogsProps {
  /** The chart's label: the window's first chart (its label is the window's) also hosts the release dialogs. */
  label: string;
  /** True while the chart's tab is the visible one: its menu items act only then. */
  active: boolean;
  capturePng: () => string | null;
  context: FeedbackContext;
  light?: boolean;
  /** Feedback and the shortcuts sheet, when the chart holds which is open. */
  open?: WindowDialogsProps["open"];
  onOpen?: WindowDialogsProps["onOpen"];
}

/**
 * The chart window's dialogs: feedback, keyboard shortcuts and, in the window's
 * first chart, the release dialogs (their start rules in the main window only).
 * Compared by value: its feedback context is a fresh record of texts on each render.
 */
export const ChartDialogs = memo(function ChartDialogs({
  label,
  active,
  capturePng,
  context,
  light = false,
  open,
  onOpen,
}: ChartDialogsProps) {
  return (
    <>
      <WindowDialogs active={active} capturePng={capturePng} context={context} open={open} onOpen={onOpen} />
      {label === currentWindowLabel() ? <ReleaseDialogs light={light} startRules={label === "main"} /> : null}
    </>
  );
}, sameData);

/** The chart's canvas (as `chartAreaCanvas` picks it) as a PNG data address, or null. */
export function chartCanvasPng(top: HTMLCanvasElement | null): string | null {
  if (!top) return null;
  try {
    return top.toDataURL("image/png");
  } catch {
    return null;
  }
}
