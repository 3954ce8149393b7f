// How a session opened: the open type from its first two periods, the opening
// gap against the prior session's range and its clock (go, fill-and-go, chop),
// the chop zone of an open inside the prior range, and where today's value
// sits against yesterday's.
//
// Distances measured in ticks are compared with a small tolerance: on ticks
// such as 0.1, "open = prior high + 2 ticks" computed in floats lands a hair
// short of the threshold and would lose the gap.

import { profilePeriodsOf, type Profile } from "./profile";
import type { Bar } from "./types";
import { asEpochMs, asPrice, PRICE_EPSILON, type EpochMs, type Price } from "./profileUnits";

const MINUTE_MS = 60_000;

export type OpenType =
  | "Open-Drive (up)"
  | "Open-Drive (down)"
  | "Open-Test-Drive (up)"
  | "Open-Test-Drive (down)"
  | "Open-Rejection-Reverse"
  | "Open-Auction"
  | "Open developing";

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function tickOr(v: number | undefined): number {
  return isNum(v) && v > 0 ? v : 0.25;
}

// Comparisons of prices that went through arithmetic (sums of ticks, fractions of a range).
const ge = (a: number, b: number): boolean => a >= b - PRICE_EPSILON;
const le = (a: number, b: number): boolean => a <= b + PRICE_EPSILON;

/**
 * The open type. From the first two periods when there are two and a numeric
 * open; otherwise from where the open and close sit in the range (`openFrac`,
 * `closeFrac`: (price - range low) / range).
 */
export function classifyOpenType(
  profile: Pick<Profile, "periods" | "open" | "config">,
  openFrac: number,
  closeFrac: number,
): OpenType {
  const periods = profilePeriodsOf(profile);
  const open = profile.open;
  if (periods.count >= 2 && isNum(open)) {
    const tick = tickOr(profile.config?.tickSize);
    const a = { high: periods.high(0), low: periods.low(0) };
    const b = { high: periods.high(1), low: periods.low(1) };
    const hi = Math.max(a.high, b.high);
    const lo = Math.min(a.low, b.low);
    const r = Math.max(hi - lo, tick);
    const g = Math.max(0.03 * r, 2 * tick);
    const d = 3 * g;
    const x = hi - open;
    const k = open - lo;
    if (ge(a.low, open - g) && ge(b.low, open + g) && ge(x, d)) return "Open-Drive (up)";
    if (le(a.high, open + g) && le(b.high, open - g) && ge(k, d)) return "Open-Drive (down)";
    if (le(a.low, open - g) && ge(b.low, a.low) && le(k, 0.5 * r) && le(1.5 * k, x) && ge(x, d))
      return "Open-Test-Drive (up)";
    if (ge(a.high, open + g) && le(b.high, a.high) && le(x, 0.5 * r) && le(1.5 * x, k) && ge(k, d))
      return "Open-Test-Drive (down)";
    if (
      (ge(a.high - open, d) && ge(a.low, open - g) && le(b.low, open - g)) ||
      (ge(open - a.low, d) && le(a.high, open + g) && ge(b.high, open + g))
    ) {
      return "Open-Rejection-Reverse";
    }
    return "Open-Auction";
  }
  if (periods.count === 1) return "Open developing";
  const o = openFrac;
  const c = closeFrac;
  if (o <= 0.15 && c > 0.5) return "Open-Drive (up)";
  if (o >= 0.85 && c < 0.5) return "Open-Drive (down)";
  if (o <= 0.3 && c > o + 0.1) return "Open-Test-Drive (up)";
  if (o >= 0.7 && c < o - 0.1) return "Open-Test-Drive (down)";
  if ((o <= 0.2 || o >= 0.8) && Math.abs(c - o) < 0.15) return "Open-Rejection-Reverse";
  return "Open-Auction";
}

// ---------------------------------------------------------------------------
// Opening gap

/** "up" when the open lies 2 ticks or more above the prior high, "down" 2 ticks or more below the prior low. */
export function openingGapDir(open: number, prevHigh: number, prevLow: number, tick: number): "up" | "down" | null {
  const t = tickOr(tick);
  if (!isNum(open)) return null;
  if (isNum(prevHigh) && ge(open, prevHigh + 2 * t)) return "up";
  if (isNum(prevLow) && le(open, prevLow - 2 * t)) return "down";
  return null;
}

export type GapPhase = "go" | "fill-and-go" | "chop" | "filling" | "unfilled";

export interface GapClock {
  readonly dir: "up" | "down";
  /** Distance of the open beyond the prior extreme. */
  readonly gapPts: number;
  /** The prior high for an up gap, the prior low for a down gap. */
  readonly fillLevel: Price;
  readonly phase: GapPhase;
  /** Minutes traded back inside the prior range. */
  readonly insideMinutes: number;
  /** The phase will not change any more. */
  readonly final: boolean;
  /** End of the minute that came back through the open ("fill-and-go" only). */
  readonly confirmedAt: EpochMs | null;
}

export interface GapArgs {
  readonly open: number;
  readonly prevHigh: number;
  readonly prevLow: number;
  readonly tick: number;
  /** Periods of the initial balance (2 when absent). */
  readonly ibPeriods?: number;
  /** Minutes per period (30 when absent). */
  readonly periodMinutes?: number;
  /** The session has ended; a touched gap that never resolved is then chop. */
  readonly sessionOver: boolean;
}

/** Minutes inside the prior range after which a filled gap is chop. */
export const GAP_CHOP_MINUTES = 30;

/**
 * The clock of an opening gap over the session's minute bars: "go" when it
 * survives the initial balance untouched, "fill-and-go" when it fills and comes
 * back through the open within 30 minutes inside, "chop" when it stays inside.
 */
export function classifyGap(bars: readonly Bar[], args: GapArgs): GapClock | null {
  if (bars.length === 0) return null;
  const { open, prevHigh, prevLow } = args;
  if (!isNum(open) || !isNum(prevHigh) || !isNum(prevLow)) return null;
  const dir = openingGapDir(open, prevHigh, prevLow, args.tick);
  if (dir === null) return null;
  const up = dir === "up";
  const fill = up ? prevHigh : prevLow;
  const gapPts = up ? open - prevHigh : prevLow - open;
  const ibPeriods = isNum(args.ibPeriods) ? args.ibPeriods : 2;
  const periodMinutes = isNum(args.periodMinutes) && args.periodMinutes > 0 ? args.periodMinutes : 30;
  const ibEnd = bars[0].time + ibPeriods * periodMinutes * MINUTE_MS;

  let touched = false;
  let passed = false;
  let back = false;
  let chop = false;
  let inside = 0;
  let confirmedAt: number | null = null;
  for (const bar of bars) {
    if (!touched && !passed && bar.time >= ibEnd) {
      passed = true;
      break;
    }
    if (!touched && (up ? bar.low <= fill : bar.high >= fill)) touched = true;
    if (!touched) continue;
    if (up ? bar.low < fill : bar.high > fill) {
      inside++;
      if (inside >= GAP_CHOP_MINUTES) {
        chop = true;
        break;
      }
    }
    if (up ? bar.high >= open : bar.low <= open) {
      back = true;
      confirmedAt = bar.time + MINUTE_MS;
      break;
    }
  }

  let phase: GapPhase;
  if (passed) phase = "go";
  else if (back) phase = "fill-and-go";
  else if (chop) phase = "chop";
  else if (touched) phase = args.sessionOver ? "chop" : "filling";
  else phase = args.sessionOver ? "go" : "unfilled";
  return {
    dir,
    gapPts,
    fillLevel: asPrice(fill),
    phase,
    insideMinutes: Math.round(inside),
    final: phase !== "filling" && phase !== "unfilled",
    confirmedAt: phase === "fill-and-go" && confirmedAt !== null ? asEpochMs(confirmedAt) : null,
  };
}

/** The short open text of the opening framework. */
export function openingGapLine(args: {
  readonly gap: GapClock | null | undefined;
  readonly open: number;
  readonly prevHigh: number;
  readonly prevLow: number;
  readonly tick: number;
  readonly insideZone: boolean;
}): string {
  const gap = args.gap;
  if (gap) {
    switch (gap.phase) {
      case "go":
        return `Gap-and-go (${gap.dir})`;
      case "fill-and-go":
        return `Gap-fill-and-go (${gap.dir})`;
      case "chop":
        return "Gap-and-chop";
      case "filling":
        return `Gap ${gap.dir}, filling`;
      case "unfilled":
        return `Gap ${gap.dir}, unfilled`;
    }
  }
  const dir = openingGapDir(args.open, args.prevHigh, args.prevLow, args.tick);
  if (dir === "up") return "Gap up open";
  if (dir === "down") return "Gap down open";
  if (args.insideZone) return "Inside open (chop zone)";
  return "Opened at the prior range edge";
}

// ---------------------------------------------------------------------------
// Chop zone

export interface ChopZone {
  readonly high: number;
  readonly low: number;
}

export type ChopZoneState = "active" | "outside" | "expired";

/**
 * The zone an open inside the prior range chops in: the prior range, narrowed to
 * the overnight extremes that lie beyond the open. Null when the open is outside
 * the prior range.
 */
export function chopZone(args: {
  readonly open: number;
  readonly prevHigh: number;
  readonly prevLow: number;
  readonly onHigh?: number | null;
  readonly onLow?: number | null;
}): ChopZone | null {
  const { open, prevHigh, prevLow } = args;
  if (!isNum(open) || !isNum(prevHigh) || !isNum(prevLow)) return null;
  if (!(prevLow <= open && open <= prevHigh)) return null;
  const onHigh = args.onHigh;
  const onLow = args.onLow;
  const high = isNum(onHigh) && onHigh > open ? Math.min(onHigh, prevHigh) : prevHigh;
  const low = isNum(onLow) && onLow < open ? Math.max(onLow, prevLow) : prevLow;
  return { high, low };
}

/** "expired" once the initial balance is complete; else "active" while the price is inside (or unknown), else "outside". */
export function chopZoneState(zone: ChopZone, price: number, ibComplete: boolean): ChopZoneState {
  if (ibComplete) return "expired";
  if (!isNum(price) || (price >= zone.low && price <= zone.high)) return "active";
  return "outside";
}

// ---------------------------------------------------------------------------
// Value relation

export type ValueRelationId =
  "higher" | "lower" | "overlap-higher" | "overlap-lower" | "engulfing" | "inside" | "unchanged";

export interface ValueRelation {
  readonly id: ValueRelationId;
  readonly text: string;
}

export const valueRelationTexts: Readonly<Record<ValueRelationId, string>> = Object.freeze({
  higher: "Value higher",
  lower: "Value lower",
  "overlap-higher": "Overlapping to higher value",
  "overlap-lower": "Overlapping to lower value",
  engulfing: "Engulfing value",
  inside: "Inside value",
  unchanged: "Unchanged value",
});

/** Today's value area against the prior one; an equal edge (or a missing value) is "unchanged". */
export function valueRelation(
  today: { readonly vah: number; readonly val: number },
  prior: { readonly vah: number; readonly val: number },
): ValueRelation {
  const id = valueRelationId(today, prior);
  return { id, text: valueRelationTexts[id] };
}

function valueRelationId(today: { vah: number; val: number }, prior: { vah: number; val: number }): ValueRelationId {
  if (today.val > prior.vah) return "higher";
  if (today.vah < prior.val) return "lower";
  if (today.vah > prior.vah && today.val > prior.val) return "overlap-higher";
  if (today.vah > prior.vah && today.val < prior.val) return "engulfing";
  if (today.vah < prior.vah && today.val > prior.val) return "inside";
  if (today.vah < prior.vah && today.val < prior.val) return "overlap-lower";
  return "unchanged";
}

/** A distance in points for texts: "under 1 pt", "1 pt", "3 pts" (halves round up). */
export function formatPointDistance(points: number): string {
  const n = Math.round(Math.abs(points));
  if (!(n >= 1)) return "under 1 pt";
  return n === 1 ? "1 pt" : `${n} pts`;
}
