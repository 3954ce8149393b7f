// The indicators' passes of the series canvas: the overlays over the price plot
// and the panes below it, each drawn by its registry entry's painter with the pens
// made here. The pens trace value columns across the visible slots, thinned per
// device-pixel column once the slots outnumber the pixels. A pen sends what sits on
// the slots (lines, bands, columns) to one context and what sits on the plot
// (guides, zero lines, price tags) to another, so that the slots' part can be kept
// in a layer (seriesLayers.ts) while the plot's part is drawn on every frame; the
// painters draw their guides and zero lines before their values.

import type { Bar } from "../../../analytics/types";
import {
  indicatorEntry,
  paneY,
  type IndicatorInstance,
  type OverlayPen,
  type PaneColumns,
  type PanePen,
  type PaneScale,
  type ResolvedLineStyle,
} from "../../indicators";
import type { DeltaSeries, PaintContext } from "../../series";
import type { GridRenderSettings } from "./appearance";
import { compactNumber } from "./axisLabels";
import { plotH, plotW, type ChartGeometry, type PaneBox } from "./geometry";
import { indicatorLineStyle } from "./indicatorStyles";
import type { OverlayData } from "./overlayData";
import {
  addRun,
  applyStroke,
  bandRuns,
  beginRuns,
  clipTo,
  crispY,
  labelFont,
  lineThinning,
  priceTag,
  slotCentre,
  statusFont,
  strokeRuns,
  strokeThinLine,
  thinLineRuns,
  thinning,
  traceValues,
  type SlotAxis,
} from "./paintKit";

/** What the indicator passes read of the cell's scene. */
export interface IndicatorScene {
  readonly bars: readonly Bar[];
  readonly deltas: DeltaSeries;
  readonly indicators: readonly IndicatorInstance[];
  readonly overlays: OverlayData;
  readonly look: GridRenderSettings;
  readonly decimals: number;
  readonly pixelRatio: number;
}

/** The visible slots and the price scale, worked out once per paint. */
export interface IndicatorPass {
  readonly s: IndicatorScene;
  readonly g: ChartGeometry;
  readonly yOf: (p: number) => number;
  readonly axis: SlotAxis;
  readonly from: number;
  readonly to: number;
  /** The series is aligned to the time bars (the indicators follow the bars). */
  readonly timeBars: boolean;
}

const alignNotice = "(aligns to time bars)";

const lineStyleOf = (c: IndicatorPass, inst: IndicatorInstance) => (key: string) =>
  indicatorLineStyle(inst, key, c.s.look.theme, c.s.look.grey);

/**
 * Strokes values[from..to] on a y scale in the current stroke style (thinned to
 * pixel columns when they outnumber the pixels, in `color`, or the current stroke
 * colour when null).
 */
function strokeValues(
  ctx: PaintContext,
  c: IndicatorPass,
  values: ArrayLike<number>,
  y: (v: number) => number,
  color: string | null,
) {
  const to = Math.min(c.to, values.length - 1);
  if (lineThinning(c.axis)) return strokeThinLine(ctx, values, c.from, to, c.axis, y, color);
  ctx.beginPath();
  traceValues(ctx, values, c.from, to, c.axis, y);
  ctx.stroke();
}

// ---------------------------------------------------------------------------
// Overlays

/** Fills between two value columns from the first slot where both have a value, in the current fill style. */
function fillBetween(
  ctx: PaintContext,
  c: IndicatorPass,
  upper: ArrayLike<number>,
  lower: ArrayLike<number>,
  color: string,
): void {
  const to = Math.min(c.to, upper.length - 1);
  let start = c.from;
  while (start <= to && (Number.isNaN(upper[start]) || Number.isNaN(lower[start]))) start++;
  if (start > to) return;
  if (lineThinning(c.axis)) return bandRuns(ctx, upper, lower, start, to, c.axis, c.yOf, color);
  ctx.beginPath();
  traceValues(ctx, upper, start, to, c.axis, c.yOf);
  traceValues(ctx, lower, start, to, c.axis, c.yOf, true);
  ctx.closePath();
  ctx.fill();
}

/** The stretches where dir is `want`; a stretch of a single bar is a short horizontal stroke. */
function strokeDirectional(
  ctx: PaintContext,
  c: IndicatorPass,
  line: ArrayLike<number>,
  dir: ArrayLike<number>,
  want: number,
  st: ResolvedLineStyle,
): void {
  applyStroke(ctx, st);
  const to = Math.min(c.to, line.length - 1);
  const half = Math.max(2, c.axis.slotW * 0.4) / 2;
  const thin = lineThinning(c.axis);
  const thinStretches: number[] = [];
  ctx.beginPath();
  let i = c.from;
  while (i <= to) {
    if (dir[i] !== want || Number.isNaN(line[i])) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 <= to && dir[j + 1] === want && !Number.isNaN(line[j + 1])) j++;
    // A stretch that runs on beyond the visible end is not a single bar.
    const single = j === i && !(j === to && j + 1 < line.length && dir[j + 1] === want);
    if (single) {
      const x = slotCentre(c.axis, i);
      ctx.moveTo(x - half, c.yOf(line[i]));
      ctx.lineTo(x + half, c.yOf(line[i]));
    } else if (thin) thinStretches.push(i, j);
    else traceValues(ctx, line, i, j, c.axis, c.yOf);
    i = j + 1;
  }
  ctx.stroke();
  if (thinStretches.length === 0) return;
  // The thinned stretches as one path of runs in the line's colour.
  beginRuns(ctx, c.axis.pixelRatio);
  for (let k = 0; k < thinStretches.length; k += 2) {
    thinLineRuns(ctx, line, thinStretches[k], thinStretches[k + 1], c.axis, c.yOf);
  }
  strokeRuns(ctx, st.color);
}

/**
 * Runs the overlay painters in list order: their lines onto `lines` over the
 * slots of `pass` (nothing when null; the caller clips), their price tags into `tags`.
 */
export function overlayPass(
  lines: PaintContext | null,
  pass: IndicatorPass,
  tags: { y: number; text: string; color: string }[] | null,
): void {
  const { s } = pass;
  for (const inst of s.indicators) {
    const v = s.overlays.get(inst.id);
    const painter = indicatorEntry(inst.type)?.overlay;
    if (v === undefined || !painter) continue;
    const pen: OverlayPen = {
      style: lineStyleOf(pass, inst),
      line(values, style, alpha = 1) {
        if (!lines) return;
        if (alpha !== 1) {
          lines.save();
          lines.globalAlpha = alpha;
        }
        applyStroke(lines, style);
        strokeValues(lines, pass, values, pass.yOf, style.color);
        if (alpha !== 1) lines.restore();
      },
      band(upper, lower, color, alpha) {
        if (!lines) return;
        lines.save();
        lines.globalAlpha = alpha;
        lines.fillStyle = color;
        fillBetween(lines, pass, upper, lower, color);
        lines.restore();
      },
      directional: (values, dir, want, style) => {
        if (lines) strokeDirectional(lines, pass, values, dir, want, style);
      },
      tag: (price, color) => tags?.push({ y: pass.yOf(price), text: price.toFixed(s.decimals), color }),
    };
    painter.paint(pen, v, inst);
  }
  if (lines) lines.setLineDash([]);
}

/** Draws the overlays' price tags that fall on the plot. */
export function overlayTags(ctx: PaintContext, c: IndicatorPass): void {
  const tags: { y: number; text: string; color: string }[] = [];
  overlayPass(null, c, tags);
  drawTags(ctx, c, tags);
}

function drawTags(ctx: PaintContext, c: IndicatorPass, tags: readonly { y: number; text: string; color: string }[]) {
  const { g, s } = c;
  for (const t of tags) {
    if (t.y >= g.plotTop && t.y <= g.plotBottom) priceTag(ctx, g, t.y, t.text, t.color, s.look.theme.bg);
  }
}

/** Paints the overlay indicators in list order over the (clipped) plot, then their price tags. */
export function paintOverlayIndicators(ctx: PaintContext, c: IndicatorPass): void {
  const { g } = c;
  const tags: { y: number; text: string; color: string }[] = [];
  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  overlayPass(ctx, c, tags);
  ctx.restore();
  ctx.setLineDash([]);
  drawTags(ctx, c, tags);
}

// ---------------------------------------------------------------------------
// Panes

/** The scale of an instance's pane over the visible bars, or null when the pane draws nothing. */
export function paneScaleOf(
  inst: IndicatorInstance,
  values: unknown,
  bars: readonly Bar[],
  deltas: DeltaSeries,
  pane: PaneBox,
  from: number,
  to: number,
): PaneScale | null {
  const painter = indicatorEntry(inst.type)?.pane;
  if (!painter) return null;
  const range = painter.range(values, { bars, deltas }, from, Math.min(to, bars.length - 1));
  if (!range) return null;
  return { innerTop: pane.top + 11, innerBottom: pane.top + pane.height - 1, lo: range[0], hi: range[1] };
}

/** Columns from a base line, one per slot (or per pixel column when thinned), in "up" and "down". */
function paneColumns(ctx: PaintContext, c: IndicatorPass, col: PaneColumns): void {
  const { theme } = c.s.look;
  const { valueAt, upAt, base, y: yOf } = col;
  const width = Math.min(col.max, Math.max(1, c.axis.slotW * col.share));
  const to = Math.min(c.to, c.s.bars.length - 1);
  const thin = thinning(c.axis);
  const r = c.s.pixelRatio;
  // Rectangles are blitted one by one (a path of thousands of them costs more to fill),
  // in slot order so that where narrow columns share pixels the later one shows.
  if (!thin) {
    for (let i = c.from; i <= to; i++) {
      const v = valueAt(i);
      if (v !== v) continue;
      const y = yOf(v);
      ctx.fillStyle = upAt(i) ? theme.up : theme.down;
      ctx.fillRect(slotCentre(c.axis, i) - width / 2, Math.min(y, base), width, Math.abs(base - y));
    }
    return;
  }
  // Per device-pixel column: the largest value of each side, in the colour of the column's last bar.
  const step = c.axis.slotW * r;
  const origin = (c.axis.left + (0.5 - c.axis.first) * c.axis.slotW) * r;
  for (const up of [true, false]) {
    beginRuns(ctx, r);
    let i = c.from;
    while (i <= to) {
      const column = Math.floor(origin + i * step);
      let j = Math.min(to, Math.ceil((column + 1 - origin) / step) - 1);
      if (j < i) j = i;
      let hi = 0;
      let lo = 0;
      for (let k = i; k <= j; k++) {
        const v = valueAt(k);
        if (v > hi) hi = v;
        else if (v < lo) lo = v;
      }
      if (upAt(j) === up) {
        const x = (column + 0.5) / r;
        if (hi > 0) addRun(ctx, x, yOf(hi), base - yOf(hi));
        if (lo < 0) addRun(ctx, x, base, yOf(lo) - base);
      }
      i = j + 1;
    }
    strokeRuns(ctx, up ? theme.up : theme.down);
  }
}

/**
 * A pane's pen: the values (lines, columns) onto `content` over the slots of
 * `pass`, the guides and zero lines onto `fixed`; a null context skips its calls.
 */
function panePen(
  fixed: PaintContext | null,
  content: PaintContext | null,
  pass: IndicatorPass,
  inst: IndicatorInstance,
  p: PaneScale,
): PanePen {
  const { g, s } = pass;
  const y = (v: number) => paneY(p, v);
  const pen: PanePen = {
    scale: p,
    theme: s.look.theme,
    style: lineStyleOf(pass, inst),
    y,
    line(values, style, clampTo) {
      if (!content) return;
      if (style) applyStroke(content, style);
      const yOf = clampTo ? (v: number) => y(Math.min(clampTo[1], Math.max(clampTo[0], v))) : y;
      strokeValues(content, pass, values, yOf, style ? style.color : null);
    },
    columns(col) {
      if (!content) return;
      if (col.alpha === undefined) return paneColumns(content, pass, col);
      content.save();
      content.globalAlpha = col.alpha;
      paneColumns(content, pass, col);
      content.restore();
    },
    zeroLine(at) {
      if (!fixed) return;
      fixed.strokeStyle = s.look.theme.grid;
      fixed.lineWidth = 1;
      fixed.setLineDash([2, 2]);
      fixed.beginPath();
      fixed.moveTo(g.plotLeft, crispY(at, s.pixelRatio));
      fixed.lineTo(g.plotRight, crispY(at, s.pixelRatio));
      fixed.stroke();
      fixed.setLineDash([]);
    },
    guides(levels, style) {
      if (!fixed) return;
      applyStroke(fixed, style);
      fixed.beginPath();
      for (const l of levels) {
        const at = crispY(y(l), s.pixelRatio);
        fixed.moveTo(g.plotLeft, at);
        fixed.lineTo(g.plotRight, at);
      }
      fixed.stroke();
    },
    splitLine(values, at, above, below, width) {
      if (!content) return;
      content.lineWidth = width;
      content.setLineDash([]);
      const paneTop = p.innerTop - 11;
      for (const [color, top, height] of [
        [above, paneTop, at - paneTop],
        [below, at, p.innerBottom + 1 - at],
      ] as const) {
        if (height <= 0) continue;
        clipTo(content, g.plotLeft, top, plotW(g), height);
        content.strokeStyle = color;
        pen.line(values);
        content.restore();
      }
    },
  };
  return pen;
}

/** A pane's painter with its values and scale, ready to draw into the pane. */
export interface PaneContent {
  readonly scale: PaneScale;
  /**
   * Runs the painter: values onto `content` over the slots of `pass`, guides and
   * zero lines onto `fixed` (null skips them); the caller clips to the pane.
   */
  paint(fixed: PaintContext | null, content: PaintContext | null, pass: IndicatorPass): void;
}

/**
 * Paints a pane's frame: its divider, axis and name, then (on time bars) its scale
 * labels; answers its content, or null when it draws nothing more.
 */
export function paintPaneFrame(ctx: PaintContext, c: IndicatorPass, pane: PaneBox): PaneContent | null {
  const { g, s } = c;
  const { theme } = s.look;
  const inst = s.indicators.find((i) => i.id === pane.id);
  const entry = inst ? indicatorEntry(inst.type) : undefined;
  const top = pane.top;
  const bottom = pane.top + pane.height;
  ctx.fillStyle = theme.border;
  ctx.fillRect(g.plotLeft, top - 1, plotW(g), 1);
  ctx.fillStyle = theme.axis;
  ctx.fillRect(g.axisLeft ? g.plotLeft - 1 : g.plotRight, top, 1, pane.height);
  ctx.font = labelFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  ctx.fillStyle = theme.textMuted;
  ctx.fillText(inst ? (entry?.short ?? pane.id) : pane.id, g.plotLeft + 2, top + 2);
  if (!c.timeBars) {
    ctx.font = statusFont;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(alignNotice, (g.plotLeft + g.plotRight) / 2, top + pane.height / 2);
    return null;
  }
  const painter = entry?.pane;
  if (!inst || !painter) return null;
  const values = s.overlays.get(inst.id);
  const p = paneScaleOf(inst, values, s.bars, s.deltas, pane, c.from, c.to);
  if (!p) return null;
  const [high, low] = painter.labels(p.lo, p.hi, compactNumber);
  ctx.font = labelFont;
  ctx.fillStyle = theme.textMuted;
  ctx.textAlign = g.axisLeft ? "right" : "left";
  const x = g.axisLeft ? g.plotLeft - 4 : g.plotRight + 4;
  ctx.textBaseline = "top";
  ctx.fillText(high, x, painter.labelAtTop ? top + 2 : top + 11);
  if (low) {
    ctx.textBaseline = "bottom";
    ctx.fillText(low, x, bottom - 1);
  }
  const data = { bars: s.bars, deltas: s.deltas };
  return {
    scale: p,
    paint(fixed, content, pass) {
      painter.paint(panePen(fixed, content, pass, inst, p), values, data, inst);
      fixed?.setLineDash([]);
      content?.setLineDash([]);
    },
  };
}

/** Paints a pane: its frame, then its content clipped to it. */
export function paintIndicatorPane(ctx: PaintContext, c: IndicatorPass, pane: PaneBox): PaneScale | null {
  const content = paintPaneFrame(ctx, c, pane);
  if (!content) return null;
  clipTo(ctx, c.g.plotLeft, pane.top, plotW(c.g), pane.height);
  content.paint(ctx, ctx, c);
  ctx.restore();
  ctx.setLineDash([]);
  return content.scale;
}
