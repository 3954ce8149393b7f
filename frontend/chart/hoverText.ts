// What the pointer layer over the TPO canvas shows, as plain geometry and text:
// the hover text of the profile row under the pointer, the crosshair with its
// price tag, the synced crosshair of another window and the keep/undo bar's place.
// Pure: the SVG component draws what these answer.

import { minuteOfDay } from "../analytics/exchangeTime";
import { rowHeightOf } from "../analytics/profileConfig";
import { formatVolume } from "../market/format";
import type { LaidOutColumn, ProfileLayout } from "./layout";
import { firstRowAtOrAbove, type Plot } from "./paint/frame";
import { profileStats } from "./paint/profileStats";

/** Time zone of the hover text's period times. */
export interface HoverTz {
  readonly zone?: string;
  readonly offsetMin?: number;
  readonly abbr?: string;
}

/** Letters shown in the hover text before "…". */
const HOVER_LETTERS = 14;

function clock(ms: number, tz: HoverTz | undefined): string {
  const m =
    tz?.zone !== undefined
      ? minuteOfDay(ms, tz.zone)
      : ((((Math.floor(ms / 60_000) % 1440) + (tz?.offsetMin ?? 0)) % 1440) + 1440) % 1440;
  return `${Math.floor(m / 60)}:${String(m % 60).padStart(2, "0")}`;
}

/**
 * The hover text of a column at a world x and a price: date and label, the row's
 * TPO count, letters (14 at most) and volume, and the period under the pointer
 * with its times; the prefix alone just outside the rows; null elsewhere.
 */
export function profileHoverText(
  col: Pick<LaidOutColumn, "profile" | "date" | "parts" | "advance">,
  worldX: number,
  price: number,
  tz?: HoverTz,
): string | null {
  const profile = col.profile;
  let prefix = "";
  if (col.date) prefix += `${col.date} · `;
  if (profile.label) prefix += `${profile.label} · `;
  const row = rowHeightOf(profile.config);
  const levels = profile.levels;
  // The nearest row within half a row of the price.
  const i = firstRowAtOrAbove(levels, price - row / 2 - 1e-9);
  let level = levels[i];
  const next = levels[i + 1];
  if (next !== undefined && Math.abs(next.price - price) < Math.abs((level?.price ?? Infinity) - price)) level = next;
  if (level === undefined || Math.abs(level.price - price) > row / 2 + 1e-9) {
    const inside = price >= profile.rangeLow - row / 2 && price <= profile.rangeHigh + row / 2;
    return inside && prefix !== "" ? prefix.slice(0, -3) : null;
  }
  const letters =
    level.letters.length > HOVER_LETTERS
      ? `${level.letters.slice(0, HOVER_LETTERS).join("")}\u2026`
      : level.letters.join("");
  let text = `${prefix}${level.tpoCount} TPO ${letters} · ${formatVolume(level.volume)}`;

  let period: (typeof profile.periods)[number] | undefined;
  const tpo = col.parts.tpo;
  const exp = col.parts.expanded;
  const adv = col.advance;
  if (tpo !== undefined && worldX >= tpo[0] && worldX < tpo[1]) {
    const letter = level.letters[Math.floor((worldX - tpo[0]) / adv)];
    if (letter !== undefined) {
      const p = profileStats(profile).periodOfLetter.get(letter);
      period = p === undefined ? undefined : profile.periods[p];
    }
  } else if (exp !== undefined && worldX >= exp[0] && worldX < exp[1]) {
    period = profile.periods[Math.floor((worldX - exp[0]) / adv)];
  }
  if (period !== undefined) {
    text += ` · ${period.letter} ${clock(period.startTime, tz)}-${clock(period.endTime, tz)}`;
    if (tz?.abbr) text += ` ${tz.abbr}`;
  }
  return text;
}

/** The column with price rows under a world x, for the hover text. */
export function hoverColumnAt(layout: ProfileLayout, worldX: number): LaidOutColumn | undefined {
  for (const c of layout.cols) if (worldX >= c.x && worldX <= c.x + c.w && c.profile.levels.length > 0) return c;
  return undefined;
}

/** The hover text's box: 18 px high, right of the pointer, held inside the plot and below its top. */
export function hoverTextBox(
  text: string,
  pointerX: number,
  lineY: number,
  plot: Plot,
): { x: number; y: number; w: number; h: number } {
  const w = text.length * 6.1 + 14;
  const x = Math.min(Math.max(pointerX + 14, plot.left + 2), plot.right - w - 2);
  const y = Math.max(lineY - 26, plot.top + 2);
  return { x, y, w, h: 18 };
}

/** The crosshair's price tag on the axis (k from the axis scale). */
export function crosshairTag(
  lineY: number,
  plot: Plot,
  axisWidth: number,
  k: number,
): { x: number; y: number; w: number; h: number; textX: number; textY: number; font: number } {
  return {
    x: plot.right + 1,
    y: lineY - 8 * k,
    w: axisWidth - 2,
    h: 16 * k,
    textX: plot.right + 6,
    textY: lineY + 3.6 * k,
    font: 10 * k,
  };
}

/** The synced crosshair's label box: its right edge 4 px inside the plot, 17 px above the line. */
export function syncGhostBox(label: string, lineY: number, plot: Plot): { x: number; y: number; w: number; h: number } {
  const w = label.length * 6.1 + 12;
  return { x: plot.right - 4 - w, y: lineY - 17, w, h: 14 };
}

/** Whether a screen y lies inside the plot's rows. */
export const inPlotRows = (y: number, plot: Plot): boolean => y >= plot.top && y <= plot.bottom;

/** The keep/undo bar's centre x, or null while the column's centre lies more than 40 px off the chart. */
export function keepBarX(centreX: number, plotLeft: number, width: number): number | null {
  return centreX < plotLeft - 40 || centreX > width + 40 ? null : centreX;
}
