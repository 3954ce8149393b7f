// The forecast tools: measures, ranges, anchored VWAP, volume profiles from the
// chart's bars, position boxes with their reward-to-risk, sectors and ghost bars.
//
// Pure: no React, no DOM.

import type { Bar } from "../../../analytics/types";
import type { GridDrawing } from "../gridDrawing";
import {
  arrowHead,
  changeAndPercent,
  distanceToSegment,
  doubleArrow,
  downColor,
  durationText,
  fillAt,
  ghostBar,
  gridTextLabel,
  hitTolerance,
  inBox,
  lerp,
  nearPolyline,
  nearSegment,
  polylinePath,
  rectHit,
  segment,
  signedChangeText,
  percentText,
  strokeStyled,
  upColor,
} from "../primitives";
import {
  screenPoints,
  type BarContext,
  type DrawingCanvas,
  type Projection,
  type ScreenPoint,
  type ToolBehaviour,
} from "../toolDef";

const pts = screenPoints;

const changeColor = (d: GridDrawing) => (d.points[1].price - d.points[0].price >= 0 ? upColor : downColor);

function filledRect(ctx: DrawingCanvas, l: number, t: number, w: number, h: number, color: string, alpha: number) {
  ctx.beginPath();
  ctx.rect(l, t, w, h);
  fillAt(ctx, color, alpha);
}

// ---------------------------------------------------------------------------
// Anchored VWAP and volume profiles

/** From bar `from` to the last: Σ typical price × volume over Σ volume (the close while no volume). */
export function anchoredVwapSeries(bars: readonly Bar[], from: number): number[] {
  const out: number[] = [];
  let pv = 0;
  let v = 0;
  for (let i = Math.max(0, from); i < bars.length; i++) {
    const b = bars[i];
    pv += ((b.high + b.low + b.close) / 3) * b.volume;
    v += b.volume;
    out.push(v > 0 ? pv / v : b.close);
  }
  return out;
}

const clampIndex = (i: number, n: number) => Math.max(0, Math.min(n - 1, Math.round(i)));

function vwapPoints(d: GridDrawing, p: Projection, bc: BarContext | undefined): ScreenPoint[] | null {
  if (!bc || bc.bars.length === 0) return null;
  const from = Math.max(0, bc.indexForTime(d.points[0].time));
  if (from >= bc.bars.length) return null;
  const values = anchoredVwapSeries(bc.bars, from);
  if (values.length < 2) return null;
  return values.map((v, k) => ({ x: p.x(bc.bars[from + k].time), y: p.y(v) }));
}

export const profileRows = 24;

export interface RangeVolumeProfile {
  readonly i0: number;
  readonly i1: number;
  readonly lo: number;
  readonly hi: number;
  readonly rowHeight: number;
  readonly volumes: Float64Array;
  readonly poc: number;
  /** The value area's lowest and highest row. */
  readonly vaLow: number;
  readonly vaHigh: number;
  readonly max: number;
}

/** The volume of bars i0..i1 in 24 price rows, with its point of control and 70 % value area; null without a range. */
export function rangeVolumeProfile(bars: readonly Bar[], i0: number, i1: number): RangeVolumeProfile | null {
  if (bars.length === 0 || i1 < i0) return null;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = i0; i <= i1; i++) {
    lo = Math.min(lo, bars[i].low);
    hi = Math.max(hi, bars[i].high);
  }
  if (!(hi > lo)) return null;
  const rowHeight = (hi - lo) / profileRows;
  const rowOf = (price: number) => Math.max(0, Math.min(profileRows - 1, Math.floor((price - lo) / rowHeight)));
  const volumes = new Float64Array(profileRows);
  for (let i = i0; i <= i1; i++) {
    const a = rowOf(bars[i].low);
    const b = rowOf(bars[i].high);
    const share = bars[i].volume / (b - a + 1);
    for (let r = a; r <= b; r++) volumes[r] += share;
  }
  let poc = 0;
  let total = 0;
  for (let r = 0; r < profileRows; r++) {
    total += volumes[r];
    if (volumes[r] > volumes[poc]) poc = r;
  }
  let vaLow = poc;
  let vaHigh = poc;
  let held = volumes[poc];
  while (held < 0.7 * total && (vaLow > 0 || vaHigh < profileRows - 1)) {
    const above = vaHigh + 1 < profileRows ? volumes[vaHigh + 1] : -1;
    const below = vaLow - 1 >= 0 ? volumes[vaLow - 1] : -1;
    if (above >= below) held += volumes[++vaHigh];
    else held += volumes[--vaLow];
  }
  return { i0, i1, lo, hi, rowHeight, volumes, poc, vaLow, vaHigh, max: volumes[poc] };
}

function profileOf(d: GridDrawing, bc: BarContext | undefined, anchored: boolean) {
  if (!bc || bc.bars.length === 0) return null;
  const n = bc.bars.length;
  if (anchored) {
    const from = Math.max(0, bc.indexForTime(d.points[0].time));
    return from >= n ? null : rangeVolumeProfile(bc.bars, from, n - 1);
  }
  const a = clampIndex(bc.indexForTime(d.points[0].time), n);
  const b = clampIndex(bc.indexForTime(d.points[1].time), n);
  if (a === b) return null;
  return rangeVolumeProfile(bc.bars, Math.min(a, b), Math.max(a, b));
}

function profileBox(prof: RangeVolumeProfile, p: Projection, bars: readonly Bar[]) {
  const x0 = p.x(bars[prof.i0].time);
  const x1 = p.x(bars[prof.i1].time);
  return { x0, x1, maxLen: Math.max(24, 0.9 * (x1 - x0)) };
}

const volumeProfileTool = (anchored: boolean): ToolBehaviour => ({
  render(d, rc) {
    const prof = profileOf(d, rc, anchored);
    if (!prof || prof.max <= 0) return;
    const { x0, x1, maxLen } = profileBox(prof, rc.projection, rc.bars);
    const ctx = rc.ctx;
    for (let r = 0; r < profileRows; r++) {
      const v = prof.volumes[r];
      if (v <= 0) continue;
      const yTop = rc.projection.y(prof.lo + (r + 1) * prof.rowHeight);
      const yBottom = rc.projection.y(prof.lo + r * prof.rowHeight);
      const h = Math.max(1, Math.abs(yBottom - yTop) - 1);
      const alpha = r === prof.poc ? 0.5 : r >= prof.vaLow && r <= prof.vaHigh ? 0.3 : 0.14;
      filledRect(ctx, x0, Math.min(yTop, yBottom), (v / prof.max) * maxLen, h, rc.style.color, alpha);
    }
    const yPoc = rc.projection.y(prof.lo + (prof.poc + 0.5) * prof.rowHeight);
    segment(ctx, { x: x0, y: yPoc }, { x: x1, y: yPoc });
    strokeStyled(ctx, { color: rc.style.color, width: 1.5, dash: "solid" });
  },
  hitTest(d, x, y, p, _b, bc) {
    const prof = profileOf(d, bc, anchored);
    if (!prof || !bc) return false;
    const { x0, maxLen } = profileBox(prof, p, bc.bars);
    const ya = p.y(prof.lo);
    const yb = p.y(prof.hi);
    return inBox(
      x,
      y,
      x0 - hitTolerance,
      Math.min(ya, yb) - hitTolerance,
      x0 + maxLen + hitTolerance,
      Math.max(ya, yb) + hitTolerance,
    );
  },
});

// ---------------------------------------------------------------------------
// Position boxes

export interface PositionRisk {
  readonly risk: number;
  readonly reward: number;
  /** Reward over risk; null when the risk is not above 0. */
  readonly ratio: number | null;
}

export function positionRisk(side: "long" | "short", entry: number, stop: number, target: number): PositionRisk {
  const risk = side === "long" ? entry - stop : stop - entry;
  const reward = side === "long" ? target - entry : entry - target;
  return { risk, reward, ratio: risk > 0 ? reward / risk : null };
}

export const riskRewardText = (label: string, r: PositionRisk) =>
  `${label}  R:R ${r.ratio === null ? "—" : r.ratio.toFixed(2)}`;

const positionBoxMinWidth = 44;

function positionGeometry(d: GridDrawing, p: Projection) {
  const [e, s, t] = pts(d, p);
  const left = Math.min(e.x, s.x);
  const width = Math.max(Math.abs(s.x - e.x), positionBoxMinWidth);
  return { e, s, t, left, width };
}

const positionTool = (side: "long" | "short", label: string): ToolBehaviour => ({
  render(d, rc) {
    const g = positionGeometry(d, rc.projection);
    const ctx = rc.ctx;
    const [entry, stop, target] = d.points.map((q) => q.price);
    const box = (y: number, color: string) => {
      const top = Math.min(g.e.y, y);
      const h = Math.abs(y - g.e.y);
      filledRect(ctx, g.left, top, g.width, h, color, 0.16);
      ctx.strokeStyle = color;
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
      ctx.strokeRect(g.left, top, g.width, h);
    };
    box(g.s.y, downColor);
    box(g.t.y, upColor);
    segment(ctx, { x: g.left, y: g.e.y }, { x: g.left + g.width, y: g.e.y });
    strokeStyled(ctx, rc.style);
    const x = g.left + 4;
    gridTextLabel(ctx, `${signedChangeText(target - entry)}  ${percentText(target - entry, entry)}`, x, g.t.y, upColor);
    gridTextLabel(ctx, `${signedChangeText(stop - entry)}  ${percentText(stop - entry, entry)}`, x, g.s.y, downColor);
    gridTextLabel(ctx, riskRewardText(label, positionRisk(side, entry, stop, target)), x, g.e.y - 12, rc.style.color);
  },
  hitTest(d, x, y, p) {
    const g = positionGeometry(d, p);
    const r = g.left + g.width;
    return (
      rectHit(x, y, { x: g.left, y: g.e.y }, { x: r, y: g.s.y }) ||
      rectHit(x, y, { x: g.left, y: g.e.y }, { x: r, y: g.t.y })
    );
  },
});

// ---------------------------------------------------------------------------
// Sector

function sectorOf(d: GridDrawing, p: Projection) {
  const [c, a, b] = pts(d, p);
  const r = Math.hypot(a.x - c.x, a.y - c.y);
  const start = Math.atan2(a.y - c.y, a.x - c.x);
  let sweep = Math.atan2(b.y - c.y, b.x - c.x) - start;
  while (sweep > Math.PI) sweep -= Math.PI * 2;
  while (sweep < -Math.PI) sweep += Math.PI * 2;
  return { c, r, start, sweep };
}

/** The point (x, y) lies within the sweep from `start` (signed). */
function withinSweep(angle: number, start: number, sweep: number): boolean {
  const full = Math.PI * 2;
  let t = angle - start;
  if (sweep >= 0) {
    t = ((t % full) + full) % full;
    return t <= sweep;
  }
  t = ((-t % full) + full) % full;
  return t <= -sweep;
}

// ---------------------------------------------------------------------------
// Ghost bars

export const phantomBarCount = 8;
const defaultStepMs = 60_000;

export const forecastTools: Record<string, ToolBehaviour> = {
  measure: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const color = changeColor(d);
      const l = Math.min(a.x, b.x);
      const t = Math.min(a.y, b.y);
      const w = Math.abs(b.x - a.x);
      const h = Math.abs(b.y - a.y);
      filledRect(rc.ctx, l, t, w, h, color, 0.14);
      rc.ctx.strokeStyle = color;
      rc.ctx.lineWidth = 1;
      rc.ctx.setLineDash([]);
      rc.ctx.strokeRect(l, t, w, h);
      gridTextLabel(rc.ctx, changeAndPercent(d.points[0].price, d.points[1].price), l + w / 2 - 24, b.y, color);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      return rectHit(x, y, a, b);
    },
  },
  priceRange: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const color = changeColor(d);
      const l = Math.min(a.x, b.x);
      const r = Math.max(a.x, b.x);
      const mx = (l + r) / 2;
      filledRect(rc.ctx, l, Math.min(a.y, b.y), Math.max(1, r - l), Math.abs(b.y - a.y), color, 0.1);
      for (const y of [a.y, b.y]) {
        segment(rc.ctx, { x: l, y }, { x: r, y });
        strokeStyled(rc.ctx, { color, width: 1, dash: "solid" });
      }
      doubleArrow(rc.ctx, { x: mx, y: a.y }, { x: mx, y: b.y }, color);
      gridTextLabel(rc.ctx, changeAndPercent(d.points[0].price, d.points[1].price), mx + 6, (a.y + b.y) / 2, color);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      const l = Math.min(a.x, b.x);
      const r = Math.max(a.x, b.x);
      const mx = (l + r) / 2;
      return (
        nearSegment(x, y, { x: mx, y: a.y }, { x: mx, y: b.y }) ||
        nearSegment(x, y, { x: l, y: a.y }, { x: r, y: a.y }) ||
        nearSegment(x, y, { x: l, y: b.y }, { x: r, y: b.y })
      );
    },
  },
  dateRange: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const color = rc.style.color;
      const t = Math.min(a.y, b.y);
      const bo = Math.max(a.y, b.y);
      const l = Math.min(a.x, b.x);
      const r = Math.max(a.x, b.x);
      const my = (t + bo) / 2;
      filledRect(rc.ctx, l, t, r - l, Math.max(1, bo - t), color, 0.08);
      for (const x of [a.x, b.x]) {
        segment(rc.ctx, { x, y: t }, { x, y: bo });
        strokeStyled(rc.ctx, { color, width: 1, dash: "solid" });
      }
      doubleArrow(rc.ctx, { x: a.x, y: my }, { x: b.x, y: my }, color);
      gridTextLabel(rc.ctx, dateRangeText(d, rc), (l + r) / 2 - 22, my - 10, color);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      const t = Math.min(a.y, b.y);
      const bo = Math.max(a.y, b.y);
      const my = (t + bo) / 2;
      return (
        nearSegment(x, y, { x: a.x, y: my }, { x: b.x, y: my }) ||
        nearSegment(x, y, { x: a.x, y: t }, { x: a.x, y: bo }) ||
        nearSegment(x, y, { x: b.x, y: t }, { x: b.x, y: bo })
      );
    },
  },
  avwap: {
    render(d, rc) {
      const line = vwapPoints(d, rc.projection, rc);
      if (!line) return;
      polylinePath(rc.ctx, line);
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p, _b, bc) {
      const line = vwapPoints(d, p, bc);
      return !!line && nearPolyline(x, y, line);
    },
  },
  frvp: volumeProfileTool(false),
  avp: volumeProfileTool(true),
  longpos: positionTool("long", "Long"),
  shortpos: positionTool("short", "Short"),
  positionForecast: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const color = changeColor(d);
      const l = Math.min(a.x, b.x);
      const w = Math.max(Math.abs(b.x - a.x), positionBoxMinWidth);
      filledRect(rc.ctx, l, Math.min(a.y, b.y), w, Math.abs(b.y - a.y), color, 0.12);
      segment(rc.ctx, { x: l, y: a.y }, { x: l + w, y: a.y });
      strokeStyled(rc.ctx, rc.style);
      segment(rc.ctx, a, b);
      strokeStyled(rc.ctx, { color, width: 1, dash: "dashed" });
      arrowHead(rc.ctx, a, b, 6, 0.5, color);
      const span = durationText(d.points[1].time - d.points[0].time);
      gridTextLabel(rc.ctx, `${changeAndPercent(d.points[0].price, d.points[1].price)} · ${span}`, b.x + 6, b.y, color);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      const l = Math.min(a.x, b.x);
      const w = Math.max(Math.abs(b.x - a.x), positionBoxMinWidth);
      return nearSegment(x, y, a, b) || rectHit(x, y, { x: l, y: a.y }, { x: l + w, y: b.y });
    },
  },
  sector: {
    render(d, rc) {
      const s = sectorOf(d, rc.projection);
      const ctx = rc.ctx;
      ctx.beginPath();
      ctx.moveTo(s.c.x, s.c.y);
      ctx.arc(s.c.x, s.c.y, s.r, s.start, s.start + s.sweep, s.sweep < 0);
      ctx.closePath();
      fillAt(ctx, rc.style.color, 0.1);
      strokeStyled(ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const s = sectorOf(d, p);
      const dist = Math.hypot(x - s.c.x, y - s.c.y);
      const inside = dist <= s.r + hitTolerance && withinSweep(Math.atan2(y - s.c.y, x - s.c.x), s.start, s.sweep);
      const edge = (angle: number) => ({ x: s.c.x + s.r * Math.cos(angle), y: s.c.y + s.r * Math.sin(angle) });
      return (
        inside ||
        distanceToSegment(x, y, s.c, edge(s.start)) <= hitTolerance ||
        distanceToSegment(x, y, s.c, edge(s.start + s.sweep)) <= hitTolerance
      );
    },
  },
  phantombars: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const p0 = d.points[0].price;
      const p1 = d.points[1].price;
      const step = (Math.abs(p1 - p0) || 1) / phantomBarCount;
      const y = rc.projection.y;
      for (let k = 0; k < phantomBarCount; k++) {
        const f = k / (phantomBarCount - 1);
        const g = p0 + (p1 - p0) * f;
        const x = lerp(a, b, f).x;
        ghostBar(
          rc.ctx,
          { x, open: y(g - 0.5 * step), high: y(g + step), low: y(g - step), close: y(g + 0.5 * step) },
          4,
          rc.style.color,
        );
      }
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      return inBox(
        x,
        y,
        Math.min(a.x, b.x) - hitTolerance,
        Math.min(a.y, b.y) - 12,
        Math.max(a.x, b.x) + hitTolerance,
        Math.max(a.y, b.y) + 12,
      );
    },
  },
  barpattern: {
    render(d, rc) {
      const bars = rc.bars;
      const n = bars.length;
      if (n < 2) return;
      const a = clampIndex(rc.indexForTime(d.points[0].time), n);
      const b = clampIndex(rc.indexForTime(d.points[1].time), n);
      const i0 = Math.min(a, b);
      const i1 = Math.max(a, b);
      const spacing = bars[1].time - bars[0].time || defaultStepMs;
      const dp = d.points[2].price - bars[i0].open;
      const y = rc.projection.y;
      for (let i = i0; i <= i1; i++) {
        const bar = bars[i];
        ghostBar(
          rc.ctx,
          {
            x: rc.projection.x(d.points[2].time + (i - i0) * spacing),
            open: y(bar.open + dp),
            high: y(bar.high + dp),
            low: y(bar.low + dp),
            close: y(bar.close + dp),
          },
          3,
          rc.style.color,
        );
      }
    },
    hitTest(d, x, y, p) {
      const c = pts(d, p)[2];
      return inBox(x, y, c.x - 10, c.y - 60, c.x + 130, c.y + 60);
    },
  },
};

/** "<n> bars · <span>": the bar-index difference and the time span of the two points. */
export function dateRangeText(d: GridDrawing, bc: BarContext): string {
  const n = Math.abs(bc.indexForTime(d.points[1].time) - bc.indexForTime(d.points[0].time));
  return `${n} bars · ${durationText(d.points[1].time - d.points[0].time)}`;
}
