// Chart colour themes, the colour parser and writer, and the adaptation of a
// colour (or a whole theme) to the chart's or the chrome's colour mode. Pure:
// no DOM, no React.

import { WeakMemo } from "../analytics/profile";

/** Colour adaptation of the chart or of the application chrome. */
export type ColorMode = "dark" | "light" | "grey";

/** The colour mode a stored value names; anything unknown is "dark". */
export function colorModeOf(value: unknown): ColorMode {
  return value === "light" || value === "grey" ? value : "dark";
}

/** A chart colour theme: a display name and 38 colour texts. */
export interface ChartTheme {
  readonly name: string;
  readonly bg: string;
  readonly panel: string;
  readonly border: string;
  readonly grid: string;
  readonly axis: string;
  readonly text: string;
  readonly textMuted: string;
  readonly poc: string;
  readonly pocGlow: string;
  readonly dynamicPoc: string;
  readonly vpoc: string;
  readonly vah: string;
  readonly val: string;
  readonly valueAreaFill: string;
  readonly valueAreaEdge: string;
  readonly ibBand: string;
  readonly ibEdge: string;
  readonly tpoIn: string;
  readonly tpoOut: string;
  readonly tpoSingle: string;
  readonly volumeBar: string;
  readonly volumeBarVa: string;
  readonly volHigh: string;
  readonly volMid: string;
  readonly volLow: string;
  readonly hvn: string;
  readonly mediumVol: string;
  readonly lvn: string;
  readonly vwap: string;
  readonly halfback: string;
  readonly buyTail: string;
  readonly sellTail: string;
  readonly overnightVol: string;
  readonly onVolHigh: string;
  readonly onVolMid: string;
  readonly onVolLow: string;
  readonly up: string;
  readonly down: string;
}

/** The colour fields of a theme (every field but `name`). */
export type ChartThemeColorKey = Exclude<keyof ChartTheme, "name">;

export const darkTheme: ChartTheme = Object.freeze({
  name: "Dark",
  bg: "#000000",
  panel: "#070707",
  border: "#1c1c1c",
  grid: "#141414",
  axis: "#3a3a3a",
  text: "#ffffff",
  textMuted: "#8a8a8a",
  poc: "#00ff36",
  pocGlow: "rgba(0, 255, 54, 0.25)",
  dynamicPoc: "#ffd700",
  vpoc: "#00d0d0",
  vah: "#3a86ff",
  val: "#3a86ff",
  valueAreaFill: "rgba(40, 90, 200, 0.10)",
  valueAreaEdge: "#2f6fdf",
  ibBand: "rgba(0, 200, 80, 0.06)",
  ibEdge: "#00c853",
  tpoIn: "#ffffff",
  tpoOut: "#7a7a7a",
  tpoSingle: "#ffff00",
  volumeBar: "rgba(245, 245, 245, 0.22)",
  volumeBarVa: "rgba(245, 245, 245, 0.45)",
  volHigh: "#ff0000",
  volMid: "#ff2ea8",
  volLow: "#f0f0f0",
  hvn: "#ff0000",
  mediumVol: "#ff2ea8",
  lvn: "#3a86ff",
  vwap: "#ffa500",
  halfback: "#ffffff",
  buyTail: "#00c853",
  sellTail: "#ff1744",
  overnightVol: "#00d0d0",
  onVolHigh: "#00008b",
  onVolMid: "#548dd4",
  onVolLow: "#ffffff",
  up: "#00c853",
  down: "#ff1744",
});

export const calmTheme: ChartTheme = Object.freeze({
  name: "Calm",
  bg: "#0a0e17",
  panel: "#111722",
  border: "#1d2737",
  grid: "#161e2b",
  axis: "#2a3647",
  text: "#d6deea",
  textMuted: "#8a97ab",
  poc: "#e8b04b",
  pocGlow: "rgba(232, 176, 75, 0.25)",
  dynamicPoc: "#ffd27a",
  vpoc: "#35c5d8",
  vah: "#7aa2ff",
  val: "#7aa2ff",
  valueAreaFill: "rgba(86, 130, 224, 0.13)",
  valueAreaEdge: "rgba(122, 162, 255, 0.45)",
  ibBand: "rgba(232, 176, 75, 0.07)",
  ibEdge: "rgba(200, 144, 47, 0.55)",
  tpoIn: "#cbd5e8",
  tpoOut: "#5d6b82",
  tpoSingle: "#f0556f",
  volumeBar: "rgba(53, 197, 216, 0.30)",
  volumeBarVa: "rgba(53, 197, 216, 0.55)",
  volHigh: "#e8b04b",
  volMid: "#35c5d8",
  volLow: "#5d6b82",
  hvn: "#e8b04b",
  mediumVol: "#c77dff",
  lvn: "#35c5d8",
  vwap: "#9d8cff",
  halfback: "#8a97ab",
  buyTail: "#3ecf8e",
  sellTail: "#f0556f",
  overnightVol: "#35c5d8",
  onVolHigh: "#00008b",
  onVolMid: "#548dd4",
  onVolLow: "#ffffff",
  up: "#3ecf8e",
  down: "#f0556f",
});

/** Dark with the colours that colour-blind viewers confuse replaced (blue and orange). */
export const colorblindTheme: ChartTheme = Object.freeze({
  ...darkTheme,
  name: "CB safe",
  poc: "#3ba6ff",
  pocGlow: "rgba(59, 166, 255, 0.25)",
  ibBand: "rgba(59, 166, 255, 0.06)",
  ibEdge: "#3ba6ff",
  volHigh: "#ff9e1b",
  volMid: "#b98cff",
  hvn: "#ff9e1b",
  mediumVol: "#b98cff",
  vwap: "#c77dff",
  buyTail: "#3ba6ff",
  sellTail: "#ff9e1b",
  up: "#3ba6ff",
  down: "#ff9e1b",
});

export type ThemeId = "dark" | "calm" | "cb";

export const chartThemes: Readonly<Record<ThemeId, ChartTheme>> = Object.freeze({
  dark: darkTheme,
  calm: calmTheme,
  cb: colorblindTheme,
});

/** The theme id a stored theme name selects: "calm" and "cb" as such, anything else "dark". */
export function themeIdOf(name: unknown): ThemeId {
  return name === "calm" || name === "cb" ? name : "dark";
}

export const chartThemeColorKeys: readonly ChartThemeColorKey[] = Object.freeze(
  Object.keys(darkTheme).filter((k) => k !== "name") as ChartThemeColorKey[],
);

// ---------------------------------------------------------------------------
// Colour values

/** A parsed colour: channels 0..255 as read (not rounded), alpha 0..1. */
export interface Rgba {
  readonly r: number;
  readonly g: number;
  readonly b: number;
  readonly a: number;
}

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTIONAL = /^rgba?\((.*)\)$/is;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

function decimal(text: string | undefined): number {
  const t = text?.trim();
  return t !== undefined && DECIMAL.test(t) ? Number(t) : NaN;
}

/**
 * Reads "#rgb", "#rrggbb", "#rrggbbaa", "rgb(...)" and "rgba(...)" (any letter case,
 * spaces around ignored); null for anything else. In the functional forms a missing or
 * unreadable channel counts 0 and a missing alpha 1.
 */
export function parseColor(text: unknown): Rgba | null {
  if (typeof text !== "string") return null;
  const s = text.trim();
  const hex = HEX.exec(s);
  if (hex) {
    let h = hex[1];
    if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
    const n = (i: number) => parseInt(h.slice(i, i + 2), 16);
    return { r: n(0), g: n(2), b: n(4), a: h.length === 8 ? n(6) / 255 : 1 };
  }
  const fn = FUNCTIONAL.exec(s);
  if (!fn) return null;
  const parts = fn[1].split(",");
  const channel = (i: number) => {
    const v = decimal(parts[i]);
    return Number.isNaN(v) ? 0 : v;
  };
  // An alpha that is given but unreadable would write "rgba(..., NaN)", which a
  // canvas ignores (the previous fill colour stays): it is read as opaque, and any
  // alpha outside 0..1 is held inside it.
  const alphaRead = parts.length > 3 ? decimal(parts[3]) : 1;
  const a = Number.isNaN(alphaRead) ? 1 : Math.min(1, Math.max(0, alphaRead));
  return { r: channel(0), g: channel(1), b: channel(2), a };
}

function byte(c: number): number {
  return Math.min(255, Math.max(0, Math.round(c)));
}

/** "#rrggbb" (lower case) for alpha 1 or more, else "rgba(r, g, b, a)" with a to 3 decimals. */
export function formatColor({ r, g, b, a }: Rgba): string {
  if (a >= 1) return "#" + [r, g, b].map((c) => byte(c).toString(16).padStart(2, "0")).join("");
  const alpha = String(Math.round(Math.max(0, a) * 1000) / 1000);
  return `rgba(${byte(r)}, ${byte(g)}, ${byte(b)}, ${alpha})`;
}

/** Largest spread between channels that still counts as a near-neutral colour in light mode. */
const NEUTRAL_SPREAD = 50;

/**
 * A colour adapted to a mode: "light" turns near-neutral colours around (255 - c),
 * "grey" gives every readable colour its grey of equal brightness, "dark" (and any
 * other mode) leaves it. Unreadable colours are unchanged; an empty text stays empty.
 */
export function adaptColor(color: string, mode: ColorMode | string): string {
  if (mode !== "light" && mode !== "grey") return color;
  if (typeof color !== "string" || color === "") return color;
  const c = parseColor(color);
  if (c === null) return color;
  if (mode === "light") {
    const spread = Math.max(c.r, c.g, c.b) - Math.min(c.r, c.g, c.b);
    if (spread > NEUTRAL_SPREAD) return color;
    return formatColor({ r: 255 - c.r, g: 255 - c.g, b: 255 - c.b, a: c.a });
  }
  const y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  return formatColor({ r: y, g: y, b: y, a: c.a });
}

const adaptedThemes = new WeakMemo<ChartTheme, ChartTheme>();

/** The theme itself in dark mode; otherwise a copy with every colour adapted (one copy per theme and mode). */
export function adaptTheme(theme: ChartTheme, mode: ColorMode | string): ChartTheme {
  if (mode !== "light" && mode !== "grey") return theme;
  return adaptedThemes.get(theme, mode, () => {
    const out: Record<string, string> = { name: theme.name };
    for (const [k, v] of Object.entries(theme)) if (k !== "name") out[k] = adaptColor(v, mode);
    return Object.freeze(out) as unknown as ChartTheme;
  });
}

const laidThemes = new WeakMemo<object, ChartTheme>();

/**
 * The chart window's effective theme: the chosen theme with the user's per-field
 * colours laid over it, adapted to the chart mode. Overrides for fields a theme does
 * not have, or that are not texts, are ignored. The same inputs answer the same
 * object, so that what is painted from it is not redone.
 */
export function effectiveChartTheme(
  themeName: unknown,
  overrides: Readonly<Record<string, unknown>> | null | undefined,
  chartMode: ColorMode | string,
): ChartTheme {
  const id = themeIdOf(themeName);
  const base = chartThemes[id];
  const theme = !overrides
    ? base
    : laidThemes.get(overrides, id, () => {
        const laid: Record<string, string> = { ...base };
        for (const key of chartThemeColorKeys) {
          const v = overrides[key];
          if (typeof v === "string" && v !== "") laid[key] = v;
        }
        return Object.freeze(laid) as unknown as ChartTheme;
      });
  return adaptTheme(theme, chartMode);
}

// ---------------------------------------------------------------------------
// Application chrome

/** The chrome's colour variables, always from the Dark theme and a few fixed accents. */
const shellColorSources: readonly (readonly [string, string])[] = [
  ["--color-abyss", darkTheme.bg],
  ["--color-deck", darkTheme.panel],
  ["--color-deck-2", darkTheme.bg],
  ["--color-swell", darkTheme.border],
  ["--color-mist", darkTheme.textMuted],
  ["--color-fog", darkTheme.text],
  ["--color-gold", "#e8b04b"],
  ["--color-brass", "#c8902f"],
  ["--color-sea", "#35c5d8"],
  ["--color-kelp", "#3ecf8e"],
  ["--color-blood", "#f0556f"],
];

/** The chrome's colour variables adapted to the shell mode, in a fixed order. */
export function shellCssVars(shellMode: ColorMode | string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, color] of shellColorSources) out[name] = adaptColor(color, shellMode);
  return out;
}
