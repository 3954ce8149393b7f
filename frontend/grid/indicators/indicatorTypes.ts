// The grid's 14 indicator types: the instance record a cell stores, the type and
// parameter tables, the colour palette and the small readers over them.

import { sessionRefLines, type SessionRefLine } from "./sessionLevels";

export type LineDash = "solid" | "dashed" | "dotted";

/** Per-line overrides of an instance; each field falls back separately. */
export interface LineStyle {
  readonly color?: string;
  readonly dash?: LineDash;
  readonly width?: number;
}

export interface IndicatorInstance {
  /** The type for single types; "<type>-<n>" for repeatable ones. */
  readonly id: string;
  readonly type: string;
  readonly length?: number;
  readonly params?: Readonly<Record<string, number>>;
  /** Main colour, "#rrggbb". */
  readonly color?: string;
  readonly styles?: Readonly<Record<string, LineStyle>>;
  /** VWAP: σ multiples shown, 1..5, ascending. */
  readonly bands?: readonly number[];
  /** Session levels shown, in table order. */
  readonly levels?: readonly string[];
}

export type IndicatorKind = "overlay" | "pane";

export interface IndicatorTypeDef {
  readonly type: string;
  readonly label: string;
  readonly short: string;
  readonly kind: IndicatorKind;
  readonly repeatable: boolean;
  readonly defaultLength: number | null;
  readonly hint: string | null;
}

const typeDef = (
  type: string,
  label: string,
  short: string,
  kind: IndicatorKind,
  repeatable: boolean,
  defaultLength: number | null,
  hint: string | null,
): IndicatorTypeDef => Object.freeze({ type, label, short, kind, repeatable, defaultLength, hint });

/** The indicator types in menu order. */
export const indicatorTypes: readonly IndicatorTypeDef[] = Object.freeze([
  typeDef("vwap", "VWAP", "VWAP", "overlay", false, null, "session · σ bands · intraday"),
  typeDef("ema", "EMA", "EMA", "overlay", true, 9, null),
  typeDef("sma", "SMA", "SMA", "overlay", true, 20, null),
  typeDef("bollinger", "Bollinger Bands", "BB", "overlay", true, 20, null),
  typeDef("keltner", "Keltner Channels", "KC", "overlay", true, 20, "EMA basis ± mult × ATR"),
  typeDef("supertrend", "Supertrend", "ST", "overlay", true, 10, "ATR flip-line · trend colour"),
  typeDef("levels", "Session levels", "Levels", "overlay", false, null, "prior-day / overnight / open / IB · intraday"),
  typeDef("volume", "Volume", "Vol", "pane", false, null, "per-bar volume columns"),
  typeDef("volumeDelta", "Volume delta", "Δ vol", "pane", false, null, "histogram · approx (no bid/ask)"),
  typeDef("cvd", "Cumulative delta (CVD)", "CVD", "pane", false, null, "running total · approx"),
  typeDef("rsi", "RSI", "RSI", "pane", false, null, "Wilder · overbought / oversold"),
  typeDef("stoch", "Stochastic", "Stoch", "pane", false, null, "%K / %D · 80 / 20"),
  typeDef("macd", "MACD", "MACD", "pane", false, null, "line + signal + histogram"),
  typeDef("atr", "ATR", "ATR", "pane", false, null, "Wilder average true range"),
]);

const defs = new Map(indicatorTypes.map((d) => [d.type, d]));

export function indicatorDef(type: string): IndicatorTypeDef | undefined {
  return defs.get(type);
}

export function isIndicatorType(value: unknown): value is string {
  return typeof value === "string" && defs.has(value);
}

/** A type outside the table counts as a pane. */
export function indicatorKind(type: string): IndicatorKind {
  return defs.get(type)?.kind ?? "pane";
}

export function overlayIndicators<T extends IndicatorInstance>(list: readonly T[]): T[] {
  return list.filter((i) => indicatorKind(i.type) === "overlay");
}

export function paneIndicators<T extends IndicatorInstance>(list: readonly T[]): T[] {
  return list.filter((i) => indicatorKind(i.type) === "pane");
}

// ---------------------------------------------------------------------------
// Parameters

export interface NumberField {
  readonly kind: "number";
  readonly key: string;
  readonly label: string;
  readonly min: number;
  readonly max: number;
  readonly default: number;
  readonly step: number;
}

export interface LineField {
  readonly kind: "line";
  readonly key: string;
  readonly label: string;
  readonly color: string;
  readonly dash: LineDash;
}

export interface SigmaField {
  readonly kind: "sigma";
  readonly key: "bands";
  readonly label: string;
  readonly max: number;
}

export interface LevelSetField {
  readonly kind: "levelset";
  readonly key: "levels";
  readonly label: string;
  readonly options: readonly SessionRefLine[];
}

export type IndicatorParamField = NumberField | LineField | SigmaField | LevelSetField;

const num = (key: string, label: string, min: number, max: number, dflt: number, step = 1): NumberField =>
  Object.freeze({ kind: "number", key, label, min, max, default: dflt, step });
const line = (key: string, label: string, color: string, dash: LineDash = "solid"): LineField =>
  Object.freeze({ kind: "line", key, label, color, dash });
const guide = line("guide", "OB / OS guides", "#5a6472", "dashed");

/** The editor's fields of each type, in editor order. */
export const indicatorParams: Readonly<Record<string, readonly IndicatorParamField[]>> = Object.freeze({
  ema: [num("length", "Length", 1, 5000, 9), line("line", "Line", "#888888")],
  sma: [num("length", "Length", 1, 5000, 20), line("line", "Line", "#888888")],
  vwap: [
    Object.freeze({ kind: "sigma", key: "bands", label: "σ bands", max: 5 }) as SigmaField,
    line("line", "VWAP line", "#ffa500"),
    line("band", "σ band lines", "#ffa500", "dashed"),
  ],
  bollinger: [
    num("length", "Length", 1, 5000, 20),
    num("mult", "StdDev ×", 0.1, 10, 2, 0.5),
    line("basis", "Basis (mid)", "#888888"),
    line("upper", "Upper band", "#7aa2ff"),
    line("lower", "Lower band", "#7aa2ff"),
  ],
  keltner: [
    num("length", "EMA length", 1, 5000, 20),
    num("atrlen", "ATR length", 1, 1000, 10),
    num("mult", "ATR ×", 0.1, 10, 2, 0.5),
    line("basis", "Basis (mid)", "#888888"),
    line("upper", "Upper band", "#3ecf8e"),
    line("lower", "Lower band", "#3ecf8e"),
  ],
  atr: [num("length", "Length", 1, 1000, 14), line("line", "ATR line", "#3ecf8e")],
  supertrend: [
    num("length", "ATR length", 1, 1000, 10),
    num("mult", "ATR ×", 0.1, 20, 3, 0.5),
    line("up", "Uptrend line", "#3ecf8e"),
    line("down", "Downtrend line", "#e0564f"),
  ],
  rsi: [
    num("length", "Length", 1, 1000, 14),
    num("overbought", "Overbought", 1, 100, 70),
    num("oversold", "Oversold", 0, 99, 30),
    line("line", "RSI line", "#e8b04b"),
    guide,
  ],
  stoch: [
    num("length", "%K length", 1, 1000, 14),
    num("smooth", "%K smoothing", 1, 500, 3),
    num("dlen", "%D length", 1, 500, 3),
    num("overbought", "Overbought", 1, 100, 80),
    num("oversold", "Oversold", 0, 99, 20),
    line("k", "%K line", "#35c5d8"),
    line("d", "%D line", "#e8b04b"),
    guide,
  ],
  macd: [
    num("fast", "Fast", 1, 1000, 12),
    num("slow", "Slow", 1, 2000, 26),
    num("signal", "Signal", 1, 1000, 9),
    line("macd", "MACD line", "#35c5d8"),
    line("signalLine", "Signal line", "#e8b04b"),
  ],
  levels: [
    Object.freeze({ kind: "levelset", key: "levels", label: "Levels", options: sessionRefLines }) as LevelSetField,
  ],
  volume: [],
  volumeDelta: [],
  cvd: [],
});

/** The number fields of a type (none for an unknown type). */
export function numberFields(type: string): readonly NumberField[] {
  return (indicatorParams[type] ?? []).filter((f): f is NumberField => f.kind === "number");
}

// ---------------------------------------------------------------------------
// Colours and labels

export const indicatorPalette: readonly string[] = Object.freeze([
  "#35c5d8",
  "#7aa2ff",
  "#c77dff",
  "#e8b04b",
  "#3ecf8e",
  "#ff6ec7",
  "#d0d0d0",
  "#ff9e1b",
]);

/** Types that get a main colour from the palette. */
export const colouredIndicatorTypes: ReadonlySet<string> = new Set([
  "ema",
  "sma",
  "bollinger",
  "keltner",
  "rsi",
  "stoch",
  "macd",
  "atr",
]);

/** The palette colour for the next instance of a list: by how many instances have a colour. */
export function nextPaletteColor(list: readonly IndicatorInstance[]): string {
  const coloured = list.filter((i) => typeof i.color === "string").length;
  return indicatorPalette[coloured % indicatorPalette.length];
}

/** The line whose default colour is the instance's colour. */
export function primaryStyleKey(type: string): string {
  if (type === "macd") return "macd";
  if (type === "bollinger" || type === "keltner") return "basis";
  if (type === "stoch") return "k";
  return "line";
}

export const defaultLineWidth = 1.5;

const labelledByLength = new Set(["ema", "sma", "rsi", "stoch", "bollinger", "keltner", "supertrend", "atr"]);

/** "EMA 9", "BB 20", "RSI 14"; the short name for the others; the type for an unknown type. */
export function indicatorLabel(instance: IndicatorInstance): string {
  const d = defs.get(instance.type);
  if (!d) return instance.type;
  if (!labelledByLength.has(d.type)) return d.short;
  return `${d.short} ${instance.length ?? ""}`.trim();
}

/** The "length" parameter or a `params` entry, else the fallback. */
export function indicatorParam(instance: IndicatorInstance, key: string, fallback: number): number;
export function indicatorParam(instance: IndicatorInstance, key: string, fallback?: number): number | undefined;
export function indicatorParam(instance: IndicatorInstance, key: string, fallback?: number): number | undefined {
  const v = key === "length" ? instance.length : instance.params?.[key];
  return v ?? fallback;
}

/**
 * A finite number at or above the field's minimum, capped at its maximum and
 * rounded unless the field steps in fractions; anything else gives the default.
 */
export function clampIndicatorParam(value: unknown, field: NumberField): number {
  if (typeof value !== "number" || !Number.isFinite(value) || value < field.min) return field.default;
  const capped = Math.min(value, field.max);
  return field.step < 1 ? capped : Math.round(capped);
}
