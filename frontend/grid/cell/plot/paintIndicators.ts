// The indicators' passes of the series canvas: the overlays over the price plot
// and the panes below it, each drawn by its registry entry's painter with the pens
// made here. The pens trace value columns across the visible slots, thinned per
// device-pixel column once the slots outnumber the pixels.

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
  applyStroke,
  bandRects,
  clipTo,
  crispY,
  fillThinLine,
  labelFont,
  lineThinning,
  priceTag,
  slotCentre,
  statusFont,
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

/** Strokes values[from..to] on a y scale (thinned to pixel columns when they outnumber the pixels). */
function strokeValues(ctx: PaintContext, c: IndicatorPass, values: ArrayLike<number>, y: (v: number) => number) {
  ctx.beginPath();
  const to = Math.min(c.to, values.length - 1);
  if (lineThinning(c.axis)) return fillThinLine(ctx, values, c.from, to, c.axis, y);
  traceValues(ctx, values, c.from, to, c.axis, y);
  ctx.stroke();
}

// ---------------------------------------------------------------------------
// Overlays

/** Fills between two value columns from the first slot where both have a value. */
function fillBetween(ctx: PaintContext, c: IndicatorPass, upper: ArrayLike<number>, lower: ArrayLike<number>): void {
  const to = Math.min(c.to, upper.length - 1);
  let start = c.from;
  while (start <= to && (Number.isNaN(upper[start]) || Number.isNaN(lower[start]))) start++;
  if (start > to) return;
  if (lineThinning(c.axis)) return bandRects(ctx, upper, lower, start, to, c.axis, c.yOf);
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
    } else if (lineThinning(c.axis)) fillThinLine(ctx, line, i, j, c.axis, c.yOf);
    else traceValues(ctx, line, i, j, c.axis, c.yOf);
    i = j + 1;
  }
  ctx.stroke();
}

/** Paints the overlay indicators in list order over the (clipped) plot, then their price tags. */
export function paintOverlayIndicators(ctx: PaintContext, c: IndicatorPass): void {
  const { s, g } = c;
  const tags: { y: number; text: string; color: string }[] = [];
  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  for (const inst of s.indicators) {
    const v = s.overlays.get(inst.id);
    const painter = indicatorEntry(inst.type)?.overlay;
    if (v === undefined || !painter) continue;
    const pen: OverlayPen = {
      style: lineStyleOf(c, inst),
      line(values, style, alpha = 1) {
        if (alpha !== 1) {
          ctx.save();
          ctx.globalAlpha = alpha;
        }
        applyStroke(ctx, style);
        strokeValues(ctx, c, values, c.yOf);
        if (alpha !== 1) ctx.restore();
      },
      band(upper, lower, color, alpha) {
        ctx.save();
        ctx.globalAlpha = alpha;
        ctx.fillStyle = color;
        fillBetween(ctx, c, upper, lower);
        ctx.restore();
      },
      directional: (values, dir, want, style) => strokeDirectional(ctx, c, values, dir, want, style),
      tag: (price, color) => tags.push({ y: c.yOf(price), text: price.toFixed(s.decimals), color }),
    };
    painter.paint(pen, v, inst);
  }
  ctx.restore();
  ctx.setLineDash([]);
  for (const t of tags) {
    if (t.y >= g.plotTop && t.y <= g.plotBottom) priceTag(ctx, g, t.y, t.text, t.color, s.look.theme.bg);
  }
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
    ctx.fillStyle = up ? theme.up : theme.down;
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
        const x = column / r;
        if (hi > 0) ctx.fillRect(x, yOf(hi), 1 / r, base - yOf(hi));
        if (lo < 0) ctx.fillRect(x, base, 1 / r, yOf(lo) - base);
      }
      i = j + 1;
    }
  }
}

function panePen(ctx: PaintContext, c: IndicatorPass, inst: IndicatorInstance, p: PaneScale): PanePen {
  const { g, s } = c;
  const y = (v: number) => paneY(p, v);
  const pen: PanePen = {
    scale: p,
    theme: s.look.theme,
    style: lineStyleOf(c, inst),
    y,
    line(values, style, clampTo) {
      if (style) applyStroke(ctx, style);
      const yOf = clampTo ? (v: number) => y(Math.min(clampTo[1], Math.max(clampTo[0], v))) : y;
      strokeValues(ctx, c, values, yOf);
    },
    columns(col) {
      if (col.alpha === undefined) return paneColumns(ctx, c, col);
      ctx.save();
      ctx.globalAlpha = col.alpha;
      paneColumns(ctx, c, col);
      ctx.restore();
    },
    zeroLine(at) {
      ctx.strokeStyle = s.look.theme.grid;
      ctx.lineWidth = 1;
      ctx.setLineDash([2, 2]);
      ctx.beginPath();
      ctx.moveTo(g.plotLeft, crispY(at, s.pixelRatio));
      ctx.lineTo(g.plotRight, crispY(at, s.pixelRatio));
      ctx.stroke();
      ctx.setLineDash([]);
    },
    guides(levels, style) {
      applyStroke(ctx, style);
      ctx.beginPath();
      for (const l of levels) {
        const at = crispY(y(l), s.pixelRatio);
        ctx.moveTo(g.plotLeft, at);
        ctx.lineTo(g.plotRight, at);
      }
      ctx.stroke();
    },
    splitLine(values, at, above, below, width) {
      ctx.lineWidth = width;
      ctx.setLineDash([]);
      const paneTop = p.innerTop - 11;
      for (const [color, top, height] of [
        [above, paneTop, at - paneTop],
        [below, at, p.innerBottom + 1 - at],
      ] as const) {
        if (height <= 0) continue;
        clipTo(ctx, g.plotLeft, top, plotW(g), height);
        ctx.strokeStyle = color;
        pen.line(values);
        ctx.restore();
      }
    },
  };
  return pen;
}

/** Paints a pane: its divider, axis and name, then (on time bars) its scale labels and content. */
export function paintIndicatorPane(ctx: PaintContext, c: IndicatorPass, pane: PaneBox): PaneScale | null {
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
  clipTo(ctx, g.plotLeft, top, plotW(g), pane.height);
  painter.paint(panePen(ctx, c, inst, p), values, { bars: s.bars, deltas: s.deltas }, inst);
  ctx.restore();
  ctx.setLineDash([]);
  return p;
}
