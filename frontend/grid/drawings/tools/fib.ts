// The Fibonacci tools: retracement, trend-based extension and channel.
//
// Pure: no React, no DOM.

import type { GridDrawing } from "../gridDrawing";
import {
  channelOffset,
  fibLevelLabel,
  fillAt,
  gridTextLabel,
  hitTolerance,
  line,
  nearSegment,
  polygon,
  shift,
} from "../primitives";
import { screenPoints, type Projection, type ScreenPoint, type ToolBehaviour } from "../toolDef";

export const fibRetracementRatios = [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1] as const;
export const fibExtensionRatios = [0, 0.382, 0.618, 1, 1.618, 2.618] as const;
export const fibChannelRatios = [0, 0.618, 1, 1.618, 2.618, 4.236] as const;

export interface FibLevel {
  readonly ratio: number;
  readonly price: number;
}

/** 0 % at the second point, 100 % at the first. */
export const retracementLevels = (d: GridDrawing): FibLevel[] =>
  fibRetracementRatios.map((r) => ({
    ratio: r,
    price: d.points[1].price + r * (d.points[0].price - d.points[1].price),
  }));

/** From the third point by multiples of the first leg. */
export const extensionLevels = (d: GridDrawing): FibLevel[] =>
  fibExtensionRatios.map((r) => ({
    ratio: r,
    price: d.points[2].price + r * (d.points[1].price - d.points[0].price),
  }));

function channelLines(d: GridDrawing, p: Projection) {
  const [p0, p1, p2] = screenPoints(d, p);
  const o = channelOffset(p0, p1, p2);
  return {
    p0,
    p1,
    o,
    lines: fibChannelRatios.map((r) => ({ r, a: shift(p0, o, r), b: shift(p1, o, r) })),
  };
}

const levelsTool = (
  levels: (d: GridDrawing) => FibLevel[],
  startX: (pts: ScreenPoint[]) => number,
  legs: (pts: ScreenPoint[]) => [ScreenPoint, ScreenPoint][],
): ToolBehaviour => ({
  render(d, rc) {
    const pts = screenPoints(d, rc.projection);
    for (const [a, b] of legs(pts)) line(rc.ctx, a, b, { ...rc.style, dash: "dashed" });
    const x = startX(pts);
    for (const l of levels(d)) {
      const y = rc.projection.y(l.price);
      line(rc.ctx, { x, y }, { x: rc.bounds.right, y }, rc.style);
      fibLevelLabel(rc.ctx, l.ratio, l.price, x, y, rc.style.color);
    }
  },
  hitTest: (d, _x, y, p) => levels(d).some((l) => Math.abs(y - p.y(l.price)) <= hitTolerance),
});

export const fibTools: Record<string, ToolBehaviour> = {
  fibretr: levelsTool(
    retracementLevels,
    (p) => Math.min(p[0].x, p[1].x),
    (p) => [[p[0], p[1]]],
  ),
  fibext: levelsTool(
    extensionLevels,
    (p) => p[2].x,
    (p) => [
      [p[0], p[1]],
      [p[1], p[2]],
    ],
  ),
  fibchannel: {
    render(d, rc) {
      const c = channelLines(d, rc.projection);
      polygon(rc.ctx, [c.p0, c.p1, shift(c.p1, c.o), shift(c.p0, c.o)]);
      fillAt(rc.ctx, rc.style.color, 0.08);
      for (const l of c.lines) {
        line(rc.ctx, l.a, l.b, { ...rc.style, dash: l.r === 0 || l.r === 1 ? "solid" : "dashed" });
        const end = l.a.x >= l.b.x ? l.a : l.b;
        gridTextLabel(rc.ctx, String(l.r), end.x + 4, end.y, rc.style.color);
      }
    },
    hitTest(d, x, y, p) {
      return channelLines(d, p).lines.some((l) => nearSegment(x, y, l.a, l.b));
    },
  },
};
