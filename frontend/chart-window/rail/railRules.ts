// The control rail's rules, apart from its views: its tabs, the fold state of its
// sections, and the small conversions its controls make between what they show
// and the setting they write. Plain functions: the clock and the instrument are
// passed in.

import { formatPrice } from "../../market/format";

/** The rail's tabs by id, in the order they stand in the tab bar. */
export type RailGroupId = "chart" | "style" | "levels" | "data";
export const railGroupOrder: readonly RailGroupId[] = Object.freeze(["chart", "style", "levels", "data"]);

/** A section's fold key and whether it is open while `openSections` has no entry for it. */
export interface RailFold {
  readonly key: string;
  readonly open: boolean;
}

/** The folds of the Chart and Style tabs (a section's title can differ from its key). */
export const railFolds = Object.freeze({
  view: { key: "View", open: true },
  composite: { key: "Composite", open: true },
  profileSets: { key: "Profile sets", open: false },
  compression: { key: "Compression", open: true },
  cumulative: { key: "Cumulative volume", open: false },
  crosshair: { key: "Synced crosshair", open: false },
  replay: { key: "Replay", open: false },
  liveTail: { key: "Live tail", open: false },
  profileDefaults: { key: "Profile defaults", open: false },
  workspace: { key: "Workspace", open: false },
  theme: { key: "Theme", open: true },
  drawings: { key: "Drawings", open: true },
  alerts: { key: "Alerts", open: true },
  ibZones: { key: "IB extension zones", open: false },
  vwap: { key: "VWAP", open: false },
  cvd: { key: "CVD", open: false },
  balanceMap: { key: "Balance map", open: false },
} satisfies Record<string, RailFold>);

/** Whether a section is open: its entry in `openSections`, else its default. */
export function isSectionOpen(openSections: Readonly<Record<string, boolean>>, fold: RailFold): boolean {
  const v = openSections[fold.key];
  return typeof v === "boolean" ? v : fold.open;
}

/** `openSections` with one section's entry set. */
export function withSectionOpen(
  openSections: Readonly<Record<string, boolean>>,
  fold: RailFold,
  open: boolean,
): Record<string, boolean> {
  return { ...openSections, [fold.key]: open };
}

/** The tab shown for a stored `railGroup`: it when the rail has it, else the first tab. */
export function shownRailGroup(stored: string, present: readonly string[]): string {
  return present.includes(stored) ? stored : (present[0] ?? "chart");
}

// ---------------------------------------------------------------------------
// Chart tab

export const periodChoices: readonly { value: number; label: string }[] = Object.freeze([
  { value: 5, label: "5m" },
  { value: 15, label: "15m" },
  { value: 30, label: "30m" },
  { value: 60, label: "1h" },
]);

export const tickChoices: readonly { value: number; label: string }[] = Object.freeze(
  [1, 2, 4, 8].map((n) => ({ value: n, label: String(n) })),
);

/** The two rows of "Ticks per row (whole chart)". */
export const tickMultRows: readonly (readonly { value: number; label: string }[])[] = Object.freeze([
  [1, 2, 4, 8].map((n) => ({ value: n, label: `×${n}` })),
  [16, 32, 64, 128].map((n) => ({ value: n, label: `×${n}` })),
]);

/** The squeeze slider's percent (0..70) of a stored `vScale`. */
export function squeezePercentOf(vScale: number | undefined): number {
  const v = typeof vScale === "number" && Number.isFinite(vScale) ? vScale : 1;
  return Math.round((1 - v) * 100);
}

/** The `vScale` a squeeze percent stores: 1 - n / 100, kept to whole percent (70 % stores 0.3, not 0.30000000000000004). */
export function vScaleOfSqueeze(percent: number): number {
  return Math.round(100 - percent) / 100;
}

/** The date (YYYY-MM-DD, UTC) that "End = current (today)" writes when it is unchecked. */
export function todayUtcKey(nowMs: number): string {
  return new Date(nowMs).toISOString().slice(0, 10);
}

export const replayStartErrorText = "Start time reads HH:MM, ET";
const HHMM = /^(\d{1,2}):(\d{2})$/;

/**
 * The exchange minute a replay starts at, from the typed start time: one or two
 * digits, ":" and two digits (trimmed), as min(1439, hours x 60 + minutes); null
 * for anything else.
 */
export function replayStartMinute(text: string): number | null {
  const m = HHMM.exec(text.trim());
  if (m === null) return null;
  return Math.min(1439, Number(m[1]) * 60 + Number(m[2]));
}

/** "<n> tick" or "<n> ticks", " = $", the tick size x n at the price precision, " / letter". */
export function tickValueLine(n: number, tickSize: number, precision: number): string {
  return `${n} tick${n === 1 ? "" : "s"} = $${formatPrice(tickSize * n, precision)} / letter`;
}

/** "<n> period" or "<n> periods". */
export function periodsText(n: number): string {
  return `${n} period${n === 1 ? "" : "s"}`;
}

// ---------------------------------------------------------------------------
// Style tab

// Slider steps of 0.05 leave values such as 0.39999999999999997: the readings
// compare within this much of their cut.
const BIAS_TOLERANCE = 1e-9;

/** The reading beside "Price position". */
export function autoCenterReading(bias: number): string {
  if (bias <= 0.4 + BIAS_TOLERANCE) return "high (room below)";
  if (bias >= 0.6 - BIAS_TOLERANCE) return "low (room above)";
  return "centered";
}

/** "<n>%" of "Room to the right". */
export function roomRightText(value: number): string {
  return `${Math.round(value * 100)}%`;
}

/** The current-price line's colour while none is set. */
export const defaultPriceLineColor = "#e8b04b";
