// A glance at a symbol's latest session for the watchboard: last price and
// change, where price sits against yesterday's value, the day type so far in a
// few words, and the session's status chips.

import { previousProfile } from "./baseRates";
import { classifyDayType, type DayTypeTag } from "./dayType";
import type { Profile } from "./profile";
import { otfChips, type ChipTone, type StatusChip } from "./statusChips";

export interface ValuePositionChip {
  readonly id: "above-range" | "below-range" | "above" | "below" | "inside";
  readonly text: string;
  readonly tone: ChipTone;
}

export interface Glance {
  readonly last: number | null;
  readonly changeAbs: number | null;
  readonly changePct: number | null;
  readonly valuePos: ValuePositionChip | null;
  readonly dayType: { readonly text: string; readonly tag: DayTypeTag } | null;
  readonly chips: readonly StatusChip[];
}

export const emptyGlance: Glance = Object.freeze({
  last: null,
  changeAbs: null,
  changePct: null,
  valuePos: null,
  dayType: null,
  chips: Object.freeze([]) as readonly StatusChip[],
});

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function hasLevels(p: Profile | null | undefined): p is Profile {
  return p != null && Array.isArray(p.levels) && p.levels.length > 0;
}

/** Where the price sits against the prior session's range and value area; null without both. */
export function valuePosition(
  price: number | null | undefined,
  prior:
    | { readonly vah: number; readonly val: number; readonly rangeHigh: number; readonly rangeLow: number }
    | null
    | undefined,
): ValuePositionChip | null {
  if (!isNum(price) || prior == null || !isNum(prior.vah) || !isNum(prior.val)) return null;
  if (price > prior.rangeHigh) return { id: "above-range", text: "Above yday range", tone: "up" };
  if (price < prior.rangeLow) return { id: "below-range", text: "Below yday range", tone: "down" };
  if (price > prior.vah) return { id: "above", text: "Above value", tone: "up" };
  if (price < prior.val) return { id: "below", text: "Below value", tone: "down" };
  return { id: "inside", text: "Inside value", tone: "neutral" };
}

/** The day type in a few words: "P-shape", "Range-Ext up", "Normal (down)". */
export function dayTypeShort(text: string, tag: DayTypeTag | string): string {
  const t = typeof text === "string" ? text : "";
  const dir =
    t.includes("(up") || t.includes("upward") ? "up" : t.includes("(down") || t.includes("downward") ? "down" : null;
  switch (tag) {
    case "pshape":
      return "P-shape";
    case "bshape":
      return "b-shape";
    case "double":
      return t.startsWith("Double") ? "2-dist" : t.startsWith("Triple") ? "3-dist" : "Multi-dist";
    case "neutral":
      return "Neutral";
    case "balanced":
      return "Balance";
    case "trend":
      return dir === null ? "Range-Ext" : `Range-Ext ${dir}`;
    default:
      return dir === null ? "Normal" : `Normal (${dir})`;
  }
}

/** The glance of a symbol's profiles (oldest first); the empty glance without a session with levels. */
export function glanceOf(profiles: readonly (Profile | null | undefined)[]): Glance {
  let at = profiles.length - 1;
  while (at >= 0 && !hasLevels(profiles[at])) at--;
  if (at < 0) return emptyGlance;
  const current = profiles[at]!;
  const prior = previousProfile(profiles, at);
  const last = isNum(current.close) ? current.close : null;
  let changeAbs: number | null = null;
  let changePct: number | null = null;
  if (last !== null && prior !== null && isNum(prior.close) && prior.close !== 0) {
    changeAbs = last - prior.close;
    changePct = (changeAbs / prior.close) * 100;
  }
  const read = classifyDayType(current, { prior });
  return {
    last,
    changeAbs,
    changePct,
    valuePos: last !== null && prior !== null ? valuePosition(last, prior) : null,
    dayType: { text: dayTypeShort(read.dayType, read.dayTypeTag), tag: read.dayTypeTag },
    chips: otfChips(current, prior),
  };
}
