// Nominal number types for the profile engine.
//
// A price, a tick index (price / tick size), a row index (tick index / ticks per
// row) and an instant in epoch milliseconds are all plain numbers at run time,
// and passing one where another is meant is the classic profile bug (a row drawn
// four times too high, a session keyed by a minute). The brands make the compiler
// catch it where values are produced by this engine; values read from the wire
// enter through the `as*` helpers.

declare const brand: unique symbol;

/** A number tagged with a unit the type checker keeps apart from other numbers. */
export type Brand<T, Tag extends string> = T & { readonly [brand]: Tag };

/** A price in the contract's quote units. */
export type Price = Brand<number, "Price">;
/** A price divided by the tick size, rounded half up: an exact integer. */
export type TickIndex = Brand<number, "TickIndex">;
/** A tick index divided by the ticks per row, rounded half up: one profile row. */
export type RowIndex = Brand<number, "RowIndex">;
/** Milliseconds since the Unix epoch. */
export type EpochMs = Brand<number, "EpochMs">;
/** Minute of the day, 0 .. 1439, on some zone's wall clock. */
export type MinuteOfDay = Brand<number, "MinuteOfDay">;

export const asPrice = (n: number): Price => n as Price;
export const asTickIndex = (n: number): TickIndex => n as TickIndex;
export const asRowIndex = (n: number): RowIndex => n as RowIndex;
export const asEpochMs = (n: number): EpochMs => n as EpochMs;
export const asMinuteOfDay = (n: number): MinuteOfDay => n as MinuteOfDay;

/** Absolute tolerance for comparing prices that went through float arithmetic. */
export const PRICE_EPSILON = 1e-9;

/** Rounds to 8 decimals, the precision every level price is stated in. */
export function round8(x: number): number {
  return Math.round(x * 1e8) / 1e8;
}
