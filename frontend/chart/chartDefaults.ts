// Defaults beside the chart window: the chart dataset record and the sample
// dataset, the colour adaptation of a whole profile style, and the short date
// form the chart labels days with. Pure: no DOM, no React.

import { WeakMemo } from "../analytics/profile";
import { sampleSessions } from "../analytics/sample";
import type { Session, SessionWindowConfig } from "../analytics/sessions";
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
