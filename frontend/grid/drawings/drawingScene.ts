// What the drawings of a chart cell see of the chart: its plot, view, price scale
// and bars, as plain data handed over by the cell, and the conversions built on
// them (x of a time, y of a price, the slot and the price under the pointer).
//
// Pure: no React, no DOM.

import type { Bar } from "../../analytics/types";
import {
  plotH,
  priceToY,
  slotAtX,
  xOfSlot,
  yToPrice,
  type ChartGeometry,
  type PriceRange,
} from "../cell/plot/geometry";
import { medianBarSpacing, slotAtTime, timeAtSlot, type SlotView } from "../cell/plot/view";
import type { BarContext, PlotBounds, Projection } from "./toolDef";

export interface DrawingScene {
  readonly geometry: ChartGeometry;
  readonly view: SlotView;
  readonly range: PriceRange;
  readonly bars: readonly Bar[];
  /** The bars' length when the scene was taken: a live list grows in place. */
  readonly barCount?: number;
  readonly futureBars: number;
  /** Drawings live in bar slots: a series that is not time-aligned shows none. */
  readonly timeAligned: boolean;
  /** The chart's background and muted text colours (handles), and whether grey mode adapts colours. */
  readonly background: string;
  readonly mutedText: string;
  readonly grey: boolean;
}

/** The conversions of one scene, built once per scene. */
export interface SceneMaths extends BarContext {
  readonly projection: Projection;
  readonly bounds: PlotBounds;
  readonly lastSlot: number;
  /** The whole slot under x, clamped to the bar and future slots. */
  slotUnder(x: number): number;
  /** The slot of a time (fractional after the last bar). */
  slotOfTime(time: number): number;
  timeOfSlot(slot: number): number;
  priceAt(y: number): number;
  inPlot(x: number, y: number): boolean;
}

const maths = new WeakMap<DrawingScene, SceneMaths>();

export function sceneMaths(s: DrawingScene): SceneMaths {
  const kept = maths.get(s);
  if (kept) return kept;
  const g = s.geometry;
  const bars = s.bars;
  const spacing = medianBarSpacing(bars);
  const n = bars.length;
  const lastSlot = Math.max(0, n - 1) + s.futureBars;
  const yOf = priceToY(s.range, g.plotTop, plotH(g));
  const priceOf = yToPrice(s.range, g.plotTop, plotH(g));
  const slotOfTime = (t: number) => slotAtTime(bars, t, spacing);
  const m: SceneMaths = {
    bars,
    projection: { x: (t) => xOfSlot(g, s.view, slotOfTime(t)), y: yOf },
    bounds: { left: g.plotLeft, right: g.plotRight, top: g.plotTop, bottom: g.plotBottom },
    lastSlot,
    indexForTime: (t) => Math.round(slotOfTime(t)),
    slotUnder: (x) => Math.max(0, Math.min(lastSlot, slotAtX(g, s.view, x))),
    slotOfTime,
    timeOfSlot: (slot) => timeAtSlot(bars, slot, s.futureBars, spacing),
    priceAt: (y) => priceOf(y),
    inPlot: (x, y) => x >= g.plotLeft && x <= g.plotRight && y >= g.plotTop && y <= g.plotBottom,
  };
  maths.set(s, m);
  return m;
}
