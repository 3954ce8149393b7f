// The geometry of one drawing in the drawing layer: what each tool draws (lines,
// boxes, paths, texts), its invisible hit area and its handles, as plain records in
// screen pixels that the layer's component turns into SVG elements. Pure.

import { formatPrice } from "../../market/format";
import { isLevelLineTool } from "../drawTools";
import { labelPlacement, type TpoDrawing, type TpoDrawingPoint } from "../tpoDrawing";
import {
  boxLabelText,
  drawingStatsText,
  hasBoxLabel,
  hasLevelLabel,
  levelLabelBox,
  levelLabelText,
  type DayCounter,
} from "./labels";

export interface ScreenPoint {
  readonly x: number;
  readonly y: number;
}

interface Stroke {
  readonly stroke: string;
  readonly width: number;
  readonly dash?: string;
  readonly opacity?: number;
}

export type ShapeEl =
  | ({
      readonly t: "line";
      readonly x1: number;
      readonly y1: number;
      readonly x2: number;
      readonly y2: number;
    } & Stroke)
  | ({ readonly t: "path"; readonly d: string; readonly round?: boolean } & Stroke)
  | {
      readonly t: "rect";
      readonly x: number;
      readonly y: number;
      readonly w: number;
      readonly h: number;
      readonly rx?: number;
      readonly fill: string;
      readonly fillOpacity?: number;
      readonly stroke?: string;
      readonly width?: number;
      readonly dash?: string;
    }
  | {
      readonly t: "polygon";
      readonly points: string;
      readonly fill: string;
      readonly fillOpacity?: number;
      readonly stroke?: string;
      readonly width?: number;
      readonly dash?: string;
    }
  | { readonly t: "circle"; readonly cx: number; readonly cy: number; readonly r: number; readonly fill: string }
  | {
      readonly t: "text";
      readonly x: number;
      readonly y: number;
      readonly text: string;
      readonly size: number;
      readonly fill: string;
      readonly bold?: boolean;
      readonly anchor?: "start" | "end";
    };

export interface ShapeTheme {
  readonly bg: string;
  readonly panel: string;
  readonly text: string;
  readonly up: string;
  readonly down: string;
}

export interface ShapeView {
  /** Screen position of a (shown) point. */
  readonly toScreen: (p: TpoDrawingPoint) => ScreenPoint;
  readonly plotLeft: number;
  readonly plotRight: number;
  readonly theme: ShapeTheme;
  readonly precision: number;
  readonly tickSize: number;
  readonly days?: DayCounter;
  /** Label size of level lines and boxes (10 when none is given). */
  readonly labelPx?: number;
}

const DASH = "6 4";

/** Characters as people count them (a surrogate pair is one). */
const chars = (s: string) => Array.from(s).length;

/** Straight segments for fewer than 3 points; otherwise quadratic segments through the midpoints. */
export function smoothPath(pts: readonly ScreenPoint[]): string {
  if (pts.length === 0) return "";
  let d = `M${pts[0].x} ${pts[0].y}`;
  if (pts.length < 3) {
    for (let i = 1; i < pts.length; i++) d += ` L${pts[i].x} ${pts[i].y}`;
    return d;
  }
  for (let i = 1; i < pts.length - 1; i++) {
    const mx = (pts[i].x + pts[i + 1].x) / 2;
    const my = (pts[i].y + pts[i + 1].y) / 2;
    d += ` Q${pts[i].x} ${pts[i].y} ${mx} ${my}`;
  }
  const last = pts[pts.length - 1];
  return `${d} L${last.x} ${last.y}`;
}

function levelLabel(d: TpoDrawing, v: ShapeView, x0: number, x1: number, y: number, text: string): ShapeEl[] {
  if (text === "") return [];
  const z = v.labelPx ?? 10;
  const b = levelLabelBox(x0, x1, y, z, labelPlacement(d), text);
  return [
    { t: "rect", x: b.box.x, y: b.box.y, w: b.box.w, h: b.box.h, rx: 2, fill: v.theme.bg, fillOpacity: 0.75 },
    { t: "text", x: b.textX, y: b.baseline, text, size: z, fill: d.color, anchor: b.anchor },
  ];
}

function boxFill(d: TpoDrawing) {
  return {
    fill: d.fillColor ?? d.color,
    fillOpacity: d.fillOpacity ?? 0.1,
    stroke: d.color,
    width: d.width ?? 1.5,
    dash: d.dash ? DASH : undefined,
  };
}

/** What the drawing draws, in drawing order. */
export function shapeParts(d: TpoDrawing, v: ShapeView): ShapeEl[] {
  const pts = d.points.map(v.toScreen);
  if (pts.length === 0) return [];
  const p0 = pts[0];
  const p1 = pts[1] ?? p0;
  const c = d.color;
  const w = d.width ?? 1.5;
  const line: Stroke = { stroke: c, width: w, dash: d.dash ? DASH : undefined };
  const { theme, precision } = v;
  const f = d.fontSize ?? 1;
  switch (d.tool) {
    case "hline":
      return [
        { t: "line", x1: v.plotLeft, y1: p0.y, x2: v.plotRight, y2: p0.y, ...line },
        {
          t: "text",
          x: v.plotLeft + 5,
          y: p0.y - 4,
          text: formatPrice(d.points[0].price, precision),
          size: 10,
          fill: c,
        },
      ];
    case "hray": {
      const out: ShapeEl[] = [
        { t: "line", x1: p0.x, y1: p0.y, x2: v.plotRight, y2: p0.y, ...line },
        { t: "circle", cx: p0.x, cy: p0.y, r: 3, fill: c },
      ];
      if (hasLevelLabel(d)) out.push(...levelLabel(d, v, p0.x, v.plotRight, p0.y, levelLabelText(d, precision)));
      return out;
    }
    case "trendline":
      return [{ t: "line", x1: p0.x, y1: p0.y, x2: p1.x, y2: p1.y, ...line }];
    case "ray":
      return [
        { t: "line", x1: p0.x, y1: p0.y, x2: p0.x + 100 * (p1.x - p0.x), y2: p0.y + 100 * (p1.y - p0.y), ...line },
      ];
    case "arrow": {
      const a = Math.atan2(p1.y - p0.y, p1.x - p0.x);
      const head = (s: number): ShapeEl => ({
        t: "line",
        x1: p1.x,
        y1: p1.y,
        x2: p1.x - 9 * Math.cos(a + s * 0.4),
        y2: p1.y - 9 * Math.sin(a + s * 0.4),
        stroke: c,
        width: 2,
      });
      return [{ t: "line", x1: p0.x, y1: p0.y, x2: p1.x, y2: p1.y, ...line }, head(1), head(-1)];
    }
    case "arrowUp":
    case "arrowDown": {
      const m = d.width ?? 1;
      const dir = d.tool === "arrowUp" ? -1 : 1;
      const tipY = p0.y + dir * 9 * m;
      const tailY = p0.y - dir * 9 * m;
      const backY = tipY - dir * 5 * m;
      return [
        {
          t: "path",
          d: `M${p0.x} ${tailY} L${p0.x} ${tipY} M${p0.x - 5 * m} ${backY} L${p0.x} ${tipY} L${p0.x + 5 * m} ${backY}`,
          stroke: c,
          width: 2 * m,
          round: true,
        },
      ];
    }
    case "rect": {
      const left = Math.min(p0.x, p1.x);
      const right = Math.max(p0.x, p1.x);
      const top = Math.min(p0.y, p1.y);
      const bottom = Math.max(p0.y, p1.y);
      const out: ShapeEl[] = [{ t: "rect", x: left, y: top, w: right - left, h: bottom - top, ...boxFill(d) }];
      if (pts.length < 2) return out;
      const stats = drawingStatsText(d, precision, v.tickSize, v.days);
      if (hasBoxLabel(d)) {
        const edge = labelPlacement(d).place === "below" ? bottom : top;
        out.push(...levelLabel(d, v, left, right, edge, boxLabelText(d, stats)));
      } else {
        out.push({ t: "text", x: left + 4, y: top - 4, text: stats, size: 9, fill: c });
      }
      return out;
    }
    case "rotrect": {
      if (pts.length < 3) {
        return [{ t: "line", x1: p0.x, y1: p0.y, x2: p1.x, y2: p1.y, stroke: c, width: 1.25, dash: "4 3" }];
      }
      const p2 = pts[2];
      const dx = p1.x - p0.x;
      const dy = p1.y - p0.y;
      const len = Math.hypot(dx, dy) || 1;
      const nx = -dy / len;
      const ny = dx / len;
      const h = (p2.x - p0.x) * nx + (p2.y - p0.y) * ny;
      const poly = [p0, p1, { x: p1.x + h * nx, y: p1.y + h * ny }, { x: p0.x + h * nx, y: p0.y + h * ny }];
      const minY = Math.min(...poly.map((p) => p.y));
      return [
        { t: "polygon", points: poly.map((p) => `${p.x},${p.y}`).join(" "), ...boxFill(d) },
        {
          t: "text",
          x: Math.min(p0.x, p1.x) + 4,
          y: minY - 4,
          text: drawingStatsText(d, precision, v.tickSize, v.days),
          size: 9,
          fill: c,
        },
      ];
    }
    case "long":
    case "short":
      return positionParts(d, pts, v);
    case "pen":
    case "highlighter": {
      const hl = d.tool === "highlighter";
      return [
        {
          t: "path",
          d: smoothPath(pts),
          stroke: c,
          width: d.width ?? (hl ? 9 : 2),
          opacity: hl ? 0.35 : 1,
          round: true,
        },
      ];
    }
    case "priceNote": {
      const text = d.text !== undefined && d.text !== "" ? d.text : formatPrice(d.points[0].price, precision);
      const tw = (chars(text) * 6.4 + 10) * f;
      const th = 16 * f;
      const left = v.plotRight - tw;
      return [
        { t: "line", x1: p0.x, y1: p0.y, x2: v.plotRight, y2: p0.y, stroke: c, width: 1, dash: "2 2", opacity: 0.6 },
        { t: "rect", x: left, y: p0.y - th / 2, w: tw, h: th, rx: 2, fill: c },
        { t: "text", x: left + 5 * f, y: p0.y + 3.5 * f, text, size: 10 * f, fill: theme.bg, bold: true },
      ];
    }
    case "text":
      return [{ t: "text", x: p0.x, y: p0.y, text: d.text ?? "", size: 12 * f, fill: c }];
    case "note":
    case "comment": {
      const text = d.text ?? "";
      const bh = 18 * f;
      const bw = (text === "" ? 4 : chars(text)) * 6.4 * f + 14 * f;
      const top = p0.y - 13 * f;
      const bottom = top + bh;
      const look = {
        fill: d.fillColor ?? theme.panel,
        fillOpacity: d.fillOpacity ?? 1,
        stroke: c,
        width: d.width ?? 1,
      };
      const out: ShapeEl[] = [{ t: "rect", x: p0.x, y: top, w: bw, h: bh, rx: 3, ...look }];
      if (d.tool === "comment") {
        out.push({
          t: "polygon",
          points: `${p0.x + 8 * f},${bottom} ${p0.x + 14 * f},${bottom} ${p0.x + 8 * f},${bottom + 6 * f}`,
          ...look,
        });
      }
      out.push({ t: "text", x: p0.x + 7 * f, y: top + 12.85 * f, text, size: 11 * f, fill: theme.text });
      return out;
    }
    default:
      return [];
  }
}

function positionParts(d: TpoDrawing, pts: readonly ScreenPoint[], v: ShapeView): ShapeEl[] {
  const { theme, precision } = v;
  const p0 = pts[0];
  const p1 = pts[1] ?? p0;
  const e = d.points[0].price;
  const t = (d.points[1] ?? d.points[0]).price;
  const s = d.points[2]?.price ?? e - (t - e);
  const ey = p0.y;
  const ty = p1.y;
  const sy = pts[2]?.y ?? ey - (ty - ey);
  const left = Math.min(p0.x, p1.x);
  const width = Math.max(40, Math.abs(p1.x - p0.x));
  const right = left + width;
  const risk = Math.abs(s - e);
  const ratio = risk <= 1e-9 ? 0 : Math.abs(t - e) / risk;
  const box = (y1: number, y2: number, color: string): ShapeEl => ({
    t: "rect",
    x: left,
    y: Math.min(y1, y2),
    w: width,
    h: Math.abs(y2 - y1),
    fill: color,
    fillOpacity: 0.14,
    stroke: color,
    width: 1,
  });
  return [
    box(ey, ty, theme.up),
    box(ey, sy, theme.down),
    { t: "line", x1: left, y1: ey, x2: right, y2: ey, stroke: theme.text, width: 1.25 },
    {
      t: "text",
      x: left + 4,
      y: ey - 3,
      text: `${d.tool === "long" ? "LONG" : "SHORT"} ${formatPrice(e, precision)}`,
      size: 9,
      fill: theme.text,
    },
    {
      t: "text",
      x: left + 4,
      y: (ey + ty) / 2 + 3,
      text: `${ratio.toFixed(2)}R`,
      size: 10,
      fill: theme.text,
      bold: true,
    },
    {
      t: "text",
      x: right + 4,
      y: ty + 3,
      text: `T ${formatPrice(t, precision)} · ${formatPrice(Math.abs(t - e), precision)}pt`,
      size: 9,
      fill: theme.up,
    },
    {
      t: "text",
      x: right + 4,
      y: sy + 3,
      text: `S ${formatPrice(s, precision)} · ${formatPrice(risk, precision)}pt`,
      size: 9,
      fill: theme.down,
    },
  ];
}

export type HitArea =
  | { readonly t: "line"; readonly x1: number; readonly y1: number; readonly x2: number; readonly y2: number }
  | { readonly t: "polyline"; readonly points: string }
  | { readonly t: "rect"; readonly x: number; readonly y: number; readonly w: number; readonly h: number };

/** The invisible area that catches the pointer for the drawing. */
export function hitArea(d: TpoDrawing, v: ShapeView): HitArea | null {
  const pts = d.points.map(v.toScreen);
  if (pts.length === 0) return null;
  const p0 = pts[0];
  if (isLevelLineTool(d.tool) || d.tool === "priceNote") {
    return { t: "line", x1: d.tool === "hline" ? v.plotLeft : p0.x, y1: p0.y, x2: v.plotRight, y2: p0.y };
  }
  if ((d.tool === "trendline" || d.tool === "ray" || d.tool === "arrow") && pts.length >= 2) {
    return { t: "line", x1: p0.x, y1: p0.y, x2: pts[1].x, y2: pts[1].y };
  }
  if (d.tool === "pen" || d.tool === "highlighter") {
    return { t: "polyline", points: pts.map((p) => `${p.x},${p.y}`).join(" ") };
  }
  const xs = pts.map((p) => p.x);
  const ys = pts.map((p) => p.y);
  const minX = Math.min(...xs);
  const minY = Math.min(...ys);
  return { t: "rect", x: minX - 6, y: minY - 14, w: Math.max(...xs) - minX + 80, h: Math.max(...ys) - minY + 22 };
}

/** The points that get a handle when the drawing is selected (none for freehand strokes). */
export function handlePoints(d: TpoDrawing, v: ShapeView): ScreenPoint[] {
  if (d.tool === "pen" || d.tool === "highlighter") return [];
  return d.points.map(v.toScreen);
}
