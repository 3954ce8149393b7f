// A chart's replay as a state machine: the camera replay (one session rewound to
// a start time and played forward) and the debrief replay (a finished day walked
// through its read moments), the cursor over the replayed session's tape, the
// transport's actions and the player that moves the cursor by itself. Plain
// module: the clock, the animation frames, the interval timer and what it asks
// of the chart (a session's first bar, selecting a session, the multi view) come
// in as deps; `useReplay` wraps it for a chart window.

import { nextBoundary, prevBoundary, replayAdvance, typicalBarInterval, msPerBarAt } from "../../analytics/replay";
import {
  barsBeforeMinute,
  currentPeriodSize,
  cursorAtInstant,
  firstPeriodEnd,
  instantOfCursor,
  minuteStep,
  openMinute,
  periodSpeedAt,
  realSpeedAt,
  resetToOpenCursor,
  type ReplayTape,
} from "./replayRules";

export interface ReplayState {
  /** The replay clock drives the chart. */
  readonly transportActive: boolean;
  readonly cameraOn: boolean;
  readonly debriefOn: boolean;
  /** Tape bars shown. */
  readonly cursor: number;
  readonly playing: boolean;
  /** The debrief holds the transport until the trader's read. */
  readonly scrubbing: boolean;
  /** The first bar time of the replayed session. */
  readonly clipStart: number | null;
  /** The replayed day shows the bars that ended by this instant. */
  readonly instant: number | null;
  /** A camera start waiting for its session's tape. */
  readonly pendingSeek: { readonly dayStart: number; readonly etMin: number } | null;
}

export interface ReplaySpeeds {
  /** `replayFast`: the period-paced speeds; off: multiples of real time. */
  readonly fast: boolean;
  /** `replaySpeed2`. */
  readonly speed: number;
  /** `replayRealSpeed`. */
  readonly real: number;
  /** `replaySmooth`. */
  readonly smooth: boolean;
}

export interface ReplayDeps {
  readonly now: () => number;
  /** Calls back at the next animation frame; answers a cancel. */
  readonly frames: (cb: () => void) => () => void;
  /** Calls back every `ms` milliseconds; answers a cancel. */
  readonly every: (ms: number, cb: () => void) => () => void;
  /** The first bar time of a session, null when it has none. */
  readonly sessionStart: (index: number) => number | null;
  /** The index of the focused session, null without one. */
  readonly focusedIndex: () => number | null;
  readonly selectSession: (index: number) => void;
  /** The debrief runs in the multi view. */
  readonly toMultiView: () => void;
}

export const replayOff: ReplayState = Object.freeze({
  transportActive: false,
  cameraOn: false,
  debriefOn: false,
  cursor: 0,
  playing: false,
  scrubbing: false,
  clipStart: null,
  instant: null,
  pendingSeek: null,
});

/** Frame gaps over a second count as one, so a hidden window does not jump ahead. */
const MAX_FRAME_MS = 1000;

export const replayRuns = (s: ReplayState): boolean => s.cameraOn || s.debriefOn;

export class ReplayController {
  private state: ReplayState = replayOff;
  private tape: ReplayTape | null = null;
  private speeds: ReplaySpeeds = { fast: false, speed: 3, real: 5, smooth: true };
  private readonly listeners = new Set<() => void>();
  private periodCarry = 0;
  private realCarry = 0;
  // The running player: what it was started for, and its cancel.
  private player: { tape: ReplayTape; speeds: ReplaySpeeds; cancel: () => void } | null = null;

  constructor(private readonly deps: ReplayDeps) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): ReplayState => this.state;

  getTape(): ReplayTape | null {
    return this.tape;
  }

  private set(patch: Partial<ReplayState>): void {
    const next = { ...this.state, ...patch };
    // Every cursor above 0 moves the replay instant while a replay runs.
    if (replayRuns(next) && this.tape !== null && next.cursor > 0) {
      next.instant = instantOfCursor(this.tape, next.cursor);
    }
    if (!next.playing && this.state.playing) this.realCarry = 0;
    this.state = next;
    this.syncPlayer();
    for (const l of this.listeners) l();
  }

  /** Whenever the transport turns on, outside a debrief: the first period end, paused. */
  private transportOnCursor(): number {
    this.periodCarry = 0;
    return this.tape === null ? 0 : firstPeriodEnd(this.tape.boundaries);
  }

  /** The tape of the focused session (null while no replay runs or the session has no window bars). */
  setTape(tape: ReplayTape | null): void {
    if (tape === this.tape) return;
    const before = this.tape;
    this.tape = tape;
    const s = this.state;
    const patch: { -readonly [K in keyof ReplayState]?: ReplayState[K] } = {};
    if (tape !== null && replayRuns(s) && tape.sessionStart !== s.clipStart) patch.clipStart = tape.sessionStart;
    if (tape !== null && s.transportActive && !s.debriefOn && tape.clock.anchor !== before?.clock.anchor) {
      patch.cursor = this.transportOnCursor();
      patch.playing = false;
    }
    const seek = s.pendingSeek;
    if (tape !== null && seek !== null && tape.sessionStart === seek.dayStart) {
      patch.pendingSeek = null;
      patch.playing = false;
      patch.cursor = barsBeforeMinute(tape.bars, seek.etMin);
    }
    if (tape !== null && patch.cursor === undefined && s.cursor > tape.bars.length) patch.cursor = tape.bars.length;
    this.set(patch);
  }

  /** The speed settings: a change restarts the player. */
  setSpeeds(speeds: ReplaySpeeds): void {
    const s = this.speeds;
    if (s.fast === speeds.fast && s.speed === speeds.speed && s.real === speeds.real && s.smooth === speeds.smooth)
      return;
    this.speeds = speeds;
    this.syncPlayer();
  }

  // -------------------------------------------------------------------------
  // Starting and stopping

  startCameraReplay(index: number, etMin: number): void {
    const start = this.deps.sessionStart(index);
    if (start === null) return;
    if (this.state.debriefOn) this.stopDebriefReplay();
    this.deps.selectSession(index);
    this.set({
      cameraOn: true,
      pendingSeek: { dayStart: start, etMin },
      clipStart: start,
      transportActive: true,
      cursor: this.transportOnCursor(),
      playing: false,
    });
    // Restarted on the session already on its tape: no new tape will come.
    if (this.tape !== null && this.tape.sessionStart === start) {
      this.set({ pendingSeek: null, cursor: barsBeforeMinute(this.tape.bars, etMin) });
    }
  }

  stopCameraReplay(): void {
    this.set({
      cameraOn: false,
      pendingSeek: null,
      transportActive: false,
      playing: false,
      instant: null,
      clipStart: null,
    });
  }

  startDebriefReplay(): void {
    const index = this.deps.focusedIndex();
    const start = index === null ? null : this.deps.sessionStart(index);
    if (index === null || start === null) return;
    if (this.state.cameraOn) this.stopCameraReplay();
    this.deps.toMultiView();
    // The focus stays on the day being reviewed when the multi view stops following the newest.
    this.deps.selectSession(index);
    this.set({
      debriefOn: true,
      clipStart: start,
      cursor: 0,
      instant: null,
      transportActive: true,
      playing: false,
      scrubbing: false,
    });
  }

  stopDebriefReplay(): void {
    this.set({
      debriefOn: false,
      scrubbing: false,
      transportActive: false,
      playing: false,
      instant: null,
      clipStart: null,
    });
  }

  /** The action table's toggle: stops a camera replay, else starts one on the focused session at 09:30. */
  toggleReplay(): void {
    if (this.state.cameraOn) {
      this.stopCameraReplay();
      return;
    }
    const i = this.deps.focusedIndex();
    if (i !== null) this.startCameraReplay(i, openMinute);
  }

  /** The toggle would do something: a camera replay runs, or the focused session has bars to replay. */
  canToggleReplay(): boolean {
    if (this.state.cameraOn) return true;
    const i = this.deps.focusedIndex();
    return i !== null && this.deps.sessionStart(i) !== null;
  }

  // -------------------------------------------------------------------------
  // The transport

  private withTape(move: (tape: ReplayTape, cursor: number) => number): void {
    const tape = this.tape;
    if (tape === null) {
      if (this.state.playing) this.set({ playing: false });
      return;
    }
    this.set({ playing: false, cursor: move(tape, this.state.cursor) });
  }

  resetToOpen(): void {
    this.withTape((tape) => resetToOpenCursor(tape));
  }

  stepBack(): void {
    this.withTape((tape, c) => prevBoundary(tape.boundaries, c));
  }

  stepForward(): void {
    this.withTape((tape, c) => nextBoundary(tape.boundaries, c));
  }

  toEnd(): void {
    this.withTape((tape) => tape.bars.length);
  }

  setPosition(value: number): void {
    this.withTape((tape) => Math.min(Math.max(1, tape.bars.length), Math.max(1, Math.round(value))));
  }

  playPause(): void {
    this.set({ playing: !this.state.playing });
  }

  /** Play/pause from the action table: only while a replay runs on an active transport and no read is pending. */
  actionPlay(): void {
    const s = this.state;
    if (s.transportActive && replayRuns(s) && !s.scrubbing) this.playPause();
  }

  private stepAction(move: (tape: ReplayTape, cursor: number) => number): void {
    const s = this.state;
    if (s.scrubbing || !s.transportActive || this.tape === null) return;
    this.withTape(move);
  }

  prev(): void {
    this.stepAction((tape, c) => prevBoundary(tape.boundaries, c));
  }

  next(): void {
    this.stepAction((tape, c) => nextBoundary(tape.boundaries, c));
  }

  prevMinute(): void {
    this.stepAction((tape, c) => minuteStep(c, -1, tape.bars.length));
  }

  nextMinute(): void {
    this.stepAction((tape, c) => minuteStep(c, 1, tape.bars.length));
  }

  // -------------------------------------------------------------------------
  // The debrief card's callbacks

  seekReplayTo(instant: number): void {
    const tape = this.tape;
    if (tape === null) return;
    this.set({ playing: false, cursor: cursorAtInstant(tape.bars, instant) });
  }

  setScrubbing(on: boolean): void {
    if (this.state.scrubbing !== on) this.set({ scrubbing: on });
  }

  /** Reveal: play on from the moment. */
  play(): void {
    if (!this.state.playing) this.set({ playing: true });
  }

  pause(): void {
    if (this.state.playing) this.set({ playing: false });
  }

  /** The chart closes: the player stops. */
  dispose(): void {
    this.player?.cancel();
    this.player = null;
  }

  // -------------------------------------------------------------------------
  // The player

  private syncPlayer(): void {
    const s = this.state;
    const tape = this.tape;
    const want = s.playing && s.transportActive && tape !== null;
    const p = this.player;
    if (p !== null && want && p.tape === tape && p.speeds === this.speeds) return;
    p?.cancel();
    this.player = null;
    if (!want || tape === null) return;
    if (s.cursor >= tape.bars.length) {
      // Play at the end of the tape stops at once.
      this.set({ playing: false });
      return;
    }
    const speeds = this.speeds;
    this.player = { tape, speeds, cancel: this.startPlayer(tape, speeds) };
  }

  /** Moves the cursor; the end of the tape stops playing. */
  private advanceTo(tape: ReplayTape, cursor: number): void {
    const n = tape.bars.length;
    const c = Math.min(n, cursor);
    if (c === this.state.cursor && c < n) return;
    this.set(c >= n ? { cursor: c, playing: false } : { cursor: c });
  }

  private startPlayer(tape: ReplayTape, speeds: ReplaySpeeds): () => void {
    if (speeds.fast && !speeds.smooth) {
      return this.deps.every(periodSpeedAt(speeds.speed).msPerPeriod, () =>
        this.advanceTo(tape, nextBoundary(tape.boundaries, this.state.cursor)),
      );
    }
    let step: (elapsed: number) => void;
    if (speeds.fast) {
      this.periodCarry = 0;
      const ms = periodSpeedAt(speeds.speed).msPerPeriod;
      step = (elapsed) => {
        const size = currentPeriodSize(tape, this.state.cursor);
        const r = replayAdvance(size, ms, elapsed, this.periodCarry);
        this.periodCarry = r.carry;
        if (r.bars > 0) this.advanceTo(tape, this.state.cursor + r.bars);
      };
    } else {
      const wallPerBar = msPerBarAt(typicalBarInterval(tape.bars), realSpeedAt(speeds.real).multiple);
      step = (elapsed) => {
        const r = replayAdvance(1, wallPerBar, elapsed, this.realCarry);
        this.realCarry = r.carry;
        if (r.bars > 0) this.advanceTo(tape, this.state.cursor + r.bars);
      };
    }
    let last: number | null = null;
    let cancelFrame: (() => void) | null = null;
    let stopped = false;
    const loop = () => {
      cancelFrame = null;
      if (stopped) return;
      const t = this.deps.now();
      // The first frame only records its time.
      if (last !== null) step(Math.min(MAX_FRAME_MS, Math.max(0, t - last)));
      last = t;
      if (!stopped) cancelFrame = this.deps.frames(loop);
    };
    cancelFrame = this.deps.frames(loop);
    return () => {
      stopped = true;
      cancelFrame?.();
    };
  }
}
