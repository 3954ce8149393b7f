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
import { PRICE_EPSILON } from "./units";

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
  readonly lvns: readonly { readonly kind: MagnetKind; readonly anchor: number }[];
}

const sessionWork = new WeakMemo<Profile, SessionMagnetWork>();

function workOf(p: Profile, lvn: LvnThresholds): SessionMagnetWork {
  return sessionWork.get(p, `${lvn.interiorMax}|${lvn.edgeMax}`, () => {
    const tails = profileTails(p);
    const lvns = findLvnZones(p.levels, lvn).map((z) => ({
      kind: (z.kind === "interior" ? "lvnInterior" : "lvnEdge") as MagnetKind,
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
  cluster?: number;
}

/** A level to test: traded by no session with levels after position `since`. */
interface Pending {
  readonly kinds: readonly MagnetKind[];
  readonly price: number;
  readonly origin: number;
  readonly since: number;
  /** For a POC: the VPOC of the same session also awaits the test and may merge with it. */
  readonly pair?: number;
}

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
  const minGapTicks = orDefault(options.minGapTicks, 2);
  const lvn: LvnThresholds = { interiorMax: options.lvn?.interiorMax, edgeMax: options.lvn?.edgeMax };
  const evidenceLetters = orDefault(options.evidenceLetters, knobDefaults["read.evidenceLetters"]);
  const weakStackMin = orDefault(options.weakStackMin, knobDefaults["read.weakStackMin"]);
  const m = live.length;
  const at = (pos: number) => profiles[live[pos]]!;

  // Levels to test, in the order the ladder lists its kinds.
  const pending: Pending[] = [];
  const nodes: Pending[] = [];
  const gaps: Pending[] = [];
  const tails: Pending[] = [];
  for (let pos = 0; pos < m; pos++) {
    const p = at(pos);
    const work = workOf(p, lvn);
    if (pos < m - 1) {
      pending.push({ kinds: ["poc"], price: p.poc, origin: pos, since: pos, pair: pending.length + 1 });
      pending.push({ kinds: ["vpoc"], price: p.vpoc, origin: pos, since: pos });
      for (const z of work.lvns) nodes.push({ kinds: [z.kind], price: z.anchor, origin: pos, since: pos });
    }
    if (work.poorHigh) tails.push({ kinds: ["poorHigh"], price: p.rangeHigh, origin: pos, since: pos });
    if (work.poorLow) tails.push({ kinds: ["poorLow"], price: p.rangeLow, origin: pos, since: pos });
    if (pos > 0) {
      const prior = at(pos - 1);
      const minGap = minGapTicks * tick - PRICE_EPSILON;
      let level = NaN;
      if (p.open - prior.rangeHigh >= minGap) level = prior.rangeHigh;
      else if (prior.rangeLow - p.open >= minGap) level = prior.rangeLow;
      // The gap is open while no session from the gapping one on has traded it.
      if (isNum(level)) gaps.push({ kinds: ["gap"], price: level, origin: pos, since: pos - 1 });
    }
  }
  const all = pending.concat(tails, gaps, nodes);

  // Backward sweep: at position j the union holds the ranges of positions after j.
  const bySince: number[][] = Array.from({ length: m }, () => []);
  all.forEach((c, i) => {
    if (isNum(c.price)) bySince[c.since].push(i);
  });
  const untraded = new Uint8Array(all.length);
  const union = new RangeUnion();
  for (let j = m - 1; j >= 0; j--) {
    for (const i of bySince[j]) if (!union.has(all[i].price)) untraded[i] = 1;
    const p = at(j);
    union.add(p.rangeLow, p.rangeHigh);
  }

  const halfTick = tick / 2;
  const candidates: Candidate[] = [];
  const add = (kinds: readonly MagnetKind[], price: number, origin: number) => {
    // A level at the price (within half a tick) is where price is, not a magnet.
    if (Math.abs(price - refPrice) < halfTick - PRICE_EPSILON) return;
    candidates.push({ kinds, price, origin });
  };
  for (let i = 0; i < all.length; i++) {
    const c = all[i];
    if (c.pair !== undefined) {
      const v = all[c.pair];
      const pocOpen = untraded[i] === 1;
      const vpocOpen = untraded[c.pair] === 1;
      if (pocOpen && vpocOpen && Math.abs(c.price - v.price) < PRICE_EPSILON) {
        add(["poc", "vpoc"], c.price, c.origin);
      } else {
        if (pocOpen) add(c.kinds, c.price, c.origin);
        if (vpocOpen) add(v.kinds, v.price, v.origin);
      }
      i++; // the VPOC was handled with its POC
      continue;
    }
    if (untraded[i] === 1) add(c.kinds, c.price, c.origin);
  }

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
      for (const period of profiles[pos]!.periods) {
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
