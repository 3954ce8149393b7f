// What the program's desktop self-check reads of the charts of this page: when the
// first chart with profiles was painted (timing the program's start) and how long
// its data took; and a day the self-check asks the chart to frame, for a close look.

let firstAt: number | null = null;
const timings: Record<string, number> = {};

/** Notes the wall-clock time of the first paint that drew profile columns; later ones are ignored. */
export function noteChartPainted(columns: number, nowMs: number): void {
  if (firstAt === null && columns > 0) firstAt = nowMs;
}

/** Epoch milliseconds of the page's first painted chart, or null before it. */
export function firstChartPaintMs(): number | null {
  return firstAt;
}

/** Notes how long a step of the first chart took (the first time only). */
export function noteChartTiming(step: string, ms: number): void {
  if (!(step in timings)) timings[step] = Math.round(ms * 10) / 10;
}

export function chartTimings(): Readonly<Record<string, number>> {
  return { ...timings };
}

// The day to frame, by how many days back from the newest (1 = the newest); 0 for none.
let frameBack = 0;
const listeners = new Set<() => void>();

export function frameChartDay(back: number): void {
  frameBack = back;
  for (const l of listeners) l();
}

export function subscribeChartFrame(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function chartFrameBack(): number {
  return frameBack;
}
