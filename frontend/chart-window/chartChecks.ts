// What the program's desktop self-check reads of the charts of this page: when the
// first chart with profiles was painted (timing the program's start) and how long
// its data took; a day the self-check asks the chart to frame, for a close look; and
// the front chart's look and action table, which the self-check can use.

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

// The front chart's look, which the self-check can apply as a workspace or a
// preset would (the change is then saved like any other).
let frontLook: ((look: Readonly<Record<string, unknown>>) => void) | null = null;

/** The active chart offers its `applyLook`; answers the function that withdraws it. */
export function offerChartLook(apply: (look: Readonly<Record<string, unknown>>) => void): () => void {
  frontLook = apply;
  return () => {
    if (frontLook === apply) frontLook = null;
  };
}

/** Applies a look to the front chart; false when no chart is in front. */
export function applyChartLook(look: Readonly<Record<string, unknown>>): boolean {
  if (frontLook === null) return false;
  frontLook(look);
  return true;
}

// The front chart's action table, which the self-check can run as a key or the
// palette would.
let frontActions: Readonly<Record<string, () => void>> | null = null;

/** The active chart offers its action table; answers the function that withdraws it. */
export function offerChartActions(actions: Readonly<Record<string, () => void>>): () => void {
  frontActions = actions;
  return () => {
    if (frontActions === actions) frontActions = null;
  };
}

/** Runs an action of the front chart; false when no chart is in front or it has no such action. */
export function runChartAction(id: string): boolean {
  const action =
    frontActions !== null && Object.prototype.hasOwnProperty.call(frontActions, id) ? frontActions[id] : undefined;
  if (action === undefined) return false;
  action();
  return true;
}
