// Analog days: the sessions whose profile shape lies nearest a chosen session's,
// and what the session after each of them did.
//
// A shape is the TPO distribution over 20 bins of the session's own range plus
// five placements (POC, open, close, value-area width, IB width) as fractions of
// that range, so sessions of different size and price compare.

import { valueRelation, type ValueRelationId } from "./openType";
import type { Profile } from "./profile";
import { PRICE_EPSILON } from "./profileUnits";

export interface ShapeVector {
  /** 20 shares of the TPO count, summing to 1, from the range low up. */
  readonly bins: readonly number[];
  /** POC, open and close above the low, value-area and IB widths: each a fraction of the range in 0..1. */
  readonly scalars: readonly number[];
}

export interface AnalogNext {
  readonly index: number;
  readonly label: string | undefined;
  readonly closePts: number;
  readonly dir: "up" | "down" | "flat";
  readonly migrationId: ValueRelationId;
  readonly migrationText: string;
  readonly brokeHigh: boolean;
  readonly brokeLow: boolean;
}

export interface AnalogCandidate {
  readonly index: number;
  readonly label: string | undefined;
  /** 0..100. */
  readonly similarity: number;
  readonly distance: number;
  readonly bins: readonly number[];
  readonly next: AnalogNext | null;
}

export interface AnalogAggregate {
  readonly n: number;
  readonly closedHigher: number;
  readonly closedLower: number;
  readonly closedFlat: number;
  readonly valueHigher: number;
  readonly valueLower: number;
  readonly valueOverlap: number;
}

export interface AnalogReport {
  readonly targetIndex: number;
  readonly targetBins: readonly number[];
  readonly targetDeveloping: boolean;
  /** How many sessions were compared. */
  readonly candidates: number;
  readonly analogs: readonly AnalogCandidate[];
  readonly agg: AnalogAggregate;
}

export interface AnalogOptions {
  /** Analogs kept (5). */
  readonly topN?: number;
  /** The last profile is the session still trading (false). */
  readonly lastIsDeveloping?: boolean;
}

type ProfileList = readonly (Profile | null | undefined)[];

const BINS = 20;

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function hasLevels(p: Profile | null | undefined): p is Profile {
  return p != null && Array.isArray(p.levels) && p.levels.length > 0;
}

function clamp01(x: number): number {
  return x < 0 ? 0 : x > 1 ? 1 : x;
}

// Profiles are immutable and shared, so a shape is computed once per profile.
const shapes = new WeakMap<Profile, ShapeVector | null>();

/** The shape vector of a profile; null for an empty or flat session. */
export function shapeVector(profile: Profile | null | undefined): ShapeVector | null {
  if (!hasLevels(profile)) return null;
  let shape = shapes.get(profile);
  if (shape === undefined) {
    shape = computeShape(profile);
    shapes.set(profile, shape);
  }
  return shape;
}

function computeShape(p: Profile): ShapeVector | null {
  const low = p.rangeLow;
  const range = p.rangeHigh - low;
  if (!(range > 0)) return null;
  const bins = new Array<number>(BINS).fill(0);
  let total = 0;
  for (const level of p.levels) {
    const bin = Math.min(BINS - 1, Math.floor(clamp01((level.price - low) / range) * BINS));
    if (!(bin >= 0)) continue; // a not-a-number price lands in no bin
    bins[bin] += level.tpoCount;
    total += level.tpoCount;
  }
  if (!(total > 0)) return null;
  for (let i = 0; i < BINS; i++) bins[i] /= total;
  const raw = [p.poc - low, p.open - low, p.close - low, p.vah - p.val, p.ibHigh - p.ibLow].map((x) => x / range);
  if (!raw.every(isNum)) return null;
  return { bins, scalars: raw.map(clamp01) };
}

/** 0.7 x half the summed bin differences + 0.3 x the mean scalar difference. */
export function shapeDistance(a: ShapeVector, b: ShapeVector): number {
  let bins = 0;
  for (let i = 0; i < BINS; i++) bins += Math.abs(a.bins[i] - b.bins[i]);
  let scalars = 0;
  for (let i = 0; i < a.scalars.length; i++) scalars += Math.abs(a.scalars[i] - b.scalars[i]);
  return 0.7 * (0.5 * bins) + 0.3 * (scalars / a.scalars.length);
}

/** Similarity in percent: round(clamp(1 - distance, 0, 1) x 100). */
export function shapeSimilarity(distance: number): number {
  return Math.round(clamp01(1 - distance) * 100);
}

function tickOf(p: Profile): number {
  const t = p.config?.tickSize;
  return isNum(t) && t > 0 ? t : 0.25;
}

/** The analogs of the session at `targetIndex` among the other sessions; null without a target shape. */
export function findAnalogDays(
  profiles: ProfileList,
  targetIndex: number,
  options: AnalogOptions = {},
): AnalogReport | null {
  if (!Number.isInteger(targetIndex) || targetIndex < 0 || targetIndex >= profiles.length) return null;
  const target = shapeVector(profiles[targetIndex]);
  if (target === null) return null;
  const topN = isNum(options.topN) ? Math.max(0, Math.floor(options.topN)) : 5;
  const lastIsDeveloping = options.lastIsDeveloping === true;
  const developing = lastIsDeveloping ? profiles.length - 1 : -1;

  const compared: { index: number; distance: number; shape: ShapeVector }[] = [];
  for (let i = 0; i < profiles.length; i++) {
    if (i === targetIndex || i === developing) continue;
    const shape = shapeVector(profiles[i]);
    if (shape === null) continue;
    compared.push({ index: i, distance: shapeDistance(target, shape), shape });
  }
  compared.sort((a, b) => a.distance - b.distance || a.index - b.index);

  const agg = { n: 0, closedHigher: 0, closedLower: 0, closedFlat: 0, valueHigher: 0, valueLower: 0, valueOverlap: 0 };
  const analogs = compared.slice(0, topN).map((c): AnalogCandidate => {
    const analog = profiles[c.index]!;
    const next = nextOf(profiles, c.index, developing, analog);
    if (next !== null) {
      agg.n++;
      if (next.dir === "up") agg.closedHigher++;
      else if (next.dir === "down") agg.closedLower++;
      else agg.closedFlat++;
      if (next.migrationId === "higher" || next.migrationId === "overlap-higher") agg.valueHigher++;
      else if (next.migrationId === "lower" || next.migrationId === "overlap-lower") agg.valueLower++;
      else agg.valueOverlap++;
    }
    return {
      index: c.index,
      label: analog.label,
      similarity: shapeSimilarity(c.distance),
      distance: c.distance,
      bins: c.shape.bins,
      next,
    };
  });

  return {
    targetIndex,
    targetBins: target.bins,
    targetDeveloping: targetIndex === developing,
    candidates: compared.length,
    analogs,
    agg,
  };
}

/** What the next session with levels did after the analog; null when there is none or it is still trading. */
function nextOf(profiles: ProfileList, index: number, developing: number, analog: Profile): AnalogNext | null {
  let j = index + 1;
  while (j < profiles.length && !hasLevels(profiles[j])) j++;
  if (j >= profiles.length || j === developing) return null;
  const next = profiles[j]!;
  const closePts = next.close - analog.close;
  // Two ticks exactly is a move, also on ticks without an exact binary form.
  const flat = Math.abs(closePts) < 2 * tickOf(analog) - PRICE_EPSILON;
  const relation = valueRelation(next, analog);
  return {
    index: j,
    label: next.label,
    closePts,
    dir: flat || !isNum(closePts) ? "flat" : closePts > 0 ? "up" : "down",
    migrationId: relation.id,
    migrationText: relation.text,
    brokeHigh: next.rangeHigh > analog.rangeHigh,
    brokeLow: next.rangeLow < analog.rangeLow,
  };
}
