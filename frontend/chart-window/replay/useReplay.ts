// A chart window's replay as hooks over the replay controller: the controller
// with the chart's speeds, what the chart pipeline reads of it, and the tape of
// the focused session pushed into it whenever that session, its window or the
// dataset changes.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { sessionBars, type Session } from "../../analytics/sessions";
import type { ChartDerived, ReplayView } from "../../chart/derive/pipeline";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { ReplayController, replayRuns, type ReplayDeps, type ReplayState } from "./replayController";
import { buildReplayTape, type ReplayTape } from "./replayRules";

export interface UseReplayArgs {
  readonly sessions: readonly Session[];
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  /** The chart's focused session index now (the pipeline's last answer), null without one. */
  readonly focusIndex: () => number | null;
  /** Test seams: the clock, the frames and the interval timer. */
  readonly clock?: Pick<ReplayDeps, "now" | "frames" | "every">;
}

const browserClock: Pick<ReplayDeps, "now" | "frames" | "every"> = {
  now: () => performance.now(),
  frames: (cb) => {
    const id = requestAnimationFrame(() => cb());
    return () => cancelAnimationFrame(id);
  },
  every: (ms, cb) => {
    const id = window.setInterval(cb, ms);
    return () => window.clearInterval(id);
  },
};

export interface ChartReplay {
  readonly controller: ReplayController;
  readonly state: ReplayState;
  /** What the chart pipeline clips the sessions with; null while no replay runs. */
  readonly view: ReplayView | null;
}

export function useReplay(args: UseReplayArgs): ChartReplay {
  const latest = useRef(args);
  latest.current = args;
  const [controller] = useState(() => {
    const clock = args.clock ?? browserClock;
    return new ReplayController({
      ...clock,
      sessionStart: (i) => latest.current.sessions[i]?.bars[0]?.time ?? null,
      focusedIndex: () => latest.current.focusIndex(),
      selectSession: (i) => latest.current.setPrefs({ selIndex: i }),
      toMultiView: () => {
        if (latest.current.prefs.view !== "multi") latest.current.setPrefs({ view: "multi" });
      },
    });
  });
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const { replayFast, replaySpeed2, replayRealSpeed, replaySmooth } = args.prefs;
  useEffect(() => {
    controller.setSpeeds({ fast: replayFast, speed: replaySpeed2, real: replayRealSpeed, smooth: replaySmooth });
  }, [controller, replayFast, replaySpeed2, replayRealSpeed, replaySmooth]);
  useEffect(() => () => controller.dispose(), [controller]);

  const runs = replayRuns(state);
  const { clipStart, instant } = state;
  const view = useMemo<ReplayView | null>(
    () => (runs ? { clipStart: clipStart ?? undefined, instant: instant ?? undefined } : null),
    [runs, clipStart, instant],
  );
  return { controller, state, view };
}

/**
 * The focused session's tape while a replay runs: its bars inside the active
 * session window (as the profiles take them), from the unclipped dataset.
 */
export function useReplayTape(
  replay: ChartReplay,
  sessions: readonly Session[],
  derived: ChartDerived | null,
  afterCloseOn: boolean,
): ReplayTape | null {
  const runs = replayRuns(replay.state);
  const index = derived?.focusIndex ?? -1;
  const w = derived?.activeWindow;
  const start = w?.start;
  const end = w?.end;
  const period = w?.period;
  const tape = useMemo(() => {
    if (!runs || start === undefined || end === undefined || period === undefined) return null;
    const s = sessions[index];
    if (s === undefined || s.bars.length === 0) return null;
    const bars = sessionBars(sessions, index, start, end, exchangeTimeZone, !afterCloseOn);
    return buildReplayTape(s.bars[0].time, bars, period);
  }, [runs, sessions, index, start, end, period, afterCloseOn]);
  const { controller } = replay;
  // Before paint: a new tape moves the cursor before the chart is drawn at the old one.
  useLayoutEffect(() => controller.setTape(tape), [controller, tape]);
  return tape;
}
