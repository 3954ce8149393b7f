import { describe, expect, it } from "vitest";
import { buildProfile } from "../../analytics/profile";
import type { Bar } from "../../analytics/types";
import { ReplayController, type ReplaySpeeds } from "./replayController";
import { buildReplayTape, replayClockText, type ReplayTape } from "./replayRules";

// 2026-01-15 is a Thursday in winter: exchange time is UTC-5.
const etMs = (hh: number, mm: number) => Date.UTC(2026, 0, 15, hh + 5, mm);

function minuteBars(fromHh: number, fromMm: number, count: number): Bar[] {
  const t0 = etMs(fromHh, fromMm);
  return Array.from({ length: count }, (_, i) => {
    const p = 5000 + (i % 7);
    return { time: t0 + i * 60_000, open: p, high: p + 1, low: p - 1, close: p, volume: 10 };
  });
}

/** A clock, animation frames and intervals driven by the test. */
function fakeTime() {
  let now = 0;
  let frames: (() => void)[] = [];
  const timers = new Map<number, { every: number; next: number; cb: () => void }>();
  let id = 0;
  return {
    now: () => now,
    frames: (cb: () => void) => {
      frames.push(cb);
      return () => {
        frames = frames.filter((f) => f !== cb);
      };
    },
    every: (ms: number, cb: () => void) => {
      const key = ++id;
      timers.set(key, { every: ms, next: now + ms, cb });
      return () => timers.delete(key);
    },
    /** One animation frame `ms` after the last. */
    frame(ms: number) {
      now += ms;
      const run = frames;
      frames = [];
      for (const f of run) f();
    },
    /** Time passes without frames: the intervals fire. */
    wait(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.values()].filter((t) => t.next <= end).sort((a, b) => a.next - b.next)[0];
        if (due === undefined) break;
        now = due.next;
        due.next += due.every;
        due.cb();
      }
      now = end;
    },
    pendingFrames: () => frames.length,
  };
}

interface Rig {
  replay: ReplayController;
  time: ReturnType<typeof fakeTime>;
  tape: ReplayTape;
  selected: number[];
}

/** A chart of one session whose tape the test hands in as the hook would once a replay runs. */
function rig(bars: Bar[], speeds: Partial<ReplaySpeeds> = {}, periodMinutes = 30): Rig {
  const time = fakeTime();
  const selected: number[] = [];
  const tape = buildReplayTape(bars[0].time, bars, periodMinutes)!;
  const replay = new ReplayController({
    now: time.now,
    frames: time.frames,
    every: time.every,
    sessionStart: (i) => (i === 0 ? bars[0].time : null),
    focusedIndex: () => 0,
    selectSession: (i) => selected.push(i),
    toMultiView: () => undefined,
  });
  replay.setSpeeds({ fast: true, speed: 3, real: 5, smooth: true, ...speeds });
  return { replay, time, tape, selected };
}

function startAt(r: Rig, minute: number) {
  r.replay.startCameraReplay(0, minute);
  r.replay.setTape(r.tape);
}

describe("starting a camera replay", () => {
  it.each([
    ["09:30 on a session whose first bar is 09:45 shows one bar", 9, 45, 570, 1],
    ["a start after the last bar shows the whole tape", 9, 30, 16 * 60 - 1, 90],
    ["10:00 on a 09:30 session shows the bars before 10:00", 9, 30, 600, 30],
  ])("%s", (_, hh, mm, minute, cursor) => {
    const r = rig(minuteBars(hh, mm, 90));
    startAt(r, minute);
    const s = r.replay.getState();
    expect(s).toMatchObject({ cameraOn: true, transportActive: true, playing: false, pendingSeek: null, cursor });
    expect(s.clipStart).toBe(r.tape.sessionStart);
    expect(s.instant).toBe(r.tape.bars[cursor - 1].time + 60_000);
    expect(r.selected).toEqual([0]);
  });

  it("does nothing for a session without bars", () => {
    const r = rig(minuteBars(9, 30, 30));
    r.replay.startCameraReplay(3, 570);
    expect(r.replay.getState().cameraOn).toBe(false);
  });

  it("stopping clears the clip and the instant", () => {
    const r = rig(minuteBars(9, 30, 60));
    startAt(r, 600);
    r.replay.stopCameraReplay();
    expect(r.replay.getState()).toMatchObject({
      cameraOn: false,
      transportActive: false,
      playing: false,
      clipStart: null,
      instant: null,
    });
  });

  it("a new session's tape puts the cursor at its first period end", () => {
    const r = rig(minuteBars(9, 30, 90));
    startAt(r, 700);
    const other = buildReplayTape(
      etMs(9, 30) + 86_400_000,
      minuteBars(9, 30, 90).map((b) => ({
        ...b,
        time: b.time + 86_400_000,
      })),
      30,
    )!;
    r.replay.setTape(other);
    expect(r.replay.getState()).toMatchObject({ cursor: 30, clipStart: other.sessionStart });
  });
});

describe("the replay toggle", () => {
  it("can start a replay before any runs, only on a focused session with bars, and stop the one it started", () => {
    const time = fakeTime();
    const bars = minuteBars(9, 30, 90);
    let focus: number | null = null;
    const replay = new ReplayController({
      ...time,
      // Session 0 has bars; session 1 has none.
      sessionStart: (i) => (i === 0 ? bars[0].time : null),
      focusedIndex: () => focus,
      selectSession: () => undefined,
      toMultiView: () => undefined,
    });
    const tape = buildReplayTape(bars[0].time, bars, 30)!;
    expect(replay.canToggleReplay()).toBe(false);
    focus = 1;
    expect(replay.canToggleReplay()).toBe(false);
    replay.toggleReplay();
    expect(replay.getState().cameraOn).toBe(false);

    focus = 0;
    expect(replay.getTape()).toBeNull();
    expect(replay.canToggleReplay()).toBe(true);
    replay.toggleReplay();
    replay.setTape(tape);
    expect(replay.getState()).toMatchObject({ cameraOn: true, cursor: 1 });
    // The focus may leave the replayed day's bars: the toggle still stops the replay.
    focus = null;
    expect(replay.canToggleReplay()).toBe(true);
    replay.toggleReplay();
    expect(replay.getState().cameraOn).toBe(false);
    expect(replay.canToggleReplay()).toBe(false);
  });
});

describe("the player", () => {
  it("Smooth at 1x grows a 30-bar period over 650 ms", () => {
    const r = rig(minuteBars(9, 30, 90));
    startAt(r, 570);
    r.replay.stepForward();
    expect(r.replay.getState().cursor).toBe(30);
    r.replay.playPause();
    r.time.frame(0); // the first frame only records its time
    for (let i = 0; i < 10; i++) r.time.frame(32.5);
    expect(r.replay.getState().cursor).toBe(45);
    for (let i = 0; i < 10; i++) r.time.frame(32.5);
    expect(r.replay.getState().cursor).toBe(60);
  });

  it("Smooth off jumps one period every 650 ms", () => {
    const r = rig(minuteBars(9, 30, 90), { smooth: false });
    startAt(r, 570);
    r.replay.playPause();
    r.time.wait(649);
    expect(r.replay.getState().cursor).toBe(1);
    r.time.wait(1);
    expect(r.replay.getState().cursor).toBe(30);
    r.time.wait(650);
    expect(r.replay.getState().cursor).toBe(60);
    r.time.wait(650);
    expect(r.replay.getState()).toMatchObject({ cursor: 90, playing: false });
  });

  it("real time at 32x moves a one-minute tape one bar every 1,875 ms", () => {
    const r = rig(minuteBars(9, 30, 90), { fast: false, real: 5 });
    startAt(r, 570);
    r.replay.playPause();
    r.time.frame(0);
    r.time.frame(1000);
    r.time.frame(874);
    expect(r.replay.getState().cursor).toBe(1);
    r.time.frame(1);
    expect(r.replay.getState().cursor).toBe(2);
  });

  it("a frame gap over one second counts as one second", () => {
    const r = rig(minuteBars(9, 30, 90), { fast: false, real: 6 }); // 64x: 937.5 ms a bar
    startAt(r, 570);
    r.replay.playPause();
    r.time.frame(0);
    r.time.frame(60_000);
    expect(r.replay.getState().cursor).toBe(2);
  });

  it("play at the end of the tape stops at once", () => {
    const r = rig(minuteBars(9, 30, 60));
    startAt(r, 570);
    r.replay.toEnd();
    r.replay.playPause();
    expect(r.replay.getState().playing).toBe(false);
    expect(r.time.pendingFrames()).toBe(0);
  });

  it("reaching the end stops playing and the frames", () => {
    const r = rig(minuteBars(9, 30, 40));
    startAt(r, 570);
    r.replay.playPause();
    r.time.frame(0);
    for (let i = 0; i < 60; i++) r.time.frame(100);
    expect(r.replay.getState()).toMatchObject({ cursor: 40, playing: false });
    expect(r.time.pendingFrames()).toBe(0);
  });

  it("a speed change restarts the player; stopping the replay cancels it", () => {
    const r = rig(minuteBars(9, 30, 90));
    startAt(r, 570);
    r.replay.playPause();
    r.replay.setSpeeds({ fast: true, speed: 3, real: 5, smooth: false });
    expect(r.time.pendingFrames()).toBe(0);
    r.time.wait(650);
    expect(r.replay.getState().cursor).toBe(30);
    r.replay.stopCameraReplay();
    r.time.wait(5000);
    expect(r.replay.getState().cursor).toBe(30);
  });
});

describe("transport steps", () => {
  it("reset to open on a tape wholly before 09:30 goes to the first period end", () => {
    const r = rig(minuteBars(7, 0, 120));
    startAt(r, 900);
    r.replay.resetToOpen();
    expect(r.replay.getState().cursor).toBe(30);
  });

  it("reset to open on a 09:00 tape shows the bars before 09:30", () => {
    const r = rig(minuteBars(9, 0, 120));
    startAt(r, 900);
    r.replay.resetToOpen();
    expect(r.replay.getState().cursor).toBe(30);
  });

  it("steps walk the period ends and the minutes, each pausing", () => {
    const r = rig(minuteBars(9, 30, 75));
    startAt(r, 620); // 50 bars
    const at = () => r.replay.getState().cursor;
    r.replay.playPause();
    r.replay.stepBack();
    expect([at(), r.replay.getState().playing]).toEqual([30, false]);
    r.replay.stepBack();
    expect(at()).toBe(30);
    r.replay.next();
    expect(at()).toBe(60);
    r.replay.next();
    r.replay.next();
    expect(at()).toBe(75);
    r.replay.prevMinute();
    expect(at()).toBe(74);
    r.replay.setPosition(500);
    expect(at()).toBe(75);
    r.replay.setPosition(-3);
    expect(at()).toBe(1);
    r.replay.prevMinute();
    expect(at()).toBe(1);
  });

  it("prev, next and the minute steps do nothing while the debrief is scrubbing", () => {
    const r = rig(minuteBars(9, 30, 90));
    r.replay.startDebriefReplay();
    r.replay.setTape(r.tape);
    r.replay.seekReplayTo(etMs(10, 15));
    r.replay.setScrubbing(true);
    const before = r.replay.getState().cursor;
    for (const step of ["prev", "next", "prevMinute", "nextMinute", "actionPlay"] as const) r.replay[step]();
    expect(r.replay.getState()).toMatchObject({ cursor: before, playing: false, scrubbing: true });
    r.replay.setScrubbing(false);
    r.replay.next();
    expect(r.replay.getState().cursor).toBe(60);
  });
});

describe("the debrief replay", () => {
  it("starts at cursor 0 in the multi view and seeks to an instant", () => {
    const r = rig(minuteBars(9, 30, 90));
    let multi = 0;
    const replay = new ReplayController({
      now: r.time.now,
      frames: r.time.frames,
      every: r.time.every,
      sessionStart: () => r.tape.sessionStart,
      focusedIndex: () => 0,
      selectSession: () => undefined,
      toMultiView: () => multi++,
    });
    startAt({ ...r, replay }, 600);
    replay.startDebriefReplay();
    replay.setTape(r.tape);
    expect(replay.getState()).toMatchObject({ cameraOn: false, debriefOn: true, cursor: 0, instant: null });
    expect(multi).toBe(1);
    replay.seekReplayTo(etMs(10, 0));
    expect(replay.getState()).toMatchObject({ cursor: 30, instant: etMs(10, 0) });
    replay.seekReplayTo(etMs(9, 0));
    expect(replay.getState().cursor).toBe(1);
    replay.stopDebriefReplay();
    expect(replay.getState()).toMatchObject({ debriefOn: false, transportActive: false, clipStart: null });
  });

  it("a camera replay started from the debrief ends it", () => {
    const r = rig(minuteBars(9, 30, 90));
    r.replay.startDebriefReplay();
    r.replay.setTape(r.tape);
    r.replay.setScrubbing(true);
    r.replay.startCameraReplay(0, 600);
    expect(r.replay.getState()).toMatchObject({ debriefOn: false, scrubbing: false, cameraOn: true, cursor: 30 });
  });
});

describe("replayClockText", () => {
  it("reads the period letter and the bar's end in the display zone", () => {
    const bars = minuteBars(9, 30, 60);
    const tape = buildReplayTape(bars[0].time, bars, 30)!;
    const { periods } = buildProfile(bars, { tickSize: 0.25, periodMinutes: 30 });
    const et = { zone: "America/New_York", offset: -300 };
    expect(replayClockText(tape, 30, { periods }, et)).toBe("A 10:00");
    expect(replayClockText(tape, 31, { periods }, et)).toBe("B 10:01");
    expect(replayClockText(tape, 31, { periods }, { zone: null, offset: 0 })).toBe("B 15:01");
    expect(replayClockText(tape, 0, { periods }, et)).toBe("");
  });
});
