// A grid cell's look: the sparse record the cell stores (only what the user set),
// reading a stored one back, and resolving it into complete render settings from
// the preset's theme, grey-adapted in grey mode.

import { adaptColor, adaptTheme, chartThemes, type ChartTheme, type ThemeId } from "../../../chart/themes";
import type { CandleStyle } from "../../series";

export type LinePattern = "solid" | "dashed" | "dotted";
export type GridPreset = ThemeId;

export interface GridAppearance {
  readonly preset?: GridPreset;
  readonly mode?: "normal" | "grey";
  readonly bgType?: "solid" | "gradient";
  readonly bgColor?: string;
  readonly bgColor2?: string;
  readonly gridH?: boolean;
  readonly gridV?: boolean;
  readonly gridHColor?: string;
  readonly gridVColor?: string;
  readonly crosshairColor?: string;
  readonly crosshairDash?: LinePattern;
  readonly candleBody?: boolean;
  readonly candleBorders?: boolean;
  readonly candleWick?: boolean;
  readonly bodyUp?: string;
  readonly bodyDown?: string;
  readonly borderUp?: string;
  readonly borderDown?: string;
  readonly wickUp?: string;
  readonly wickDown?: string;
  readonly candleByPrevClose?: boolean;
  readonly scaleLog?: boolean;
  readonly pricePrecision?: number;
  readonly priceAuto?: boolean;
  readonly lastPriceLine?: boolean;
  readonly lastPriceColor?: string;
  readonly lastPriceWidth?: number;
  readonly lastPriceStyle?: LinePattern;
  readonly axisSide?: "left" | "right";
  readonly marginTop?: number;
  readonly marginBottom?: number;
  readonly showLegend?: boolean;
  readonly showIndicatorTags?: boolean;
  readonly showOhlc?: boolean;
  readonly clock?: "24h" | "12h";
  readonly dateFmt?: "mdy" | "dmy" | "iso";
  readonly watermark?: boolean;
  readonly watermarkOpacity?: number;
  readonly futureBars?: number;
}

export type GridAppearanceKey = keyof GridAppearance;

/** The presets in the panel's order. */
export const gridThemePresets: readonly { readonly id: GridPreset; readonly label: string }[] = Object.freeze([
  { id: "dark", label: "Dark" },
  { id: "calm", label: "Calm" },
  { id: "cb", label: "Colorblind" },
]);

export interface CanvasLook {
  readonly bgType: "solid" | "gradient";
  readonly bgColor: string;
  readonly bgColor2: string;
  readonly gridH: boolean;
  readonly gridV: boolean;
  readonly gridHColor: string;
  readonly gridVColor: string;
  readonly crosshairColor: string;
  readonly crosshairDash: LinePattern;
}

export interface ScaleLook {
  readonly log: boolean;
  readonly precision: "auto" | number;
  readonly lastPrice: boolean;
  readonly lastPriceColor: string | null;
  readonly lastPriceWidth: number;
  readonly lastPriceDash: LinePattern;
  readonly axisLeft: boolean;
}

export interface PolishLook {
  readonly marginTop: number;
  readonly marginBottom: number;
  readonly legend: boolean;
  readonly indicatorTags: boolean;
  readonly ohlc: boolean;
  readonly clock: "24h" | "12h";
  readonly dateFmt: "mdy" | "dmy" | "iso";
  readonly watermark: boolean;
  readonly watermarkOpacity: number;
  readonly futureBars: number;
}

export interface GridRenderSettings {
  readonly theme: ChartTheme;
  readonly grey: boolean;
  readonly canvas: CanvasLook;
  readonly candles: CandleStyle;
  readonly scale: ScaleLook;
  readonly polish: PolishLook;
}

// ---------------------------------------------------------------------------
// Reading a stored record

const enums: Partial<Record<GridAppearanceKey, readonly string[]>> = {
  preset: ["dark", "calm", "cb"],
  mode: ["normal", "grey"],
  bgType: ["solid", "gradient"],
  crosshairDash: ["solid", "dashed", "dotted"],
  lastPriceStyle: ["solid", "dashed", "dotted"],
  axisSide: ["left", "right"],
  clock: ["24h", "12h"],
  dateFmt: ["mdy", "dmy", "iso"],
};

const flags: readonly GridAppearanceKey[] = [
  "gridH",
  "gridV",
  "candleBody",
  "candleBorders",
  "candleWick",
  "candleByPrevClose",
  "scaleLog",
  "priceAuto",
  "lastPriceLine",
  "showLegend",
  "showIndicatorTags",
  "showOhlc",
  "watermark",
];

export const gridColorKeys = [
  "bgColor",
  "bgColor2",
  "gridHColor",
  "gridVColor",
  "crosshairColor",
  "bodyUp",
  "bodyDown",
  "borderUp",
  "borderDown",
  "wickUp",
  "wickDown",
  "lastPriceColor",
] as const satisfies readonly GridAppearanceKey[];

/** Numeric keys: [lowest, highest, rounded]. */
const numbers: Partial<Record<GridAppearanceKey, readonly [number, number, boolean]>> = {
  pricePrecision: [0, 8, true],
  lastPriceWidth: [1, 4, false],
  marginTop: [0, 40, false],
  marginBottom: [0, 40, false],
  watermarkOpacity: [0, 50, false],
  futureBars: [0, 200, true],
};

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The keys of a stored appearance that have their right form (numbers clamped); null when none has. */
export function normalizeGridAppearance(stored: unknown): GridAppearance | null {
  if (!isRecord(stored)) return null;
  const out: Record<string, unknown> = {};
  for (const [key, values] of Object.entries(enums)) {
    const v = stored[key];
    if (typeof v === "string" && values!.includes(v)) out[key] = v;
  }
  for (const key of flags) if (typeof stored[key] === "boolean") out[key] = stored[key];
  for (const key of gridColorKeys) if (typeof stored[key] === "string") out[key] = stored[key];
  for (const [key, [lo, hi, round]] of Object.entries(numbers) as [string, readonly [number, number, boolean]][]) {
    const v = stored[key];
    if (typeof v !== "number" || !Number.isFinite(v)) continue;
    out[key] = Math.min(hi, Math.max(lo, round ? Math.round(v) : v));
  }
  return Object.keys(out).length > 0 ? (out as GridAppearance) : null;
}

// ---------------------------------------------------------------------------
// Resolving

const patterns: ReadonlySet<string> = new Set(["solid", "dashed", "dotted"]);
const patternOf = (v: unknown): LinePattern =>
  typeof v === "string" && patterns.has(v) ? (v as LinePattern) : "dashed";
const numberOr = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

export function presetOf(a: GridAppearance | null | undefined): GridPreset {
  const p = a?.preset;
  return p === "calm" || p === "cb" ? p : "dark";
}

/**
 * The colour each colour key shows when the user has not set it, from the preset's
 * theme before any grey adaptation (the panel shows these too).
 */
export function defaultGridColors(
  a: GridAppearance | null | undefined,
): Record<(typeof gridColorKeys)[number], string> {
  const t = chartThemes[presetOf(a)];
  const bodyUp = a?.bodyUp ?? t.up;
  const bodyDown = a?.bodyDown ?? t.down;
  return {
    bgColor: t.bg,
    bgColor2: a?.bgColor ?? t.bg,
    gridHColor: t.grid,
    gridVColor: t.grid,
    crosshairColor: t.textMuted,
    bodyUp: t.up,
    bodyDown: t.down,
    borderUp: bodyUp,
    borderDown: bodyDown,
    wickUp: bodyUp,
    wickDown: bodyDown,
    lastPriceColor: t.up,
  };
}

/** The colour a key shows: the stored one, else its default (neither grey-adapted). */
export function shownGridColor(a: GridAppearance | null | undefined, key: (typeof gridColorKeys)[number]): string {
  return a?.[key] ?? defaultGridColors(a)[key];
}

export function resolveGridAppearance(a: GridAppearance | null | undefined): GridRenderSettings {
  const preset = presetOf(a);
  const grey = a?.mode === "grey";
  const adapt = (c: string) => (grey ? adaptColor(c, "grey") : c);
  const color = (key: (typeof gridColorKeys)[number]) => adapt(shownGridColor(a, key));
  const flag = (key: GridAppearanceKey, fallback: boolean) =>
    typeof a?.[key] === "boolean" ? (a[key] as boolean) : fallback;
  const width = numberOr(a?.lastPriceWidth, 1);
  const precision = a?.priceAuto === true ? "auto" : typeof a?.pricePrecision === "number" ? a.pricePrecision : 2;
  return {
    theme: grey ? adaptTheme(chartThemes[preset], "grey") : chartThemes[preset],
    grey,
    canvas: {
      bgType: a?.bgType === "gradient" ? "gradient" : "solid",
      bgColor: color("bgColor"),
      bgColor2: color("bgColor2"),
      gridH: flag("gridH", true),
      gridV: flag("gridV", true),
      gridHColor: color("gridHColor"),
      gridVColor: color("gridVColor"),
      crosshairColor: color("crosshairColor"),
      crosshairDash: patternOf(a?.crosshairDash),
    },
    candles: {
      body: flag("candleBody", true),
      borders: flag("candleBorders", true),
      wick: flag("candleWick", true),
      bodyUp: color("bodyUp"),
      bodyDown: color("bodyDown"),
      borderUp: color("borderUp"),
      borderDown: color("borderDown"),
      wickUp: color("wickUp"),
      wickDown: color("wickDown"),
      byPrevClose: flag("candleByPrevClose", false),
    },
    scale: {
      log: flag("scaleLog", false),
      precision,
      lastPrice: flag("lastPriceLine", true),
      lastPriceColor: typeof a?.lastPriceColor === "string" ? adapt(a.lastPriceColor) : null,
      lastPriceWidth: Math.min(4, Math.max(1, width)),
      lastPriceDash: patternOf(a?.lastPriceStyle),
      axisLeft: a?.axisSide === "left",
    },
    polish: {
      marginTop: numberOr(a?.marginTop, 4),
      marginBottom: numberOr(a?.marginBottom, 4),
      legend: flag("showLegend", true),
      indicatorTags: flag("showIndicatorTags", true),
      ohlc: flag("showOhlc", true),
      clock: a?.clock === "12h" ? "12h" : "24h",
      dateFmt: a?.dateFmt === "dmy" || a?.dateFmt === "iso" ? a.dateFmt : "mdy",
      watermark: flag("watermark", false),
      watermarkOpacity: numberOr(a?.watermarkOpacity, 8),
      futureBars: numberOr(a?.futureBars, 0),
    },
  };
}

// ---------------------------------------------------------------------------
// Line patterns

/** Dashes of crosshair, level and indicator lines. */
export function linePattern(p: LinePattern): number[] {
  return p === "dashed" ? [5, 3] : p === "dotted" ? [1, 3] : [];
}

/** Dashes of the current-price line, which scale with its width. */
export function lastPricePattern(p: LinePattern, width: number): number[] {
  return p === "dashed" ? [4 * width, 3 * width] : p === "dotted" ? [width, 2 * width] : [];
}

/** Render settings whose absent sections take their defaults from the given theme. */
export function completeRenderSettings(
  theme: ChartTheme,
  grey: boolean,
  given: Partial<Pick<GridRenderSettings, "canvas" | "candles" | "scale" | "polish">>,
): GridRenderSettings {
  const base = resolveGridAppearance(null);
  const t = theme;
  return {
    theme,
    grey,
    canvas: given.canvas ?? {
      ...base.canvas,
      bgColor: t.bg,
      bgColor2: t.bg,
      gridHColor: t.grid,
      gridVColor: t.grid,
      crosshairColor: t.textMuted,
    },
    candles: given.candles ?? {
      ...base.candles,
      bodyUp: t.up,
      bodyDown: t.down,
      borderUp: t.up,
      borderDown: t.down,
      wickUp: t.up,
      wickDown: t.down,
    },
    scale: given.scale ?? base.scale,
    polish: given.polish ?? base.polish,
  };
}
