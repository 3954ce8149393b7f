// Box size and row height of the derived grid series, from the price span of all
// of a cell's loaded bars (not only the visible ones), so a chart's bricks and
// rows do not change while the user zooms or scrolls.

import { asPrice, type Price } from "../../analytics/profileUnits";

/** m × 10^e, computed so that a negative power is exact to the last bit (10 ** -5 is not). */
function scaled(m: number, e: number): number {
  return e >= 0 ? m * 10 ** e : m / 10 ** -e;
}

/**
 * The "nice" step at or near a raw step: 1, 2, 5 or 10 times the power of ten
 * below it (mantissa below 1.5, 3 and 7 respectively, else 10).
 */
export function niceStep(raw: number): number {
  if (!(raw > 0) || !Number.isFinite(raw)) return 1;
  const e = Math.floor(Math.log10(raw));
  const m = raw / scaled(1, e);
  const nice = m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10;
  return scaled(nice, e);
}

/** The span hi − lo, read as 1 when it is not positive (flat or no bars). */
function spanOf(hi: number, lo: number): number {
  const span = hi - lo;
  return span > 0 && Number.isFinite(span) ? span : 1;
}

/** Box of renko, range bars, point and figure and kagi: the nice step of the span / 22. */
export function boxSizeOf(hi: number, lo: number): Price {
  return asPrice(niceStep(spanOf(hi, lo) / 22));
}

/** Row height of the TPO and volume profile series: span / 48, or the box when that is 0. */
export function rowHeightOf(hi: number, lo: number): Price {
  const r = (hi - lo) / 48;
  return r > 0 && Number.isFinite(r) ? asPrice(r) : boxSizeOf(hi, lo);
}
