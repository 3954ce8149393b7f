// The colour picker's fixed colours, its typed-code rule, the list of recent colours
// (plain JSON, newest first) and where its panel opens beside the box.

const gridHues = [0, 15, 30, 45, 60, 90, 120, 165, 195, 225, 270, 315];
const gridLightness = [12, 20, 28, 36, 44, 50, 60, 70, 80, 90];

function hex2(v: number): string {
  return Math.round(v * 255)
    .toString(16)
    .padStart(2, "0");
}

/** Full-saturation HSL as "#rrggbb" (hue in degrees, lightness 0..1). */
export function hslHex(hue: number, lightness: number): string {
  const a = Math.min(lightness, 1 - lightness);
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    return lightness - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return `#${hex2(channel(0))}${hex2(channel(8))}${hex2(channel(4))}`;
}

/** 12 rows (one hue each) of 10 lightness steps. */
export const colorGrid: readonly (readonly string[])[] = Object.freeze(
  gridHues.map((h) => Object.freeze(gridLightness.map((l) => hslHex(h, l / 100)))),
);

export const basicColors: readonly string[] = Object.freeze([
  "#ffffff",
  "#c0c0c0",
  "#808080",
  "#000000",
  "#ff0000",
  "#00c853",
  "#2f6fdf",
  "#ffff00",
  "#ff9300",
  "#a855f7",
]);

export type ColorCodeResult = { ok: true; hex: string } | { ok: false; reason: string };

/** A typed colour code: "#" optional, 6 hex digits, or 3 that are doubled. */
export function parseColorCode(text: string): ColorCodeResult {
  const digits = text.trim().replace(/^#/, "");
  if (digits === "") return { ok: false, reason: "Type a color code, for example #FF0035." };
  if (!/^[0-9a-fA-F]+$/.test(digits))
    return { ok: false, reason: "A color code uses only 0-9 and A-F, for example #FF0035." };
  const low = digits.toLowerCase();
  if (low.length === 6) return { ok: true, hex: `#${low}` };
  if (low.length === 3) return { ok: true, hex: `#${[...low].map((c) => c + c).join("")}` };
  return {
    ok: false,
    reason: `A color code has 6 digits after the #, for example #FF0035. This one has ${low.length}.`,
  };
}

/** True for a code that picks as it is typed: valid and six digits long. */
export function picksWhileTyping(text: string): boolean {
  return text.trim().replace(/^#/, "").length === 6 && parseColorCode(text).ok;
}

export const recentColorsKey = "tp:recent-colors";
export const recentColorsMax = 10;
const hexColor = /^#[0-9a-f]{6}$/;

/** The stored list as read: only "#rrggbb" entries, the first 10; unreadable text gives none. */
export function recentColorsFrom(text: string | null): string[] {
  if (text === null) return [];
  try {
    const v: unknown = JSON.parse(text);
    if (!Array.isArray(v)) return [];
    return v.filter((c): c is string => typeof c === "string" && hexColor.test(c)).slice(0, recentColorsMax);
  } catch {
    return [];
  }
}

/** The list with a colour moved to the front; null when the colour is no "#rrggbb". */
export function withRecentColor(list: readonly string[], color: string): string[] | null {
  const c = color.toLowerCase();
  if (!hexColor.test(c)) return null;
  return [c, ...list.filter((x) => x !== c)].slice(0, recentColorsMax);
}

export interface PanelBox {
  readonly left: number;
  readonly top: number;
  readonly bottom: number;
}

/**
 * The panel's place once its size is known: at the box's left edge 4 px below it,
 * kept 8 px inside the window, and above the box when below would cross the bottom.
 */
export function colorPanelPlace(
  box: PanelBox,
  panel: { readonly width: number; readonly height: number },
  win: { readonly width: number; readonly height: number } | null,
): { left: number; top: number } {
  const w = win !== null && win.width > 0 && win.height > 0 ? win : { width: 1024, height: 768 };
  const left = Math.max(8, Math.min(box.left, w.width - panel.width - 8));
  const below = box.bottom + 4;
  const top = below + panel.height > w.height - 8 ? Math.max(8, box.top - panel.height - 4) : below;
  return { left, top };
}
