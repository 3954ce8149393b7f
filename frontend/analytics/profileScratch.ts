// Scratch buffers of a profile build, reused between builds (grown on demand,
// never shrunk). A build takes a scratch from the pool and gives it back when it
// ends, so that a build begun while another is under way never shares one.

import { BarColumns } from "./barColumns";
import { NO_AXIS, type Indices, type RowAxis } from "./rowAxis";
import { VapColumns } from "./vapColumns";

/** Where a build lays out its periods' rows (see `layOutPeriods`). */
export interface PeriodLayout {
  /** Each period's lowest and highest row. */
  slotLo: Indices;
  slotHi: Indices;
  /** The dense axis over every period's rows (and volume-at-price rows). */
  axis: RowAxis;
  /** Each period's shift from row to dense position, and its dense range. */
  shifts: Indices;
  dLo: Indices;
  dHi: Indices;
}

const NO_INDICES = new Int32Array(0);

export class Scratch {
  readonly bars = new BarColumns();
  readonly vap = new VapColumns();
  readonly layout: PeriodLayout = {
    slotLo: NO_INDICES,
    slotHi: NO_INDICES,
    axis: NO_AXIS,
    shifts: NO_INDICES,
    dLo: NO_INDICES,
    dHi: NO_INDICES,
  };
  private readonly f64 = new Map<string, Float64Array>();
  private readonly i32 = new Map<string, Int32Array>();
  private readonly lists = new Map<string, number[]>();

  /** A buffer of at least n numbers; with `fill`, its first n set to it. */
  float(name: string, n: number, fill?: number): Float64Array {
    let a = this.f64.get(name);
    if (a === undefined || a.length < n) {
      a = new Float64Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.f64.set(name, a);
      if (fill !== undefined && fill !== 0) a.fill(fill);
      return a;
    }
    if (fill !== undefined) a.fill(fill, 0, n);
    return a;
  }

  /** A buffer of at least n integers, the first n zero. */
  int(name: string, n: number): Int32Array {
    let a = this.i32.get(name);
    if (a === undefined || a.length < n) {
      a = new Int32Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.i32.set(name, a);
      return a;
    }
    a.fill(0, 0, n);
    return a;
  }

  /**
   * A buffer of at least n whole numbers (contents undefined): 32-bit integers
   * when `narrow`, which the engine reads without boxing them while the code is
   * still unoptimised, else fractions.
   */
  indices(name: string, n: number, narrow: boolean): Indices {
    if (!narrow) return this.float(name, n);
    let a = this.i32.get(name);
    if (a === undefined || a.length < n) {
      a = new Int32Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.i32.set(name, a);
    }
    return a;
  }

  /** The buffer `name` grown to at least n numbers, its first `keep` kept. */
  grow(name: string, n: number, keep: number): Float64Array {
    const old = this.float(name, 0);
    if (old.length >= n) return old;
    const grown = new Float64Array(Math.max(n, 2 * old.length));
    grown.set(old.subarray(0, keep));
    this.f64.set(name, grown);
    return grown;
  }
}

export const scratchPool: Scratch[] = [];
