// The stamp on a saved chart picture: the logo mark and a line of text in the
// bottom-right corner, light over a dark picture and dark over a light one. The
// chart's own canvas is never drawn on: a copy is stamped. The canvases and the
// logo images are handed in, so the rules here run on any 2D canvas.

/** The stamp's text; the sample's own while the chart shows sample data. */
export function watermarkText(sampleData: boolean): string {
  return sampleData ? "Sample data \u00b7 Vellamont" : "Vellamont \u00b7 Tolvane Traders";
}

export const WATERMARK_FONT_FAMILY = "Inter, 'Atkinson Hyperlegible', system-ui, sans-serif";
/** Width : height of the logo mark images. */
export const LOGO_ASPECT = 1027 / 2914;
export const WATERMARK_OPACITY = 0.62;
export const logoMarkPaths = Object.freeze({ white: "/vm-logo-mark-white.png", black: "/vm-logo-mark-black.png" });

export interface WatermarkMetrics {
  readonly font: number;
  readonly markHeight: number;
  readonly padding: number;
  readonly gap: number;
}

/** Sizes from the picture's width and height: the font 2.2 % of the shorter side, within 11..40. */
export function watermarkMetrics(width: number, height: number): WatermarkMetrics {
  const f = Math.min(40, Math.max(11, Math.round(0.022 * Math.min(width, height))));
  return { font: f, markHeight: Math.round(1.6 * f), padding: Math.round(0.9 * f), gap: Math.round(0.55 * f) };
}

export interface WatermarkPlace {
  readonly markWidth: number;
  readonly x: number;
  readonly y: number;
  readonly textX: number;
  readonly baseline: number;
  /** The box under the stamp whose brightness picks its colours. */
  readonly box: { readonly x: number; readonly y: number; readonly w: number; readonly h: number };
}

/** Where the stamp stands for a text `textWidth` wide: bottom right, never left of the padding. */
export function placeWatermark(width: number, height: number, textWidth: number, m: WatermarkMetrics): WatermarkPlace {
  const markWidth = Math.round(m.markHeight * LOGO_ASPECT);
  const stampWidth = markWidth + m.gap + Math.ceil(textWidth);
  const x = Math.max(m.padding, width - m.padding - stampWidth);
  const y = Math.max(0, height - m.padding - m.markHeight);
  return {
    markWidth,
    x,
    y,
    textX: x + markWidth + m.gap,
    baseline: Math.round(y + m.markHeight / 2 + 0.35 * m.font),
    box: { x, y, w: Math.max(0, width - m.padding - x), h: m.markHeight },
  };
}

const linear = (c: number) => {
  const s = c / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};

/** Mean relative luminance of RGBA pixels (0 for none). */
export function meanLuminance(rgba: ArrayLike<number>): number {
  const n = Math.floor(rgba.length / 4);
  if (n === 0) return 0;
  let sum = 0;
  for (let i = 0; i < n * 4; i += 4)
    sum += 0.2126 * linear(rgba[i]) + 0.7152 * linear(rgba[i + 1]) + 0.0722 * linear(rgba[i + 2]);
  return sum / n;
}

/** The part of a 2D context the stamp uses. */
export interface WatermarkContext {
  font: string;
  fillStyle: unknown;
  globalAlpha: number;
  shadowColor: string;
  shadowBlur: number;
  textAlign: string;
  textBaseline: string;
  drawImage(image: unknown, x: number, y: number, w?: number, h?: number): void;
  measureText(text: string): { readonly width: number };
  fillText(text: string, x: number, y: number): void;
  getImageData(x: number, y: number, w: number, h: number): { readonly data: ArrayLike<number> };
}

export interface WatermarkCanvas {
  readonly width: number;
  readonly height: number;
  getContext(kind: "2d"): WatermarkContext | null;
}

export interface WatermarkEnv<C extends WatermarkCanvas> {
  /** A new canvas of a size. */
  createCanvas(width: number, height: number): C;
  /** The loaded logo mark of a colour, or null when it could not be loaded. */
  logo(color: "white" | "black"): unknown;
}

/** Brightness below which the stamp is light. */
const DARK_BELOW = 0.45;

/**
 * A stamped copy of the picture. A picture of zero size comes back as it is; any
 * failure gives the picture unstamped; pixels that cannot be read count as dark;
 * a missing logo leaves the text alone.
 */
export function applyWatermarkWith<C extends WatermarkCanvas>(source: C, sampleData: boolean, env: WatermarkEnv<C>): C {
  const { width: W, height: H } = source;
  if (!(W > 0) || !(H > 0)) return source;
  try {
    const copy = env.createCanvas(W, H);
    const ctx = copy.getContext("2d");
    if (ctx === null) return source;
    ctx.drawImage(source, 0, 0);
    const m = watermarkMetrics(W, H);
    const text = watermarkText(sampleData);
    ctx.font = `600 ${m.font}px ${WATERMARK_FONT_FAMILY}`;
    const place = placeWatermark(W, H, ctx.measureText(text).width, m);
    let brightness = 0;
    const b = place.box;
    if (b.w > 0 && b.h > 0) {
      try {
        brightness = meanLuminance(ctx.getImageData(b.x, b.y, b.w, b.h).data);
      } catch {
        brightness = 0;
      }
    }
    const dark = brightness < DARK_BELOW;
    const mark = env.logo(dark ? "white" : "black");
    ctx.globalAlpha = WATERMARK_OPACITY;
    if (mark !== null && mark !== undefined) ctx.drawImage(mark, place.x, place.y, place.markWidth, m.markHeight);
    ctx.fillStyle = dark ? "rgba(236,240,246,0.92)" : "rgba(24,30,40,0.88)";
    ctx.shadowColor = dark ? "rgba(0,0,0,0.55)" : "rgba(255,255,255,0.60)";
    ctx.shadowBlur = Math.max(2, 0.3 * m.font);
    ctx.textAlign = "left";
    ctx.textBaseline = "alphabetic";
    ctx.fillText(text, place.textX, place.baseline);
    ctx.globalAlpha = 1;
    ctx.shadowBlur = 0;
    return copy;
  } catch {
    return source;
  }
}
