// The chart canvas with its part in the shared crosshair: the hovered price goes
// out to the other charts and theirs comes back as the canvas's ghost line. The
// crosshair's state lives here, so a message re-renders only this canvas, whose
// pointer layer takes the line without a repaint of the plot.

import { useCallback } from "react";
import { TpoChartCanvas, type TpoChartCanvasProps } from "./canvas/TpoChartCanvas";
import { useCrosshairSync, type CrosshairSyncOptions } from "./useCrosshairSync";

export interface SyncedTpoCanvasProps extends Omit<TpoChartCanvasProps, "syncGhost" | "onHoverPrice"> {
  readonly sync: CrosshairSyncOptions;
}

export function SyncedTpoCanvas({ sync, ...canvas }: SyncedTpoCanvasProps) {
  const { move, line } = useCrosshairSync(sync);
  const onHoverPrice = useCallback((price: number | undefined) => move(price ?? null), [move]);
  return <TpoChartCanvas {...canvas} syncGhost={line ?? undefined} onHoverPrice={onHoverPrice} />;
}

/** The symbol a chart's crosshair messages carry: the data name, "@ES#" for the sample. */
export function crosshairSymbolOf(dataset: { readonly source: string; readonly name: string }): string {
  return dataset.source === "sample" ? "@ES#" : dataset.name;
}
