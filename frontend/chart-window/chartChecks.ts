// What the program's desktop self-check reads of the charts of this page: when the
// first chart with profiles was painted (timing the program's start) and how long
// its data took; the paints and pipeline runs since (their count and durations, for
// its bench mode); a day the self-check asks the chart to frame, for a close look;
// the front chart's look and action table, which the self-check can use; and a
// minute of trading it may add to the front chart's sample, as a live batch would.

import type { ChartDataset } from "../chart/chartDefaults";

let firstAt: number | null = null;
const timings: Record<string, number> = {};
let paints = 0;
let lastPaintAt: number | null = null;
const paintMs: number[] = [];
const PAINTS_KEPT = 4096;

/** Notes a paint: the wall-clock time of the first that drew profile columns, and every paint's duration. */
export function noteChartPainted(columns: number, nowMs: number, ms = 0): void {
  if (firstAt === null && columns > 0) firstAt = nowMs;
  paints++;
  lastPaintAt = nowMs;
  if (paintMs.length >= PAINTS_KEPT) paintMs.shift();
  paintMs.push(ms);
}

/**
 * How many paints the page's charts made, the durations of the latest (ms, oldest
 * first) and the wall-clock time the newest ended (null before any).
 */
export function chartPaints(): { count: number; ms: readonly number[]; lastAt: number | null } {
  return { count: paints, ms: [...paintMs], lastAt: lastPaintAt };
}

let derives = 0;
const deriveMs: number[] = [];

/** Notes a run of a chart's pipeline (its dataset, profiles and day groups derived), ms. */
export function noteChartDerived(ms: number): void {
  derives++;
  if (deriveMs.length >= PAINTS_KEPT) deriveMs.shift();
  deriveMs.push(ms);
}

/** How many pipeline runs the page's charts made, and the durations of the latest (ms, oldest first). */
export function chartDerives(): { count: number; ms: readonly number[] } {
  return { count: derives, ms: [...deriveMs] };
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

// The front chart's live step, which the self-check's bench mode calls.
let frontLiveStep: (() => void) | null = null;

/** The active chart offers a way to add a minute to its sample; answers the function that withdraws it. */
export function offerChartLiveStep(step: () => void): () => void {
  frontLiveStep = step;
  return () => {
    if (frontLiveStep === step) frontLiveStep = null;
  };
}

/** Adds a minute of trading to the front chart's sample; false when no chart offers it. */
export function chartLiveStep(): boolean {
  if (frontLiveStep === null) return false;
  frontLiveStep();
  return true;
}

/**
 * The sample with one more minute on its newest session, a few ticks from the last
 * close: what a live batch hands a chart. Other datasets are answered as they are.
 */
export function withNextMinute(d: ChartDataset, step: number): ChartDataset {
  if (d.source !== "sample" || d.sessions.length === 0) return d;
  const sessions = [...d.sessions];
  const last = sessions[sessions.length - 1];
  const b = last.bars[last.bars.length - 1];
  if (!b) return d;
  const up = step % 3 === 0 ? 0.5 : step % 3 === 1 ? -0.25 : 0.25;
  const next = {
    time: b.time + 60_000,
    open: b.close,
    high: Math.max(b.close, b.close + up) + 0.25,
    low: Math.min(b.close, b.close + up) - 0.25,
    close: b.close + up,
    volume: 30 + (step % 7),
  };
  sessions[sessions.length - 1] = { ...last, bars: [...last.bars, next] };
  return { ...d, sessions };
}
