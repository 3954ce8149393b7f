// Profile sets: the record, the date groups that decide on which days a set is
// drawn, the style every set starts from, and the colour rules applied when
// stored sets are loaded. Pure: no DOM, no React.

import { defaultObjectOrder, type ProfileStyle, type VolumeColumnStyle } from "./style";

export type DateGroupId = "today" | "yesterday" | "thisWeek" | "thisMonth" | "everythingElse";

/** On which date groups a set is drawn; a missing key counts as shown. */
export type DisplayGroups = Partial<Record<DateGroupId, boolean>>;

export interface ProfileSet {
  readonly id: string;
  readonly name: string;
  readonly enabled: boolean;
  readonly color: string;
  readonly sessionStart: number;
  readonly sessionEnd: number;
  readonly periodMinutes: number;
  readonly ticksPerLevel: number;
  readonly display: DisplayGroups;
  readonly span?: "week" | "month" | "year";
  readonly style: ProfileStyle;
}

export interface DateGroup {
  readonly id: DateGroupId;
  readonly label: string;
  readonly short: string;
}

export const dateGroups: readonly DateGroup[] = Object.freeze([
  { id: "today", label: "Today", short: "Today" },
  { id: "yesterday", label: "Yesterday", short: "Yest" },
  { id: "thisWeek", label: "This week", short: "Week" },
  { id: "thisMonth", label: "This month", short: "Month" },
  { id: "everythingElse", label: "Everything else", short: "Else" },
]);

/** The date group of a session by its age in loaded sessions (0 = the newest): 0 or less, 1, 2..4, 5..21, 22 and more. */
export function dateGroupOf(age: number): DateGroupId {
  if (!(age >= 1)) return "today";
  if (age < 2) return "yesterday";
  if (age < 5) return "thisWeek";
  if (age < 22) return "thisMonth";
  return "everythingElse";
}

/** Whether a set's display groups show a date group (a missing key shows it). */
export function showsDateGroup(display: DisplayGroups | undefined, group: DateGroupId): boolean {
  return display?.[group] !== false;
}

export const allDateGroupsShown: DisplayGroups = Object.freeze({
  today: true,
  yesterday: true,
  thisWeek: true,
  thisMonth: true,
  everythingElse: true,
});

/** The style every new set starts from, and the base under every stored set style. */
export const defaultSetStyle: ProfileStyle = Object.freeze({
  showVolume: true,
  tierVolume: true,
  showValueArea: true,
  tpoColorScheme: "tolvane",
  showTpo: true,
  showExpanded: false,
  showCurrentVol: false,
  showData: false,
  volNumberFull: false,
  showCpData: false,
  cpNumberFull: false,
  cVolHigh: "#ff0000",
  cVolMid: "#ff2ea8",
  cVolLow: "#f0f0f0",
  vaEdgeColor: "#2f6fdf",
  vaEdgeWidth: 1,
  vaFillColor: "#2f6fdf",
  vaFillOpacity: 0.12,
  volGamma: 0.55,
  volWidth: 1,
  showPoc: false,
  letterScale: 1,
  blockMode: false,
  objectGap: 1,
  letterSpacing: 1,
  mirrorVolume: false,
  objectOrder: defaultObjectOrder,
  showIb: false,
  cIb: "#00c853",
  showOpen: false,
  cOpen: "#00c853",
  showClose: false,
  cClose: "#00c853",
  openSize: 2.5,
  closeSize: 1.5,
  showBuyTail: false,
  cBuyTail: "#00c853",
  showSellTail: false,
  cSellTail: "#ff1744",
  showSingles: false,
  cSingles: "#ffff00",
  showHalfback: false,
  cHalfback: "#ffffff",
  expandHalfback: false,
});

/** The one set used when stored preferences have none. */
export const defaultProfileSets: readonly ProfileSet[] = Object.freeze([
  Object.freeze({
    id: "rth",
    name: "RTH",
    enabled: true,
    color: "#3a86ff",
    sessionStart: 570,
    sessionEnd: 960,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: allDateGroupsShown,
    style: defaultSetStyle,
  }),
]);

const RRGGBB = /^#[0-9a-f]{6}$/i;

/** High, mid and low shades of a "#rrggbb" colour: itself, 45 % and 78 % of the way to white. */
export function colorSetShades(color: string): { high: string; mid: string; low: string } | null {
  if (!RRGGBB.test(color)) return null;
  const ch = [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
  const toward = (f: number) =>
    "#" +
    ch
      .map((c) =>
        Math.round(c + (255 - c) * f)
          .toString(16)
          .padStart(2, "0"),
      )
      .join("");
  return { high: color.toLowerCase(), mid: toward(0.45), low: toward(0.78) };
}

/** The style keys `stampSetColor` writes. */
export const colorSetKeys: readonly string[] = Object.freeze([
  "vaEdgeColor",
  "vaFillColor",
  "vpocColor",
  "tpocLineColor",
  "cVolHigh",
  "cVolMid",
  "cVolLow",
  "cTpoHigh",
  "cTpoMid",
  "cTpoLow",
  "cCpHigh",
  "cCpMid",
  "cCpLow",
  "cDataHigh",
  "cDataMid",
  "cDataLow",
  "volumes",
]);

/** Paints a style from a set colour: the value-area and POC-line colours, and every tier colour in its shades. */
export function stampSetColor(style: ProfileStyle, color: string): ProfileStyle {
  const shades = colorSetShades(color);
  const out: Record<string, unknown> = { ...style, vaEdgeColor: color, vaFillColor: color };
  out.vpocColor = color;
  out.tpocLineColor = color;
  if (shades !== null) {
    for (const prefix of ["cVol", "cTpo", "cCp", "cData"]) {
      out[`${prefix}High`] = shades.high;
      out[`${prefix}Mid`] = shades.mid;
      out[`${prefix}Low`] = shades.low;
    }
    if (style.volumes !== undefined) {
      out.volumes = style.volumes.map((v): VolumeColumnStyle => ({
        ...v,
        cHigh: shades.high,
        cMid: shades.mid,
        cLow: shades.low,
      }));
    }
  }
  return out as ProfileStyle;
}

/**
 * Resolves and removes the legacy `colorMode` of a style: "custom" keeps every
 * colour; "set" stamps the set colour and clears the letter colours; anything
 * else (absent included) clears the letter colours.
 */
export function applyColorMode(style: ProfileStyle, color?: string): ProfileStyle {
  const { colorMode, ...rest } = style;
  if (colorMode === "custom") return rest;
  const base = colorMode === "set" && color !== undefined ? stampSetColor(rest, color) : rest;
  const { cLetter: _l, cSingle: _s, cOut: _o, ...cleared } = base;
  return cleared;
}

/**
 * A stored set as the chart takes it: as stored, with every date group shown when
 * `display` is missing and the style laid over `defaultSetStyle` through
 * `applyColorMode` with the set's colour.
 */
export function loadProfileSet(stored: ProfileSet): ProfileSet {
  return {
    ...stored,
    display: stored.display ?? allDateGroupsShown,
    style: applyColorMode({ ...defaultSetStyle, ...(stored.style ?? {}) }, stored.color),
  };
}
