// The minute volume-at-price rows of a build's kept bars, read once into
// columns of typed arrays (as `barColumns.ts` reads the bars), so that the
// periods' fold and the row axis pass over numbers instead of row objects.

import type { BarColumns } from "./barColumns";
import { levelIndexOfTick, type VapSource } from "./profileConfig";
import { usableVolume, type VapRow } from "./types";

/** The minute volume-at-price rows of the kept bars, as columns. */
export class VapColumns {
  /** Per kept bar: 1 when its minute has rows at all (its own volume is then not spread). */
  hasRows = new Uint8Array(0);
  /** Per kept bar: its first row; one more entry ends the last bar's rows. */
  first = new Int32Array(0);
  /** Per row (rows with a finite `p` only): tick index, row index, v (NaN when it cannot count), bv, av. */
  tick = new Float64Array(0);
  level = new Float64Array(0);
  volume = new Float64Array(0);
  buyer = new Float64Array(0);
  seller = new Float64Array(0);

  reserveBars(n: number): void {
    if (this.hasRows.length >= n + 1) return;
    const size = Math.max(n + 1, 2 * this.hasRows.length, 1024);
    this.hasRows = new Uint8Array(size);
    this.first = new Int32Array(size);
  }

  /** Room for n rows, keeping the first `keep`. */
  reserveRows(n: number, keep: number): void {
    if (this.tick.length >= n) return;
    const size = Math.max(n, 2 * this.tick.length, 4096);
    const grow = (a: Float64Array) => {
      const b = new Float64Array(size);
      b.set(a.subarray(0, keep));
      return b;
    };
    this.tick = grow(this.tick);
    this.level = grow(this.level);
    this.volume = grow(this.volume);
    this.buyer = grow(this.buyer);
    this.seller = grow(this.seller);
  }
}

/** Reads the minute rows of every kept bar once; answers whether any minute had rows. */
export function gatherVapRows(cols: BarColumns, vap: VapSource, k: number, out: VapColumns): boolean {
  const n = cols.count;
  out.reserveBars(n);
  let any = false;
  let r = 0;
  for (let i = 0; i < n; i++) {
    out.first[i] = r;
    const rows = vap.at(cols.time[i]);
    if (!rows || rows.length === 0) {
      out.hasRows[i] = 0;
      continue;
    }
    out.hasRows[i] = 1;
    any = true;
    out.reserveRows(r + rows.length, r);
    r = gatherMinute(rows, k, out, r);
  }
  out.first[n] = r;
  return any;
}

function gatherMinute(rows: readonly VapRow[], k: number, out: VapColumns, r: number): number {
  for (let j = 0; j < rows.length; j++) {
    const row = rows[j];
    const p = row.p;
    if (!Number.isFinite(p)) continue;
    const v = row.v;
    out.tick[r] = p;
    out.level[r] = levelIndexOfTick(p, k);
    out.volume[r] = Number.isFinite(v) && v >= 0 ? v : NaN;
    out.buyer[r] = usableVolume(row.bv);
    out.seller[r] = usableVolume(row.av);
    r++;
  }
  return r;
}
