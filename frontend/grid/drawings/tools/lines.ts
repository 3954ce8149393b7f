// The line tools: segments, rays, horizontal and vertical lines, channels,
// pitchforks and the regression channel.
//
// Pure: no React, no DOM.

import type { Bar } from "../../../analytics/types";
import type { GridDrawing } from "../gridDrawing";
import {
  along,
  channelOffset,
  changeAndPercent,
  clippedLine,
  farLength,
  fillAt,
  gridTextLabel,
  hitTolerance,
  lerp,
  line,
  midpoint,
  monoFont10,
  nearSegment,
  pitchforkLines,
  pointInQuad,
  polygon,
  segment,
  shift,
  strokeStyled,
  unitDirection,
  textWidth,
} from "../primitives";
import {
  screenPoints,
  type BarContext,
  type Projection,
  type RenderContext,
  type ScreenPoint,
  type ToolBehaviour,
} from "../toolDef";

const pts = screenPoints;

const twoPoint = (
  ends: (a: ScreenPoint, b: ScreenPoint) => [ScreenPoint, ScreenPoint],
  label?: (d: GridDrawing, a: ScreenPoint, b: ScreenPoint, rc: RenderContext) => void,
): ToolBehaviour => ({
  render(d, rc) {
    const [a, b] = pts(d, rc.projection);
    const [s, e] = ends(a, b);
    clippedLine(rc.ctx, s, e, rc.style, rc.bounds);
    label?.(d, a, b, rc);
  },
  hitTest(d, x, y, p) {
    const [a, b] = pts(d, p);
    const [s, e] = ends(a, b);
    return nearSegment(x, y, s, e);
  },
});

const rayEnds = (a: ScreenPoint, b: ScreenPoint): [ScreenPoint, ScreenPoint] => [a, along(a, unitDirection(a, b))];
const extendedEnds = (a: ScreenPoint, b: ScreenPoint): [ScreenPoint, ScreenPoint] => {
  const dir = unitDirection(a, b);
  return [along(a, dir, -farLength), along(a, dir)];
};

/** The screen angle of a → b in degrees, one decimal. */
export const trendAngleText = (a: ScreenPoint, b: ScreenPoint) =>
  `${((Math.atan2(-(b.y - a.y), b.x - a.x) * 180) / Math.PI).toFixed(1)}°`;

const horizontalAt = (y: number, rc: RenderContext, from = rc.bounds.left) => {
  segment(rc.ctx, { x: from, y }, { x: rc.bounds.right, y });
  strokeStyled(rc.ctx, rc.style);
};
const verticalAt = (x: number, rc: RenderContext) => {
  segment(rc.ctx, { x, y: rc.bounds.top }, { x, y: rc.bounds.bottom });
  strokeStyled(rc.ctx, rc.style);
};

const channel = (d: GridDrawing, p: Projection) => {
  const [p0, p1, p2] = pts(d, p);
  const o = channelOffset(p0, p1, p2);
  return { p0, p1, q0: shift(p0, o), q1: shift(p1, o), o };
};

/** The handle and the two points of each pitchfork variant. */
type ForkShape = (p0: ScreenPoint, p1: ScreenPoint, p2: ScreenPoint) => [ScreenPoint, ScreenPoint, ScreenPoint];

const fork = (shape: ForkShape): ToolBehaviour => ({
  render(d, rc) {
    const [p0, p1, p2] = pts(d, rc.projection);
    const f = pitchforkLines(...shape(p0, p1, p2));
    for (const [s, e] of f.long) clippedLine(rc.ctx, s, e, rc.style, rc.bounds);
    line(rc.ctx, f.base[0], f.base[1], { ...rc.style, dash: "dashed" });
  },
  hitTest(d, x, y, p) {
    const [p0, p1, p2] = pts(d, p);
    return pitchforkLines(...shape(p0, p1, p2)).long.some(([s, e]) => nearSegment(x, y, s, e));
  },
});

// ---------------------------------------------------------------------------
// Regression channel

export interface RegressionChannel {
  readonly i0: number;
  readonly i1: number;
  readonly slope: number;
  readonly intercept: number;
  readonly sigma: number;
}

/** Least squares of the close on the bar index over i0..i1, with the residuals' sigma; null under two bars. */
export function regressionChannel(bars: readonly Bar[], ia: number, ib: number): RegressionChannel | null {
  const n = bars.length;
  if (n === 0) return null;
  const i0 = Math.max(0, Math.min(n - 1, Math.min(ia, ib)));
  const i1 = Math.max(0, Math.min(n - 1, Math.max(ia, ib)));
  if (i1 - i0 < 1) return null;
  let sx = 0;
  let sy = 0;
  let sxx = 0;
  let sxy = 0;
  const m = i1 - i0 + 1;
  for (let i = i0; i <= i1; i++) {
    const c = bars[i].close;
    sx += i;
    sy += c;
    sxx += i * i;
    sxy += i * c;
  }
  const den = m * sxx - sx * sx || 1;
  const slope = (m * sxy - sx * sy) / den;
  const intercept = (sy - slope * sx) / m;
  let ss = 0;
  for (let i = i0; i <= i1; i++) {
    const r = bars[i].close - (slope * i + intercept);
    ss += r * r;
  }
  return { i0, i1, slope, intercept, sigma: Math.sqrt(ss / m) };
}

function regressionLines(d: GridDrawing, p: Projection, bc: BarContext | undefined) {
  if (!bc || bc.bars.length === 0) return null;
  const reg = regressionChannel(bc.bars, bc.indexForTime(d.points[0].time), bc.indexForTime(d.points[1].time));
  if (!reg) return null;
  const x0 = p.x(bc.bars[reg.i0].time);
  const x1 = p.x(bc.bars[reg.i1].time);
  const at = (i: number, k: number) => reg.slope * i + reg.intercept + k * reg.sigma;
  const seg = (k: number): [ScreenPoint, ScreenPoint] => [
    { x: x0, y: p.y(at(reg.i0, k)) },
    { x: x1, y: p.y(at(reg.i1, k)) },
  ];
  return { centre: seg(0), upper: seg(2), lower: seg(-2) };
}

// ---------------------------------------------------------------------------

export const lineTools: Record<string, ToolBehaviour> = {
  trendline: twoPoint((a, b) => [a, b]),
  ray: twoPoint(rayEnds),
  extended: twoPoint(extendedEnds),
  infoline: twoPoint(
    (a, b) => [a, b],
    (d, a, b, rc) => {
      const m = midpoint(a, b);
      gridTextLabel(rc.ctx, changeAndPercent(d.points[0].price, d.points[1].price), m.x + 6, m.y, rc.style.color);
    },
  ),
  trendangle: twoPoint(
    (a, b) => [a, b],
    (_d, a, b, rc) => {
      const side = b.x < a.x ? -1 : 1;
      line(rc.ctx, a, { x: a.x + side * 46, y: a.y }, { ...rc.style, dash: "dotted" });
      const text = trendAngleText(a, b);
      rc.ctx.font = monoFont10;
      const x = side > 0 ? a.x + 50 : a.x - 50 - textWidth(rc.ctx, text);
      gridTextLabel(rc.ctx, text, x, a.y - 8, rc.style.color);
    },
  ),
  hline: {
    render(d, rc) {
      horizontalAt(rc.projection.y(d.points[0].price), rc);
    },
    hitTest: (d, _x, y, p) => Math.abs(y - p.y(d.points[0].price)) <= hitTolerance,
  },
  hray: {
    render(d, rc) {
      horizontalAt(rc.projection.y(d.points[0].price), rc, rc.projection.x(d.points[0].time));
    },
    hitTest: (d, x, y, p) =>
      Math.abs(y - p.y(d.points[0].price)) <= hitTolerance && x >= p.x(d.points[0].time) - hitTolerance,
  },
  vline: {
    render(d, rc) {
      verticalAt(rc.projection.x(d.points[0].time), rc);
    },
    hitTest: (d, x, _y, p) => Math.abs(x - p.x(d.points[0].time)) <= hitTolerance,
  },
  crossline: {
    render(d, rc) {
      horizontalAt(rc.projection.y(d.points[0].price), rc);
      verticalAt(rc.projection.x(d.points[0].time), rc);
    },
    hitTest: (d, x, y, p) =>
      Math.abs(y - p.y(d.points[0].price)) <= hitTolerance || Math.abs(x - p.x(d.points[0].time)) <= hitTolerance,
  },
  pchannel: {
    render(d, rc) {
      const c = channel(d, rc.projection);
      polygon(rc.ctx, [c.p0, c.p1, c.q1, c.q0]);
      fillAt(rc.ctx, rc.style.color, 0.08);
      line(rc.ctx, c.p0, c.p1, rc.style);
      line(rc.ctx, c.q0, c.q1, rc.style);
      line(rc.ctx, shift(c.p0, c.o, 0.5), shift(c.p1, c.o, 0.5), { ...rc.style, dash: "dashed" });
    },
    hitTest(d, x, y, p) {
      const c = channel(d, p);
      return nearSegment(x, y, c.p0, c.p1) || nearSegment(x, y, c.q0, c.q1);
    },
  },
  dchannel: {
    render(d, rc) {
      const [p0, p1, p2, p3] = pts(d, rc.projection);
      polygon(rc.ctx, [p0, p1, p3, p2]);
      fillAt(rc.ctx, rc.style.color, 0.08);
      line(rc.ctx, p0, p1, rc.style);
      line(rc.ctx, p2, p3, rc.style);
    },
    hitTest(d, x, y, p) {
      const [p0, p1, p2, p3] = pts(d, p);
      return nearSegment(x, y, p0, p1) || nearSegment(x, y, p2, p3);
    },
  },
  flatchannel: {
    render(d, rc) {
      const f = flat(d, rc.projection);
      polygon(rc.ctx, f.quad);
      fillAt(rc.ctx, rc.style.color, 0.08);
      line(rc.ctx, f.p0, f.p1, rc.style);
      line(rc.ctx, f.f0, f.f1, rc.style);
    },
    hitTest(d, x, y, p) {
      const f = flat(d, p);
      return nearSegment(x, y, f.p0, f.p1) || nearSegment(x, y, f.f0, f.f1) || pointInQuad(x, y, f.quad);
    },
  },
  pitchfork: fork((p0, p1, p2) => [p0, p1, p2]),
  schiff: fork((p0, p1, p2) => [{ x: p0.x, y: (p0.y + p1.y) / 2 }, p1, p2]),
  mschiff: fork((p0, p1, p2) => [midpoint(p0, p1), p1, p2]),
  inpitchfork: fork((p0, p1, p2) => [p0, lerp(p1, p2, 0.25), lerp(p1, p2, 0.75)]),
  regression: {
    render(d, rc) {
      const r = regressionLines(d, rc.projection, rc);
      if (!r) return;
      polygon(rc.ctx, [r.upper[0], r.upper[1], r.lower[1], r.lower[0]]);
      fillAt(rc.ctx, rc.style.color, 0.07);
      line(rc.ctx, r.centre[0], r.centre[1], rc.style);
      line(rc.ctx, r.upper[0], r.upper[1], { ...rc.style, dash: "dashed" });
      line(rc.ctx, r.lower[0], r.lower[1], { ...rc.style, dash: "dashed" });
    },
    hitTest(d, x, y, p, _b, bars) {
      const r = regressionLines(d, p, bars);
      return !!r && [r.centre, r.upper, r.lower].some(([s, e]) => nearSegment(x, y, s, e));
    },
  },
};

function flat(d: GridDrawing, p: Projection) {
  const [p0, p1, p2] = pts(d, p);
  const f0 = { x: Math.min(p0.x, p1.x), y: p2.y };
  const f1 = { x: Math.max(p0.x, p1.x), y: p2.y };
  const [l, r] = p0.x <= p1.x ? [p0, p1] : [p1, p0];
  return { p0, p1, f0, f1, quad: [l, r, f1, f0] };
}
