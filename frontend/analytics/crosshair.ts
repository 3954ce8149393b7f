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

/** What charts share over the "vm-crosshair" channel. */
export interface CrosshairMessage extends CrosshairLabelSource {
  /** The sending chart's instance id. */
  readonly src: string;
  /** Epoch ms. */
  readonly at: number;
}

/** A crosshair received this long ago is cleared. */
export const crosshairExpiryMs = 4000;
/** Pointer moves are posted at most this often. */
export const crosshairCoalesceMs = 50;

const textWithin = (v: unknown, max: number): v is string => typeof v === "string" && v.length >= 1 && v.length <= max;
const numberOrNull = (v: unknown): v is number | null => v === null || (typeof v === "number" && Number.isFinite(v));

/** A received value as a crosshair message (other fields dropped), or null when it is not one. */
export function parseCrosshair(value: unknown): CrosshairMessage | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (!textWithin(v.src, 32) || !textWithin(v.symbol, 24)) return null;
  if (typeof v.at !== "number" || !Number.isFinite(v.at)) return null;
  if (!numberOrNull(v.price) || !numberOrNull(v.frac)) return null;
  return { src: v.src, symbol: v.symbol, price: v.price, frac: v.frac, at: v.at };
}

/** Where a kept crosshair shows on a chart: at its price for the same symbol, else at its place in this chart's latest range. */
export function crosshairPriceOn(
  message: CrosshairLabelSource,
  ticker: string,
  latest: { readonly high: number; readonly low: number } | null,
): number | null {
  if (message.price === null) return null;
  if (message.symbol === ticker) return message.price;
  if (message.frac === null || latest === null) return null;
  return priceAtFraction(message.frac, latest.high, latest.low);
}
