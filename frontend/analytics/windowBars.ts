// The bars of a list that fall inside a session window, remembered per list and
// window: the chart asks for the same overnight or RTH slice on every refresh,
// and profiles are memoised by the identity of their bar list, so the answer must
// be the same list object each time.

import { sessionWindowFilter } from "./exchangeTime";
import { WeakMemo } from "./profile";
import type { Bar } from "./types";

const memo = new WeakMemo<readonly Bar[], readonly Bar[]>();

/**
 * The bars whose minute of the day (in `zone`, UTC when absent) lies in
 * [start, end), wrapping past midnight when start > end. A list that keeps every
 * bar is answered itself.
 */
export function windowBarsCached(bars: readonly Bar[], start: number, end: number, zone?: string): readonly Bar[] {
  return memo.get(bars, `${start}|${end}|${zone ?? "~"}`, () => {
    const inside = sessionWindowFilter(start, end, zone);
    const kept = bars.filter((b) => inside(b.time));
    return kept.length === bars.length ? bars : kept;
  });
}
