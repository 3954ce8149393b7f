// A derived value that is computed again only when one of its inputs is no longer
// the same value (Object.is) as last time.

export type MemoCell<A extends readonly unknown[], R> = (...args: A) => R;

export function memoCell<A extends readonly unknown[], R>(compute: (...args: A) => R): MemoCell<A, R> {
  let last: A | null = null;
  let value!: R;
  return (...args: A): R => {
    if (last !== null && last.length === args.length && last.every((v, i) => Object.is(v, args[i]))) return value;
    value = compute(...args);
    last = args;
    return value;
  };
}

/**
 * Keeps the previous value while a new one is equal to it by `same`, so that
 * what depends on it by identity is not redone.
 */
export function keepEqual<T>(same: (a: T, b: T) => boolean): (next: T) => T {
  let kept: { value: T } | null = null;
  return (next) => {
    if (kept !== null && same(kept.value, next)) return kept.value;
    kept = { value: next };
    return next;
  };
}
