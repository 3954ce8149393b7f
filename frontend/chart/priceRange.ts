// The explicit vertical price range of the plain layout (the chart without day
// groups): the automatic range over the shown profiles, the bound the wheel and
// the pan keep inside, a wheel step about the pointer's price and a pan by a
// price change. Pure.

export interface PriceRange {
  readonly min: number;
  readonly max: number;
}

interface Ranged {
  readonly rangeHigh: number;
  readonly rangeLow: number;
  readonly levels: readonly unknown[];
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The shown profiles from the lowest low to the highest high, padded by max(16 % of the span, 4 ticks); null without any. */
export function autoPriceRange(profiles: readonly (Ranged | null | undefined)[], tickSize: number): PriceRange | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of profiles) {
    if (p == null || p.levels.length === 0 || !isNum(p.rangeLow) || !isNum(p.rangeHigh)) continue;
    lo = Math.min(lo, p.rangeLow);
    hi = Math.max(hi, p.rangeHigh);
  }
  if (!(hi >= lo)) return null;
  const tick = isNum(tickSize) && tickSize > 0 ? tickSize : 0.25;
  const pad = Math.max(0.16 * (hi - lo), 4 * tick);
  return { min: lo - pad, max: hi + pad };
}

/** Three times the automatic range's height about its centre. */
export function priceRangeBound(auto: PriceRange): PriceRange {
  const mid = (auto.min + auto.max) / 2;
  const half = 1.5 * (auto.max - auto.min);
  return { min: mid - half, max: mid + half };
}

/** A wheel step down zooms out by 1.15, a step up in by 0.87. */
export const wheelOutFactor = 1.15;
export const wheelInFactor = 0.87;
/** A range narrower than this many ticks is refused. */
export const minRangeTicks = 8;

/**
 * The range after one wheel step at `fraction` of the plot's height from its top
 * (0 top, 1 bottom): zoomed about the price there, each end clipped to the bound.
 * Null when the result would be narrower than 8 ticks (the step is refused).
 */
export function wheelPriceRange(
  current: PriceRange,
  fraction: number,
  zoomOut: boolean,
  bound: PriceRange,
  tickSize: number,
): PriceRange | null {
  return zoomPriceRangeAt(current, fraction, zoomOut ? wheelOutFactor : wheelInFactor, bound, tickSize);
}

/** The range scaled by `k` about the price at `fraction` of the plot's height, under the same clip and refusal. */
export function zoomPriceRangeAt(
  current: PriceRange,
  fraction: number,
  k: number,
  bound: PriceRange,
  tickSize: number,
): PriceRange | null {
  const f = Math.min(1, Math.max(0, isNum(fraction) ? fraction : 0.5));
  const p = current.max - f * (current.max - current.min);
  const min = Math.max(bound.min, p - (p - current.min) * k);
  const max = Math.min(bound.max, p + (current.max - p) * k);
  const tick = isNum(tickSize) && tickSize > 0 ? tickSize : 0.25;
  // A hair under 8 ticks from float rounding still counts as 8.
  if (max - min < minRangeTicks * tick - 1e-9) return null;
  return { min, max };
}

/** The range moved by a price change and pushed back inside the bound, keeping its height. */
export function panPriceRange(current: PriceRange, delta: number, bound: PriceRange): PriceRange {
  const height = current.max - current.min;
  let min = current.min + (isNum(delta) ? delta : 0);
  if (min < bound.min) min = bound.min;
  if (min + height > bound.max) min = Math.max(bound.min, bound.max - height);
  return { min, max: min + height };
}
