// The phase of a developing session: inside the initial balance, trending after
// a break of the balance by good excess (two rows), or rotational once the trend
// has ceased (a period trading two rows back through the prior period's
// extreme), with breakouts from the rotational range starting new trend
// iterations. Also the price a trend must not trade through, what followed the
// first cessation of a finished day, and one-timeframing.
//
// Every "two letters" rule of the phase machine is counted in integer row
// indices, so a price that went through float arithmetic can never land a hair
// short of a threshold. One-timeframing measures a price distance; it compares
// with a tolerance for the same reason.

import { periodList, profilePeriodsOf, type Profile, type ProfilePeriods } from "./profile";
import { rowFunctions, ticksPerLevelOf, type RowFunctions } from "./profileConfig";
import type { ExtremeOrder, ProfilePeriod } from "./rawProfile";
import { asRowIndex, PRICE_EPSILON, type Price } from "./profileUnits";

export type SessionPhase = "ib" | "trend" | "rotational";

/** What the phase rules read of a profile. */
export interface PhaseInput {
  /** Height of one row in price: tick size x ticks per row. */
  readonly rowHeight: number;
  readonly ibHigh: number;
  readonly ibLow: number;
  /** Periods forming the initial balance (2 when absent). */
  readonly ibPeriods?: number;
  readonly tickSize: number;
}

/** The parts of a period the phase rules read. */
export type PhasePeriod = Pick<ProfilePeriod, "letter" | "high" | "low" | "order">;

export interface PhaseRange {
  readonly high: Price;
  readonly low: Price;
}

export interface PhaseResult {
  readonly phase: SessionPhase;
  /** Direction of the trend (phase "trend" only). */
  readonly dir: "up" | "down" | null;
  /** Trend iterations so far: 1 after the initial-balance break, +1 per breakout from rotation. */
  readonly iteration: number;
  /** The rotational range (phase "rotational" only). */
  readonly range: PhaseRange | null;
  /** Letter and direction when the last period ended a trend. */
  readonly ceasedBy: string | null;
  readonly ceasedDir: "up" | "down" | null;
  /** Letter and direction when the last period broke out of the rotational range. */
  readonly brokeOutBy: string | null;
  readonly brokeOutDir: "up" | "down" | null;
}

export interface CessationLevel {
  readonly price: Price;
  readonly dir: "up" | "down";
}

export interface CessationOutcome {
  /** Direction of the trend that ceased first. */
  readonly dir: "up" | "down";
  /** A later period put the same trend back. */
  readonly resumed: boolean;
  /** A period after the cessation traded through the day's POC. */
  readonly pocTouched: boolean;
}

export interface OneTimeframing {
  readonly dir: "up" | "down" | null;
  /** Periods since it started, counting the starting one; 0 when none. */
  readonly run: number;
  /** Letter and direction when the last period broke it. */
  readonly brokenBy: string | null;
  readonly brokenDir: "up" | "down" | null;
}

export interface PhaseText {
  readonly label: string;
  readonly readLine: string;
  readonly magnetLine: string;
}

/** What the read panels say about each phase. */
export const phaseTexts: Readonly<Record<SessionPhase, PhaseText>> = Object.freeze({
  ib: {
    label: "Inside the initial balance",
    readLine: "Momentum framing only: rotation references wait for a trend and its cessation.",
    magnetLine: "Inside the initial balance: momentum first, the magnet ladder waits.",
  },
  trend: {
    label: "Trending",
    readLine: "Momentum is in charge until cessation: magnets are the levels in play, not reversal points.",
    magnetLine: "Trending: magnets are levels on the way, not reversal points, until cessation.",
  },
  rotational: {
    label: "Rotational (post-cessation)",
    readLine: "Rotation framing: POC targets and value-area edges are in play.",
    magnetLine: "Post-cessation rotation: magnets and the POC are in play.",
  },
});

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function rowsOfInput(input: Pick<PhaseInput, "rowHeight" | "tickSize">): RowFunctions {
  const tick = isNum(input.tickSize) && input.tickSize > 0 ? input.tickSize : 0.25;
  const height = isNum(input.rowHeight) && input.rowHeight > 0 ? input.rowHeight : tick;
  return rowFunctions(height, tick);
}

function ibPeriodsOf(v: number | undefined): number {
  return isNum(v) ? v : 2;
}

// ---------------------------------------------------------------------------
// Row steps

/** Bottom price of the row two rows above the price's row. */
export function twoRowsAbove(price: number, input: Pick<PhaseInput, "rowHeight" | "tickSize">): Price {
  const rows = rowsOfInput(input);
  return rows.rowBottom(asRowIndex(rows.rowOf(price) + 2));
}

/** Top price of the row two rows below the price's row. */
export function twoRowsBelow(price: number, input: Pick<PhaseInput, "rowHeight" | "tickSize">): Price {
  const rows = rowsOfInput(input);
  return rows.rowTop(asRowIndex(rows.rowOf(price) - 2));
}

// ---------------------------------------------------------------------------
// Tests on one period's extreme order

/** Position of the first entry (of `ups` or `downs`) whose extreme reaches the trigger row; -1 when none. */
function firstReaching(entries: readonly number[], trigger: number, rowOf: (p: number) => number, up: boolean): number {
  for (let i = 0; i + 2 < entries.length; i += 3) {
    const r = rowOf(entries[i]);
    if (up ? r >= trigger : r <= trigger) return i;
  }
  return -1;
}

/**
 * Whether the period, having reached the trigger row, traded two rows back
 * through the previous period's extreme after that moment.
 */
function ceasedWithin(
  periods: ProfilePeriods,
  n: number,
  dir: "up" | "down",
  trigger: number,
  rowOf: (p: number) => number,
): boolean {
  // The extremes after any moment of the period lie within its range: unless the
  // period's own extreme is two rows through the previous one's, no moment of it
  // is, and its order is not read (a built profile makes its orders from the bars
  // on first read).
  if (dir === "up") {
    const prevLow = rowOf(periods.low(n - 1));
    if (!(prevLow - rowOf(periods.low(n)) >= 2)) return false;
    const order = periods.order(n);
    const at = firstReaching(order.ups, trigger, rowOf, true);
    if (at < 0) return false;
    const laterLow = order.ups[at + 1];
    return Number.isFinite(laterLow) && prevLow - rowOf(laterLow) >= 2;
  }
  const prevHigh = rowOf(periods.high(n - 1));
  if (!(rowOf(periods.high(n)) - prevHigh >= 2)) return false;
  const order = periods.order(n);
  const at = firstReaching(order.downs, trigger, rowOf, false);
  if (at < 0) return false;
  const laterHigh = order.downs[at + 1];
  return Number.isFinite(laterHigh) && rowOf(laterHigh) - prevHigh >= 2;
}

/** Which trigger the period reached first: by the bar positions of the first reaching entries; null when undecided. */
function sideFirst(order: ExtremeOrder, up: number, down: number, rowOf: (p: number) => number): "up" | "down" | null {
  const u = firstReaching(order.ups, up, rowOf, true);
  const d = firstReaching(order.downs, down, rowOf, false);
  if (u < 0 || d < 0) return null;
  const uBar = order.ups[u + 2];
  const dBar = order.downs[d + 2];
  if (uBar === dBar) return null;
  return uBar < dBar ? "up" : "down";
}

// ---------------------------------------------------------------------------
// The phase machine

interface Attempt {
  readonly dir: "up" | "down";
  readonly extreme: number;
  readonly letter: string;
}

interface MachineState {
  phase: SessionPhase;
  dir: "up" | "down" | null;
  iteration: number;
  range: { high: number; low: number } | null;
  attempt: Attempt | null;
  runHigh: number;
  runLow: number;
  ceasedBy: string | null;
  ceasedDir: "up" | "down" | null;
  brokeOutBy: string | null;
  brokeOutDir: "up" | "down" | null;
}

function snapshot(s: MachineState): PhaseResult {
  return {
    phase: s.phase,
    dir: s.dir,
    iteration: s.iteration,
    range:
      s.phase === "rotational" && s.range !== null ? { high: s.range.high as Price, low: s.range.low as Price } : null,
    ceasedBy: s.ceasedBy,
    ceasedDir: s.ceasedDir,
    brokeOutBy: s.brokeOutBy,
    brokeOutDir: s.brokeOutDir,
  };
}

/**
 * Runs the phase machine over the periods and hands the state after each period
 * to `visit` (the state after period n is the classification of the first n + 1
 * periods). Answers the final state.
 */
function runPhase(
  periodRecords: readonly PhasePeriod[] | ProfilePeriods,
  input: PhaseInput,
  visit?: (state: PhaseResult, position: number) => void,
): PhaseResult {
  const periods = periodList(periodRecords);
  const rows = rowsOfInput(input);
  const rowOf = (p: number): number => rows.rowOf(p);
  const ibPeriods = ibPeriodsOf(input.ibPeriods);
  const ibKnown = isNum(input.ibHigh) && isNum(input.ibLow);
  const up = ibKnown ? rowOf(input.ibHigh) + 2 : NaN;
  const down = ibKnown ? rowOf(input.ibLow) - 2 : NaN;

  const s: MachineState = {
    phase: "ib",
    dir: null,
    iteration: 0,
    range: null,
    attempt: null,
    runHigh: -Infinity,
    runLow: Infinity,
    ceasedBy: null,
    ceasedDir: null,
    brokeOutBy: null,
    brokeOutDir: null,
  };
  const cease = (letter: string, dir: "up" | "down"): void => {
    s.ceasedBy = letter;
    s.ceasedDir = dir;
    s.phase = "rotational";
    s.dir = null;
    s.range = { high: s.runHigh, low: s.runLow };
    s.attempt = null;
  };

  for (let n = 0; n < periods.count; n++) {
    const high = periods.high(n);
    const low = periods.low(n);
    s.ceasedBy = null;
    s.ceasedDir = null;
    s.brokeOutBy = null;
    s.brokeOutDir = null;
    if (high > s.runHigh) s.runHigh = high;
    if (low < s.runLow) s.runLow = low;

    if (s.phase === "trend") {
      if (n > 0) {
        if (s.dir === "up" && rowOf(periods.low(n - 1)) - rowOf(low) >= 2) cease(periods.letter(n), "up");
        else if (s.dir === "down" && rowOf(high) - rowOf(periods.high(n - 1)) >= 2) cease(periods.letter(n), "down");
      }
    } else if (s.phase === "ib") {
      if (n >= ibPeriods && ibKnown) {
        const brokeUp = rowOf(high) >= up;
        const brokeDown = rowOf(low) <= down;
        let dir: "up" | "down" | null = null;
        if (brokeUp && brokeDown) dir = sideFirst(periods.order(n), up, down, rowOf);
        else if (brokeUp) dir = "up";
        else if (brokeDown) dir = "down";
        if (dir !== null) {
          s.phase = "trend";
          s.dir = dir;
          s.iteration = 1;
          if (n > 0 && ceasedWithin(periods, n, dir, dir === "up" ? up : down, rowOf)) cease(periods.letter(n), dir);
        }
      }
    } else if (s.range !== null) {
      rotate(s, periods, n, rowOf, cease);
    }
    visit?.(snapshot(s), n);
  }
  return snapshot(s);
}

/** Period n of the rotational phase: breakout of a standing attempt, its failure, or a new probe. */
function rotate(
  s: MachineState,
  periods: ProfilePeriods,
  n: number,
  rowOf: (p: number) => number,
  cease: (letter: string, dir: "up" | "down") => void,
): void {
  const range = s.range!;
  const attempt = s.attempt;
  const high = periods.high(n);
  const low = periods.low(n);
  if (attempt !== null) {
    const up = attempt.dir === "up";
    const level = up ? rowOf(attempt.extreme) + 2 : rowOf(attempt.extreme) - 2;
    if (up ? rowOf(high) >= level : rowOf(low) <= level) {
      s.phase = "trend";
      s.dir = attempt.dir;
      s.iteration += 1;
      s.range = null;
      s.attempt = null;
      s.brokeOutBy = periods.letter(n);
      s.brokeOutDir = attempt.dir;
      if (n > 0 && ceasedWithin(periods, n, attempt.dir, level, rowOf)) cease(periods.letter(n), attempt.dir);
      return;
    }
    const failed =
      n > 0 && (up ? rowOf(periods.low(n - 1)) - rowOf(low) >= 2 : rowOf(high) - rowOf(periods.high(n - 1)) >= 2);
    if (!failed) return;
    // The probe was rejected: the range now reaches to its extreme.
    if (up) range.high = attempt.extreme;
    else range.low = attempt.extreme;
    s.attempt = null;
  }
  const above = high > range.high;
  const below = low < range.low;
  if (above !== below) {
    s.attempt = above
      ? { dir: "up", extreme: high, letter: periods.letter(n) }
      : { dir: "down", extreme: low, letter: periods.letter(n) };
  }
}

/** The phase after the last period. Without an initial balance the session stays in phase "ib". */
export function classifyPhase(periods: readonly PhasePeriod[], input: PhaseInput): PhaseResult {
  return runPhase(periods, input);
}

/**
 * The price a running trend must not trade through: two rows below the prior
 * period's low in an up trend, two rows above its high in a down trend. Null
 * outside a trend or with fewer than two periods.
 */
export function trendCessationLevel(periods: readonly PhasePeriod[], input: PhaseInput): CessationLevel | null {
  const state = classifyPhase(periods, input);
  if (state.phase !== "trend" || state.dir === null || periods.length < 2) return null;
  const q = periods[periods.length - 2];
  return state.dir === "up"
    ? { price: twoRowsBelow(q.low, input), dir: "up" }
    : { price: twoRowsAbove(q.high, input), dir: "down" };
}

/** The phase input of a profile: its row height, initial balance and tick (0.25 when absent). */
export function phaseInputOf(profile: Pick<Profile, "ibHigh" | "ibLow" | "config">): PhaseInput {
  const config = profile.config;
  const tick = isNum(config?.tickSize) && config.tickSize > 0 ? config.tickSize : 0.25;
  return {
    rowHeight: tick * ticksPerLevelOf(config),
    ibHigh: profile.ibHigh,
    ibLow: profile.ibLow,
    ibPeriods: ibPeriodsOf(config?.initialBalancePeriods),
    tickSize: tick,
  };
}

/**
 * What followed the first cessation of the day: whether the same trend came back
 * and whether price rotated through the POC. Null with fewer than three periods,
 * without a POC, or when no trend ceased.
 */
export function cessationOutcome(
  profile: Pick<Profile, "periods" | "poc" | "ibHigh" | "ibLow" | "config">,
): CessationOutcome | null {
  // The periods' figures, read without the period records on a built profile.
  const periods = profilePeriodsOf(profile);
  if (periods.count < 3 || !isNum(profile.poc)) return null;
  const states: PhaseResult[] = [];
  runPhase(periods, phaseInputOf(profile), (state) => states.push(state));
  // states[n - 1] is the classification of the first n periods; the first n
  // looked at is 2, so a cessation in the very first period is not one.
  let c = -1;
  let dir: "up" | "down" | null = null;
  for (let n = 2; n <= periods.count; n++) {
    const st = states[n - 1];
    if (st.ceasedBy !== null) {
      c = n - 1;
      dir = st.ceasedDir;
      break;
    }
  }
  if (c < 0 || dir === null) return null;
  let resumed = false;
  for (let n = c + 2; n <= periods.count; n++) {
    const st = states[n - 1];
    if (st.phase === "trend" && st.dir === dir) {
      resumed = true;
      break;
    }
  }
  const poc = profile.poc;
  let pocTouched = false;
  for (let i = c + 1; i < periods.count; i++) {
    if (periods.low(i) <= poc && poc <= periods.high(i)) {
      pocTouched = true;
      break;
    }
  }
  return { dir, resumed, pocTouched };
}

/**
 * One-timeframing after the initial balance: periods making higher highs and
 * higher lows (or lower highs and lower lows). The run breaks when a period
 * trades two rows through the prior period's extreme; the distance is a price
 * distance compared with a tolerance, so a move of exactly two rows holds on
 * ticks such as 0.1 that have no exact binary form.
 */
export function oneTimeframing(
  periods: readonly Pick<ProfilePeriod, "letter" | "high" | "low">[],
  input: { readonly rowHeight: number; readonly ibPeriods?: number },
): OneTimeframing {
  const height = isNum(input.rowHeight) && input.rowHeight > 0 ? input.rowHeight : 0.25;
  const threshold = 2 * height - PRICE_EPSILON;
  const start = Math.max(1, ibPeriodsOf(input.ibPeriods));
  let dir: "up" | "down" | null = null;
  let startAt = -1;
  let brokenBy: string | null = null;
  let brokenDir: "up" | "down" | null = null;
  for (let h = 0; h < periods.length; h++) {
    brokenBy = null;
    brokenDir = null;
    const p = periods[h];
    const prev = h > 0 ? periods[h - 1] : undefined;
    if (prev === undefined) continue;
    if (dir === "up" && prev.low - p.low >= threshold) {
      brokenBy = p.letter;
      brokenDir = "up";
      dir = null;
    } else if (dir === "down" && p.high - prev.high >= threshold) {
      brokenBy = p.letter;
      brokenDir = "down";
      dir = null;
    }
    if (dir === null && h >= start) {
      if (p.high > prev.high && p.low > prev.low) {
        dir = "up";
        startAt = h;
      } else if (p.high < prev.high && p.low < prev.low) {
        dir = "down";
        startAt = h;
      }
    }
  }
  return { dir, run: dir === null ? 0 : periods.length - startAt, brokenBy, brokenDir };
}

// ---------------------------------------------------------------------------
// Rotation under unrepaired poor extremes

export interface PoorWarningLadderEntry {
  readonly price: number;
  readonly kinds: readonly string[];
}

export interface PoorWarningLadder {
  readonly above: readonly PoorWarningLadderEntry[];
  readonly below: readonly PoorWarningLadderEntry[];
}

export interface PoorWarningDay {
  readonly high: number;
  readonly low: number;
  readonly close: number;
  readonly poorHigh: boolean;
  readonly poorLow: boolean;
}

/**
 * Warnings for a rotation under an unrepaired poor high or over an unrepaired
 * poor low of the magnet ladder. `day` is the finished session's summary; a
 * poor extreme that session traded through, left not poor and closed away from
 * counts as repaired.
 */
export function rotationalPoorWarnings(
  phase: SessionPhase | Pick<PhaseResult, "phase"> | null | undefined,
  ladder: PoorWarningLadder | null | undefined,
  precision: number,
  day?: PoorWarningDay | null,
): string[] {
  const name = typeof phase === "string" ? phase : phase?.phase;
  if (name !== "rotational" || !ladder) return [];
  const digits = Number.isInteger(precision) && precision >= 0 && precision <= 100 ? precision : 2;
  const out: string[] = [];
  const high = ladder.above.find((e) => e.kinds.includes("poorHigh"));
  if (high !== undefined) {
    const repaired =
      !!day && day.high >= high.price - PRICE_EPSILON && !day.poorHigh && day.close < day.high - PRICE_EPSILON;
    if (!repaired) {
      out.push(
        `Rotational under an unrepaired poor high at ${high.price.toFixed(digits)}: a standing repair magnet above; a rotation short beneath it runs low odds.`,
      );
    }
  }
  const low = ladder.below.find((e) => e.kinds.includes("poorLow"));
  if (low !== undefined) {
    const repaired =
      !!day && day.low <= low.price + PRICE_EPSILON && !day.poorLow && day.close > day.low + PRICE_EPSILON;
    if (!repaired) {
      out.push(
        `Rotational over an unrepaired poor low at ${low.price.toFixed(digits)}: a standing repair magnet below; a rotation long above it runs low odds.`,
      );
    }
  }
  return out;
}
