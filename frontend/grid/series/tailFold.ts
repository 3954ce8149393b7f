// A left-to-right fold over a list that resumes after the list's tail changed.
//
// Live data changes a series at its end: the newest bar is replaced, or one is
// appended. A fold keeps a copy of its state from just before the last input, and
// the lengths of its outputs at that moment; when the next list differs only from
// that input on, it cuts its outputs back, restores the copy and folds the rest.
// A full build is the same loop started from the initial state, so a resumed
// result is identical to a rebuilt one, not merely close to it.
//
// Outputs are the fold's own arrays, only ever appended to while folding. Items
// that later inputs may still change (the open range bar, the last kagi turn)
// live in the state and are appended by `finish`, after the loop, so the next
// update's cut removes them again.

export abstract class TailFold<In, S> {
  private kept: { readonly at: number; readonly state: S; readonly lens: readonly number[] } | null = null;
  private current: S | null = null;

  protected abstract init(): S;
  protected abstract copy(state: S): S;
  /** Consumes input i: updates the state and appends outputs. */
  protected abstract step(state: S, input: ArrayLike<In>, i: number): void;
  /** Lengths of the output arrays, in a fixed order. */
  protected abstract lengths(): number[];
  /** Cuts the output arrays back to the given lengths (all 0 for a fresh start). */
  protected abstract cut(lens: readonly number[] | null): void;
  /** Appends the outputs still open after the last input. */
  protected finish(_state: S, _input: ArrayLike<In>): void {}

  /** The state after the last `run`. */
  protected get state(): S {
    return this.current ?? this.init();
  }

  /**
   * Folds `input`, given that the inputs before `changedFrom` are those of the
   * previous run (pass 0 when nothing is known). Resumes when the kept state lies
   * at or before `changedFrom`; otherwise starts over.
   */
  run(input: ArrayLike<In>, changedFrom: number): void {
    const n = input.length;
    const k = this.kept;
    let s: S;
    let i: number;
    if (k !== null && k.at <= changedFrom && k.at <= n) {
      this.cut(k.lens);
      s = this.copy(k.state);
      i = k.at;
    } else {
      this.cut(null);
      this.kept = null;
      s = this.init();
      i = 0;
    }
    const mark = n - 1;
    for (; i < n; i++) {
      if (i === mark) this.kept = { at: i, state: this.copy(s), lens: this.lengths() };
      this.step(s, input, i);
    }
    this.finish(s, input);
    this.current = s;
  }
}

/** Cuts every array to its length in `lens` (0 when `lens` is null). */
export function cutArrays(arrays: readonly unknown[][], lens: readonly number[] | null): void {
  for (let k = 0; k < arrays.length; k++) {
    const len = lens === null ? 0 : lens[k];
    if (arrays[k].length > len) arrays[k].length = len;
  }
}
