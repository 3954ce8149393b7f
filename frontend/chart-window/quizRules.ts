// The rules of the debrief card: what it shows for a moment (only what was
// knowable then, and what followed once answered), the walk through the
// moments, the finished review, the card's place and the copy of its draft.
// The card itself only renders these and calls into the chart window.

import type { RateRow } from "../analytics/baseRates";
import { closingSpike, type ClosingSpike } from "../analytics/dataGaps";
import type { OpenFramework } from "../analytics/dayType";
import { exchangeTimeZone, minuteOfDay } from "../analytics/exchangeTime";
import type { PlanSummary } from "../analytics/gamePlans";
import type { LiqKnobs, TempoKnobs } from "../analytics/knobs";
import { detectLiquidationBreaks } from "../analytics/liquidation";
import { cachedProfile, type Profile } from "../analytics/profile";
import { rowHeightOf, type ProfileConfigInput } from "../analytics/profileConfig";
import {
  actualDirection,
  cessationTempoText,
  dayRange,
  debriefText,
  followThrough,
  followThroughText,
  historyRowText,
  ibBreakText,
  liquidationText,
  marketDirectionText,
  momentHistoryRows,
  recoveryTempoText,
  scoreCall,
  sessionReadAt,
  spikeText,
  type Direction,
  type FollowThrough,
  type MomentCall,
  type MomentDay,
  type ReadMoment,
  type ScoredMoment,
  type SessionReadAt,
} from "../analytics/readMoments";
import { computeTempo, tempoLabel, volumeTrend } from "../analytics/tempo";
import type { Bar } from "../analytics/types";

const MIN = 60_000;

/** What the card reads of the day under review. */
export interface QuizDay {
  readonly bars: readonly Bar[];
  readonly cfgP: ProfileConfigInput;
  readonly overnightBars?: readonly Bar[];
  readonly liqKnobs?: LiqKnobs;
  readonly tempoKnobs?: TempoKnobs;
  readonly precision: number;
  readonly historyRows?: readonly RateRow[];
  readonly openFramework?: OpenFramework;
  /** The session before the day, so the day-type headline reads as the chart's does. */
  readonly prior?: Profile | null;
}

/** The card's view of one moment. */
export interface MomentView {
  readonly state: SessionReadAt;
  readonly follow: FollowThrough;
  readonly range: number;
  readonly actual: Direction;
  /** The time and last price line. */
  readonly when: string;
  /** The day-type headline at the moment and the four facts. */
  readonly headline: string;
  readonly facts: readonly string[];
  /** Shown after the answer: the follow-through and every kind's own text that applies. */
  readonly revealTexts: readonly string[];
  readonly marketText: string;
  readonly historyLines: readonly string[];
}

/** A time as two-digit hour and minute on the exchange clock. */
export function quizClock(ms: number): string {
  const m = minuteOfDay(ms, exchangeTimeZone);
  return `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function endedBy(bars: readonly Bar[], instant: number): readonly Bar[] {
  let n = 0;
  while (n < bars.length && bars[n].time + MIN <= instant) n++;
  return n === bars.length ? bars : bars.slice(0, n);
}

/** The late-spike read of the whole day, its cutoff an hour before the last bar's end. */
function daySpike(bars: readonly Bar[]): ClosingSpike | null {
  if (bars.length === 0) return null;
  const cutoff = bars[bars.length - 1].time + MIN - 60 * MIN;
  return cutoff > bars[0].time ? closingSpike(bars, { cutoffMs: cutoff }) : null;
}

/** What the card shows of a moment; null when the moment or its state is missing. */
export function momentView(day: QuizDay, moment: ReadMoment | undefined): MomentView | null {
  if (moment === undefined || day.bars.length === 0) return null;
  const { bars, precision } = day;
  const fmt = (v: number): string => (isNum(v) ? v.toFixed(precision) : "–");
  const state = sessionReadAt(bars, moment.at, day.cfgP, day.prior ?? null);
  if (state.profile.levels.length === 0) return null;
  const follow = followThrough(bars, moment);
  const range = dayRange(bars);
  const actual = actualDirection(follow, range);
  const p = state.profile;
  const rowHeight = rowHeightOf(p.config);
  const kind = moment.kind;

  // The balance counts as known once its last period has ended by the moment.
  const whole = cachedProfile(bars, day.cfgP);
  const ibCount = Math.max(1, Math.floor(whole.config.initialBalancePeriods || 2));
  const ibEnd = whole.periods[ibCount - 1]?.endTime;
  const ibKnown = isNum(ibEnd) && ibEnd <= moment.at && isNum(p.ibHigh) && isNum(p.ibLow);
  const facts = [
    `Range so far ${fmt(p.rangeLow)} to ${fmt(p.rangeHigh)}`,
    ibKnown ? `IB ${fmt(p.ibLow)} to ${fmt(p.ibHigh)}` : "IB forming",
    `Value ${fmt(p.val)} to ${fmt(p.vah)}`,
    `TPOC ${fmt(p.tpoc)}`,
  ];

  const revealTexts: string[] = [followThroughText(moment.price, follow, precision)];
  const ibText = ibBreakText(kind, moment.price, follow, ibKnown ? { high: p.ibHigh, low: p.ibLow } : null, precision);
  if (ibText) revealTexts.push(ibText);
  const spikeKind = kind === "late-spike-up" || kind === "late-spike-down";
  const spike = spikeKind ? daySpike(bars) : null;
  const sText = spikeText(kind, spike, precision);
  if (sText) revealTexts.push(sText);
  if (kind === "liquidation-break" || kind === "short-covering-rally") {
    const breaks = detectLiquidationBreaks(bars, {
      rowHeight,
      overnightBars: day.overnightBars,
      knobs: day.liqKnobs,
    });
    const text = liquidationText(kind, moment.at, breaks, precision);
    if (text) revealTexts.push(text);
  }
  const recovery = kind === "open-recovery-up" || kind === "open-recovery-down";
  if (kind === "otf-break" || recovery) {
    const seen = endedBy(bars, moment.at);
    const tempo = computeTempo(seen, {
      letterHeight: rowHeight,
      periods: p.periods,
      knobs: day.tempoKnobs,
      priorBars: day.overnightBars,
    });
    const text =
      kind === "otf-break"
        ? cessationTempoText(tempoLabel(tempo), tempo.shrinkingPeriods)
        : recoveryTempoText(tempoLabel(tempo), volumeTrend(seen));
    if (text) revealTexts.push(text);
  }

  const history = momentHistoryRows(kind, day.historyRows ?? [], {
    spike,
    openType: state.read?.openType ?? null,
    openFramework: day.openFramework,
  });
  return {
    state,
    follow,
    range,
    actual,
    when: `${quizClock(moment.at)} · last ${fmt(moment.price)}`,
    headline: state.read?.headline ?? "",
    facts,
    revealTexts,
    marketText: marketDirectionText[actual],
    historyLines: history.map(historyRowText),
  };
}

// ---------------------------------------------------------------------------
// The walk through the moments

export type QuizStep = "ask" | "reveal" | "done";

export interface QuizState {
  readonly index: number;
  readonly step: QuizStep;
  /** Moment index -> the call given. */
  readonly answers: Readonly<Record<number, MomentCall>>;
}

export const quizStart: QuizState = Object.freeze({ index: 0, step: "ask", answers: Object.freeze({}) });

/** An answer to the current moment: recorded, then the reveal. Ignored outside the ask step. */
export function quizAnswer(state: QuizState, call: MomentCall): QuizState {
  if (state.step !== "ask") return state;
  return { ...state, step: "reveal", answers: { ...state.answers, [state.index]: call } };
}

/** "Next moment", or "Finish" after the last: the next ask, or the summary. */
export function quizNext(state: QuizState, count: number): QuizState {
  if (state.step !== "reveal") return state;
  return state.index + 1 >= count ? { ...state, step: "done" } : { ...state, index: state.index + 1, step: "ask" };
}

/** Every moment scored against what followed; one without an answer is a pass. */
export function scoreMoments(
  moments: readonly ReadMoment[],
  bars: readonly Bar[],
  answers: Readonly<Record<number, MomentCall>>,
): ScoredMoment[] {
  const range = dayRange(bars);
  return moments.map((m, i) => {
    const call = answers[i] ?? "pass";
    const actual = actualDirection(followThrough(bars, m), range);
    return { at: m.at, kind: m.kind, title: m.title, call, actual, score: scoreCall(call, actual) };
  });
}

/** The finished review handed to the chart window. */
export function quizReview(dayKey: string, now: number, scored: readonly ScoredMoment[]): MomentDay {
  return { day: dayKey, at: now, moments: scored };
}

/** The whole day's read headline. */
export function dayHeadline(bars: readonly Bar[], cfgP: ProfileConfigInput, prior: Profile | null = null): string {
  if (bars.length === 0) return "";
  return sessionReadAt(bars, bars[bars.length - 1].time + MIN, cfgP, prior).read?.headline ?? "";
}

/** The drafted journal entry of a finished review. */
export function quizDraft(
  dayLabel: string,
  headline: string,
  scored: readonly ScoredMoment[],
  plans: readonly PlanSummary[],
): string {
  return debriefText(dayLabel, headline, scored, plans, quizClock);
}

export const scoreMarks: Readonly<Record<ScoredMoment["score"], string>> = Object.freeze({
  right: "✓",
  wrong: "×",
  pass: "·",
});

// ---------------------------------------------------------------------------
// Where the card sits

export interface CardPoint {
  readonly x: number;
  readonly y: number;
}

export interface CardBox {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/**
 * The card's place for a pointer at `pointer` that grabbed it at `offset` inside
 * the card, relative to its container and kept inside it (at 0 when the card is
 * larger than the container).
 */
export function clampCardPosition(
  pointer: CardPoint,
  offset: CardPoint,
  container: CardBox,
  card: { readonly width: number; readonly height: number },
): CardPoint {
  const clamp = (v: number, max: number): number => Math.max(0, Math.min(v, Math.max(0, max)));
  return {
    x: clamp(pointer.x - offset.x - container.left, container.width - card.width),
    y: clamp(pointer.y - offset.y - container.top, container.height - card.height),
  };
}

// The last dragged place, kept while the page lives: a card opened again appears there.
let keptPosition: CardPoint | null = null;

export function keptCardPosition(): CardPoint | null {
  return keptPosition;
}

export function keepCardPosition(position: CardPoint | null): void {
  keptPosition = position;
}

// ---------------------------------------------------------------------------
// Copying the draft

export interface CopyTargets {
  /** The clipboard interface, when the page has one. */
  readonly clipboard?: { writeText(text: string): Promise<void> } | null;
  /** Selects the draft and runs the copy command; answers whether it copied. */
  readonly selectAndCopy: () => boolean;
}

/** Writes the text to the clipboard, falling back to the copy command when there is none or it refuses. */
export async function copyDraftText(text: string, targets: CopyTargets): Promise<boolean> {
  if (targets.clipboard && typeof targets.clipboard.writeText === "function") {
    try {
      await targets.clipboard.writeText(text);
      return true;
    } catch {
      // Refused (no permission, page not focused): the copy command may still work.
    }
  }
  try {
    return targets.selectAndCopy();
  } catch {
    return false;
  }
}
