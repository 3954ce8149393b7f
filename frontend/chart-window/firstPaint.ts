// When this page first painted a chart with profiles on it: the desktop check
// reads it to time the program's start.

let firstAt: number | null = null;

/** Notes the wall-clock time of the first paint that drew profile columns; later ones are ignored. */
export function noteChartPainted(columns: number, nowMs: number): void {
  if (firstAt === null && columns > 0) firstAt = nowMs;
}

/** Epoch milliseconds of the page's first painted chart, or null before it. */
export function firstChartPaintMs(): number | null {
  return firstAt;
}
