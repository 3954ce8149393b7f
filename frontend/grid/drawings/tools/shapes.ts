// The shape tools: rectangles, ellipses, circles, triangles, arcs, curves,
// polylines, paths, freehand strokes and the price and date zones.
//
// Pure: no React, no DOM.

import {
  fillAt,
  hitTolerance,
  nearPolyline,
  pointInQuad,
  pointInTriangle,
  polygon,
  polylinePath,
  quadraticSteps,
  rectHit,
  segment,
  smoothPath,
  strokeStyled,
} from "../primitives";
import { screenPoints, type ScreenPoint, type ToolBehaviour } from "../toolDef";

const pts = screenPoints;
const fillShape = 0.1;
const noAnchors = () => [];

/** The corners of the rectangle on the base p0→p1 reaching p2 along its normal. */
export function rotatedRectCorners(p0: ScreenPoint, p1: ScreenPoint, p2: ScreenPoint): ScreenPoint[] {
  const dx = p1.x - p0.x;
  const dy = p1.y - p0.y;
  const len = Math.hypot(dx, dy) || 1;
  const n = { x: -dy / len, y: dx / len };
  const h = (p2.x - p0.x) * n.x + (p2.y - p0.y) * n.y;
  return [p0, p1, { x: p1.x + h * n.x, y: p1.y + h * n.y }, { x: p0.x + h * n.x, y: p0.y + h * n.y }];
}

const arcSteps = 40;

/** The arc of the circle through three points, from p0 through p1 to p2; a polyline when they are collinear. */
export function arcThroughPoints(p0: ScreenPoint, p1: ScreenPoint, p2: ScreenPoint): ScreenPoint[] {
  const det = 2 * (p0.x * (p1.y - p2.y) + p1.x * (p2.y - p0.y) + p2.x * (p0.y - p1.y));
  if (Math.abs(det) < 1e-6) return [p0, p1, p2];
  const s0 = p0.x * p0.x + p0.y * p0.y;
  const s1 = p1.x * p1.x + p1.y * p1.y;
  const s2 = p2.x * p2.x + p2.y * p2.y;
  const cx = (s0 * (p1.y - p2.y) + s1 * (p2.y - p0.y) + s2 * (p0.y - p1.y)) / det;
  const cy = (s0 * (p2.x - p1.x) + s1 * (p0.x - p2.x) + s2 * (p1.x - p0.x)) / det;
  const r = Math.hypot(p0.x - cx, p0.y - cy);
  const start = Math.atan2(p0.y - cy, p0.x - cx);
  const turn = (p: ScreenPoint) => {
    const t = Math.atan2(p.y - cy, p.x - cx) - start;
    const full = Math.PI * 2;
    return ((t % full) + full) % full;
  };
  const a = turn(p1);
  const b = turn(p2);
  const sweep = a <= b ? b : b - Math.PI * 2;
  const out: ScreenPoint[] = [];
  for (let k = 0; k <= arcSteps; k++) {
    const t = start + (sweep * k) / arcSteps;
    out.push({ x: cx + r * Math.cos(t), y: cy + r * Math.sin(t) });
  }
  return out;
}

const edges = (q: readonly ScreenPoint[]) => [...q, q[0]];

const boxOf = (a: ScreenPoint, b: ScreenPoint) => ({
  l: Math.min(a.x, b.x),
  t: Math.min(a.y, b.y),
  w: Math.abs(b.x - a.x),
  h: Math.abs(b.y - a.y),
});

const outlinedPolygon: (corners: (p: ScreenPoint[]) => ScreenPoint[]) => ToolBehaviour = (corners) => ({
  render(d, rc) {
    const q = corners(pts(d, rc.projection));
    polygon(rc.ctx, q);
    fillAt(rc.ctx, rc.style.color, fillShape);
    strokeStyled(rc.ctx, rc.style);
  },
  hitTest(d, x, y, p) {
    const q = corners(pts(d, p));
    const inside = q.length === 3 ? pointInTriangle(x, y, q[0], q[1], q[2]) : pointInQuad(x, y, q);
    return inside || nearPolyline(x, y, edges(q));
  },
});

const freehand = (widthOf: (w: number) => number, alpha: number, reach: number): ToolBehaviour => ({
  render(d, rc) {
    const ctx = rc.ctx;
    smoothPath(ctx, pts(d, rc.projection));
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    strokeStyled(ctx, { color: rc.style.color, width: widthOf(rc.style.width), dash: "solid" }, alpha);
    ctx.lineCap = "butt";
    ctx.lineJoin = "miter";
  },
  hitTest: (d, x, y, p) => nearPolyline(x, y, pts(d, p), reach),
  anchors: noAnchors,
});

export const shapeTools: Record<string, ToolBehaviour> = {
  rectangle: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const r = boxOf(a, b);
      rc.ctx.beginPath();
      rc.ctx.rect(r.l, r.t, r.w, r.h);
      fillAt(rc.ctx, rc.style.color, fillShape);
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      return rectHit(x, y, a, b);
    },
  },
  rrect: outlinedPolygon(([p0, p1, p2]) => rotatedRectCorners(p0, p1, p2)),
  triangle: outlinedPolygon(([p0, p1, p2]) => [p0, p1, p2]),
  ellipse: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const rx = Math.abs(b.x - a.x) / 2;
      const ry = Math.abs(b.y - a.y) / 2;
      rc.ctx.beginPath();
      rc.ctx.ellipse((a.x + b.x) / 2, (a.y + b.y) / 2, rx, ry, 0, 0, Math.PI * 2);
      fillAt(rc.ctx, rc.style.color, fillShape);
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      const rx = Math.abs(b.x - a.x) / 2;
      const ry = Math.abs(b.y - a.y) / 2;
      if (rx < 1 || ry < 1) return false;
      const nr = Math.hypot((x - (a.x + b.x) / 2) / rx, (y - (a.y + b.y) / 2) / ry);
      return nr <= 1 || Math.abs(nr - 1) * Math.min(rx, ry) <= hitTolerance;
    },
  },
  circle: {
    render(d, rc) {
      const [c, e] = pts(d, rc.projection);
      rc.ctx.beginPath();
      rc.ctx.arc(c.x, c.y, Math.hypot(e.x - c.x, e.y - c.y), 0, Math.PI * 2);
      fillAt(rc.ctx, rc.style.color, fillShape);
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [c, e] = pts(d, p);
      const r = Math.hypot(e.x - c.x, e.y - c.y);
      return r >= 1 && Math.hypot(x - c.x, y - c.y) <= r + hitTolerance;
    },
  },
  arc: {
    render(d, rc) {
      const [p0, p1, p2] = pts(d, rc.projection);
      polylinePath(rc.ctx, arcThroughPoints(p0, p1, p2));
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [p0, p1, p2] = pts(d, p);
      return nearPolyline(x, y, arcThroughPoints(p0, p1, p2));
    },
  },
  curve: {
    render(d, rc) {
      const [p0, p1, p2] = pts(d, rc.projection);
      rc.ctx.beginPath();
      rc.ctx.moveTo(p0.x, p0.y);
      rc.ctx.quadraticCurveTo(p1.x, p1.y, p2.x, p2.y);
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [p0, p1, p2] = pts(d, p);
      return nearPolyline(x, y, quadraticSteps(p0, p1, p2, 20));
    },
  },
  polyline: {
    render(d, rc) {
      polylinePath(rc.ctx, pts(d, rc.projection));
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest: (d, x, y, p) => nearPolyline(x, y, pts(d, p)),
  },
  path: {
    render(d, rc) {
      smoothPath(rc.ctx, pts(d, rc.projection));
      strokeStyled(rc.ctx, rc.style);
    },
    hitTest: (d, x, y, p) => nearPolyline(x, y, pts(d, p)),
  },
  brush: freehand((w) => w, 1, 8),
  highlighter: freehand((w) => Math.max(10, 6 * w), 0.3, 10),
  hband: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const { left, right } = rc.bounds;
      rc.ctx.beginPath();
      rc.ctx.rect(left, Math.min(a.y, b.y), right - left, Math.abs(b.y - a.y));
      fillAt(rc.ctx, rc.style.color, 0.12);
      for (const y of [a.y, b.y]) {
        segment(rc.ctx, { x: left, y }, { x: right, y });
        strokeStyled(rc.ctx, rc.style);
      }
    },
    hitTest(d, _x, y, p) {
      const [a, b] = pts(d, p);
      return y >= Math.min(a.y, b.y) - hitTolerance && y <= Math.max(a.y, b.y) + hitTolerance;
    },
  },
  vband: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const { top, bottom } = rc.bounds;
      rc.ctx.beginPath();
      rc.ctx.rect(Math.min(a.x, b.x), top, Math.abs(b.x - a.x), bottom - top);
      fillAt(rc.ctx, rc.style.color, 0.12);
      for (const x of [a.x, b.x]) {
        segment(rc.ctx, { x, y: top }, { x, y: bottom });
        strokeStyled(rc.ctx, rc.style);
      }
    },
    hitTest(d, x, _y, p) {
      const [a, b] = pts(d, p);
      return x >= Math.min(a.x, b.x) - hitTolerance && x <= Math.max(a.x, b.x) + hitTolerance;
    },
  },
};
