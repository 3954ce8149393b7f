// The chart's picture for a note: its top-most canvas copied onto the theme's
// background (the chart canvas is transparent where nothing is painted, and JPEG
// has no transparency), at most 1600 pixels on its longer side.

export const snapshotMaxSide = 1600;
export const snapshotQuality = 0.8;

/** The picture size of a canvas: its pixel size fitted into 1600, 0 × 0 when a side is not a positive number. */
export function snapshotSize(width: number, height: number): { width: number; height: number } {
  if (!(Number.isFinite(width) && width > 0 && Number.isFinite(height) && height > 0)) return { width: 0, height: 0 };
  const longer = Math.max(width, height);
  if (longer <= snapshotMaxSide) return { width: Math.round(width), height: Math.round(height) };
  const k = snapshotMaxSide / longer;
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
}

/** The top-most canvas of the chart's area (the last in document order), or null. */
export function topChartCanvas(area: ParentNode | null): HTMLCanvasElement | null {
  const canvases = area ? area.querySelectorAll("canvas") : [];
  return canvases.length > 0 ? canvases[canvases.length - 1] : null;
}

/** The canvas as a JPEG picture on `background`; fails with a sentence that says which step failed. */
export async function captureChartJpeg(canvas: HTMLCanvasElement, background = "#000000"): Promise<Blob> {
  const size = snapshotSize(canvas.width, canvas.height);
  if (size.width === 0) throw new Error("Chart canvas has no size");
  const out = document.createElement("canvas");
  out.width = size.width;
  out.height = size.height;
  const ctx = out.getContext("2d");
  if (!ctx) throw new Error("Cannot get a 2D context for the snapshot");
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, size.width, size.height);
  ctx.drawImage(canvas, 0, 0, size.width, size.height);
  return new Promise((resolve, reject) => {
    const failed = () => reject(new Error("Could not encode the snapshot"));
    try {
      out.toBlob((blob) => (blob ? resolve(blob) : failed()), "image/jpeg", snapshotQuality);
    } catch {
      failed();
    }
  });
}
