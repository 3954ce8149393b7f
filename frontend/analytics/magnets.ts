// The magnet ladder: levels of earlier sessions that no later session has traded
// (naked POCs and VPOCs, poor highs and lows, open gaps, low-volume nodes),
// above and below the current price, nearest first, with how often periods
// turned near them and whether they stack.
//
// The ladder reruns on every live batch over hundreds of sessions. Each
// session's own work (tails, LVN zones) is remembered per profile, and whether a
// level was traded later is answered from one backward sweep that grows the union
// of the later sessions' ranges, once per list rather than once per level.

import { findLvnZones, type LvnThresholds } from "./carriedRefs";
import { profileTails } from "./composite";
import { knobDefaults } from "./knobs";
import { WeakMemo, type Profile } from "./profile";
import { ticksPerLevelOf } from "./profileConfig";
import { PRICE_EPSILON } from "./profileUnits";

export type MagnetKind = "poc" | "vpoc" | "poorHigh" | "poorLow" | "gap" | "lvnInterior" | "lvnEdge";

export interface Magnet {
  readonly kinds: readonly MagnetKind[];
  readonly price: number;
  readonly side: "above" | "below";
  /** From the reference price, in price units. */
  readonly distance: number;
  readonly distanceTicks: number;
  /** 0 = the current session, 1 = the one before, counting sessions with levels. */
  readonly ageSessions: number;
  readonly originIndex: number;
  readonly originLabel: string | undefined;
  /** Number of the stack of neighbouring magnets it belongs to. */
  readonly cluster?: number;
  /** Period highs and lows of the loaded sessions within the evidence band. */
  readonly evidence: number;
  /** Size of the largest weak-reference stack at the level, when at least the minimum. */
  readonly weakStack?: number;
}

export interface MagnetLadder {
  /** Nearest first. */
  readonly above: readonly Magnet[];
  readonly below: readonly Magnet[];
  /** How many were cut beyond `maxPerSide`. */
  readonly moreAbove: number;
  readonly moreBelow: number;
  readonly refPrice: number;
  readonly firstInPath?: { readonly side: "above" | "below"; readonly price: number };
}

export interface WeakStack {
  readonly anchor: number;
  /** Periods in the stack. */
  readonly size: number;
}

export interface MagnetOptions {
  /** The last session's close when absent. */
  readonly refPrice?: number;
  /** The last session's tick size, else 0.25. */
  readonly tickSize?: number;
  /** Neighbours at most this many ticks apart stack (4). */
  readonly confluenceTicks?: number;
  readonly maxPerSide?: number;
  /** Smallest opening gap in ticks (2). */
  readonly minGapTicks?: number;
  readonly lvn?: LvnThresholds;
  /** Evidence band in letters (knob "read.evidenceLetters"). */
  readonly evidenceLetters?: number;
  readonly weakStacks?: readonly WeakStack[];
  /** Smallest weak stack reported (knob "read.weakStackMin"). */
  readonly weakStackMin?: number;
  /** Direction price travels in, for the first magnet in its path. */
  readonly travelDir?: "up" | "down";
}

type ProfileList = readonly (Profile | null | undefined)[];

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function hasLevels(p: Profile | null | undefined): p is Profile {
  return p != null && Array.isArray(p.levels) && p.levels.length > 0;
}

function orDefault(v: number | undefined, fallback: number): number {
  return isNum(v) ? v : fallback;
}

export function emptyMagnetLadder(): MagnetLadder {
  return { above: [], below: [], moreAbove: 0, moreBelow: 0, refPrice: NaN };
}

interface SessionMagnetWork {
  readonly poorHigh: boolean;
  readonly poorLow: boolean;
  readonly lvns: readonly { readonly kinds: readonly MagnetKind[]; readonly anchor: number }[];
}

// Kind lists are shared by every magnet of a kind (magnets are read-only).
const KINDS = Object.freeze({
  poc: Object.freeze(["poc"] as MagnetKind[]),
  vpoc: Object.freeze(["vpoc"] as MagnetKind[]),
  pocVpoc: Object.freeze(["poc", "vpoc"] as MagnetKind[]),
  poorHigh: Object.freeze(["poorHigh"] as MagnetKind[]),
  poorLow: Object.freeze(["poorLow"] as MagnetKind[]),
  gap: Object.freeze(["gap"] as MagnetKind[]),
  lvnInterior: Object.freeze(["lvnInterior"] as MagnetKind[]),
  lvnEdge: Object.freeze(["lvnEdge"] as MagnetKind[]),
});

const sessionWork = new WeakMemo<Profile, SessionMagnetWork>();

function workOf(p: Profile, lvn: LvnThresholds): SessionMagnetWork {
  return sessionWork.get(p, `${lvn.interiorMax}|${lvn.edgeMax}`, () => {
    const tails = profileTails(p);
    const lvns = findLvnZones(p.levels, lvn).map((z) => ({
      kinds: z.kind === "interior" ? KINDS.lvnInterior : KINDS.lvnEdge,
      anchor: z.anchor,
    }));
    return { poorHigh: tails.poorHigh, poorLow: tails.poorLow, lvns };
  });
}

/**
 * The union of closed price ranges as sorted, disjoint intervals; ranges that
 * touch merge, since a price on the shared edge was traded by both.
 */
class RangeUnion {
  private lows: number[] = [];
  private highs: number[] = [];

  add(low: number, high: number): void {
    if (!(low <= high)) return;
    const { lows, highs } = this;
    // First interval whose high reaches the new low.
    let i = 0;
    let hi = lows.length;
    while (i < hi) {
      const mid = (i + hi) >>> 1;
      if (highs[mid] < low) i = mid + 1;
      else hi = mid;
    }
    let j = i;
    let newLow = low;
    let newHigh = high;
    while (j < lows.length && lows[j] <= high) {
      if (lows[j] < newLow) newLow = lows[j];
      if (highs[j] > newHigh) newHigh = highs[j];
      j++;
    }
    lows.splice(i, j - i, newLow);
    highs.splice(i, j - i, newHigh);
  }

  has(price: number): boolean {
    const { lows, highs } = this;
    let lo = 0;
    let hi = lows.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (lows[mid] <= price) lo = mid + 1;
      else hi = mid;
    }
    return lo > 0 && price <= highs[lo - 1];
  }
}

interface Candidate {
  readonly kinds: readonly MagnetKind[];
  readonly price: number;
  /** Position among the sessions with levels. */
  readonly origin: number;
  /** Where the candidate stands in the listing order of its kinds, sessions and rows. */
  readonly order: number;
  cluster?: number;
}

// Listing order: POCs and VPOCs, then poor extremes, then gaps, then low-volume nodes,
// each by session; the order breaks ties between magnets at the same distance.
const ORDER_POC = 0;
const ORDER_POOR = 1;
const ORDER_GAP = 2;
const ORDER_LVN = 3;

/** The magnet ladder of the profiles (oldest first) around the reference price. */
export function magnetLadder(profiles: ProfileList, options: MagnetOptions = {}): MagnetLadder {
  const live: number[] = [];
  for (let i = 0; i < profiles.length; i++) if (hasLevels(profiles[i])) live.push(i);
  if (live.length < 2) return emptyMagnetLadder();
  const current = profiles[live[live.length - 1]]!;
  const refPrice = options.refPrice !== undefined ? options.refPrice : current.close;
  if (!isNum(refPrice)) return emptyMagnetLadder();
  const ownTick = current.config?.tickSize;
  const tick =
    isNum(options.tickSize) && options.tickSize > 0 ? options.tickSize : isNum(ownTick) && ownTick > 0 ? ownTick : 0.25;
  const confluenceTicks = orDefault(options.confluenceTicks, 4);
  const maxPerSide = Math.max(0, Math.floor(orDefault(options.maxPerSide, 6)));
  const minGap = orDefault(options.minGapTicks, 2) * tick - PRICE_EPSILON;
  const lvn: LvnThresholds = { interiorMax: options.lvn?.interiorMax, edgeMax: options.lvn?.edgeMax };
  const evidenceLetters = orDefault(options.evidenceLetters, knobDefaults["read.evidenceLetters"]);
  const weakStackMin = orDefault(options.weakStackMin, knobDefaults["read.weakStackMin"]);
  const m = live.length;
  const at = (pos: number) => profiles[live[pos]]!;

  const halfTick = tick / 2;
  const candidates: Candidate[] = [];
  const add = (kinds: readonly MagnetKind[], price: number, origin: number, group: number, within: number) => {
    // A level at the price (within half a tick) is where price is, not a magnet.
    if (Math.abs(price - refPrice) < halfTick - PRICE_EPSILON) return;
    candidates.push({ kinds, price, origin, order: (group * m + origin) * 4096 + within });
  };

  // One backward sweep: at position j the union holds the ranges of every session
  // after j, so each level of session j is tested against it once.
  const union = new RangeUnion();
  const untraded = (price: number) => isNum(price) && !union.has(price);
  for (let j = m - 1; j >= 0; j--) {
    const p = at(j);
    const work = workOf(p, lvn);
    if (j < m - 1) {
      const pocOpen = untraded(p.poc);
      const vpocOpen = untraded(p.vpoc);
      if (pocOpen && vpocOpen && Math.abs(p.poc - p.vpoc) < PRICE_EPSILON) add(KINDS.pocVpoc, p.poc, j, ORDER_POC, 0);
      else {
        if (pocOpen) add(KINDS.poc, p.poc, j, ORDER_POC, 0);
        if (vpocOpen) add(KINDS.vpoc, p.vpoc, j, ORDER_POC, 1);
      }
      work.lvns.forEach((z, k) => {
        if (untraded(z.anchor)) add(z.kinds, z.anchor, j, ORDER_LVN, k);
      });
    }
    if (work.poorHigh && untraded(p.rangeHigh)) add(KINDS.poorHigh, p.rangeHigh, j, ORDER_POOR, 0);
    if (work.poorLow && untraded(p.rangeLow)) add(KINDS.poorLow, p.rangeLow, j, ORDER_POOR, 1);
    if (j < m - 1) {
      // The next session's opening gap is open while no session from it on has traded it.
      const open = at(j + 1).open;
      const level = open - p.rangeHigh >= minGap ? p.rangeHigh : p.rangeLow - open >= minGap ? p.rangeLow : NaN;
      if (untraded(level)) add(KINDS.gap, level, j + 1, ORDER_GAP, 0);
    }
    union.add(p.rangeLow, p.rangeHigh);
  }
  candidates.sort((a, b) => a.order - b.order);

  const above = candidates.filter((c) => c.price > refPrice);
  const below = candidates.filter((c) => c.price < refPrice);
  let clusterNo = 0;
  const stackReach = confluenceTicks * tick + PRICE_EPSILON;
  for (const side of [above, below]) {
    const byPrice = side.slice().sort((a, b) => a.price - b.price);
    let start = 0;
    for (let i = 1; i <= byPrice.length; i++) {
      if (i < byPrice.length && byPrice[i].price - byPrice[i - 1].price <= stackReach) continue;
      if (i - start >= 2) {
        clusterNo++;
        for (let k = start; k < i; k++) byPrice[k].cluster = clusterNo;
      }
      start = i;
    }
  }

  const row = tick * Math.max(1, ticksPerLevelOf(current.config));
  const reach = evidenceLetters * row + 0.000000001;
  const build = (c: Candidate, side: "above" | "below"): Magnet => {
    const distance = Math.abs(c.price - refPrice);
    let evidence = 0;
    for (const pos of live) {
      const p = profiles[pos]!;
      // Every period's high and low lie inside the session's range.
      if (c.price < p.rangeLow - reach || c.price > p.rangeHigh + reach) continue;
      for (const period of p.periods) {
        if (Math.abs(period.high - c.price) <= reach) evidence++;
        if (Math.abs(period.low - c.price) <= reach) evidence++;
      }
    }
    let stack = 0;
    for (const s of options.weakStacks ?? []) {
      if (Math.abs(s.anchor - c.price) <= reach && s.size > stack) stack = s.size;
    }
    const origin = at(c.origin);
    const magnet: Magnet = {
      kinds: c.kinds,
      price: c.price,
      side,
      distance,
      distanceTicks: Math.round(distance / tick),
      ageSessions: m - 1 - c.origin,
      originIndex: live[c.origin],
      originLabel: origin.label,
      evidence,
    };
    return {
      ...magnet,
      ...(c.cluster !== undefined ? { cluster: c.cluster } : {}),
      ...(stack >= weakStackMin && stack > 0 ? { weakStack: stack } : {}),
    };
  };
  const nearest = (list: Candidate[]) =>
    list.slice().sort((a, b) => Math.abs(a.price - refPrice) - Math.abs(b.price - refPrice));
  const aboveSorted = nearest(above);
  const belowSorted = nearest(below);
  const ladder: MagnetLadder = {
    above: aboveSorted.slice(0, maxPerSide).map((c) => build(c, "above")),
    below: belowSorted.slice(0, maxPerSide).map((c) => build(c, "below")),
    moreAbove: Math.max(0, aboveSorted.length - maxPerSide),
    moreBelow: Math.max(0, belowSorted.length - maxPerSide),
    refPrice,
  };
  const first =
    options.travelDir === "up" ? ladder.above[0] : options.travelDir === "down" ? ladder.below[0] : undefined;
  return first === undefined ? ladder : { ...ladder, firstInPath: { side: first.side, price: first.price } };
}
