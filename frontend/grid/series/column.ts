// A growable column of doubles: the storage of long aligned series (indicator
// values, delta candles). A list of numbers and nulls, or of small records, costs
// a heap object per number; a column costs eight bytes.

export class Column {
  private buf: Float64Array;
  length = 0;

  constructor(capacity = 1024) {
    this.buf = new Float64Array(Math.max(16, capacity));
  }

  /** Makes room for `n` values, so that filling them does not grow the column on the way. */
  reserve(n: number): void {
    // Geometric: a series that grows by a bar per update reallocates rarely.
    if (n > this.buf.length) this.grow(Math.max(n, Math.ceil(this.buf.length * 1.5)));
  }

  push(v: number): void {
    if (this.length === this.buf.length) this.grow(Math.ceil(this.buf.length * 1.5));
    this.buf[this.length++] = v;
  }

  private grow(capacity: number): void {
    const next = new Float64Array(capacity);
    next.set(this.buf.subarray(0, this.length));
    this.buf = next;
  }

  /** The storage itself: indices below `length` hold the values. */
  get raw(): Float64Array {
    return this.buf;
  }

  /** The values so far; a view that the next update may overwrite. */
  get values(): Float64Array {
    return this.buf.subarray(0, this.length);
  }
}
