// The crosshair shared between charts: where a price stands in a range, the price
// at a place in a range, and the label a chart writes beside another chart's line.

/** (price − low) / (high − low), or null when any is not finite or high ≤ low. */
export function fractionInRange(price: number, high: number, low: number): number | null {
  if (!Number.isFinite(price) || !Number.isFinite(high) || !Number.isFinite(low) || high <= low) return null;
  return (price - low) / (high - low);
}

/** low + fraction × (high − low), or null likewise. */
export function priceAtFraction(fraction: number, high: number, low: number): number | null {
  if (!Number.isFinite(fraction) || !Number.isFinite(high) || !Number.isFinite(low) || high <= low) return null;
  return low + fraction * (high - low);
}

/** What the label of a received crosshair needs of its message. */
export interface CrosshairLabelSource {
  readonly symbol: string;
  readonly price: number | null;
  readonly frac: number | null;
}

/**
 * The label of another chart's crosshair: its symbol and price for the same symbol;
 * for another symbol where the price stands in the sender's range ("at 40% of its
 * range", "above its range", "below its range"), or the symbol alone without one.
 */
export function crosshairLabel(message: CrosshairLabelSource, sameSymbol: boolean, decimals: number): string {
  if (message.price === null || !Number.isFinite(message.price)) return "";
  if (sameSymbol) return `${message.symbol} ${message.price.toFixed(decimals)}`;
  if (message.frac === null || !Number.isFinite(message.frac)) return message.symbol;
  const p = Math.round(message.frac * 100);
  if (p > 100) return `${message.symbol} above its range`;
  if (p < 0) return `${message.symbol} below its range`;
  return `${message.symbol} at ${p}% of its range`;
}
