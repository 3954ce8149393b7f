// The letters of a profile: each period's letter, and each row's letters (the
// letters of the periods whose range covers the row, in period order).

import { FALLBACK_TPO_CHARACTERS } from "./profileConfig";
import type { Indices } from "./rowAxis";

/**
 * Letter of period n: the n-th character of the alphabet, then two characters
 * (with 48 letters: 48 is "AA", 49 "AB", 96 "BA"). An empty or missing alphabet
 * letters A-Z, a-z.
 */
export function tpoLetterFor(n: number, alphabet?: string): string {
  const chars = typeof alphabet === "string" && alphabet.length > 0 ? alphabet : FALLBACK_TPO_CHARACTERS;
  const L = chars.length;
  if (!(n >= 0)) return chars[0];
  if (n < L) return chars[n];
  // Beyond two characters the same scheme simply continues (three characters and so on).
  return tpoLetterFor(Math.floor(n / L) - 1, chars) + chars[n % L];
}

/** Letters start at the first slot that holds a bar; a slot without bars uses up its letter. */
export function periodLetters(slotCount: number, ids: Indices, alphabet: string): readonly string[] {
  if (slotCount <= SHARED_LETTERS_LIMIT && ids[slotCount - 1] - ids[0] === slotCount - 1)
    return firstLetters(slotCount, alphabet);
  const letters: string[] = [];
  for (let s = 0; s < slotCount; s++) letters.push(tpoLetterFor(ids[s] - ids[0], alphabet));
  return letters;
}

// Periods without a gap are lettered from the alphabet's start: their letter lists
// are shared (frozen), one per alphabet and count, instead of one per profile.
const SHARED_LETTERS_LIMIT = 1024;
const sharedLetters = new Map<string, (readonly string[])[]>();

function firstLetters(count: number, alphabet: string): readonly string[] {
  let byCount = sharedLetters.get(alphabet);
  if (byCount === undefined) {
    if (sharedLetters.size >= 8) sharedLetters.clear();
    byCount = [];
    sharedLetters.set(alphabet, byCount);
  }
  let letters = byCount[count];
  if (letters === undefined) {
    const made: string[] = [];
    for (let s = 0; s < count; s++) made.push(tpoLetterFor(s, alphabet));
    letters = byCount[count] = Object.freeze(made);
  }
  return letters;
}

const NO_LETTERS: readonly string[] = Object.freeze([]) as readonly string[];

// Scratch of `tpoLetters` (grown on demand): a typed array of its own per profile
// would cost a buffer outside the heap each time records are made.
let letterEdges = new Uint8Array(1024);
let letterFill = new Int32Array(1024);

/**
 * Every row's letters in period order, in lists of their final length, from each
 * period's dense range lo[s] .. hi[s] and each row's TPO count (as `rowCoverage`
 * lays them out). A row covered by the same periods as the row below it shares
 * that row's list (the lists are read-only): the set of periods only changes at a
 * row where some period's range starts, or just above one where a range ends, and
 * a third to a half of the rows of a chart are not such a row.
 */
export function tpoLetters(
  total: number,
  slots: number,
  letterOf: readonly string[],
  lo: Float64Array,
  hi: Float64Array,
  counts: Float64Array,
): (readonly string[])[] {
  if (letterEdges.length < total + 1) {
    letterEdges = new Uint8Array(Math.max(total + 1, 2 * letterEdges.length));
    letterFill = new Int32Array(letterEdges.length);
  }
  const edge = letterEdges.fill(0, 0, total + 1);
  const fill = letterFill.fill(0, 0, total);
  for (let s = 0; s < slots; s++) {
    const from = lo[s];
    const to = hi[s];
    if (from > to) continue;
    edge[from] = 1;
    edge[to + 1] = 1;
  }
  const lists: string[][] = [];
  for (let d = 0; d < total; d++) {
    const count = counts[d];
    if (d > 0 && edge[d] === 0) lists.push(lists[d - 1]);
    else lists.push(count > 0 ? new Array<string>(count) : (NO_LETTERS as string[]));
  }
  for (let s = 0; s < slots; s++) {
    const letter = letterOf[s];
    const to = hi[s];
    for (let d = lo[s]; d <= to; d++) if (d === 0 || edge[d] === 1) lists[d][fill[d]++] = letter;
  }
  return lists;
}
