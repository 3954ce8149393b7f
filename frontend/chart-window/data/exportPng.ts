// The chart saved as a picture: the top layer of the chart's canvas, stamped with
// the watermark and encoded as PNG, downloaded as "vellamont-<data>-<view>.png".

import type { ChartDataset } from "../../chart/chartDefaults";
import { downloadBlob } from "../../shell/download";
import type { ToastFn } from "../../shell/ui/toast";
import { topChartCanvas } from "../chartJpeg";
import { applyWatermark } from "../pageWatermark";

/** The chart's drawing: the last canvas inside the chart area of `root` (or inside `root` itself). */
export function chartAreaCanvas(root: ParentNode | null): HTMLCanvasElement | null {
  const area = root?.querySelector("[data-chart-area]") ?? root;
  return topChartCanvas(area);
}

/** "vellamont-ES-sample-multi.png"; an imported file's name loses its extension. */
export function chartImageName(dataset: Pick<ChartDataset, "source" | "name">, view: string): string {
  const data = dataset.source === "sample" ? "ES-sample" : dataset.name.replace(/\.[^.]*$/, "");
  return `vellamont-${data}-${view}.png`;
}

function pngOf(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), "image/png");
    } catch {
      resolve(null);
    }
  });
}

export interface ExportPngDeps {
  readonly stamp: (canvas: HTMLCanvasElement, sampleData: boolean) => Promise<HTMLCanvasElement>;
  readonly encode: (canvas: HTMLCanvasElement) => Promise<Blob | null>;
  readonly download: (fileName: string, blob: Blob) => void;
}

const pageDeps: ExportPngDeps = { stamp: applyWatermark, encode: pngOf, download: downloadBlob };

/**
 * Saves the chart image. A stamp or encoding that fails falls back to the plain
 * picture; when even that cannot be encoded the user is told so.
 */
export async function exportChartPng(
  root: ParentNode | null,
  chart: { readonly dataset: Pick<ChartDataset, "source" | "name">; readonly view: string },
  toast: ToastFn,
  deps: ExportPngDeps = pageDeps,
): Promise<boolean> {
  const canvas = chartAreaCanvas(root);
  if (canvas === null) return false;
  let blob: Blob | null = null;
  try {
    blob = await deps.encode(await deps.stamp(canvas, chart.dataset.source === "sample"));
  } catch {
    blob = null;
  }
  if (blob === null) blob = await deps.encode(canvas).catch(() => null);
  if (blob === null) {
    toast("Could not save the chart image.", "error");
    return false;
  }
  deps.download(chartImageName(chart.dataset, chart.view), blob);
  toast("Chart saved to Downloads", "success");
  return true;
}
