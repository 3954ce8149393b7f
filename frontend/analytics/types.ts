// Records shared by the whole front end: bars, trades and minute volume at price.

/** One bar; `time` is the epoch-millisecond start of the minute (or day) it covers. */
export interface Bar {
  readonly time: number;
  readonly open: number;
  readonly high: number;
  readonly low: number;
  readonly close: number;
  readonly volume: number;
}

/** One trade; `s` is the aggressor side: +1 buyer, -1 seller, 0 unknown. */
export interface Trade {
  readonly tMs: number;
  readonly price: number;
  readonly size: number;
  readonly s: number;
}

/**
 * Volume at one price during one minute. `p` is the tick index of the price
 * (price / tick size, rounded); `bv` and `av` are the buyer- and seller-initiated
 * parts of `v`.
 */
export interface VapRow {
  readonly t: number;
  readonly p: number;
  readonly v: number;
  readonly bv: number;
  readonly av: number;
}

/** Volume that may be added to rows, periods and totals: anything else counts 0. */
export function usableVolume(v: number): number {
  // History sources report -1 (or null) for "volume unknown"; adding it would
  // drag the volume profile, the VPOC and the value area with it.
  return typeof v === "number" && v >= 0 && v < Infinity ? v : 0;
}
