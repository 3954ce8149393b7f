// Hover cards of the TPO canvas: the candidates near the pointer (reference
// lines, rays, the VWAP path and its bands, the initial-balance extension zones,
// balance areas), the choice among them, where the card stands, and the wait
// before a keyed card shows. Pure: timers are handed in.

import { levelCardLines, type LevelLine } from "../analytics/levelLines";
import { formatPrice } from "../market/format";
import { columnAt } from "./camera";
import type { LaidOutColumn, ProfileLayout } from "./layout";
import type { Plot } from "./paint/frame";
import type { BalanceArea, BalanceStyle, IbExtensionView, ReferenceRay, VwapSeries, VwapView } from "./paint/overlays";
import { balanceAreaSpan } from "./paint/worldOverlays";
import type { ChartTheme } from "./themes";

/** A candidate counts only when its line is nearer the pointer's y than this (px). */
export const hoverReach = 8;
/** How long a keyed card's key must stay the same before the card shows. */
export const HOVER_CARD_DELAY_MS = 600;

export interface HoverCandidate {
  readonly price: number;
  /** Distance in px from the pointer's y. */
  readonly distance: number;
  readonly title: string;
  readonly lines: readonly string[];
  readonly accent?: string;
  readonly key?: string;
}

/** What every builder is given: the pointer, the camera's price-to-y mapping and the price precision. */
export interface HoverPointer {
  readonly worldX: number;
  readonly y: number;
  readonly yOf: (price: number) => number;
  readonly precision: number;
}

/** Keeps `c` when it is strictly nearer than `best` and within reach. */
function nearer(best: HoverCandidate | null, c: HoverCandidate): HoverCandidate | null {
  if (!(c.distance < hoverReach)) return best;
  return best === null || c.distance < best.distance ? c : best;
}

function at(p: HoverPointer, price: number, rest: Omit<HoverCandidate, "price" | "distance">): HoverCandidate {
  return { price, distance: Math.abs(p.yOf(price) - p.y), ...rest };
}

const fmt = (p: HoverPointer, v: number) => formatPrice(v, p.precision);

/** The VWAP path's step of the period under the pointer, its live value, and the bands around the live value. */
export function VwapHoverCard(
  p: HoverPointer,
  col: Pick<LaidOutColumn, "x" | "w" | "profile">,
  series: VwapSeries,
  view: Pick<VwapView, "color" | "bands">,
): HoverCandidate | null {
  const periods = col.profile.periods;
  const n = periods.length;
  if (n === 0 || !(col.w > 0) || p.worldX < col.x || p.worldX > col.x + col.w) return null;
  const index = Math.min(n - 1, Math.max(0, Math.floor((p.worldX - col.x) / (col.w / n))));
  const period = periods[index];
  const lines = ["Volume-weighted average price.", `Through the ${period.letter} period.`];
  let best: HoverCandidate | null = null;
  const path = (price: number) =>
    at(p, price, { title: `VWAP · ${fmt(p, price)}`, lines, accent: view.color, key: `path|${index}` });
  const step = series.steps.find((s) => s.endTime === period.endTime);
  if (step !== undefined && Number.isFinite(step.vwap)) best = nearer(best, path(step.vwap));
  const live = series.current;
  const hasLive = live !== undefined && Number.isFinite(live);
  if (index === n - 1 && hasLive) best = nearer(best, path(live));
  const sd = series.sd ?? 0;
  if (view.bands && view.bands.length > 0 && hasLive && sd > 0) {
    for (const band of view.bands) {
      const m = band.mult;
      for (const side of [1, -1] as const) {
        const price = live + side * m * sd;
        best = nearer(
          best,
          at(p, price, {
            title: `VWAP ${side > 0 ? "+" : "-"}${m} SD · ${fmt(p, price)}`,
            lines: [`${m} standard deviation${m === 1 ? "" : "s"} ${side > 0 ? "above" : "below"} VWAP.`],
            accent: band.color,
            key: `band|${m}|${side}`,
          }),
        );
      }
    }
  }
  return best;
}

/** The initial-balance extension zone nearest the pointer; inside a zone counts as just within reach. */
export function IbExtensionHoverCard(
  p: HoverPointer,
  range: { readonly x0: number; readonly x1: number },
  cone: Pick<IbExtensionView, "up" | "down">,
  colors: { readonly up: string; readonly down: string },
): HoverCandidate | null {
  if (p.worldX < range.x0 || p.worldX > range.x1) return null;
  let best: HoverCandidate | null = null;
  for (const side of ["up", "down"] as const) {
    const zone = cone[side];
    if (!Number.isFinite(zone.mid) || !Number.isFinite(zone.stretch)) continue;
    const ym = p.yOf(zone.mid);
    const ys = p.yOf(zone.stretch);
    let distance = Math.min(Math.abs(p.y - ym), Math.abs(p.y - ys));
    if (p.y >= Math.min(ym, ys) && p.y <= Math.max(ym, ys)) distance = Math.min(distance, hoverReach - 0.001);
    const nearest = Math.abs(p.y - ym) <= Math.abs(p.y - ys) ? zone.mid : zone.stretch;
    best = nearer(best, {
      price: nearest,
      distance,
      title: `IB extension ${side === "up" ? "above" : "below"} · ${fmt(p, zone.mid)} to ${fmt(p, zone.stretch)}`,
      lines: ["History, not a target."],
      accent: colors[side],
      key: `ibzone|${side}`,
    });
  }
  return best;
}

export interface BalanceCardArea {
  readonly area: BalanceArea;
  /** World x range of the area (its days' spans widened by 2). */
  readonly x0: number;
  readonly x1: number;
}

/** The nearest range extreme or value edge of the balance areas under the pointer, newest first. */
export function BalanceAreaHoverCard(
  p: HoverPointer,
  areas: readonly BalanceCardArea[],
  look: {
    readonly showBox: boolean;
    readonly showRange: boolean;
    readonly boxColor: string;
    readonly rangeColor: string;
  },
): HoverCandidate | null {
  let best: HoverCandidate | null = null;
  for (let i = areas.length - 1; i >= 0; i--) {
    const { area, x0, x1 } = areas[i];
    if (p.worldX < x0 || p.worldX > x1) continue;
    const lines = [area.active ? "The current balance area." : "An earlier balance area."];
    const id = area.dates[0] ?? "";
    if (look.showRange) {
      for (const [side, price] of [
        ["upper", area.priceHigh],
        ["lower", area.priceLow],
      ] as const) {
        if (!Number.isFinite(price)) continue;
        best = nearer(
          best,
          at(p, price, {
            title: `Balance area ${side} range extreme · ${fmt(p, price)}`,
            lines,
            accent: look.rangeColor,
            key: `balance|${id}|${side}`,
          }),
        );
      }
    }
    if (look.showBox && Number.isFinite(area.valueLow) && Number.isFinite(area.valueHigh)) {
      const dHi = Math.abs(p.yOf(area.valueHigh) - p.y);
      const dLo = Math.abs(p.yOf(area.valueLow) - p.y);
      best = nearer(
        best,
        at(p, dLo < dHi ? area.valueLow : area.valueHigh, {
          title: `Balance area · ${fmt(p, area.valueLow)} to ${fmt(p, area.valueHigh)}`,
          lines,
          accent: look.boxColor,
          key: `balance|${id}|box`,
        }),
      );
    }
  }
  return best;
}

/** What the canvas collects candidates from. */
export interface HoverCardSources {
  readonly layout: ProfileLayout;
  readonly theme: ChartTheme;
  readonly nowMs: number;
  /** The switch for the VWAP, IB-zone and balance-area cards (and the automatic VWAP line's). */
  readonly newHoverCards: boolean;
  readonly references?: readonly LevelLine[];
  readonly virginRays?: readonly ReferenceRay[];
  readonly weakRays?: readonly ReferenceRay[];
  readonly vwapView?: VwapView;
  readonly ibCone?: IbExtensionView;
  readonly balanceOverlay?: readonly BalanceArea[];
  readonly balanceStyle?: BalanceStyle;
}

/**
 * The card for the pointer: candidates in the order reference lines, rays with
 * card lines, then (with the switch on) the VWAP, IB-extension and balance-area
 * cards; the nearest strictly within reach wins, a later one only when strictly nearer.
 */
export function chooseHoverCard(p: HoverPointer, s: HoverCardSources): HoverCandidate | null {
  let best: HoverCandidate | null = null;
  for (const line of s.references ?? []) {
    const isVwap = line.id === "auto:vwap";
    if (isVwap && !s.newHoverCards) continue;
    if (!Number.isFinite(line.price)) continue;
    best = nearer(
      best,
      at(p, line.price, {
        title: `${line.label} · ${fmt(p, line.price)}`,
        lines: levelCardLines(line, s.nowMs),
        accent: line.color,
        key: isVwap ? "vwapline" : undefined,
      }),
    );
  }
  for (const ray of [...(s.virginRays ?? []), ...(s.weakRays ?? [])]) {
    if (ray.cardLines === undefined || ray.cardLines.length === 0) continue;
    const price = ray.linePrice !== undefined && Number.isFinite(ray.linePrice) ? ray.linePrice : ray.price;
    if (!Number.isFinite(price)) continue;
    best = nearer(best, at(p, price, { title: ray.label, lines: ray.cardLines, accent: ray.lineColor ?? ray.color }));
  }
  if (!s.newHoverCards) return best;

  const { layout, theme } = s;
  if (s.vwapView !== undefined) {
    const col = columnAt(layout, p.worldX);
    const series = col !== undefined ? s.vwapView.byProfile.get(col.profile) : undefined;
    if (col !== undefined && series !== undefined) {
      const c = VwapHoverCard(p, col, series, s.vwapView);
      if (c !== null) best = nearer(best, { ...c, key: `vwap|${col.date ?? ""}|${col.setId ?? ""}|${c.key}` });
    }
  }
  const cone = s.ibCone;
  if (cone !== undefined) {
    const col = layout.cols.find((c) => !c.composite && c.profile === cone.profile);
    if (col !== undefined) {
      const tpo = col.parts.tpo;
      const range = tpo !== undefined ? { x0: tpo[0] - 4, x1: tpo[1] + 4 } : { x0: col.x, x1: col.x + col.w };
      const c = IbExtensionHoverCard(p, range, cone, {
        up: cone.fillColorUp ?? theme.up,
        down: cone.fillColorDown ?? theme.down,
      });
      if (c !== null) best = nearer(best, c);
    }
  }
  const areas = s.balanceOverlay;
  if (areas !== undefined && areas.length > 0) {
    const spans: BalanceCardArea[] = [];
    for (const area of areas) {
      const span = balanceAreaSpan(layout, area, 2);
      if (span !== null) spans.push({ area, x0: span.x0, x1: span.x1 });
    }
    const st = s.balanceStyle;
    const c = BalanceAreaHoverCard(p, spans, {
      showBox: st === undefined || st.fillOpacity > 0 || st.edgeWidth > 0,
      showRange: st === undefined || st.rangeWidth > 0,
      boxColor: st?.fillColor ?? theme.textMuted,
      rangeColor: st?.rangeColor ?? theme.textMuted,
    });
    if (c !== null) best = nearer(best, c);
  }
  return best;
}

/** Where a card stands: above its line in the plot's lower half, else below, 10 px away. */
export function hoverCardPlace(
  lineY: number,
  plot: Plot,
  width: number,
  axisWidth: number,
): { x: number; y: number; above: boolean } {
  const above = lineY > (plot.top + plot.bottom) / 2;
  return { x: Math.max(plot.left + 8, width - axisWidth - 284), y: above ? lineY - 10 : lineY + 10, above };
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

/**
 * The wait of keyed cards: a card without a key shows at once; a keyed card shows
 * once its key has stayed the same for 600 ms. A new key restarts the wait; no
 * card, or a card without a key, cancels it.
 */
export class HoverCardDelay {
  private shown: string | null = null;
  private pending: string | null = null;
  private handle: unknown = null;

  constructor(
    private readonly timers: Timers,
    private readonly onShow: () => void,
  ) {}

  /** Whether the card (by its key; undefined for a card without one, null for no card) shows now. */
  want(key: string | null | undefined): boolean {
    if (key === null || key === undefined) {
      this.cancel();
      this.shown = null;
      return key === undefined;
    }
    if (key === this.shown) return true;
    if (key !== this.pending) {
      this.cancel();
      this.shown = null;
      this.pending = key;
      this.handle = this.timers.set(() => {
        this.handle = null;
        this.shown = this.pending;
        this.pending = null;
        this.onShow();
      }, HOVER_CARD_DELAY_MS);
    }
    return false;
  }

  cancel(): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = null;
    this.pending = null;
  }
}
