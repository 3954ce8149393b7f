// The connect gate's race between the launch decision and its 3 s limit: the
// first to settle decides, everything later is ignored.

import type { LaunchDecision } from "../../feeds/launch";

export const gateDecisionLimitMs = 3_000;

export type GateScreen = "first" | "screen" | "open";

export interface GateTimers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

/** The screen a decision's kind leads to. */
export function gateScreenOf(decision: Pick<LaunchDecision, "kind"> | null | undefined): GateScreen {
  if (decision?.kind === "first-run") return "first";
  if (decision?.kind === "returning") return "screen";
  return "open";
}

/**
 * Runs the decision against the limit and hands the first outcome to `settle`,
 * exactly once. Answers a function that cancels the race (the timer is cleared,
 * a later answer ignored).
 */
export function raceLaunchDecision(
  decide: () => Promise<LaunchDecision>,
  settle: (screen: GateScreen) => void,
  limitMs: number = gateDecisionLimitMs,
  timers: GateTimers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as number) },
): () => void {
  let settled = false;
  const timer = timers.setTimeout(() => once("open"), limitMs);
  function once(screen: GateScreen): void {
    if (settled) return;
    settled = true;
    timers.clearTimeout(timer);
    settle(screen);
  }
  let running: Promise<LaunchDecision>;
  try {
    running = decide();
  } catch {
    running = Promise.reject(new Error("the decision threw"));
  }
  running.then(
    (d) => once(gateScreenOf(d)),
    () => once("open"),
  );
  return () => {
    settled = true;
    timers.clearTimeout(timer);
  };
}
