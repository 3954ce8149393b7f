// The measure band: the span between two prices with its size in points, ticks and
// percent, and where its readout box goes. Pure.

import { formatPrice } from "../../market/format";

export interface MeasureBand {
  readonly p1: number;
  readonly p2: number;
}

export interface MeasureRead {
  readonly delta: number;
  readonly ticks: number;
  readonly percent: number;
  /** The band is coloured up when the second price is at or above the first. */
  readonly up: boolean;
}

export function measureRead(band: MeasureBand, tickSize: number): MeasureRead {
  const delta = band.p2 - band.p1;
  return {
    delta,
    ticks: Math.round(Math.abs(delta) / (tickSize > 0 ? tickSize : 1)),
    percent: band.p1 === 0 ? 0 : (delta / band.p1) * 100,
    up: delta >= 0,
  };
}

/** A band shorter than one tick is dropped at pointer up. */
export function keepsBand(band: MeasureBand, tickSize: number): boolean {
  return Math.abs(band.p2 - band.p1) >= tickSize;
}

/** The readout's two lines: "p1 → p2" and "+Δ · ticks t · percent %". */
export function measureTexts(band: MeasureBand, read: MeasureRead, precision: number): [string, string] {
  const sign = read.delta >= 0 ? "+" : "";
  return [
    `${formatPrice(band.p1, precision)} → ${formatPrice(band.p2, precision)}`,
    `${sign}${formatPrice(read.delta, precision)} · ${read.ticks}t · ${read.percent.toFixed(2)}%`,
  ];
}

export const READOUT_W = 150;
export const READOUT_H = 40;

/** The readout box's top-left corner and its scale s = labelPx / 11 (the box is 150 x 40 units). */
export function measureReadoutBox(o: {
  labelPx: number;
  side: "left" | "right";
  place: "above" | "below";
  bandTop: number;
  bandBottom: number;
  plot: { left: number; right: number; top: number; bottom: number };
}): { x: number; y: number; s: number } {
  const s = o.labelPx / 11;
  const x = o.side === "left" ? o.plot.left + 12 : o.plot.right - 12 - READOUT_W * s;
  let y = o.place === "above" ? o.bandTop - 4 - READOUT_H * s : o.bandBottom + 4;
  y = Math.min(o.plot.bottom - 4 - READOUT_H * s, y);
  y = Math.max(o.plot.top + 4, y);
  return { x, y, s };
}
