// The pattern tools: harmonic and Elliott polylines with point labels and leg
// ratios, head and shoulders with its neckline, cyclic and time-cycle lines and
// the sine line.
//
// Pure: no React, no DOM.

import {
  along,
  clippedLine,
  farLength,
  fillAt,
  gridTextLabel,
  hitTolerance,
  midpoint,
  monoFont10,
  nearPolyline,
  nearSegment,
  polygon,
  polylinePath,
  segment,
  strokeStyled,
  unitDirection,
} from "../primitives";
import { screenPoints, type PlotBounds, type ToolBehaviour } from "../toolDef";

const pts = screenPoints;

/** |price k − price k−1| / |price k−1 − price k−2|; null when the divisor is below 1e-12. */
export function legRatio(prices: readonly number[], k: number): number | null {
  if (k < 2 || k >= prices.length) return null;
  const div = Math.abs(prices[k - 1] - prices[k - 2]);
  if (div < 1e-12) return null;
  return Math.abs(prices[k] - prices[k - 1]) / div;
}

/** 3 decimals, trailing zeros and point cut. */
export const ratioText = (r: number) => r.toFixed(3).replace(/\.?0+$/, "");

interface PatternSpec {
  readonly labels?: readonly string[];
  readonly ratios?: boolean;
  readonly fill?: boolean;
}

const patternTool = ({ labels, ratios, fill }: PatternSpec): ToolBehaviour => ({
  render(d, rc) {
    const p = pts(d, rc.projection);
    if (p.length < 2) return;
    const ctx = rc.ctx;
    if (fill && p.length >= 3) {
      polygon(ctx, p);
      fillAt(ctx, rc.style.color, 0.06);
    }
    polylinePath(ctx, p);
    strokeStyled(ctx, rc.style);
    if (ratios) {
      const prices = d.points.map((q) => q.price);
      for (let k = 2; k < p.length; k++) {
        const r = legRatio(prices, k);
        if (r === null) continue;
        const m = midpoint(p[k - 1], p[k]);
        gridTextLabel(ctx, ratioText(r), m.x + 4, m.y, rc.style.color);
      }
    }
    if (labels) p.forEach((q, i) => labels[i] && gridTextLabel(ctx, labels[i], q.x - 5, q.y - 12, rc.style.color));
  },
  hitTest: (d, x, y, p) => nearPolyline(x, y, pts(d, p)),
});

const letters = (s: string) => s.split(" ");

// ---------------------------------------------------------------------------
// Cycles

/** The x of every cycle line inside the plot: all whole k, or only k ≥ 0. */
export function cycleLines(x0: number, x1: number, b: PlotBounds, forwardOnly: boolean): { k: number; x: number }[] {
  const step = Math.abs(x1 - x0);
  if (step < 3) return forwardOnly && x0 < b.left - 1 ? [] : [{ k: 0, x: x0 }];
  const out: { k: number; x: number }[] = [];
  const kFrom = forwardOnly ? Math.max(0, Math.ceil((b.left - 1 - x0) / step)) : Math.ceil((b.left - x0) / step);
  const kTo = Math.floor((b.right - x0) / step);
  // A guard against a pathological zoom: the plot never holds more lines than pixels.
  for (let k = kFrom; k <= kTo && out.length < 4000; k++) out.push({ k, x: x0 + k * step });
  return out;
}

function nearestCycle(x: number, x0: number, x1: number, forwardOnly: boolean): boolean {
  const step = Math.abs(x1 - x0);
  if (forwardOnly && x < x0 - hitTolerance) return false;
  if (step < 3) return Math.abs(x - x0) <= hitTolerance;
  let k = Math.round((x - x0) / step);
  if (forwardOnly) k = Math.max(0, k);
  return Math.abs(x - (x0 + k * step)) <= hitTolerance;
}

const cycleTool = (forwardOnly: boolean): ToolBehaviour => ({
  render(d, rc) {
    const [a, b] = pts(d, rc.projection);
    const { top, bottom } = rc.bounds;
    for (const c of cycleLines(a.x, b.x, rc.bounds, forwardOnly)) {
      segment(rc.ctx, { x: c.x, y: top }, { x: c.x, y: bottom });
      strokeStyled(rc.ctx, rc.style);
      if (forwardOnly) {
        rc.ctx.font = monoFont10;
        rc.ctx.textBaseline = "middle";
        rc.ctx.textAlign = "left";
        rc.ctx.fillStyle = rc.style.color;
        rc.ctx.fillText(String(c.k), c.x + 3, top + 8);
      }
    }
  },
  hitTest(d, x, _y, p) {
    const [a, b] = pts(d, p);
    return nearestCycle(x, a.x, b.x, forwardOnly);
  },
});

/** y of the sine line at x. */
export function sineY(x: number, x0: number, y0: number, x1: number, y1: number): number {
  const period = Math.abs(x1 - x0) || 1;
  return y0 + Math.abs(y1 - y0) * Math.sin((2 * Math.PI * (x - x0)) / period);
}

// ---------------------------------------------------------------------------

export const patternTools: Record<string, ToolBehaviour> = {
  elliottImpulse: patternTool({ labels: letters("0 1 2 3 4 5") }),
  elliottCorrection: patternTool({ labels: letters("0 A B C") }),
  abcd: patternTool({ labels: letters("A B C D"), ratios: true, fill: true }),
  xabcd: patternTool({ labels: letters("X A B C D"), ratios: true, fill: true }),
  cypher: patternTool({ labels: letters("X A B C D"), ratios: true, fill: true }),
  threeDrives: patternTool({ labels: letters("0 A 1 B 2 3"), ratios: true }),
  trianglePattern: patternTool({ fill: true }),
  elliottTriangle: patternTool({ labels: letters("0 A B C D E") }),
  elliottWxy: patternTool({ labels: letters("0 W X Y") }),
  elliottWxyxz: patternTool({ labels: letters("0 W X Y X Z") }),
  headShoulders: {
    render(d, rc) {
      const p = pts(d, rc.projection);
      polylinePath(rc.ctx, p);
      strokeStyled(rc.ctx, rc.style);
      const dir = unitDirection(p[1], p[3]);
      clippedLine(rc.ctx, along(p[1], dir, -farLength), along(p[1], dir), { ...rc.style, dash: "dashed" }, rc.bounds);
      for (const [i, text] of [
        [0, "LS"],
        [2, "H"],
        [4, "RS"],
      ] as const) {
        gridTextLabel(rc.ctx, text, p[i].x - 6, p[i].y - 12, rc.style.color);
      }
    },
    hitTest(d, x, y, pr) {
      const p = pts(d, pr);
      const dir = unitDirection(p[1], p[3]);
      return nearPolyline(x, y, p) || nearSegment(x, y, along(p[1], dir, -farLength), along(p[1], dir));
    },
  },
  cyclic: cycleTool(false),
  timecycles: cycleTool(true),
  sine: {
    render(d, rc) {
      const [a, b] = pts(d, rc.projection);
      const ctx = rc.ctx;
      ctx.beginPath();
      const { left, right } = rc.bounds;
      for (let x = left, first = true; x <= right + 3; x += 3, first = false) {
        const y = sineY(x, a.x, a.y, b.x, b.y);
        if (first) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      strokeStyled(ctx, rc.style);
    },
    hitTest(d, x, y, p) {
      const [a, b] = pts(d, p);
      return Math.abs(y - sineY(x, a.x, a.y, b.x, b.y)) <= 8;
    },
  },
};
