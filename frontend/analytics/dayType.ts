// The day-type read of one session: from the profile's range, initial balance,
// open, close, POC, value area, TPO distribution, tails and single prints it
// names the day type and open type, places the close, scores a directional
// bias, and lists the structures, key levels and if/then scenarios the read
// panels, the morning brief and the base rates show.

import {
  classifySinglePrints,
  findSinglePrintRuns,
  profileTails,
  type GradedSinglePrint,
  type ProfileTails,
  type SinglePrintRun,
} from "./composite";
import { knobDefaults } from "./knobs";
import {
  chopZone,
  chopZoneState,
  classifyOpenType,
  formatPointDistance,
  openingGapLine,
  valueRelation,
  type ChopZoneState,
  type GapClock,
  type OpenType,
  type ValueRelation,
} from "./openType";
import { findPeriod, profilePeriodsOf, profileRowsOf, type Profile, type ProfilePeriods } from "./profile";
import { ticksPerLevelOf } from "./profileConfig";
import { classifyPhase, twoRowsAbove, twoRowsBelow, type PhaseInput, type SessionPhase } from "./sessionPhase";
import { PRICE_EPSILON } from "./profileUnits";

export type DayTypeTag = "pshape" | "bshape" | "balanced" | "double" | "neutral" | "trend" | "normal";
export type OpenFramework = "tolvane" | "traditional" | "both";
export type Bias = "long" | "short" | "neutral";

export interface DayTypeOptions {
  /** Decimals of price texts (2). */
  readonly precision?: number;
  /** The prior session's profile. */
  readonly prior?: Profile | null;
  /** The session is still trading. */
  readonly developing?: boolean;
  /** Single prints are fresh while at most this many periods old (knob "read.singlesFreshTpo"). */
  readonly singlesFreshTpo?: number;
  /** Revert distance of single prints in rows (knob "read.singlesRevertLetters"). */
  readonly singlesRevertLetters?: number;
  /** Prices of naked POCs above and below the session's range. */
  readonly nakedAbove?: readonly number[];
  readonly nakedBelow?: readonly number[];
  /** Overnight high and low. */
  readonly onHigh?: number | null;
  readonly onLow?: number | null;
  /** The opening gap's clock. */
  readonly gap?: GapClock | null;
  /** Which open text leads: "tolvane" (default), "traditional" or "both". */
  readonly openFramework?: OpenFramework | string;
}

export interface DayTypeFeatures {
  readonly ibRatio: number;
  readonly extUp: number;
  readonly extDown: number;
  readonly openFrac: number;
  readonly closeFrac: number;
  readonly pocFrac: number;
  readonly vaFrac: number;
  readonly bottomThirdShare: number;
  readonly topThirdShare: number;
  readonly poorHigh: boolean;
  readonly poorLow: boolean;
  readonly singleSets: number;
  /** "P" or "b" when that shape's candidate was voided. */
  readonly pbVoided?: "P" | "b";
}

export interface DayStructure {
  readonly label: string;
  readonly tone: "up" | "down" | "warn";
}

export type DayLevelKind = "poc" | "vah" | "val" | "vwap" | "ibh" | "ibl" | "naked" | "prior";

export interface DayLevel {
  readonly label: string;
  readonly price: number;
  readonly kind: DayLevelKind;
  readonly note: string;
}

export interface ScenarioArm {
  readonly direction: "long" | "short" | "watch";
  readonly crossAbove?: number;
  readonly crossBelow?: number;
  readonly target: number;
}

export interface DayScenario {
  readonly trigger: string;
  readonly then: string;
  readonly arm?: ScenarioArm;
}

export interface DayChopZone {
  readonly high: number;
  readonly low: number;
  readonly state: ChopZoneState;
  readonly line: string;
}

export type DayGapClock = GapClock & { readonly line: string };

export interface DayTypeRead {
  readonly headline: string;
  readonly dayType: string;
  readonly dayTypeTag: DayTypeTag;
  readonly dayTypeDir: "up" | "down";
  readonly openType: OpenType;
  readonly closeLocation: string;
  readonly developing: boolean;
  readonly dayState: SessionPhase;
  readonly chopZone: DayChopZone | null;
  readonly gapClock: DayGapClock | null;
  readonly openDisplay: string;
  readonly valueMigration: string | null;
  readonly bias: Bias;
  readonly biasText: string;
  readonly features: DayTypeFeatures;
  readonly structures: readonly DayStructure[];
  readonly levels: readonly DayLevel[];
  readonly scenarios: readonly DayScenario[];
  readonly singlesFreshness: readonly GradedSinglePrint[];
  readonly summary: string;
}

/** Scores beyond this lean long or short. */
export const BIAS_THRESHOLD = 1.2;

const LEVEL_NOTES: Readonly<Record<SessionPhase, { poc: string; vah: string; val: string }>> = Object.freeze({
  rotational: {
    poc: "Fair-value magnet",
    vah: "Value high: rejection vs breakout",
    val: "Value low: rejection vs breakdown",
  },
  trend: {
    poc: "Matters after cessation, not a reference while trending",
    vah: "Value high; a reference in the path, not a reversal, while trending",
    val: "Value low; a reference in the path, not a reversal, while trending",
  },
  ib: {
    poc: "Matters after cessation; momentum first",
    vah: "Value high; waits on the IB break",
    val: "Value low; waits on the IB break",
  },
});

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function finiteList(list: readonly number[] | undefined): number[] {
  return (list ?? []).filter(isNum);
}

/** The day type, the open type and the shape figures they rest on. */
interface DayShape {
  readonly dayType: string;
  readonly tag: DayTypeTag;
  readonly lean: "up" | "down";
  readonly openType: OpenType;
  readonly tails: ProfileTails;
  readonly runs: readonly SinglePrintRun[];
  readonly pbVoided: "P" | "b" | undefined;
  /** The features the shape was read from, as the full read reports them. */
  readonly figures: Omit<DayTypeFeatures, "poorHigh" | "poorLow" | "singleSets" | "pbVoided">;
}

function dayShapeOf(profile: Profile, developing: boolean): DayShape {
  const config = profile.config;
  const tick = isNum(config?.tickSize) && config.tickSize > 0 ? config.tickSize : 0.25;
  const h = tick * ticksPerLevelOf(config);
  // The periods' figures, read without the period records on a built profile.
  const periods = profilePeriodsOf(profile);
  const { rangeHigh, rangeLow, ibHigh, ibLow, open, close, poc, vah, val } = profile;

  // ---- features
  const span = rangeHigh - rangeLow;
  const R = span === 0 || !Number.isFinite(span) ? 1 : span;
  const ibWidth = ibHigh - ibLow;
  const ibRatio = Math.max(0, ibWidth) / R;
  const extUp = rangeHigh - ibHigh;
  const extDown = ibLow - rangeLow;
  const openFrac = (open - rangeLow) / R;
  const closeFrac = (close - rangeLow) / R;
  const pocFrac = (poc - rangeLow) / R;
  const vaFrac = Math.max(0, vah - val) / R;
  let bottom = 0;
  let top = 0;
  let total = 0;
  // The rows' figures, read without the row records on a built profile.
  const rows = profileRowsOf(profile);
  for (let r = 0; r < rows.count; r++) {
    const at = (rows.price(r) - rangeLow) / R;
    const tpo = rows.tpoCount(r);
    total += tpo;
    // A row exactly a third of the way up belongs to the bottom third.
    if (at <= 1 / 3 + PRICE_EPSILON) bottom += tpo;
    else if (at >= 2 / 3 - PRICE_EPSILON) top += tpo;
  }
  const bottomThirdShare = total > 0 ? bottom / total : 0;
  const topThirdShare = total > 0 ? top / total : 0;
  const middleShare = Math.max(0, 1 - bottomThirdShare - topThirdShare);
  const tails = profileTails(profile, rows);
  const runs = findSinglePrintRuns(rows, poc);
  const s = runs.length;

  // ---- shape candidates and their voiding
  let earlyLow = false;
  let earlyHigh = false;
  for (let i = 0; i < Math.min(3, periods.count); i++) {
    if (periods.low(i) <= rangeLow + h + PRICE_EPSILON) earlyLow = true;
    if (periods.high(i) >= rangeHigh - h - PRICE_EPSILON) earlyHigh = true;
  }
  const pCandidate =
    s < 2 && openFrac <= 0.4 && earlyLow && bottomThirdShare <= 0.25 && pocFrac >= 0.55 && topThirdShare >= 0.45;
  const bCandidate =
    s < 2 && openFrac >= 0.6 && earlyHigh && topThirdShare <= 0.25 && pocFrac <= 0.45 && bottomThirdShare >= 0.45;
  const zone = 0.3 * R;
  let pbVoided: "P" | "b" | undefined;
  if (
    pCandidate &&
    revisited(
      periods,
      (i) => periods.low(i) <= rangeLow + h + PRICE_EPSILON,
      (i) => periods.low(i) > rangeLow + zone,
      (i) => periods.low(i) <= rangeLow + zone,
    )
  ) {
    pbVoided = "P";
  }
  if (
    bCandidate &&
    revisited(
      periods,
      (i) => periods.high(i) >= rangeHigh - h - PRICE_EPSILON,
      (i) => periods.high(i) < rangeHigh - zone,
      (i) => periods.high(i) >= rangeHigh - zone,
    )
  ) {
    pbVoided = "b";
  }

  // ---- further tests (all fail without an initial balance: the width is not a number)
  const distributionSplit = s >= 1 && !developing;
  const quarter = 0.25 * ibWidth;
  const heldIb = extUp <= quarter + PRICE_EPSILON && extDown <= quarter + PRICE_EPSILON;
  const bothExtended = extUp > quarter + PRICE_EPSILON && extDown > quarter + PRICE_EPSILON;
  const closedNearOpen = Math.abs(closeFrac - openFrac) <= 0.15;
  const centred = pocFrac >= 0.4 && pocFrac <= 0.6 && middleShare >= 0.45;
  const lean: "up" | "down" = extUp >= extDown ? "up" : "down";

  // ---- day type
  let dayType: string;
  let tag: DayTypeTag;
  if (pCandidate && pbVoided === undefined) {
    dayType = "P-shape (short-covering)";
    tag = "pshape";
  } else if (bCandidate && pbVoided === undefined) {
    dayType = "b-shape (liquidation)";
    tag = "bshape";
  } else if (pbVoided !== undefined && !distributionSplit) {
    dayType = "Balance Day";
    tag = "balanced";
  } else if (distributionSplit) {
    const elongated = ibRatio < 0.5;
    if (s === 1) dayType = "Double-distribution day" + (elongated ? " (elongated)" : "");
    else if (s === 2) dayType = "Triple-distribution day" + (elongated ? " (elongated)" : "");
    else dayType = `Multi-distribution day (${s} single-print sets${elongated ? ", elongated" : ""})`;
    tag = "double";
  } else if (heldIb) {
    dayType = "Neutral day (held the IB)";
    tag = "neutral";
  } else if (bothExtended || closedNearOpen || centred) {
    dayType = "Balance Day";
    tag = "balanced";
  } else if (ibRatio < 0.5) {
    dayType = `Range-Extension (${lean})`;
    tag = "trend";
  } else {
    dayType = lean === "up" ? "Normal-variation (upward lean)" : "Normal-variation (downward lean)";
    tag = "normal";
  }

  // ---- open type, close location, value migration
  const openType = classifyOpenType(profile, openFrac, closeFrac);
  return {
    dayType,
    tag,
    lean,
    openType,
    tails,
    runs,
    pbVoided,
    figures: { ibRatio, extUp, extDown, openFrac, closeFrac, pocFrac, vaFrac, bottomThirdShare, topThirdShare },
  };
}

/**
 * The day type and the open type alone, with the poor extremes: what a reader
 * of many days (the base rates) takes from the full read, without its phase,
 * texts, levels and scenarios.
 */
export function classifyDayShape(
  profile: Profile,
  options: Pick<DayTypeOptions, "developing"> = {},
): Pick<DayTypeRead, "dayType" | "dayTypeTag" | "openType"> & {
  readonly features: Pick<DayTypeFeatures, "poorHigh" | "poorLow">;
} {
  const shape = dayShapeOf(profile, options.developing === true);
  return {
    dayType: shape.dayType,
    dayTypeTag: shape.tag,
    openType: shape.openType,
    features: { poorHigh: shape.tails.poorHigh, poorLow: shape.tails.poorLow },
  };
}

/** Reads the session's day type and everything around it. A profile without rows is not classified by callers. */
export function classifyDayType(profile: Profile, options: DayTypeOptions = {}): DayTypeRead {
  const precision =
    Number.isInteger(options.precision) && options.precision! >= 0 && options.precision! <= 100
      ? options.precision!
      : 2;
  const fmt = (v: number): string => v.toFixed(precision);
  const developing = options.developing === true;
  const prior = options.prior && options.prior.levels.length > 0 ? options.prior : null;
  const config = profile.config;
  const tick = isNum(config?.tickSize) && config.tickSize > 0 ? config.tickSize : 0.25;
  const h = tick * ticksPerLevelOf(config);
  const ibPeriods = isNum(config?.initialBalancePeriods) ? config.initialBalancePeriods : 2;
  const periods = profile.periods;
  const { rangeHigh, rangeLow, ibHigh, ibLow, open, close, poc, vah, val } = profile;
  const shape = dayShapeOf(profile, developing);
  const { dayType, tag, lean, openType, tails, runs, pbVoided } = shape;
  const { figures } = shape;
  const { extUp, extDown, closeFrac } = figures;
  const s = runs.length;
  const closeLocation = closeLocationText(closeFrac, close, vah, val, developing);
  const relation: ValueRelation | null = prior ? valueRelation(profile, prior) : null;

  // ---- bias
  let score = 0;
  if (tag === "trend") score += lean === "up" ? 2 : -2;
  if (tag === "normal") score += lean === "up" ? 0.8 : -0.8;
  if (tag === "pshape") score += 0.5;
  if (tag === "bshape") score -= 0.5;
  score += (closeFrac - 0.5) * 2;
  if (close > poc) score += 0.5;
  else if (close < poc) score -= 0.5;
  if (openType.includes("up")) score += 0.8;
  else if (openType.includes("down")) score -= 0.8;
  if (relation?.id === "higher" || relation?.id === "overlap-higher") score += 1;
  if (relation?.id === "lower" || relation?.id === "overlap-lower") score -= 1;
  // The score is a sum of fractions; one that is 1.2 on paper must not lean.
  const bias: Bias =
    score > BIAS_THRESHOLD + PRICE_EPSILON ? "long" : score < -BIAS_THRESHOLD - PRICE_EPSILON ? "short" : "neutral";
  const biasText =
    bias === "long"
      ? `Lean long while price holds above ${fmt(val)} (VAL).`
      : bias === "short"
        ? `Lean short while price stays below ${fmt(vah)} (VAH).`
        : `Two-sided: rejection at the value-area edges, rotating back toward POC ${fmt(poc)}.`;

  // ---- phase
  const phaseInput: PhaseInput = { rowHeight: h, ibHigh, ibLow, ibPeriods, tickSize: tick };
  const phase = classifyPhase(periods, phaseInput);
  const dayState = phase.phase;

  // ---- structures
  const above = finiteList(options.nakedAbove).sort((a, b) => a - b);
  const below = finiteList(options.nakedBelow).sort((a, b) => b - a);
  const structures: DayStructure[] = [];
  if (tails.lowSingles >= 2) structures.push({ label: "Buying tail", tone: "up" });
  else if (tails.poorLow) structures.push({ label: "Poor low", tone: "warn" });
  if (tails.highSingles >= 2) structures.push({ label: "Selling tail", tone: "down" });
  else if (tails.poorHigh) structures.push({ label: "Poor high", tone: "warn" });
  let singlesAbove = 0;
  let singlesBelow = 0;
  for (const run of runs) {
    if (run.anchor < close || (run.anchor === close && run.dir === "down")) singlesBelow++;
    else singlesAbove++;
  }
  const times = (n: number): string => (n > 1 ? ` ×${n}` : "");
  if (singlesAbove > 0) structures.push({ label: `Unfilled single prints above${times(singlesAbove)}`, tone: "warn" });
  if (singlesBelow > 0) structures.push({ label: `Unfilled single prints below${times(singlesBelow)}`, tone: "warn" });
  if (phase.phase === "trend" && phase.dir === "up" && above.length > 0) {
    structures.push({
      label: `Naked POC ${formatPointDistance(above[0] - close)} above (${fmt(above[0])})`,
      tone: "up",
    });
  }
  if (phase.phase === "trend" && phase.dir === "down" && below.length > 0) {
    structures.push({
      label: `Naked POC ${formatPointDistance(close - below[0])} below (${fmt(below[0])})`,
      tone: "down",
    });
  }
  if (close > vah) structures.push({ label: "Closed above value", tone: "up" });
  else if (close < val) structures.push({ label: "Closed below value", tone: "down" });

  // ---- chop zone
  let chop: DayChopZone | null = null;
  if (prior) {
    const z = chopZone({
      open,
      prevHigh: prior.rangeHigh,
      prevLow: prior.rangeLow,
      onHigh: options.onHigh,
      onLow: options.onLow,
    });
    if (z !== null) {
      const state = chopZoneState(z, close, periods.length > ibPeriods);
      const text = `${fmt(z.low)}–${fmt(z.high)}`;
      const line =
        state === "active"
          ? `Chop zone ${text}: opened inside yesterday's range.`
          : state === "outside"
            ? `Outside the chop zone ${text}: back inside resumes it; the zone is over once the IB completes.`
            : "";
      chop = { high: z.high, low: z.low, state, line };
    }
  }

  // ---- gap clock
  const gap = options.gap ?? null;
  const gapClock: DayGapClock | null = gap ? { ...gap, line: gapClockLine(gap, fmt) } : null;

  // ---- open display
  let frameworkText: string | null = null;
  if (prior && isNum(open)) {
    frameworkText = openingGapLine({
      gap,
      open,
      prevHigh: prior.rangeHigh,
      prevLow: prior.rangeLow,
      tick,
      insideZone: chop !== null,
    });
  }
  const framework = options.openFramework ?? "tolvane";
  const openDisplay =
    framework === "traditional"
      ? openType
      : framework === "both"
        ? frameworkText !== null
          ? `${frameworkText} · Traditional: ${openType}`
          : openType
        : (frameworkText ?? openType);

  // ---- levels
  const notes = LEVEL_NOTES[dayState];
  const levels: DayLevel[] = [
    { label: "POC", price: poc, kind: "poc", note: notes.poc },
    { label: "VAH", price: vah, kind: "vah", note: notes.vah },
    { label: "VAL", price: val, kind: "val", note: notes.val },
  ];
  if (isNum(profile.vwap))
    levels.push({ label: "VWAP", price: profile.vwap, kind: "vwap", note: "Mean / institutional ref" });
  if (isNum(ibHigh)) levels.push({ label: "IB high", price: ibHigh, kind: "ibh", note: "Initial-balance high" });
  if (isNum(ibLow)) levels.push({ label: "IB low", price: ibLow, kind: "ibl", note: "Initial-balance low" });
  for (const price of above.slice(0, 2)) {
    levels.push({ label: "Naked POC", price, kind: "naked", note: "Untested POC above (unfilled magnet)" });
  }
  for (const price of below.slice(0, 2)) {
    levels.push({ label: "Naked POC", price, kind: "naked", note: "Untested POC below (unfilled magnet)" });
  }
  if (prior) levels.push({ label: "Prior close", price: prior.close, kind: "prior", note: "Yesterday’s settlement" });

  // ---- scenarios
  const x = above.length > 0 ? above[0] : rangeHigh;
  const y = below.length > 0 ? below[0] : rangeLow;
  const suffixAbove = above.length > 0 ? `; next reference ${fmt(x)}` : "";
  const suffixBelow = below.length > 0 ? `; next reference ${fmt(y)}` : "";
  const scenarios: DayScenario[] = [];
  if (dayState === "ib") {
    if (isNum(ibHigh)) {
      const e = twoRowsAbove(ibHigh, phaseInput);
      scenarios.push({
        trigger: `Good excess above the IB high ${fmt(ibHigh)} (${fmt(e)})`,
        then: `trend up begins (first iteration)${suffixAbove}`,
        arm: { direction: "long", crossAbove: e, target: x },
      });
    } else {
      scenarios.push({
        trigger: `Above the opening range high ${fmt(rangeHigh)}`,
        then: `trend up begins (first iteration)${suffixAbove}`,
      });
    }
    if (isNum(ibLow)) {
      const e = twoRowsBelow(ibLow, phaseInput);
      scenarios.push({
        trigger: `Good excess below the IB low ${fmt(ibLow)} (${fmt(e)})`,
        then: `trend down begins (first iteration)${suffixBelow}`,
        arm: { direction: "short", crossBelow: e, target: y },
      });
    } else {
      scenarios.push({
        trigger: `Below the opening range low ${fmt(rangeLow)}`,
        then: `trend down begins (first iteration)${suffixBelow}`,
      });
    }
    scenarios.push({ trigger: "Inside the IB", then: "nothing official yet; the first hour sets the reference" });
  } else if (dayState === "trend" && phase.dir === "up") {
    scenarios.push({
      trigger: "Pullbacks stay inside two letters of the prior period low",
      then: "trend up intact" + (above.length > 0 ? `; next reference above ${fmt(x)}` : ""),
    });
    scenarios.push({
      trigger: `Two letters (${fmt(2 * h)}) through a prior period low`,
      then: "cessation: the trend ends and the rotational range is set",
    });
    scenarios.push({
      trigger: `Through ${fmt(x)}`,
      then: "momentum extends; the next reference above takes over",
      arm: { direction: "long", crossAbove: x, target: above.length > 1 ? above[1] : rangeHigh },
    });
  } else if (dayState === "trend") {
    scenarios.push({
      trigger: "Bounces stay inside two letters of the prior period high",
      then: "trend down intact" + (below.length > 0 ? `; next reference below ${fmt(y)}` : ""),
    });
    scenarios.push({
      trigger: `Two letters (${fmt(2 * h)}) through a prior period high`,
      then: "cessation: the trend ends and the rotational range is set",
    });
    scenarios.push({
      trigger: `Through ${fmt(y)}`,
      then: "momentum extends; the next reference below takes over",
      arm: { direction: "short", crossBelow: y, target: below.length > 1 ? below[1] : rangeLow },
    });
  } else {
    scenarios.push({
      trigger: `Above VAH ${fmt(vah)}`,
      then: `acceptance opens the ${fmt(x)} area`,
      arm: { direction: "long", crossAbove: vah, target: x },
    });
    scenarios.push({
      trigger: "Back inside value",
      then: `rotation toward POC ${fmt(poc)}`,
      arm: { direction: "watch", crossBelow: vah, target: poc },
    });
    scenarios.push({
      trigger: `Below VAL ${fmt(val)}`,
      then: `a failed auction opens ${fmt(y)} below`,
      arm: { direction: "short", crossBelow: val, target: y },
    });
  }

  // ---- single prints and summary
  const singlesFreshness = classifySinglePrints(profile.levels, poc, periods, h, {
    freshTpo: options.singlesFreshTpo ?? knobDefaults["read.singlesFreshTpo"],
    revertLetters: options.singlesRevertLetters ?? knobDefaults["read.singlesRevertLetters"],
  });
  const summaryOpen = framework === "traditional" ? openType : (frameworkText ?? openType);
  const summary =
    `${summaryOpen} into a ${dayType} session; ${closeLocation.toLowerCase()}. ` +
    (relation ? `${relation.text} vs prior. ` : "") +
    biasText;

  const features: DayTypeFeatures = {
    ...figures,
    poorHigh: tails.poorHigh,
    poorLow: tails.poorLow,
    singleSets: s,
    ...(pbVoided !== undefined ? { pbVoided } : {}),
  };

  return {
    headline: dayType,
    dayType,
    dayTypeTag: tag,
    dayTypeDir: extUp >= extDown ? "up" : "down",
    openType,
    closeLocation,
    developing,
    dayState,
    chopZone: chop,
    gapClock,
    openDisplay,
    valueMigration: relation ? relation.text : null,
    bias,
    biasText,
    features,
    structures,
    levels,
    scenarios,
    singlesFreshness,
    summary,
  };
}

/**
 * Whether the session left its extreme and came back: the first period at the
 * extreme, a later one that lifted off, and a still later one back at the line
 * (the periods tested by position).
 */
function revisited(
  periods: Pick<ProfilePeriods, "count">,
  atExtreme: (period: number) => boolean,
  liftedOff: (period: number) => boolean,
  back: (period: number) => boolean,
): boolean {
  const first = findPeriod(periods, atExtreme);
  if (first < 0) return false;
  let lifted = -1;
  for (let i = first + 1; i < periods.count; i++) {
    if (lifted < 0) {
      if (liftedOff(i)) lifted = i;
    } else if (back(i)) {
      return true;
    }
  }
  return false;
}

function closeLocationText(c: number, close: number, vah: number, val: number, developing: boolean): string {
  let where: string;
  if (c >= 0.85) where = developing ? "Trading near the high" : "Closed on the high";
  else if (c >= 0.66) where = developing ? "Trading in the upper third" : "Closed in the upper third";
  else if (c <= 0.15) where = developing ? "Trading near the low" : "Closed on the low";
  else if (c <= 0.33) where = developing ? "Trading in the lower third" : "Closed in the lower third";
  else where = developing ? "Trading mid-range" : "Closed mid-range";
  const value = close > vah ? " (above value)" : close < val ? " (below value)" : " (inside value)";
  return where + value + (developing ? ", so far" : "");
}

function gapClockLine(gap: GapClock, fmt: (v: number) => string): string {
  switch (gap.phase) {
    case "unfilled":
      return `Gap ${gap.dir} ${fmt(gap.gapPts)} pts, unfilled (fill level ${fmt(gap.fillLevel)}): gap-and-go if it survives the IB.`;
    case "go":
      return `Gap-and-go: the gap ${gap.dir} survived the IB unfilled.`;
    case "filling": {
      const n = gap.insideMinutes;
      return `Gap ${gap.dir} filled: ${n} ${n === 1 ? "minute" : "minutes"} inside yesterday's range; back through the open inside 30 reads gap-fill-and-go.`;
    }
    case "fill-and-go":
      return `Gap-fill-and-go: filled, under 30 minutes inside, and back through the open ${gap.dir === "up" ? "upward" : "downward"}.`;
    case "chop":
      return "Gap-and-chop: filled and stayed inside; the open reads as chop.";
  }
}
