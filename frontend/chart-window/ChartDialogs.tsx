import type { FeedbackContext } from "../shell/feedback/feedback";
import { ReleaseDialogs } from "../shell/updates/ReleaseDialogs";
import { WindowDialogs } from "../shell/WindowDialogs";

export interface ChartDialogsProps {
  /** The chart's label: the one labelled "main" also hosts the release dialogs. */
  label: string;
  /** True while the chart's tab is the visible one: its menu items act only then. */
  active: boolean;
  capturePng: () => string | null;
  context: FeedbackContext;
  light?: boolean;
}

/** The chart window's dialogs: feedback, keyboard shortcuts and, in the main chart, the release dialogs. */
export function ChartDialogs({ label, active, capturePng, context, light = false }: ChartDialogsProps) {
  return (
    <>
      <WindowDialogs active={active} capturePng={capturePng} context={context} />
      {label === "main" ? <ReleaseDialogs light={light} /> : null}
    </>
  );
}

/** The chart's canvas (as `chartAreaCanvas` picks it) as a PNG data address, or null. */
export function chartCanvasPng(top: HTMLCanvasElement | null): string | null {
  if (!top) return null;
  try {
    return top.toDataURL("image/png");
  } catch {
    return null;
  }
}
