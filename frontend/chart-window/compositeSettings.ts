// The rules of a cumulative profile's settings panel: what its number fields
// accept, the sliders' percent scales over the stored fractions, which sets its
// volume comes from, and the dock side of a second panel.

export type DockSide = "left" | "right";

/** A slider's scale in whole percent; the setting itself is stored as a fraction. */
export interface PercentScale {
  readonly min: number;
  readonly max: number;
  readonly step: number;
}

export const widthScale: PercentScale = { min: 2, max: 40, step: 1 };
export const opacityScale: PercentScale = { min: 10, max: 100, step: 5 };
export const vaCoverageScale: PercentScale = { min: 30, max: 95, step: 1 };

/** A stored fraction as a position on the slider: whole percent on the slider's steps, within its ends. */
export function sliderPercent(fraction: number, scale: PercentScale): number {
  const pct = Number.isFinite(fraction) ? fraction * 100 : scale.min;
  const stepped = scale.min + Math.round((pct - scale.min) / scale.step) * scale.step;
  return Math.min(scale.max, Math.max(scale.min, stepped));
}

/** The slider's percent back as the stored fraction. */
export function percentFraction(percent: number): number {
  return Math.round(percent) / 100;
}

function entryNumber(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** "Days to load": floored and at least 1; null while the field holds no number. */
export function daysFromEntry(text: string): number | null {
  const n = entryNumber(text);
  return n === null ? null : Math.max(1, Math.floor(n));
}

/** "Threshold": a whole number of at least 0; null while the field holds no number. */
export function thresholdFromEntry(text: string): number | null {
  const n = entryNumber(text);
  return n === null ? null : Math.max(0, Math.round(n));
}

/** A set counts when no set is chosen (all of them) or when it is one of the chosen. */
export function isSetChosen(fromSets: readonly string[], id: string): boolean {
  return fromSets.length === 0 || fromSets.includes(id);
}

/**
 * The chosen sets after ticking one: an empty list stands for every enabled
 * set, so the first untick starts from all of them. Unticking the last chosen
 * set empties the list, which again counts every set.
 */
export function toggleFromSet(fromSets: readonly string[], enabledIds: readonly string[], id: string): string[] {
  const from = fromSets.length === 0 ? enabledIds : fromSets;
  return from.includes(id) ? from.filter((x) => x !== id) : [...from, id];
}

/** The dock line of a second panel: the side opposite its first. */
export function oppositeDockText(first: DockSide): string {
  return `${first === "left" ? "Right" : "Left"} (opposite of first)`;
}

/** A date field's shown value: the chosen date, else the end of the loaded days it stands for. */
export function shownDate(chosen: string, fallback: string): string {
  return chosen !== "" ? chosen : fallback;
}
