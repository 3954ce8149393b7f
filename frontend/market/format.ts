// Number texts shared by every panel. A value that is not a finite number is shown as
// the en dash.

export const missingValueText = "\u2013";

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** The value with exactly `decimals` decimals. */
export function formatPrice(value: number | null | undefined, decimals: number): string {
  if (!finite(value)) return missingValueText;
  // toFixed throws outside 0..100; a bad decimals count must not break a panel.
  const d = Number.isFinite(decimals) ? Math.min(100, Math.max(0, Math.floor(decimals))) : 0;
  return value.toFixed(d);
}

/** 1.23M from a million up, 1.5K from a thousand up, else the rounded whole number. */
export function formatVolume(value: number | null | undefined): string {
  if (!finite(value)) return missingValueText;
  if (value >= 1_000_000) return `${(value / 1_000_000).toFixed(2)}M`;
  if (value >= 1_000) return `${(value / 1_000).toFixed(1)}K`;
  return String(Math.round(value));
}

/** The rounded whole number. */
export function formatInt(value: number | null | undefined): string {
  if (!finite(value)) return missingValueText;
  return String(Math.round(value));
}
