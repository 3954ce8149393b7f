// Nominal numbers of the chart cell: a slot (the place of one series item, possibly
// fractional) and a CSS pixel. Both are plain numbers at run time; the brands keep a
// pixel from passing for a slot or a price where the conversions meet.

import type { Brand } from "../../../analytics/profileUnits";

/** An item place across the plot: slot i holds the series' item i; fractional between items. */
export type Slot = Brand<number, "Slot">;
/** A CSS pixel on the cell's canvases. */
export type Px = Brand<number, "Px">;

export const asSlot = (n: number): Slot => n as Slot;
export const asPx = (n: number): Px => n as Px;
