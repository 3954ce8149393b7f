// Where the chart-type panel opens: 4 px under its button, kept 8 px inside the window.
// It grows no taller than the room below the button; only where that room is smaller
// than a few rows does it move up.

export const chartTypeMenuWidth = 224;
export const chartTypeMenuMaxHeight = 560;
const gap = 4;
const edge = 8;
const fewRows = 120;

export interface MenuAnchor {
  readonly left: number;
  readonly bottom: number;
}

export interface MenuPlace {
  readonly left: number;
  readonly top: number;
  readonly maxHeight: number;
}

export function placeChartTypeMenu(anchor: MenuAnchor, windowWidth: number, windowHeight: number): MenuPlace {
  const left = Math.max(edge, Math.min(anchor.left, windowWidth - chartTypeMenuWidth - edge));
  const below = anchor.bottom + gap;
  const room = windowHeight - edge - below;
  const maxHeight = Math.max(0, Math.min(chartTypeMenuMaxHeight, Math.max(room, fewRows), windowHeight - 2 * edge));
  const top = Math.max(edge, Math.min(below, windowHeight - edge - maxHeight));
  return { left, top, maxHeight };
}
