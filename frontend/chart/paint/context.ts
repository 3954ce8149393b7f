// What the painters need of a 2D drawing context: the browser's canvas context
// and a Node canvas both fit. The painters never reach for a document or a
// window; a surface for off-screen drawing (the glyph atlas) is handed in.

export interface TextMetricsLike {
  readonly width: number;
}

/** The part of a 2D canvas context the TPO painters use. */
export interface PaintContext {
  fillStyle: unknown;
  strokeStyle: unknown;
  globalAlpha: number;
  lineWidth: number;
  font: string;
  textAlign: string;
  textBaseline: string;
  save(): void;
  restore(): void;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  translate(x: number, y: number): void;
  scale(x: number, y: number): void;
  beginPath(): void;
  closePath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  arc(x: number, y: number, r: number, start: number, end: number): void;
  clip(): void;
  fill(): void;
  stroke(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  setLineDash(segments: number[]): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): TextMetricsLike;
  createLinearGradient?(x0: number, y0: number, x1: number, y1: number): unknown;
  drawImage(
    image: unknown,
    sx: number,
    sy: number,
    sw: number,
    sh: number,
    dx: number,
    dy: number,
    dw: number,
    dh: number,
  ): void;
}

/** An off-screen drawing surface: the image to draw from and its context. */
export interface Surface {
  readonly image: unknown;
  readonly ctx: PaintContext;
}

/** Makes an off-screen surface of a size in device pixels. */
export type SurfaceFactory = (width: number, height: number) => Surface;

/** Font families of the chart: letters, numbers and labels in `sans`, price-axis numbers in `mono`. */
export interface ChartFonts {
  readonly sans: string;
  readonly mono: string;
}

export const defaultChartFonts: ChartFonts = Object.freeze({
  sans: "Inter, ui-sans-serif, system-ui, sans-serif",
  mono: "ui-monospace, 'DejaVu Sans Mono', monospace",
});
