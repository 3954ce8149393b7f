// Defaults beside the chart window: the chart dataset record, the sample and the
// empty dataset, the colour adaptation of a whole profile style, the date and
// minute texts the chart labels with, the default reference and balance-map
// colours, and a few constants and switches of the chart window. Pure: no DOM,
// no React.

import { dayKeyBoundaryMinute, exchangeTimeZone, minuteOfDay } from "../analytics/exchangeTime";
import { WeakMemo } from "../analytics/profile";
import { sampleHistory, sampleSessions } from "../analytics/sample";
import type { Session, SessionWindowConfig } from "../analytics/sessions";
import type { Bar } from "../analytics/types";
import { FUTURES_CATALOG, priceDecimals } from "../market/contracts";
import { formatPrice } from "../market/format";
import { version as packageVersion } from "../package.json";
import type { ProfileStyle, VolumeColumnStyle } from "./style";
import { adaptColor, type ColorMode } from "./themes";

/** The one dataset a chart shows; replaced whole, never edited in place. */
export interface ChartDataset {
  readonly source: "sample" | "imported" | "tick";
  readonly feed?: "ib";
  readonly name: string;
  readonly sessions: readonly Session[];
  readonly window?: SessionWindowConfig;
  readonly warnings: readonly string[];
  readonly instrument: string;
}

/** The regular session 09:30-16:00 in New York (minutes of day in the named zone, despite the key names). */
export const rthWindow: SessionWindowConfig = Object.freeze({
  sessionStartMinuteUtc: 570,
  sessionEndMinuteUtc: 960,
  sessionZone: "America/New_York",
});

/** The sample history of a seed, as of `nowMs` (the clock is the caller's). */
export function sampleDataset(seed: number, nowMs: number): ChartDataset {
  const sessions = sampleSessions(seed, nowMs);
  return {
    source: "sample",
    name: `Sample · ${sessions.length} sessions`,
    sessions,
    window: rthWindow,
    warnings: [],
    instrument: "@ES#",
  };
}

/** Sessions of the sample a chart shows before the rest of its history is made: the recent fit's days and the one before. */
export const sampleFirstSessions = 6;

/**
 * The sample of a seed in two steps: `first` holds only its newest sessions (the
 * days a chart shows at its first fit) under the whole dataset's name, so the
 * chart paints them before the older days exist; `full()` makes the older days
 * and answers the whole dataset, whose newest sessions are `first`'s own objects.
 */
export function sampleDatasetInSteps(
  seed: number,
  nowMs: number,
): { readonly first: ChartDataset; full(): ChartDataset } {
  const history = sampleHistory(seed, nowMs, sampleFirstSessions);
  let full: ChartDataset | null = null;
  const datasetOf = (sessions: readonly Session[], count: number): ChartDataset => ({
    source: "sample",
    name: `Sample · ${count} sessions`,
    sessions,
    window: rthWindow,
    warnings: [],
    instrument: "@ES#",
  });
  return {
    first: datasetOf(history.recent, history.count),
    full: () => (full ??= datasetOf(history.all(), history.count)),
  };
}

/** The dataset of a chart that starts without a ticker: no sessions. */
export const emptyDataset: ChartDataset = Object.freeze({
  source: "sample",
  name: "No ticker",
  sessions: Object.freeze([]) as readonly Session[],
  window: rthWindow,
  warnings: Object.freeze([]) as readonly string[],
  instrument: "@ES#",
});

/** "<source>:<name>": the key under which the canvas remembers its camera. */
export function datasetKeyOf(dataset: Pick<ChartDataset, "source" | "name">): string {
  return `${dataset.source}:${dataset.name}`;
}

/** A trading-day key YYYY-MM-DD as M/D/YY; anything without three dash-separated parts unchanged. */
export function shortUsDate(key: string): string {
  const parts = key.split("-");
  if (parts.length !== 3) return key;
  const [y, m, d] = parts;
  return `${Number(m)}/${Number(d)}/${y.slice(-2)}`;
}

/** Epoch milliseconds of UTC midnight of an M/D/YY date in year 2000 + YY; NaN when a part is missing or zero. */
export function shortUsDateToUtcMs(text: string): number {
  const [m, d, y] = String(text)
    .split("/")
    .map((p) => Number(p));
  if (!m || !d || !Number.isFinite(y) || String(text).split("/").length < 3) return NaN;
  return Date.UTC(2000 + y, m - 1, d);
}

/** "HH:MM" of a minute of the day. */
export function formatHhmm(minute: number): string {
  const m = ((Math.floor(minute) % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
}

/** Hours x 60 + minutes of "H:M"; a missing or non-numeric part counts 0. */
export function parseHhmm(text: string): number {
  const [h, m] = String(text).split(":");
  const n = (part: string | undefined) => {
    const v = parseInt(part ?? "", 10);
    return Number.isFinite(v) ? v : 0;
  };
  return n(h) * 60 + n(m);
}

/**
 * How many leading bars of a session lie before a minute of the day, both counted
 * from the 16:00 day boundary in exchange time; at least 1 (where a replay starts).
 */
export function firstBarIndexAtMinute(bars: readonly Bar[], minute: number): number {
  const fromBoundary = (m: number) => (((m - dayKeyBoundaryMinute) % 1440) + 1440) % 1440;
  const target = fromBoundary(minute);
  let n = 0;
  while (n < bars.length && fromBoundary(minuteOfDay(bars[n].time, exchangeTimeZone)) < target) n++;
  return Math.max(1, n);
}

/** index + step kept within 1..n (n at least 1). */
export function stepReplayIndex(index: number, step: number, n: number): number {
  return Math.min(Math.max(1, n), Math.max(1, index + step));
}

/** The program's version, from its package record ("dev" without one). */
export const appVersion: string = typeof packageVersion === "string" && packageVersion !== "" ? packageVersion : "dev";

/** The step of hour-by-hour tick loading and of catching up with today's ticks. */
export const hourMs = 3_600_000;
/** Days of history topped up after a Rithmic live start that names no number of days. */
export const defaultLiveFillDays = 10;
/** The chart window's trading-tools controls are off and render nothing. */
export const tradingToolsOn = false;

export const csvHelpText =
  "A CSV of bars with a header row: time, open, high, low, close, volume (any order; Date/Time, Last, and Vol also work). Timestamps as dates, ISO strings, or epoch seconds.";

/** The roots a CSV import can be read as, labelled root, " · " and the tick size ("ES · 0.25"). */
export const csvImportRoots: readonly { readonly root: string; readonly label: string }[] = Object.freeze(
  FUTURES_CATALOG.map((e) => ({
    root: e.root,
    label: `${e.root} · ${formatPrice(e.tickSize, priceDecimals(e.tickSize))}`,
  })),
);
export const defaultCsvImportRoot = "ES";

export const cessationColor = "#a855f7";

/** The balance map's reset; an empty colour is the theme's muted text colour. */
export const defaultBalanceMapStyle = Object.freeze({
  bmShow: "all",
  bmFade: false,
  bmFillColor: "",
  bmFillOpacity: 0.09,
  bmEdgeColor: "",
  bmEdgeWidth: 0,
  bmRangeColor: "",
  bmRangeWidth: 1,
} as const);

/** The insights panel's width and its limits, pixels. */
export const crowsNestWidth = 288;
export const crowsNestMinWidth = 240;
export const crowsNestMaxWidth = 560;

/** The style keys whose colours follow the chart mode. */
export const themedColorKeys = Object.freeze([
  "cVolHigh",
  "cVolMid",
  "cVolLow",
  "cLetter",
  "cSingle",
  "cOut",
  "vaEdgeColor",
  "vaFillColor",
  "cIb",
  "cOpen",
  "cClose",
  "cBuyTail",
  "cSellTail",
  "cSingles",
  "cHalfback",
  "vpocColor",
  "tpocColor",
  "tpocTrailColor",
  "tpocLineColor",
  "cVolPos",
  "cVolNeg",
  "cDataHigh",
  "cDataMid",
  "cDataLow",
  "cDataPos",
  "cDataNeg",
  "cCpHigh",
  "cCpMid",
  "cCpLow",
  "cTpoHigh",
  "cTpoMid",
  "cTpoLow",
] as const satisfies readonly (keyof ProfileStyle)[]);

/** The volume-column keys whose colours follow the chart mode. */
export const volumeColumnColorKeys = Object.freeze([
  "cVolPos",
  "cVolNeg",
  "cHigh",
  "cMid",
  "cLow",
  "cVol",
  "cellNumberColor",
  "pocColor",
  "cellPosColor",
  "cellNegColor",
] as const satisfies readonly (keyof VolumeColumnStyle)[]);

const adaptedStyles = new WeakMemo<ProfileStyle, ProfileStyle>();

/**
 * A style with its colours adapted to the chart mode: the style itself in dark
 * mode, else one adapted copy per style value and mode (absent colours stay absent).
 */
export function adaptStyle(style: ProfileStyle, mode: ColorMode | string): ProfileStyle {
  if (mode !== "light" && mode !== "grey") return style;
  return adaptedStyles.get(style, mode, () => {
    const out: Record<string, unknown> = { ...style };
    for (const k of themedColorKeys) {
      const v = style[k];
      if (typeof v === "string") out[k] = adaptColor(v, mode);
    }
    if (style.volumes !== undefined) {
      out.volumes = style.volumes.map((col) => {
        const copy: Record<string, unknown> = { ...col };
        for (const k of volumeColumnColorKeys) {
          const v = col[k];
          if (typeof v === "string") copy[k] = adaptColor(v, mode);
        }
        return copy as VolumeColumnStyle;
      });
    }
    return out as ProfileStyle;
  });
}
