// How the TPO chart draws: the per-set profile style with its volume columns,
// the chart-wide display options, and the small rules that turn them into
// drawing values (volume columns, tier colours, label sizes, the live price
// line). Pure: no DOM, no React.

import { WeakMemo } from "../analytics/profile";

export type PartId = "data" | "volume" | "footprint" | "tpo" | "cp" | "cpdata" | "expanded";
export type TpoColorScheme = "tolvane" | "classic" | "volume";
export type VolumeMode = "total" | "delta" | "bidask";
export type BidAskLayout = "mirror" | "stacked";
export type LineStyle = "solid" | "dashed" | "dotted";
export type SplitSize = "session" | "60m" | "30m" | "15m" | "5m";

/** One volume column of a profile column; a footprint is a column with `footprint` set. */
export interface VolumeColumnStyle {
  readonly mode?: VolumeMode;
  readonly bidAskLayout?: BidAskLayout;
  readonly cVolPos?: string;
  readonly cVolNeg?: string;
  readonly width?: number;
  readonly gamma?: number;
  readonly mirror?: boolean;
  readonly split?: SplitSize;
  readonly splitGap?: number;
  readonly cellNumbers?: "off" | VolumeMode;
  readonly cellNumberColor?: string;
  readonly cellNumbersFull?: boolean;
  readonly cellSignColors?: boolean;
  readonly cellPosColor?: string;
  readonly cellNegColor?: string;
  readonly footprint?: boolean;
  readonly imbalanceOn?: boolean;
  readonly imbalanceRatioPct?: number;
  readonly imbalanceFloor?: number;
  readonly footerOn?: boolean;
  readonly footerDelta?: boolean;
  readonly footerVolume?: boolean;
  readonly footerCumDelta?: boolean;
  readonly pocOutline?: boolean;
  readonly pocColor?: string;
  readonly barsOff?: boolean;
  readonly tiered?: boolean;
  readonly cHigh?: string;
  readonly cMid?: string;
  readonly cLow?: string;
  readonly cVol?: string;
  readonly tierTopPct?: number;
  readonly tierBotPct?: number;
}

/** A volume column with every fallback resolved (`volumeColumns`). */
export interface VolumeColumn extends VolumeColumnStyle {
  readonly mode: VolumeMode;
  readonly bidAskLayout: BidAskLayout;
  readonly cVolPos: string;
  readonly cVolNeg: string;
  readonly width: number;
  readonly gamma: number;
  readonly mirror: boolean;
  readonly tiered: boolean;
  readonly cHigh: string;
  readonly cMid: string;
  readonly cLow: string;
  readonly tierTopPct: number;
  readonly tierBotPct: number;
}

/** How one profile set's columns are drawn. Every field may be absent in a stored style. */
export interface ProfileStyle {
  readonly objectOrder?: readonly string[];
  readonly objectGap?: number;
  readonly showTpo?: boolean;
  readonly showVolume?: boolean;
  readonly showData?: boolean;
  readonly showCurrentVol?: boolean;
  readonly showCpData?: boolean;
  readonly showExpanded?: boolean;
  readonly expandRecentDays?: number;
  // letters
  readonly tpoColorScheme?: TpoColorScheme;
  readonly letterScale?: number;
  readonly letterSpacing?: number;
  readonly blockMode?: boolean;
  readonly cLetter?: string;
  readonly cSingle?: string;
  readonly cOut?: string;
  readonly cTpoHigh?: string;
  readonly cTpoMid?: string;
  readonly cTpoLow?: string;
  readonly tpoTierTopPct?: number;
  readonly tpoTierBotPct?: number;
  readonly showTpoc?: boolean;
  readonly tpocColor?: string;
  readonly tpocTrailColor?: string;
  // volume (single-column fields)
  readonly volumes?: readonly VolumeColumnStyle[];
  readonly volMode?: VolumeMode;
  readonly bidAskLayout?: BidAskLayout;
  readonly cVolPos?: string;
  readonly cVolNeg?: string;
  readonly volWidth?: number;
  readonly volGamma?: number;
  readonly mirrorVolume?: boolean;
  readonly tierVolume?: boolean;
  readonly cVolHigh?: string;
  readonly cVolMid?: string;
  readonly cVolLow?: string;
  readonly tierTopPct?: number;
  readonly tierBotPct?: number;
  // value area and point-of-control lines
  readonly showValueArea?: boolean;
  readonly vaFillColor?: string;
  readonly vaFillOpacity?: number;
  readonly vaEdgeColor?: string;
  readonly vaEdgeWidth?: number;
  readonly valueAreaMetric?: "tpo" | "volume";
  readonly showPoc?: boolean;
  readonly vpocColor?: string;
  readonly vpocWidth?: number;
  readonly vpocStyle?: LineStyle;
  readonly vpocOpacity?: number;
  readonly showTpocLine?: boolean;
  readonly tpocLineColor?: string;
  readonly tpocLineWidth?: number;
  readonly tpocLineStyle?: LineStyle;
  readonly tpocLineOpacity?: number;
  // marks
  readonly showIb?: boolean;
  readonly cIb?: string;
  readonly showOpen?: boolean;
  readonly cOpen?: string;
  readonly openSize?: number;
  readonly showClose?: boolean;
  readonly cClose?: string;
  readonly closeSize?: number;
  readonly showBuyTail?: boolean;
  readonly showSellTail?: boolean;
  readonly cBuyTail?: string;
  readonly cSellTail?: string;
  readonly showSingles?: boolean;
  readonly cSingles?: string;
  readonly showHalfback?: boolean;
  readonly cHalfback?: string;
  readonly halfbackStyle?: LineStyle;
  readonly halfbackWidth?: number;
  readonly halfbackOpacity?: number;
  readonly expandHalfback?: boolean;
  // data numbers and the current period
  readonly dataMode?: VolumeMode;
  readonly volNumberFull?: boolean;
  readonly dataTiered?: boolean;
  readonly cDataHigh?: string;
  readonly cDataMid?: string;
  readonly cDataLow?: string;
  readonly dataTierTopPct?: number;
  readonly dataTierBotPct?: number;
  readonly cDataPos?: string;
  readonly cDataNeg?: string;
  readonly cpNumberFull?: boolean;
  readonly cpTiered?: boolean;
  readonly cCpHigh?: string;
  readonly cCpMid?: string;
  readonly cCpLow?: string;
  readonly cpTierTopPct?: number;
  readonly cpTierBotPct?: number;
  /**
   * What the last "Paint from set color" overwrote, per key it writes (null: the key
   * was absent); present only until that paint is undone.
   */
  readonly stampUndo?: Readonly<Record<string, unknown>>;
  /** Legacy: how a stored style's colours relate to its set (resolved when sets are loaded). */
  readonly colorMode?: string;
}

/** The chart-wide display settings of a chart window. */
export interface DisplayOptions {
  readonly vScale?: number;
  readonly tickMult?: number;
  readonly dateAxis?: "top" | "bottom" | "both";
  readonly priceAxisScale?: number;
  readonly priceAxisDense?: boolean;
  readonly priceAxisColor?: string;
  readonly crosshairVertical?: boolean;
  readonly currentPriceLineHidden?: boolean;
  readonly currentPriceLineColor?: string;
  readonly currentPriceLineWidth?: number | string;
  readonly currentPriceLineStyle?: LineStyle;
  readonly refTextSize?: number;
  readonly refTextFixed?: boolean;
  readonly drawTextSize?: number;
  readonly drawTextFixed?: boolean;
  readonly measureSide?: "left" | "right";
  readonly measurePlace?: "above" | "below";
  readonly proportionalZoom?: boolean;
  readonly showVolume?: boolean;
  readonly showValueArea?: boolean;
  readonly tierVolume?: boolean;
  readonly tpoColorScheme?: TpoColorScheme;
  readonly blockMode?: boolean;
  readonly showOvernight?: boolean;
  // Carried by stored records and looks; nothing draws from them.
  readonly showLetters?: boolean;
  readonly showInitialBalance?: boolean;
  readonly showVolumeNumbers?: boolean;
  readonly showHalfback?: boolean;
  readonly showMarkers?: boolean;
  readonly showTpoc?: boolean;
  readonly showVpoc?: boolean;
  readonly showExpanded?: boolean;
  readonly showCurrentPeriodVolume?: boolean;
  readonly [extra: string]: unknown;
}

export const defaultObjectOrder: readonly PartId[] = Object.freeze([
  "data",
  "volume",
  "footprint",
  "tpo",
  "cp",
  "cpdata",
  "expanded",
]);

/**
 * A style with a patch laid over it; a key the patch sets to undefined is removed,
 * so a style edit can take a colour back to "absent" (the theme's or the default's).
 */
export function mergeStylePatch(style: ProfileStyle, patch: Partial<ProfileStyle>): ProfileStyle {
  const out: Record<string, unknown> = { ...style };
  for (const [k, v] of Object.entries(patch)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out as ProfileStyle;
}

/** The style a column without a style of its own starts from (see `styleForColumn`). */
export const profileStyleDefaults: ProfileStyle = Object.freeze({
  objectOrder: defaultObjectOrder,
  objectGap: 1,
  showTpo: true,
  showVolume: true,
  showData: false,
  showCurrentVol: false,
  showCpData: false,
  showExpanded: false,
  tpoColorScheme: "classic",
  letterScale: 1,
  letterSpacing: 1,
  blockMode: false,
  volWidth: 1,
  volGamma: 0.55,
  mirrorVolume: false,
  tierVolume: true,
  cVolHigh: "#ff0000",
  cVolMid: "#ff2ea8",
  cVolLow: "#f0f0f0",
  showValueArea: false,
  vaFillColor: "#2f6fdf",
  vaFillOpacity: 0.12,
  vaEdgeColor: "#2f6fdf",
  vaEdgeWidth: 1,
  showPoc: false,
  showIb: false,
  cIb: "#00c853",
  showOpen: false,
  cOpen: "#00c853",
  showClose: false,
  cClose: "#00c853",
  showBuyTail: false,
  showSellTail: false,
  cBuyTail: "#00c853",
  cSellTail: "#ff1744",
  showSingles: false,
  cSingles: "#ffff00",
  showHalfback: false,
  cHalfback: "#ffffff",
  expandHalfback: false,
  volNumberFull: false,
  cpNumberFull: false,
});

/** A volume column as the style panel adds it. */
export const defaultVolumeStyle: VolumeColumnStyle = Object.freeze({
  mode: "total",
  bidAskLayout: "mirror",
  cVolPos: "#00c853",
  cVolNeg: "#ff1744",
  width: 1,
  gamma: 0.55,
  mirror: false,
  tiered: true,
  cHigh: "#ff0000",
  cMid: "#ff2ea8",
  cLow: "#f0f0f0",
  tierTopPct: 30,
  tierBotPct: 30,
});

/** The footprint column as the style panel adds it. */
export const footprintVolumeStyle: VolumeColumnStyle = Object.freeze({
  ...defaultVolumeStyle,
  mode: "bidask",
  bidAskLayout: "stacked",
  split: "5m",
  width: 2,
  cellNumbers: "bidask",
  footprint: true,
  imbalanceOn: true,
  footerOn: true,
  pocOutline: true,
});

export const defaultDisplayOptions: DisplayOptions = Object.freeze({
  vScale: 1,
  tickMult: 1,
  priceAxisScale: 1,
  priceAxisDense: false,
  refTextSize: 12,
  proportionalZoom: false,
  showVolume: true,
  showValueArea: true,
  tierVolume: false,
  tpoColorScheme: "tolvane",
  blockMode: false,
  showOvernight: true,
  showLetters: true,
  showInitialBalance: true,
  showVolumeNumbers: true,
  showHalfback: false,
  showMarkers: false,
  showTpoc: true,
  showVpoc: false,
  showExpanded: false,
  showCurrentPeriodVolume: true,
});

const columnDefaults = new WeakMemo<DisplayOptions, ProfileStyle>();

/**
 * The style of a column without a style of its own: the defaults, with the volume,
 * tier and value-area switches and the letter scheme from the display options
 * (a display without a scheme: "classic"). One object per display value.
 */
export function styleForColumn(style: ProfileStyle | undefined, display: DisplayOptions): ProfileStyle {
  if (style !== undefined) return style;
  return columnDefaults.get(display, "", () =>
    Object.freeze({
      ...profileStyleDefaults,
      showVolume: display.showVolume ?? profileStyleDefaults.showVolume,
      tierVolume: display.tierVolume ?? profileStyleDefaults.tierVolume,
      showValueArea: display.showValueArea ?? profileStyleDefaults.showValueArea,
      tpoColorScheme: display.tpoColorScheme ?? "classic",
    }),
  );
}

// ---------------------------------------------------------------------------
// Volume columns

interface VolumeColumnList {
  readonly all: readonly VolumeColumn[];
  /** The columns without `footprint`, in order. */
  readonly plain: readonly VolumeColumn[];
  /** The first column with `footprint`. */
  readonly footprint: VolumeColumn | undefined;
}

const volumeColumnMemo = new WeakMap<ProfileStyle, VolumeColumnList>();

function pick<T>(entry: T | undefined, styleField: T | undefined, fallback: T): T {
  return entry !== undefined ? entry : styleField !== undefined ? styleField : fallback;
}

function resolveColumn(entry: VolumeColumnStyle, s: ProfileStyle): VolumeColumn {
  return {
    ...entry,
    mode: pick(entry.mode, s.volMode, "total"),
    bidAskLayout: pick(entry.bidAskLayout, s.bidAskLayout, "mirror"),
    cVolPos: pick(entry.cVolPos, s.cVolPos, "#00c853"),
    cVolNeg: pick(entry.cVolNeg, s.cVolNeg, "#ff1744"),
    width: pick(entry.width, s.volWidth, 1),
    gamma: pick(entry.gamma, s.volGamma, 0.55),
    mirror: pick(entry.mirror, s.mirrorVolume, false),
    tiered: pick(entry.tiered, s.tierVolume, true),
    cHigh: pick(entry.cHigh, s.cVolHigh, "#ff0000"),
    cMid: pick(entry.cMid, s.cVolMid, "#ff2ea8"),
    cLow: pick(entry.cLow, s.cVolLow, "#f0f0f0"),
    tierTopPct: pick(entry.tierTopPct, s.tierTopPct, 30),
    tierBotPct: pick(entry.tierBotPct, s.tierBotPct, 30),
  };
}

function columnListOf(style: ProfileStyle): VolumeColumnList {
  let list = volumeColumnMemo.get(style);
  if (list === undefined) {
    const entries = style.volumes !== undefined && style.volumes.length > 0 ? style.volumes : [{}];
    const all = entries.map((e) => resolveColumn(e ?? {}, style));
    list = { all, plain: all.filter((c) => !c.footprint), footprint: all.find((c) => c.footprint) };
    volumeColumnMemo.set(style, list);
  }
  return list;
}

/** The volume columns of a style, computed once per style value. */
export function volumeColumns(style: ProfileStyle): readonly VolumeColumn[] {
  return columnListOf(style).all;
}

/** The plain (not footprint) volume columns of a style. */
export function plainVolumeColumns(style: ProfileStyle): readonly VolumeColumn[] {
  return columnListOf(style).plain;
}

/** The footprint column of a style: the first column marked as one. */
export function footprintColumn(style: ProfileStyle): VolumeColumn | undefined {
  return columnListOf(style).footprint;
}

/** Gamma as used: 0 or not a positive number counts 0.55. */
export function gammaOf(g: number | undefined): number {
  return typeof g === "number" && g > 0 && g < Infinity ? g : 0.55;
}

// ---------------------------------------------------------------------------
// Tiers

export interface TierCuts {
  readonly hi: number;
  readonly lo: number;
}

function pct(v: number | undefined, fallback: number): number {
  const n = typeof v === "number" && Number.isFinite(v) ? v : fallback;
  return Math.min(100, Math.max(0, n));
}

/** Cuts from a top and a bottom percentage (each 0..100; absent 30). */
export function tierCuts(topPct?: number, botPct?: number): TierCuts {
  const lo = pct(botPct, 30) / 100;
  return { hi: Math.max(lo, 1 - pct(topPct, 30) / 100), lo };
}

export interface TierColors {
  readonly high: string;
  readonly mid: string;
  readonly low: string;
}

/** Count of values in an ascending list at or below v. */
export function countAtOrBelow(sorted: ArrayLike<number>, v: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] <= v) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The tier colour of a value among all values of its kind (ascending): the share
 * of values at or below it, at least hi the high colour, at least lo the mid
 * colour, else the low colour; an empty list gives the low colour.
 */
export function volumeTierColor(v: number, sorted: ArrayLike<number>, colors: TierColors, cuts: TierCuts): string {
  const n = sorted.length;
  if (n === 0) return colors.low;
  const share = countAtOrBelow(sorted, v) / n;
  return share >= cuts.hi ? colors.high : share >= cuts.lo ? colors.mid : colors.low;
}

// ---------------------------------------------------------------------------
// Display rules

/** The squeeze as the canvas uses it: 0.25..1 (absent 1). */
export function squeezeOf(display: DisplayOptions): number {
  const v = display.vScale;
  return typeof v === "number" && Number.isFinite(v) ? Math.min(1, Math.max(0.25, v)) : 1;
}

/** The tick multiplier as used: rounded, at least 1 (absent 1). */
export function tickMultOf(display: DisplayOptions): number {
  const m = display.tickMult;
  return typeof m === "number" && Number.isFinite(m) ? Math.max(1, Math.round(m)) : 1;
}

/** World pixels per price unit: 40 x squeeze / tick multiplier. */
export function pricePxOf(display: DisplayOptions): number {
  return (40 * squeezeOf(display)) / tickMultOf(display);
}

/** The smallest zoomed label: the size level-line labels have at zoom 1, still readable at a fitted zoom. */
export const minZoomedLabelPx = 9;

function labelSize(size: number | undefined, fixed: boolean | undefined, scale: number): number {
  const base = typeof size === "number" && Number.isFinite(size) ? size : 12;
  // A fitted view of many days has a scale far below 1: the label follows the
  // zoom down to the floor, not into unreadable specks.
  return fixed ? base : Math.max(minZoomedLabelPx, base * scale);
}

/** Font size of reference labels at a camera scale. */
export function refLabelSize(display: DisplayOptions, scale: number): number {
  return labelSize(display.refTextSize, display.refTextFixed, scale);
}

/** Label size of level drawings at a camera scale. */
export function drawLabelSize(display: DisplayOptions, scale: number): number {
  return labelSize(display.drawTextSize ?? display.refTextSize, display.drawTextFixed, scale);
}

export interface PriceLineLook {
  readonly shown: boolean;
  readonly color: string;
  readonly width: number;
  readonly dash: readonly number[];
  /** Text colour of the price tag on the axis. */
  readonly tagText: string;
}

const SHORT_OR_LONG_HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/** The look of the live price line from the display options. */
export function priceLineLook(display: DisplayOptions): PriceLineLook {
  const color = display.currentPriceLineColor ?? "#e8b04b";
  const raw = Number(display.currentPriceLineWidth ?? 1.5);
  const w = Math.min(4, Math.max(1, Number.isFinite(raw) ? raw : 1.5));
  const style = display.currentPriceLineStyle;
  const dash = style === "dashed" ? [4 * w, 3 * w] : style === "dotted" ? [w, 2 * w] : [];
  let tagText = "#1a1a1a";
  const hex = SHORT_OR_LONG_HEX.exec(color.trim());
  if (hex) {
    let h = hex[1];
    if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
    const brightness = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
    tagText = brightness > 0.5 ? "#1a1a1a" : "#ffffff";
  }
  return { shown: !display.currentPriceLineHidden, color, width: w, dash, tagText };
}
