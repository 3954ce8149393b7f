// The rules of a chart's replay over one session's tape: the tape and its
// period ends, where the cursor goes for each transport step, how many bars a
// start time or an instant leaves shown, and the transport's readout. Pure:
// the time zone and the clock come in as arguments.

import { exchangeTimeZone, minuteOfDay } from "../../analytics/exchangeTime";
import type { ProfilePeriod } from "../../analytics/profileRecords";
import { barsEndedBy } from "../../analytics/readMoments";
import {
  periodEnds,
  replayRealSpeeds,
  replaySpeeds,
  replayStep,
  type ReplayClock,
  type ReplayStep,
} from "../../analytics/replay";
import type { Bar } from "../../analytics/types";

const MIN = 60_000;
/** The trading day rolls at 16:00 exchange time: minutes are counted from there. */
const DAY_BOUNDARY_MINUTE = 960;
/** 09:30 exchange time, the open the reset and the toggle go to. */
export const openMinute = 570;

/** One session's bars as the replay plays them. */
export interface ReplayTape {
  /** The first bar time of the session the tape comes from (the replay's clip start). */
  readonly sessionStart: number;
  /** The session's bars inside the chart's session window. */
  readonly bars: readonly Bar[];
  readonly clock: ReplayClock;
  /** The bar counts at which a period ends; the last is the bar count. */
  readonly boundaries: readonly number[];
}

/** The tape of a session's window bars; null without bars. */
export function buildReplayTape(sessionStart: number, bars: readonly Bar[], periodMinutes: number): ReplayTape | null {
  if (bars.length === 0) return null;
  const periodMs = (periodMinutes > 0 ? periodMinutes : 30) * MIN;
  const clock = { anchor: bars[0].time, periodMs };
  return { sessionStart, bars, clock, boundaries: periodEnds(bars, clock) };
}

export const firstPeriodEnd = (b: readonly number[]): number => (b.length === 0 ? 0 : b[0]);

/** A minute of day counted from the 16:00 day boundary. */
const fromBoundary = (m: number): number => (((m - DAY_BOUNDARY_MINUTE) % 1440) + 1440) % 1440;

/**
 * The leading tape bars whose exchange minute, counted from the 16:00 boundary, is
 * below the minute counted the same way; at least 1.
 */
export function barsBeforeMinute(bars: readonly Bar[], minute: number): number {
  const limit = fromBoundary(minute);
  let n = 0;
  while (n < bars.length && fromBoundary(minuteOfDay(bars[n].time, exchangeTimeZone)) < limit) n++;
  return Math.max(1, n);
}

/** The cursor of a one-minute step: within 1 .. max(1, bars). */
export function minuteStep(cursor: number, delta: number, bars: number): number {
  return Math.min(Math.max(1, bars), Math.max(1, cursor + delta));
}

/** "⏮": the bars before 09:30, or the first period end when that is the whole tape. */
export function resetToOpenCursor(tape: ReplayTape): number {
  const n = barsBeforeMinute(tape.bars, openMinute);
  return n >= tape.bars.length ? firstPeriodEnd(tape.boundaries) : n;
}

/** A jump of the debrief: the leading bars ended by the instant, at least 1. */
export function cursorAtInstant(bars: readonly Bar[], instant: number): number {
  return Math.max(1, barsEndedBy(bars, instant));
}

/** The replay instant of a cursor: the end of its last bar; null at 0. */
export function instantOfCursor(tape: ReplayTape, cursor: number): number | null {
  if (cursor <= 0 || tape.bars.length === 0) return null;
  return tape.bars[Math.min(cursor, tape.bars.length) - 1].time + MIN;
}

/** Step info of the cursor; step 1 without boundaries or at 0. */
export function cursorStep(tape: ReplayTape, cursor: number): ReplayStep {
  return replayStep(tape.boundaries, cursor);
}

/** Bars in the cursor's period: its end boundary minus the one before it. */
export function currentPeriodSize(tape: ReplayTape, cursor: number): number {
  const b = tape.boundaries;
  if (b.length === 0) return 1;
  const i = cursorStep(tape, cursor).step - 1;
  return b[i] - (i === 0 ? 0 : b[i - 1]);
}

/** The period-paced speed of an index (650 ms, "1×" when out of range). */
export function periodSpeedAt(index: number): { label: string; msPerPeriod: number } {
  return replaySpeeds[index] ?? { label: "1×", msPerPeriod: 650 };
}

/** The real-time speed of an index (32× when out of range). */
export function realSpeedAt(index: number): { label: string; multiple: number } {
  return replayRealSpeeds[index] ?? { label: "32×", multiple: 32 };
}

/** The minute of day of an instant in a zone given by name or, without one, by its offset. */
export function displayMinute(ms: number, zone: { readonly zone: string | null; readonly offset: number }): number {
  if (zone.zone !== null) return minuteOfDay(ms, zone.zone);
  return ((Math.floor(ms / MIN + zone.offset) % 1440) + 1440) % 1440;
}

/**
 * The readout "<letter> <h>:<mm>": the letter of the focused profile's period that
 * holds the cursor's last bar and that bar's end in the display zone. Empty at 0.
 */
export function replayClockText(
  tape: ReplayTape,
  cursor: number,
  profile: { readonly periods: readonly Pick<ProfilePeriod, "letter" | "startTime" | "endTime">[] } | undefined,
  zone: { readonly zone: string | null; readonly offset: number },
): string {
  if (cursor <= 0 || tape.bars.length === 0) return "";
  const bar = tape.bars[Math.min(cursor, tape.bars.length) - 1];
  const period = profile?.periods.find((p) => bar.time >= p.startTime && bar.time < p.endTime);
  const m = displayMinute(bar.time + MIN, zone);
  const clock = `${Math.floor(m / 60)}:${String(m % 60).padStart(2, "0")}`;
  return period?.letter ? `${period.letter} ${clock}` : clock;
}
