// Profile sets: the record, the date groups that decide on which days a set is
// drawn, the style every set starts from, and the colour rules applied when
// stored sets are loaded. Pure: no DOM, no React.

import { duplicateProfileSet, maxProfileSets } from "../analytics/profileSetRules";
import { defaultObjectOrder, mergeStylePatch, type ProfileStyle, type VolumeColumnStyle } from "./style";

export { maxProfileSets };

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
 * colour; "set" stamps the set colour and clears the letter colours; any other
 * stored mode clears the letter colours. A style without a mode keeps them: the
 * written record never carries the mode, so letter colours the user set in the
 * style editor would otherwise be lost at every start.
 */
export function applyColorMode(style: ProfileStyle, color?: string): ProfileStyle {
  const { colorMode, ...rest } = style;
  if (colorMode === undefined || colorMode === "custom") return rest;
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

/** `loadProfileSet` of every set: how stored or applied sets are taken. */
export function loadProfileSets(stored: readonly ProfileSet[]): ProfileSet[] {
  return stored.map(loadProfileSet);
}

/** "All" when every group is shown, "None" when none is, else the short names of the shown ones. */
export function displaySummary(display: DisplayGroups | undefined): string {
  const shown = dateGroups.filter((g) => showsDateGroup(display, g.id));
  if (shown.length === dateGroups.length) return "All";
  if (shown.length === 0) return "None";
  return shown.map((g) => g.short).join(", ");
}

// ---------------------------------------------------------------------------
// Session presets and colour sets

export type SessionPresetId = "rth" | "overnight" | "european" | "asian" | "fullday" | "custom";
export type ColorSetId = "red" | "green" | "blue" | "purple" | "pink" | "yellow";

export interface SessionPreset {
  readonly id: SessionPresetId;
  readonly name: string;
  readonly fullLabel: string;
  readonly timeframeLabel: string;
  readonly start: number;
  readonly end: number;
  readonly defaultColorSet: ColorSetId;
}

export const sessionPresets: readonly SessionPreset[] = Object.freeze([
  {
    id: "rth",
    name: "RTH",
    fullLabel: "US Regular Trading Hours (New York)",
    timeframeLabel: "9:30 AM – 4:00 PM ET",
    start: 570,
    end: 960,
    defaultColorSet: "red",
  },
  {
    id: "overnight",
    name: "Overnight",
    fullLabel: "Globex / Overnight",
    timeframeLabel: "4:00 PM – 9:30 AM ET",
    start: 960,
    end: 570,
    defaultColorSet: "blue",
  },
  {
    id: "european",
    name: "European",
    fullLabel: "European Session (London / Frankfurt)",
    timeframeLabel: "3:00 AM – 9:30 AM ET",
    start: 180,
    end: 570,
    defaultColorSet: "green",
  },
  {
    id: "asian",
    name: "Asian",
    fullLabel: "Asian Session (Tokyo / Sydney / Hong Kong)",
    timeframeLabel: "6:00 PM – 3:00 AM ET",
    start: 1080,
    end: 180,
    defaultColorSet: "purple",
  },
  {
    id: "fullday",
    name: "Full day",
    fullLabel: "Full day (Globex, all hours)",
    timeframeLabel: "6:00 PM – 5:00 PM ET",
    start: 1080,
    end: 1020,
    defaultColorSet: "pink",
  },
  {
    id: "custom",
    name: "Custom",
    fullLabel: "Custom",
    timeframeLabel: "Set your own hours",
    start: 570,
    end: 960,
    defaultColorSet: "yellow",
  },
]);

export const defaultPresetId: SessionPresetId = "rth";

export interface ColorSet {
  readonly id: ColorSetId;
  readonly label: string;
  /** The set's colour, and its high volume tier. */
  readonly accent: string;
  readonly high: string;
  readonly mid: string;
  readonly low: string;
}

const colorSet = (id: ColorSetId, label: string, accent: string, mid: string): ColorSet => ({
  id,
  label,
  accent,
  high: accent,
  mid,
  low: "#f0f0f0",
});

export const colorSets: readonly ColorSet[] = Object.freeze([
  colorSet("red", "Red", "#ff0000", "#ff2ea8"),
  colorSet("green", "Green", "#00c853", "#63e6a0"),
  colorSet("blue", "Blue", "#2f6fdf", "#7fb0ff"),
  colorSet("purple", "Purple", "#9b5de5", "#c4a2f0"),
  colorSet("pink", "Pink", "#ff2ea8", "#ff9ad1"),
  colorSet("yellow", "Yellow", "#e6a700", "#ffe982"),
]);

export type SpanKind = "day" | "week" | "month" | "year";

export const spanKinds: readonly SpanKind[] = Object.freeze(["day", "week", "month", "year"]);
export const spanLabels: Readonly<Record<SpanKind, string>> = Object.freeze({
  day: "Day",
  week: "Week",
  month: "Month",
  year: "Year",
});
export const spanNamePrefixes: Readonly<Record<SpanKind, string>> = Object.freeze({
  day: "",
  week: "Weekly",
  month: "Monthly",
  year: "Yearly",
});

/** A set's span; absent means "day". */
export function spanOf(set: Pick<ProfileSet, "span">): SpanKind {
  return set.span ?? "day";
}

// ---------------------------------------------------------------------------
// Operations on a chart's set list. Each answers a new list, or the same list
// when nothing changes.

/** "set:<ms>", or the next free millisecond when a set added in the same millisecond holds it. */
export function newSetId(sets: readonly Pick<ProfileSet, "id">[], nowMs: number): string {
  const taken = new Set(sets.map((s) => s.id));
  let ms = Math.floor(nowMs);
  while (taken.has(`set:${ms}`)) ms++;
  return `set:${ms}`;
}

/** "set:<ms>:<0..999999>" for a duplicate, drawn again while the list holds it. */
export function duplicateSetId(sets: readonly Pick<ProfileSet, "id">[], nowMs: number, random: () => number): string {
  const taken = new Set(sets.map((s) => s.id));
  for (;;) {
    const id = `set:${Math.floor(nowMs)}:${Math.floor(random() * 1_000_000)}`;
    if (!taken.has(id)) return id;
  }
}

/** The set's name as added: the span prefix, a blank and the preset name ("Set <n>" for custom), trimmed. */
export function addedSetName(preset: SessionPreset, span: SpanKind, count: number): string {
  const base = preset.id === "custom" ? `Set ${count + 1}` : preset.name;
  return `${spanNamePrefixes[span]} ${base}`.trim();
}

/** The label of the picker's add button: like the name, with "Custom" for the custom preset. */
export function addSetButtonName(presetId: string, span: SpanKind): string {
  const preset = sessionPresets.find((p) => p.id === presetId) ?? sessionPresets[0];
  return `${spanNamePrefixes[span]} ${preset.name}`.trim();
}

export function updateProfileSet(
  sets: readonly ProfileSet[],
  id: string,
  patch: Partial<Omit<ProfileSet, "id">>,
): readonly ProfileSet[] {
  if (!sets.some((s) => s.id === id)) return sets;
  return sets.map((s) => (s.id === id ? { ...s, ...patch } : s));
}

/** Merges a style patch into the set's style (the style editor's changes; an undefined value removes the key). */
export function updateProfileSetStyle(
  sets: readonly ProfileSet[],
  id: string,
  patch: Partial<ProfileStyle>,
): readonly ProfileSet[] {
  const set = sets.find((s) => s.id === id);
  return set === undefined ? sets : updateProfileSet(sets, id, { style: mergeStylePatch(set.style, patch) });
}

/** Sets a set's span; "day" removes the field. */
export function setProfileSetSpan(sets: readonly ProfileSet[], id: string, span: SpanKind): readonly ProfileSet[] {
  if (!sets.some((s) => s.id === id)) return sets;
  return sets.map((s) => {
    if (s.id !== id) return s;
    const { span: _old, ...rest } = s;
    return span === "day" ? rest : { ...rest, span };
  });
}

export function addProfileSet(
  sets: readonly ProfileSet[],
  presetId: string,
  colorSetId: string,
  span: SpanKind = "day",
  nowMs: number,
): readonly ProfileSet[] {
  if (sets.length >= maxProfileSets) return sets;
  const preset = sessionPresets.find((p) => p.id === presetId) ?? sessionPresets[0];
  const colors = colorSets.find((c) => c.id === colorSetId) ?? colorSets[0];
  const added: ProfileSet = {
    id: newSetId(sets, nowMs),
    name: addedSetName(preset, span, sets.length),
    enabled: true,
    color: colors.accent,
    sessionStart: preset.start,
    sessionEnd: preset.end,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: allDateGroupsShown,
    ...(span === "day" ? {} : { span }),
    style: { ...defaultSetStyle, colorMode: "custom", cVolHigh: colors.high, cVolMid: colors.mid, cVolLow: colors.low },
  };
  return [...sets, added];
}

export function duplicateSet(
  sets: readonly ProfileSet[],
  id: string,
  nowMs: number,
  random: () => number,
): readonly ProfileSet[] {
  return duplicateProfileSet(sets, id, duplicateSetId(sets, nowMs, random), maxProfileSets);
}

export function removeProfileSet(sets: readonly ProfileSet[], id: string): readonly ProfileSet[] {
  if (sets.length <= 1 || !sets.some((s) => s.id === id)) return sets;
  return sets.filter((s) => s.id !== id);
}

/** Swaps the set with its neighbour (-1 up / left, +1 down / right); nothing at either end. */
export function moveProfileSet(sets: readonly ProfileSet[], id: string, delta: -1 | 1): readonly ProfileSet[] {
  const at = sets.findIndex((s) => s.id === id);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= sets.length) return sets;
  const next = [...sets];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

export interface SetToast {
  readonly message: string;
  readonly tone: "info" | "success" | "error";
}

/** The "Add overnight profile" command: turns on, reports or adds the day set over 16:00-09:30. */
export function addOvernightSet(
  sets: readonly ProfileSet[],
  nowMs: number,
): { sets: readonly ProfileSet[]; toast: SetToast } {
  const overnight = sessionPresets.find((p) => p.id === "overnight")!;
  const found = sets.find(
    (s) => s.span === undefined && s.sessionStart === overnight.start && s.sessionEnd === overnight.end,
  );
  if (found?.enabled) {
    return {
      sets,
      toast: { message: `The overnight profile is already on (${found.name}, in Profile sets).`, tone: "info" },
    };
  }
  if (found) {
    return {
      sets: updateProfileSet(sets, found.id, { enabled: true }),
      toast: { message: `Overnight profile turned on (${found.name}).`, tone: "success" },
    };
  }
  if (sets.length >= maxProfileSets) {
    return {
      sets,
      toast: { message: "Profile sets are full (8 of 8). Remove one in Profile sets first.", tone: "error" },
    };
  }
  return {
    sets: addProfileSet(sets, "overnight", "blue", "day", nowMs),
    toast: { message: "Overnight profile added. Style it in Profile sets.", tone: "success" },
  };
}
