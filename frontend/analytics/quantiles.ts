// Quantiles of a list of figures by linear interpolation between neighbouring
// ranks. A reader of several quantiles of one list sorts it once.

/** The values in ascending order, as a new typed array (a numeric sort, without a comparator). */
export function sortedValues(values: readonly number[]): Float64Array {
  return Float64Array.from(values).sort();
}

/** Quantile q (clamped to 0..1) of values already in ascending order; not-a-number for no values. */
export function quantileOfSorted(sorted: ArrayLike<number>, q: number): number {
  const n = sorted.length;
  if (n === 0) return NaN;
  const pos = (n - 1) * Math.min(1, Math.max(0, Number.isFinite(q) ? q : 0));
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

/** Quantile q (clamped to 0..1) by linear interpolation between neighbouring ranks; not-a-number for no values. */
export function quantile(values: readonly number[], q: number): number {
  return values.length === 0 ? NaN : quantileOfSorted(sortedValues(values), q);
}
