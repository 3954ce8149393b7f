// The crosshair canvas of a chart cell, `paintGridOverlays`: the crosshair of
// another cell of the sync group, the own crosshair with its price tag, the pane
// tags and the time tag, and the hovered bar's readout over the status line.

import type { Price } from "../../../analytics/profileUnits";
import type { Bar } from "../../../analytics/types";
import { indicatorRegistry, paneY, type IndicatorInstance, type PaneReadout } from "../../indicators";
import type { DeltaSeries, GridSeries, GridTimeframe, PaintContext } from "../../series";
import { linePattern, type GridRenderSettings } from "./appearance";
import { barTimeText, compactNumber, signedCompact } from "./axisLabels";
import { plotH, plotW, priceToY, yToPrice, type ChartGeometry, type PaneBox, type PriceRange } from "./geometry";
import type { OverlayData } from "./overlayData";
import { labelFont, priceTag, statusFont, tagInk } from "./paintKit";
import { paneScaleOf } from "./paintIndicators";
import type { PaneScales } from "./paintSeries";
import type { SlotView } from "./view";

export interface RemoteCrosshair {
  readonly price: Price;
  readonly label: string;
  readonly color: string;
}

export interface OverlayScene {
  readonly geometry: ChartGeometry;
  readonly view: SlotView;
  readonly range: PriceRange;
  readonly decimals: number;
  readonly series: GridSeries;
  readonly bars: readonly Bar[];
  readonly deltas: DeltaSeries;
  readonly tf: GridTimeframe;
  readonly zone: string;
  readonly look: GridRenderSettings;
  readonly indicators: readonly IndicatorInstance[];
  readonly overlays: OverlayData;
  /** The pointer over the chart (CSS px), or null. */
  readonly pointer: { readonly x: number; readonly y: number } | null;
  readonly remote: RemoteCrosshair | null;
  readonly pixelRatio: number;
  /** The panes' scales as the series canvas drew them; worked out again when absent. */
  readonly paneScales?: PaneScales;
}

const crisp = (v: number, r: number) => (Math.floor(v * r) + 0.5) / r;

export function paintGridOverlays(ctx: PaintContext, s: OverlayScene): void {
  const g = s.geometry;
  ctx.save();
  (ctx as unknown as { clearRect(x: number, y: number, w: number, h: number): void }).clearRect(
    0,
    0,
    g.width,
    g.height,
  );
  if (s.series.count === 0 || plotW(g) <= 0 || plotH(g) <= 0) {
    ctx.restore();
    return;
  }
  const yOf = priceToY(s.range, g.plotTop, plotH(g));
  ctx.globalAlpha = 1;

  if (s.remote) {
    const y = yOf(s.remote.price);
    if (y >= g.plotTop && y <= g.plotBottom) {
      ctx.strokeStyle = s.remote.color;
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
      ctx.beginPath();
      ctx.moveTo(g.plotLeft, crisp(y, s.pixelRatio));
      ctx.lineTo(g.plotRight, crisp(y, s.pixelRatio));
      ctx.stroke();
      priceTag(ctx, g, y, s.remote.price.toFixed(s.decimals), s.remote.color, tagInk);
      if (s.remote.label) {
        ctx.font = labelFont;
        ctx.fillStyle = s.remote.color;
        ctx.textAlign = "left";
        ctx.textBaseline = "bottom";
        ctx.fillText(s.remote.label, g.plotLeft + 4, y - 3);
      }
    }
  }

  if (s.pointer) paintOwnCrosshair(ctx, s);
  ctx.restore();
}

function paintOwnCrosshair(ctx: PaintContext, s: OverlayScene): void {
  const g = s.geometry;
  const { theme, canvas, polish } = s.look;
  const slotW = plotW(g) / Math.max(1e-9, s.view.count);
  const raw = Math.floor((s.pointer!.x - g.plotLeft) / slotW + s.view.first);
  const slot = Math.min(s.series.count - 1, Math.max(0, raw));
  const x = g.plotLeft + (slot - s.view.first + 0.5) * slotW;
  const y = Math.min(g.plotBottom, Math.max(g.plotTop, s.pointer!.y));
  const r = s.pixelRatio;

  ctx.strokeStyle = canvas.crosshairColor;
  ctx.lineWidth = 1;
  ctx.setLineDash(linePattern(canvas.crosshairDash));
  ctx.beginPath();
  ctx.moveTo(crisp(x, r), g.plotTop);
  ctx.lineTo(crisp(x, r), g.axisBottom);
  ctx.moveTo(g.plotLeft, crisp(y, r));
  ctx.lineTo(g.plotRight, crisp(y, r));
  ctx.stroke();
  ctx.setLineDash([]);
  const price = yToPrice(s.range, g.plotTop, plotH(g))(y);
  priceTag(ctx, g, y, price.toFixed(s.decimals), theme.text, theme.bg);

  const timeAligned = s.series.timeAligned && s.bars.length > 0;
  const bar: Bar | undefined = timeAligned ? s.bars[slot] : s.series.bars === s.bars ? undefined : s.series.bars[slot];
  // The panes with a readout, in registry order, and their values at the hovered bar.
  const readouts: { pane: PaneBox; inst: IndicatorInstance; readout: PaneReadout<unknown> }[] = [];
  for (const entry of indicatorRegistry) {
    const readout = entry.pane?.readout;
    const inst = readout ? s.indicators.find((i) => i.type === entry.type) : undefined;
    const pane = inst ? g.panes.find((p) => p.id === inst.id) : undefined;
    if (readout && inst && pane) readouts.push({ pane, inst, readout });
  }
  const shown: { label: string; signed: boolean; value: number }[] = [];

  if (timeAligned && slot < s.bars.length) {
    const from = Math.max(0, Math.floor(s.view.first));
    const to = Math.min(s.series.count - 1, Math.ceil(s.view.first + s.view.count));
    for (const { pane, inst, readout } of readouts) {
      const values = s.overlays.get(inst.id);
      const value = readout.at(values, { bars: s.bars, deltas: s.deltas }, slot);
      if (value === undefined) continue;
      shown.push({ label: readout.label, signed: readout.signed, value });
      const scale = s.paneScales?.get(pane.id) ?? paneScaleOf(inst, values, s.bars, s.deltas, pane, from, to);
      if (!scale || !Number.isFinite(value)) continue;
      const ty = Math.min(pane.top + pane.height - 1, Math.max(pane.top + 1, paneY(scale, value)));
      if (readout.signed) {
        priceTag(ctx, g, ty, signedCompact(value), value >= 0 ? theme.up : theme.down, tagInk);
      } else priceTag(ctx, g, ty, compactNumber(value), theme.text, theme.bg);
    }
  }

  const timeText = timeAligned && bar ? barTimeText(bar.time, s.tf, polish, s.zone) : "";
  if (timeText) {
    ctx.font = labelFont;
    const w = ctx.measureText(timeText).width + 6;
    ctx.fillStyle = theme.text;
    ctx.fillRect(x - w / 2, g.axisBottom + 2, w, 12);
    ctx.fillStyle = theme.bg;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(timeText, x, g.axisBottom + 8);
  }

  if (polish.ohlc && bar) {
    const parts: [string, string, string][] = [];
    const p = (v: number) => v.toFixed(s.decimals);
    parts.push(["O", p(bar.open), theme.text], ["H", p(bar.high), theme.text], ["L", p(bar.low), theme.text]);
    parts.push(["C", p(bar.close), bar.close >= bar.open ? theme.up : theme.down]);
    for (const r of shown) {
      if (r.signed) parts.push([r.label, signedCompact(r.value), r.value >= 0 ? theme.up : theme.down]);
      else parts.push([r.label, compactNumber(r.value), theme.text]);
    }
    ctx.font = statusFont;
    const text = parts.map(([k, v]) => `${k} ${v}   `).join("") + timeText;
    const w = ctx.measureText(text).width;
    ctx.fillStyle = theme.bg;
    ctx.fillRect(g.plotLeft - 2, 2, w + 10, 15);
    ctx.textAlign = "left";
    ctx.textBaseline = "middle";
    let cx: number = g.plotLeft;
    const write = (t: string, color: string) => {
      ctx.fillStyle = color;
      ctx.fillText(t, cx, 9);
      cx += ctx.measureText(t).width;
    };
    for (const [k, v, color] of parts) {
      write(`${k} `, theme.textMuted);
      write(`${v}   `, color);
    }
    if (timeText) write(timeText, theme.textMuted);
  }
}
