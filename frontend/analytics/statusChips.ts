// The status strip above the chart: short chips naming what the developing
// session is doing (one-timeframing, value relation, inside day, tempo, data
// gaps, a test or breakout of the rotational range), each with its tooltip, and
// the label/value rows some of them are shown as instead.

import { dataGapMinutes, type DataGap } from "./dataGaps";
import { knobDefaults } from "./knobs";
import { valueRelation, type ValueRelationId } from "./openType";
import type { Profile } from "./profile";
import {
  classifyPhase,
  oneTimeframing,
  phaseInputOf,
  trendCessationLevel,
  type CessationLevel,
  type PhaseInput,
  type PhaseResult,
} from "./sessionPhase";
import type { TempoRead } from "./tempo";

export type ChipTone = "up" | "down" | "warn" | "neutral" | "live";

export interface StatusChip {
  readonly id: string;
  readonly text: string;
  readonly tone: ChipTone;
  readonly tip: string;
}

export const chipTips = Object.freeze({
  otf: "A period printing a higher high and higher low than the one before it (after the initial balance) is one-timeframing up, mirrored down; the run holds until a period trades two letters through the prior period's extreme.",
  otfEnded: "The current period traded two letters through the prior period's extreme: the one-timeframing run ended.",
  insideDay: "Trading entirely inside the prior session's range: balance until an edge gives.",
  value: "Where value (the value area) is building versus the prior session.",
  tempoPace:
    "How fast price is covering ground over the last few minutes, versus the day's own pace so far. Slow to fast can mean balance is ending; fast to slow can mean momentum is.",
  tempoSlowing:
    "Consecutive periods each with a smaller range than the one before: the first sign a move is running out of steam.",
  rotationalEdge:
    "Price is at the edge of the post-cessation rotational range. Acceptance beyond it starts a new trend leg; rejection keeps the rotation toward the point of control.",
  rotationalBreakout:
    "A confirmed breakout of the rotational range: a later period has made a further new extreme beyond the first breakout TPO. The day is turning into a trend.",
  dataGap:
    "Minutes are missing from the bar tape (a sleep, a connection drop, or a feed restart). Price moved unseen; shapes that span the hole may not be real trading. Liquidation, tempo, and spike reads refuse to read across a hole.",
});

/** The value-relation chips; an unchanged value has none. */
export const valueRelationChips: Readonly<Partial<Record<ValueRelationId, { text: string; tone: ChipTone }>>> =
  Object.freeze({
    higher: { text: "Value higher", tone: "up" },
    "overlap-higher": { text: "Value overlapping higher", tone: "up" },
    engulfing: { text: "Value engulfing", tone: "warn" },
    inside: { text: "Value inside", tone: "neutral" },
    "overlap-lower": { text: "Value overlapping lower", tone: "down" },
    lower: { text: "Value lower", tone: "down" },
  });

type ChipProfile = Pick<Profile, "levels" | "periods" | "ibHigh" | "ibLow" | "config">;

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function hasLevels<P extends { readonly levels: readonly unknown[] }>(p: P | null | undefined): p is P {
  return p != null && Array.isArray(p.levels) && p.levels.length > 0;
}

/** What the phase, cessation and one-timeframing reads take of a profile. */
export const readOptionsOf: (profile: Pick<Profile, "ibHigh" | "ibLow" | "config">) => PhaseInput = phaseInputOf;

export function phaseOf(profile: ChipProfile): PhaseResult {
  return classifyPhase(profile.periods, readOptionsOf(profile));
}

export function cessationOf(profile: ChipProfile | null | undefined): CessationLevel | null {
  return profile == null ? null : trendCessationLevel(profile.periods, readOptionsOf(profile));
}

/** "Cessation of the Trend Up is currently 4510.25"; null without a cessation level. */
export function cessationText(cessation: CessationLevel | null | undefined, precision: number): string | null {
  if (cessation == null || !isNum(cessation.price)) return null;
  const d = isNum(precision) ? Math.min(100, Math.max(0, Math.floor(precision))) : 2;
  return `Cessation of the Trend ${cessation.dir === "up" ? "Up" : "Down"} is currently ${cessation.price.toFixed(d)}`;
}

/** One-timeframing, inside day and value relation against the prior session. */
export function otfChips(
  profile: (ChipProfile & Pick<Profile, "rangeHigh" | "rangeLow" | "vah" | "val">) | null | undefined,
  prior: (ChipProfile & Pick<Profile, "rangeHigh" | "rangeLow" | "vah" | "val">) | null | undefined,
): StatusChip[] {
  if (!hasLevels(profile)) return [];
  const chips: StatusChip[] = [];
  const options = readOptionsOf(profile);
  const otf = oneTimeframing(profile.periods, { rowHeight: options.rowHeight, ibPeriods: options.ibPeriods });
  if (otf.brokenBy !== null && otf.brokenDir !== null) {
    chips.push({
      id: "otf-broken",
      text: `One-timeframing ${otf.brokenDir} ended (${otf.brokenBy})`,
      tone: "warn",
      tip: chipTips.otfEnded,
    });
  } else if (otf.dir !== null) {
    chips.push({
      id: `otf-${otf.dir}`,
      text: `One-timeframing ${otf.dir} · ${otf.run} period${otf.run === 1 ? "" : "s"}`,
      tone: otf.dir,
      tip: chipTips.otf,
    });
  }
  if (hasLevels(prior)) {
    if (profile.rangeHigh <= prior.rangeHigh && profile.rangeLow >= prior.rangeLow) {
      chips.push({ id: "inside", text: "Inside day", tone: "neutral", tip: chipTips.insideDay });
    }
    const chip = valueRelationChips[valueRelation(profile, prior).id];
    if (chip !== undefined) chips.push({ id: "value", text: chip.text, tone: chip.tone, tip: chipTips.value });
  }
  return chips;
}

/** The pace chip while the tempo read speaks, and the slowing chip from the shrink floor on. */
export function tempoChips(
  tempo: Pick<TempoRead, "paceSpeaking" | "paceClass" | "shrinkingPeriods"> & { readonly shrinkFloor?: number },
): StatusChip[] {
  const chips: StatusChip[] = [];
  if (tempo.paceSpeaking && (tempo.paceClass === "fast" || tempo.paceClass === "slow")) {
    chips.push({ id: "tempo-pace", text: `Tempo: ${tempo.paceClass}`, tone: "neutral", tip: chipTips.tempoPace });
  }
  const n = tempo.shrinkingPeriods;
  const floor = isNum(tempo.shrinkFloor) ? tempo.shrinkFloor : knobDefaults["tempo.shrinkMin"];
  if (isNum(n) && n >= floor) {
    chips.push({
      id: "tempo-slowing",
      text: `Tempo slowing: ${n} shrinking period${n === 1 ? "" : "s"}`,
      tone: "warn",
      tip: chipTips.tempoSlowing,
    });
  }
  return chips;
}

export type RotationalSide = "high" | "low";

/** The rotational edge the chart keeps armed between calls, per session. */
export interface RotationalMemo {
  readonly side: RotationalSide | null;
}

export interface RotationalInputs {
  readonly state: Pick<PhaseResult, "phase" | "range" | "ceasedBy" | "brokeOutBy" | "brokeOutDir">;
  readonly close: number;
  readonly letterHeight: number;
  /** Arm distance in letters (knob "read.rotEdgeLetters", 1). */
  readonly armLetters?: number;
  /** Release distance in letters (knob "read.rotEdgeReleaseLetters", 2). */
  readonly releaseLetters?: number;
}

/**
 * The breakout chip, or the edge chip of the rotational range with hysteresis:
 * an edge arms within the arm distance and stays armed until price is the
 * release distance away from it.
 */
export function rotationalBreakoutChips(
  memo: RotationalMemo | null | undefined,
  inputs: RotationalInputs,
): { memo: RotationalMemo; chips: StatusChip[] } {
  const { state, close } = inputs;
  if (state.brokeOutBy && state.brokeOutDir && !state.ceasedBy) {
    const side: RotationalSide = state.brokeOutDir === "up" ? "high" : "low";
    return {
      memo: { side: null },
      chips: [
        {
          id: `rot-break-${side}`,
          text: `Breakout of the rotational range ${side}`,
          tone: "live",
          tip: chipTips.rotationalBreakout,
        },
      ],
    };
  }
  const range = state.range;
  if (state.phase !== "rotational" || range == null || !isNum(close)) return { memo: { side: null }, chips: [] };
  const letter = isNum(inputs.letterHeight) && inputs.letterHeight > 0 ? inputs.letterHeight : 0.25;
  const armLetters = isNum(inputs.armLetters) ? inputs.armLetters : knobDefaults["read.rotEdgeLetters"];
  const releaseLetters = isNum(inputs.releaseLetters)
    ? inputs.releaseLetters
    : knobDefaults["read.rotEdgeReleaseLetters"];
  const arm = armLetters * letter + 1e-9;
  // The slack lowers the release edge: a close exactly two letters off (in floats a
  // hair short of it) releases.
  const release = releaseLetters * letter - 1e-9;
  const toHigh = range.high - close;
  const toLow = close - range.low;

  let side = memo?.side ?? null;
  if ((side === "high" && toHigh >= release) || (side === "low" && toLow >= release)) side = null;
  if (side === null) {
    const nearHigh = toHigh <= arm;
    const nearLow = toLow <= arm;
    if (nearHigh && nearLow) side = toHigh <= toLow ? "high" : "low";
    else if (nearHigh) side = "high";
    else if (nearLow) side = "low";
  }
  if (side === null) return { memo: { side: null }, chips: [] };
  return {
    memo: { side },
    chips: [
      {
        id: `rot-edge-${side}`,
        text: `Testing the rotational range ${side}`,
        tone: "live",
        tip: chipTips.rotationalEdge,
      },
    ],
  };
}

/** One chip with the minutes missing from the developing session's bars. */
export function dataGapChips(gaps: readonly DataGap[] | null | undefined): StatusChip[] {
  if (gaps == null || gaps.length === 0) return [];
  return [
    { id: "data-gap", text: `Data gap: ${dataGapMinutes(gaps)} min missing`, tone: "warn", tip: chipTips.dataGap },
  ];
}

const ROW_CHIPS: readonly { readonly id: string; readonly label: string; readonly strip: string | null }[] = [
  { id: "anom-range", label: "Range", strip: "Range " },
  { id: "anom-volume", label: "Volume", strip: "Volume " },
  { id: "anom-vaw", label: "Value area", strip: "Value area " },
  { id: "anom-ibw", label: "IB", strip: "IB " },
  { id: "inside", label: "Inside day", strip: null },
  { id: "tempo-pace", label: "Tempo", strip: "Tempo: " },
];

/** The day-character chips (anomalies, inside day, tempo pace) as label/value rows, in a fixed order. */
export function anomalyRows(
  chips: readonly { readonly id: string; readonly text: string }[],
): { label: string; value: string }[] {
  const rows: { label: string; value: string }[] = [];
  for (const r of ROW_CHIPS) {
    const chip = chips.find((c) => c.id === r.id);
    if (chip === undefined) continue;
    const value =
      r.strip === null ? "yes" : chip.text.startsWith(r.strip) ? chip.text.slice(r.strip.length) : chip.text;
    rows.push({ label: r.label, value });
  }
  return rows;
}
