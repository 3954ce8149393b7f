// The TPO chart's world plane: the parts of one profile column and their widths,
// day groups of columns side by side, the plot margins and the price axis, and
// the rules that choose a camera. Pure: no DOM, no React.

import type { Bar } from "../analytics/types";
import { periodOutlineOf, rowOutlineOf, type Profile } from "../analytics/profile";
import {
  footprintColumn,
  plainVolumeColumns,
  styleForColumn,
  type DisplayOptions,
  type PartId,
  type ProfileStyle,
  type VolumeColumnStyle,
} from "./style";
import { defaultObjectOrder } from "./style";

// Geometry at zoom 1, in world pixels.
export const PRICE_PX = 40;
export const LETTER_ADVANCE = 6;
export const LETTER_FONT = 9;
export const NUMBER_FONT = 7;
export const DATA_WIDTH = 26;
export const CP_WIDTH = 16;
export const VOLUME_UNIT = 28;
export const GAP_UNIT = 3;
export const COLUMN_GAP = 4;
export const GROUP_GAP = 20;
export const COMPOSITE_GAP = 44;

export const splitMinutes: Readonly<Record<string, number>> = Object.freeze({
  "60m": 60,
  "30m": 30,
  "15m": 15,
  "5m": 5,
});

/** One column of a day (or composite) group, as the chart window builds it. */
export interface ProfileGroupColumn {
  readonly profile: Profile;
  /** The set colour, drawn as a bar over the column. */
  readonly color?: string;
  readonly style?: ProfileStyle;
  readonly setId?: string;
  /** The session bars of a day set's column. */
  readonly bars?: readonly Bar[];
  /** A span set's column: its span and the end of the period's last TPO period. */
  readonly span?: "week" | "month" | "year";
  readonly endTime?: number;
}

/** One day (or one composite) of the chart. */
export interface ProfileGroup {
  readonly label: string;
  /** The trading day as M/D/YY; absent on composites. */
  readonly date?: string;
  readonly composite: boolean;
  readonly cols: readonly ProfileGroupColumn[];
  readonly bars?: readonly Bar[];
}

/** The x ranges of a column's shown parts, world px. */
export type ColumnParts = Partial<Record<PartId, readonly [number, number]>>;

export interface ColumnSegments {
  readonly parts: ColumnParts;
  readonly width: number;
}

export interface LaidOutColumn {
  readonly profile: Profile;
  readonly color: string | undefined;
  /** The style the column is drawn with (the defaults for a column without one). */
  readonly style: ProfileStyle;
  readonly composite: boolean;
  readonly x: number;
  readonly w: number;
  readonly setId: string | undefined;
  readonly date: string | undefined;
  readonly parts: ColumnParts;
  readonly advance: number;
  /** The profile's largest TPO count per row, at least 1. */
  readonly maxTpo: number;
}

export interface GroupSpan {
  readonly label: string;
  readonly x0: number;
  readonly x1: number;
  readonly comp: boolean;
  readonly date: string | undefined;
}

export interface ProfileLayout {
  readonly cols: readonly LaidOutColumn[];
  readonly groupSpans: readonly GroupSpan[];
  readonly totalW: number;
  /** Lowest `rangeLow` and highest `rangeHigh` over all columns; infinite without columns. */
  readonly priceMin: number;
  readonly priceMax: number;
}

/** Screen = world x scale + (tx, ty). */
export interface TpoCamera {
  readonly scale: number;
  readonly tx: number;
  readonly ty: number;
}

export interface PlotMargins {
  readonly top: number;
  readonly bottom: number;
  readonly axisW: number;
  readonly left: number;
}

// ---------------------------------------------------------------------------
// Columns

/** A scale factor of the letters: 0, absent or not a number counts 1. */
export function factor(v: number | undefined): number {
  return typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : 1;
}

/** Width of one letter cell: 6 x `letterScale` x `letterSpacing`. */
export function letterAdvance(style: ProfileStyle): number {
  return LETTER_ADVANCE * factor(style.letterScale) * factor(style.letterSpacing);
}

const knownParts = new Set<string>(defaultObjectOrder);

/** The part order of a style: known ids in the given order without repeats, then the missing ones. */
export function normalizeObjectOrder(order: readonly string[] | undefined): readonly PartId[] {
  if (!order || order.length === 0) return defaultObjectOrder;
  const out: PartId[] = [];
  for (const id of order) if (knownParts.has(id) && !out.includes(id as PartId)) out.push(id as PartId);
  for (const id of defaultObjectOrder) if (!out.includes(id)) out.push(id);
  return out;
}

/** Minutes from the start of a profile's first period to the end of its last (0 without periods). */
export function sessionMinutesOf(profile: Pick<Profile, "periods">): number {
  const p = periodOutlineOf(profile);
  if (p.periods === 0) return 0;
  return (p.lastEnd - p.firstStart) / 60_000;
}

/** Number of split sub-columns of a volume column over a session of `minutes` (0 for one session column). */
export function splitCount(col: Pick<VolumeColumnStyle, "split">, minutes: number): number {
  const size = col.split === undefined ? undefined : splitMinutes[col.split];
  if (size === undefined || !(minutes > 0)) return 0;
  return Math.ceil(minutes / size);
}

/** Width of one volume column over a session of `minutes`. */
export function volumeColumnWidth(
  col: Pick<VolumeColumnStyle, "split" | "splitGap" | "width">,
  minutes: number,
): number {
  const unit = VOLUME_UNIT * (col.width ?? 1);
  const k = splitCount(col, minutes);
  if (k <= 0) return unit;
  return k * unit + (k - 1) * GAP_UNIT * (col.splitGap ?? 0);
}

/** Gap between adjacent parts: 3 x `objectGap` (absent 1). */
export function partGapOf(style: ProfileStyle): number {
  return GAP_UNIT * (typeof style.objectGap === "number" && Number.isFinite(style.objectGap) ? style.objectGap : 1);
}

/** The parts of a profile column from its left x, and its width. */
export function columnSegments(
  x: number,
  style: ProfileStyle,
  maxTpo: number,
  periods: number,
  sessionMinutes: number,
): ColumnSegments {
  const adv = letterAdvance(style);
  const gap = partGapOf(style);
  const ls = factor(style.letterScale);
  const plain = plainVolumeColumns(style);
  const foot = footprintColumn(style);
  const widthOf = (id: PartId): number => {
    switch (id) {
      case "data":
        return DATA_WIDTH * (style.dataMode === "bidask" ? 1.9 : 1) * ls;
      case "volume": {
        let w = 0;
        for (let i = 0; i < plain.length; i++) w += volumeColumnWidth(plain[i], sessionMinutes) + (i > 0 ? gap : 0);
        return w;
      }
      case "footprint":
        return foot ? volumeColumnWidth(foot, sessionMinutes) : 0;
      case "tpo":
        return Math.max(2 * adv, maxTpo * adv);
      case "cp":
        return CP_WIDTH;
      case "cpdata":
        return DATA_WIDTH * ls;
      case "expanded":
        return Math.max(1, periods) * adv;
    }
  };
  const shown = (id: PartId): boolean => {
    switch (id) {
      case "tpo":
        return style.showTpo === true;
      case "data":
        return style.showData === true;
      case "volume":
        return style.showVolume === true && plain.length > 0;
      case "footprint":
        return foot !== undefined;
      case "cp":
        return style.showCurrentVol === true;
      case "cpdata":
        return style.showCpData === true;
      case "expanded":
        return style.showExpanded === true;
    }
  };
  const parts: Record<string, readonly [number, number]> = {};
  let at = x;
  let first = true;
  for (const id of normalizeObjectOrder(style.objectOrder)) {
    if (!shown(id)) continue;
    if (!first) at += gap;
    first = false;
    const w = widthOf(id);
    parts[id] = [at, at + w];
    at += w;
  }
  return { parts, width: at - x };
}

/** The largest TPO count of a profile's rows, at least 1. */
export function maxTpoOf(profile: Pick<Profile, "levels">): number {
  return Math.max(1, rowOutlineOf(profile).largestTpo);
}

// ---------------------------------------------------------------------------
// Layout

const layoutMemo = new WeakMap<readonly ProfileGroup[], WeakMap<DisplayOptions, ProfileLayout>>();

/** How many layouts have been computed (not answered from the memo): the chart's repaint counter. */
export const layoutCounter = { computed: 0 };

/**
 * Places the groups side by side: 20 px before each day group but the first, 44
 * before a composite group, 4 between the columns of one group. Computed once per
 * groups value (and display value, which styles the columns without a style).
 */
export function layoutProfileGroups(groups: readonly ProfileGroup[], display: DisplayOptions): ProfileLayout {
  let perDisplay = layoutMemo.get(groups);
  const hit = perDisplay?.get(display);
  if (hit !== undefined) return hit;
  layoutCounter.computed++;
  const cols: LaidOutColumn[] = [];
  const groupSpans: GroupSpan[] = [];
  let x = 0;
  let priceMin = Infinity;
  let priceMax = -Infinity;
  groups.forEach((group, gi) => {
    if (gi > 0) x += group.composite ? COMPOSITE_GAP : GROUP_GAP;
    const start = x;
    group.cols.forEach((col, ci) => {
      const profile = col.profile;
      const style = styleForColumn(col.style, display);
      const maxTpo = maxTpoOf(profile);
      const seg = columnSegments(x, style, maxTpo, periodOutlineOf(profile).periods, sessionMinutesOf(profile));
      cols.push({
        profile,
        color: col.color,
        style,
        composite: group.composite,
        x,
        w: seg.width,
        setId: col.setId,
        date: group.date,
        parts: seg.parts,
        advance: letterAdvance(style),
        maxTpo,
      });
      if (profile.rangeLow < priceMin) priceMin = profile.rangeLow;
      if (profile.rangeHigh > priceMax) priceMax = profile.rangeHigh;
      x += seg.width;
      if (ci < group.cols.length - 1) x += COLUMN_GAP;
    });
    groupSpans.push({ label: group.label, x0: start, x1: x, comp: group.composite, date: group.date });
  });
  const layout: ProfileLayout = { cols, groupSpans, totalW: x, priceMin, priceMax };
  if (perDisplay === undefined) {
    perDisplay = new WeakMap();
    layoutMemo.set(groups, perDisplay);
  }
  perDisplay.set(display, layout);
  return layout;
}

// ---------------------------------------------------------------------------
// Margins and the price axis

/** Plot margins: top 30, bottom 16 (30 with dates below), price axis 60, plot left 8. */
export function plotMargins(dateAxis: DisplayOptions["dateAxis"]): PlotMargins {
  return { top: 30, bottom: dateAxis === "bottom" || dateAxis === "both" ? 30 : 16, axisW: 60, left: 8 };
}

export interface AxisScale {
  readonly k: number;
  /** Axis font size, px. */
  readonly font: number;
  /** Axis width, px. */
  readonly width: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The price axis at a camera scale: font 10 x k and a width that grows with k. */
export function axisScaleFor(scale: number, chars: number, baseWidth: number, priceAxisScale?: number): AxisScale {
  const pas = typeof priceAxisScale === "number" && Number.isFinite(priceAxisScale) ? priceAxisScale : 1;
  const s = Number.isFinite(scale) ? scale : 1;
  const k = clamp(s, 1, 2) * clamp(pas, 1, 4);
  const width = k === 1 ? baseWidth : Math.max(baseWidth, Math.ceil(chars * 6 * k) + 14);
  return { k, font: 10 * k, width };
}

// ---------------------------------------------------------------------------
// Fits

export interface FitInput {
  readonly layout: ProfileLayout;
  readonly width: number;
  readonly height: number;
  readonly pricePx: number;
  readonly margins: PlotMargins;
}

function plotSize({ width, height, margins }: FitInput): { W: number; H: number } {
  return {
    W: Math.max(1, width - margins.axisW - margins.left),
    H: Math.max(1, height - margins.bottom - margins.top),
  };
}

/** Everything, both axes centred; the scale has a floor of 0.01 only. */
export function fitAll(input: FitInput): TpoCamera {
  const { layout, pricePx, margins } = input;
  const { W, H } = plotSize(input);
  const Lw = layout.totalW || 1;
  const Ph = (layout.priceMax - layout.priceMin) * pricePx || 1;
  const scale = Math.max(0.01, 0.96 * Math.min(W / Lw, H / Ph));
  return {
    scale,
    tx: margins.left + (W - Lw * scale) / 2,
    ty: margins.top + (H - Ph * scale) / 2 + layout.priceMax * pricePx * scale,
  };
}

function rangeOver(layout: ProfileLayout, x0: number, x1: number): { low: number; high: number } {
  let low = Infinity;
  let high = -Infinity;
  for (const c of layout.cols) {
    if (c.x + c.w >= x0 && c.x <= x1) {
      if (c.profile.rangeLow < low) low = c.profile.rangeLow;
      if (c.profile.rangeHigh > high) high = c.profile.rangeHigh;
    }
  }
  return { low, high };
}

function framed(input: FitInput, x0: number, x1: number, low: number, high: number): { scale: number; ty: number } {
  const { pricePx, margins } = input;
  const { W, H } = plotSize(input);
  const Sw = Math.max(1, x1 - x0);
  const Ph = Math.max(1e-6, (high - low) * pricePx);
  const scale = clamp(0.94 * Math.min(W / Sw, H / Ph), 0.02, 60);
  return { scale, ty: margins.top + (H - Ph * scale) / 2 + high * pricePx * scale };
}

const usable = (r: { low: number; high: number }) =>
  Number.isFinite(r.low) && Number.isFinite(r.high) && r.high > r.low;

/** The most recent `n` day groups, the newest ending at the plot's right edge; all of them for n or fewer. */
export function fitRecent(input: FitInput, n = 5): TpoCamera {
  const spans = input.layout.groupSpans.filter((s) => !s.comp);
  if (spans.length <= n) return fitAll(input);
  const recent = spans.slice(spans.length - n);
  const x0 = recent[0].x0;
  const x1 = recent[recent.length - 1].x1;
  const r = rangeOver(input.layout, x0, x1);
  if (!usable(r)) return fitAll(input);
  const { scale, ty } = framed(input, x0, x1, r.low, r.high);
  return { scale, tx: input.width - input.margins.axisW - x1 * scale, ty };
}

/** One day group, centred; the recent fit when the day is not laid out or has no price range. */
export function fitDay(input: FitInput, date: string): TpoCamera {
  const span = input.layout.groupSpans.find((s) => !s.comp && s.date === date);
  if (span === undefined) return fitRecent(input);
  const r = rangeOver(input.layout, span.x0, span.x1);
  if (!usable(r)) return fitRecent(input);
  const { scale, ty } = framed(input, span.x0, span.x1, r.low, r.high);
  const { W } = plotSize(input);
  const Sw = Math.max(1, span.x1 - span.x0);
  return { scale, tx: input.margins.left + (W - Sw * scale) / 2 - span.x0 * scale, ty };
}

// ---------------------------------------------------------------------------
// Following the price and keeping a day in place

export interface AutoCenterInput {
  readonly price: number;
  readonly pricePx: number;
  readonly camera: TpoCamera;
  readonly top: number;
  readonly bottom: number;
  readonly bias: number;
  readonly band: number;
}

/** The ty that parks the price on its target, or null when it lies within the band (or cannot be placed). */
export function autoCenterShift({ price, pricePx, camera, top, bottom, bias, band }: AutoCenterInput): number | null {
  const H = bottom - top;
  if (H <= 1 || !Number.isFinite(price) || !(camera.scale > 0)) return null;
  const target = top + clamp(Number.isFinite(bias) ? bias : 0.5, 0, 1) * H;
  const y = -price * pricePx * camera.scale + camera.ty;
  if (Math.abs(y - target) <= H * band) return null;
  return camera.ty + (target - y);
}

/** The tx that puts the layout's right end `rightPct` of the plot width left of the plot's right edge. */
export function rightAnchorTx(left: number, right: number, rightPct: number, totalW: number, scale: number): number {
  const W = Math.max(1, right - left);
  return right - clamp(Number.isFinite(rightPct) ? rightPct : 0, 0, 0.9) * W - totalW * scale;
}

export interface Anchor {
  readonly date: string;
  readonly x0: number;
}

/** The dated day group under the plot centre (standard margins), else the nearest one. */
export function anchorAtCentre(layout: ProfileLayout, camera: TpoCamera, width: number): Anchor | null {
  const centre = (8 + (width - 60)) / 2;
  const wx = (centre - camera.tx) / camera.scale;
  let best: GroupSpan | null = null;
  let bestDist = Infinity;
  for (const s of layout.groupSpans) {
    if (s.comp || s.date === undefined) continue;
    if (wx >= s.x0 && wx <= s.x1) return { date: s.date, x0: s.x0 };
    const d = Math.min(Math.abs(wx - s.x0), Math.abs(wx - s.x1));
    if (d < bestDist) {
      best = s;
      bestDist = d;
    }
  }
  return best === null ? null : { date: best.date!, x0: best.x0 };
}

/** A M/D/YY or M/D/YYYY date as year x 10000 + month x 100 + day; NaN when unreadable. */
export function dateOrdinal(date: string): number {
  const [m, d, y] = date.split("/").map(Number);
  if (![m, d, y].every(Number.isFinite)) return NaN;
  const year = y < 100 ? 2000 + y : y;
  return year * 10000 + m * 100 + d;
}

/** The dated day span of the same date, else the latest earlier, else the earliest later one. */
export function nearestDatedSpan(spans: readonly GroupSpan[], date: string): GroupSpan | null {
  const want = dateOrdinal(date);
  let same: GroupSpan | null = null;
  let earlier: GroupSpan | null = null;
  let later: GroupSpan | null = null;
  let earlierAt = -Infinity;
  let laterAt = Infinity;
  for (const s of spans) {
    if (s.comp || s.date === undefined) continue;
    const at = dateOrdinal(s.date);
    if (!Number.isFinite(at)) continue;
    if (at === want) {
      same ??= s;
    } else if (at < want && at > earlierAt) {
      earlier = s;
      earlierAt = at;
    } else if (at > want && at < laterAt) {
      later = s;
      laterAt = at;
    }
  }
  return same ?? earlier ?? later;
}

/** Moves the camera so that the anchored day keeps its screen x; the same camera when nothing moved. */
export function reanchorCamera(camera: TpoCamera, layout: ProfileLayout, anchor: Anchor): TpoCamera {
  const span =
    layout.groupSpans.find((s) => !s.comp && s.date === anchor.date) ??
    nearestDatedSpan(layout.groupSpans, anchor.date);
  if (span === null) return camera;
  const shift = span.x0 - anchor.x0;
  if (shift === 0) return camera;
  return { ...camera, tx: camera.tx - shift * camera.scale };
}

export type CameraUpdateMode = "refit" | "reanchor" | "keep";

/** What a camera does when new data arrives. */
export function cameraUpdateMode(autoFit: boolean, hasAnchor: boolean): CameraUpdateMode {
  return autoFit ? "refit" : hasAnchor ? "reanchor" : "keep";
}
