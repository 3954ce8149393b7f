// What lies behind the profile columns, in world space (inside the plot's clip):
// multi-day balance areas, shaded price zones and level lines across the layout.

import { bracketFade } from "../../analytics/balanceAreas";
import type { LevelLine } from "../../analytics/levelLines";
import type { GroupSpan, ProfileLayout } from "../layout";
import type { ChartTheme } from "../themes";
import type { PaintContext } from "./context";
import { DASH_5_3, type Frame } from "./frame";
import type { BalanceArea, BalanceStyle, PriceZone } from "./overlays";

/** A balance area's look without a style of its own. */
export function balanceStyleOf(style: BalanceStyle | undefined, theme: ChartTheme): BalanceStyle {
  return (
    style ?? {
      fillColor: theme.textMuted,
      fillOpacity: 0.09,
      edgeColor: theme.textMuted,
      edgeWidth: 0,
      rangeColor: theme.textMuted,
      rangeWidth: 1,
      fade: false,
    }
  );
}

/** The dated day spans of an area's dates, and its world x range widened by `pad`; null when none is laid out. */
export function balanceAreaSpan(
  layout: ProfileLayout,
  area: Pick<BalanceArea, "dates">,
  pad: number,
): { x0: number; x1: number; spans: ReadonlyMap<string, GroupSpan> } | null {
  const want = new Set(area.dates);
  const spans = new Map<string, GroupSpan>();
  let x0 = Infinity;
  let x1 = -Infinity;
  for (const s of layout.groupSpans) {
    if (s.comp || s.date === undefined || !want.has(s.date)) continue;
    if (!spans.has(s.date)) spans.set(s.date, s);
    if (s.x0 < x0) x0 = s.x0;
    if (s.x1 > x1) x1 = s.x1;
  }
  return spans.size === 0 ? null : { x0: x0 - pad, x1: x1 + pad, spans };
}

function line(ctx: PaintContext, x0: number, y0: number, x1: number, y1: number) {
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
}

export function paintBalanceAreas(
  ctx: PaintContext,
  f: Frame,
  theme: ChartTheme,
  layout: ProfileLayout,
  areas: readonly BalanceArea[],
  style: BalanceStyle | undefined,
): void {
  const st = balanceStyleOf(style, theme);
  for (const area of areas) {
    const span = balanceAreaSpan(layout, area, 2);
    if (span === null) continue;
    const fade = bracketFade({ active: area.active, fade: st.fade, closedRank: area.closedRank });
    const x0 = f.x(span.x0);
    const x1 = f.x(span.x1);
    const yHi = f.y(area.valueHigh);
    const yLo = f.y(area.valueLow);
    const fill = (area.active ? st.fillOpacity : st.fillOpacity / 2) * fade;
    if (fill > 0 && Number.isFinite(yHi) && Number.isFinite(yLo)) {
      ctx.globalAlpha = Math.min(1, fill);
      ctx.fillStyle = st.fillColor;
      ctx.fillRect(x0, Math.min(yHi, yLo), x1 - x0, Math.abs(yLo - yHi));
    }
    if (st.edgeWidth > 0) {
      ctx.globalAlpha = (area.active ? 0.9 : 0.55) * fade;
      ctx.strokeStyle = st.edgeColor;
      ctx.lineWidth = st.edgeWidth * f.s;
      ctx.strokeRect(x0, Math.min(yHi, yLo), x1 - x0, Math.abs(yLo - yHi));
    }
    if (st.rangeWidth > 0) {
      const yH = f.y(area.priceHigh);
      const yL = f.y(area.priceLow);
      ctx.strokeStyle = st.rangeColor;
      ctx.lineWidth = Math.max(0.1, st.rangeWidth) * f.s;
      ctx.globalAlpha = (area.active ? 0.4 : 0.2) * fade;
      ctx.beginPath();
      line(ctx, x0, yH, x1, yH);
      line(ctx, x0, yL, x1, yL);
      ctx.stroke();
      ctx.globalAlpha = (area.active ? 0.6 : 0.3) * fade;
      ctx.beginPath();
      const tick = (date: string, y: number) => {
        const s = span.spans.get(date);
        if (s === undefined) return;
        const x = f.x((s.x0 + s.x1) / 2);
        line(ctx, x, y - 4 * f.s, x, y + 4 * f.s);
      };
      for (const d of area.topTestDates ?? []) tick(d, yH);
      for (const d of area.bottomTestDates ?? []) tick(d, yL);
      ctx.stroke();
    }
  }
  ctx.globalAlpha = 1;
}

/** Zones across the whole layout at opacity 0.12. */
export function paintZones(ctx: PaintContext, f: Frame, layout: ProfileLayout, zones: readonly PriceZone[]): void {
  const x0 = f.x(0);
  const x1 = f.x(layout.totalW);
  ctx.globalAlpha = 0.12;
  for (const z of zones) {
    const yt = f.y(Math.max(z.top, z.bottom));
    const yb = f.y(Math.min(z.top, z.bottom));
    if (!Number.isFinite(yt) || !Number.isFinite(yb)) continue;
    ctx.fillStyle = z.color;
    ctx.fillRect(x0, yt, x1 - x0, yb - yt);
  }
  ctx.globalAlpha = 1;
}

/** Level lines across the whole layout at opacity 0.8, dashed [5, 3] (world units) when "dashed". */
export function paintLevelLines(
  ctx: PaintContext,
  f: Frame,
  layout: ProfileLayout,
  lines: readonly Pick<LevelLine, "price" | "color" | "style">[],
): void {
  const x0 = f.x(0);
  const x1 = f.x(layout.totalW);
  ctx.globalAlpha = 0.8;
  ctx.lineWidth = f.s;
  const plot = f.plot;
  for (const l of lines) {
    const y = f.y(l.price);
    if (!Number.isFinite(y) || y < plot.top - 2 || y > plot.bottom + 2) continue;
    ctx.strokeStyle = l.color;
    ctx.setLineDash(l.style === "dashed" ? (f.dash(DASH_5_3) as number[]) : []);
    ctx.beginPath();
    line(ctx, x0, y, x1, y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
}
