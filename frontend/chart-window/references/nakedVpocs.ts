// Which volume points of control are still naked: a column's VPOC stays naked
// until a column that ends strictly later, and whose set may clear it, trades
// through it. The plain rule, and a tracker that keeps closed days' verdicts so
// that a live batch (which changes the newest day only) checks just what changed.

import type { Scope } from "../../chart/chartViewPrefs";

const EPS = 1e-9;

/** One column of a day as the rule reads it. */
export interface VpocColumn {
  readonly setId: string;
  readonly vpoc: number;
  readonly rangeLow: number;
  readonly rangeHigh: number;
  /** The column shows volume and its set generates naked VPOCs: it is a source. */
  readonly showVolume: boolean;
  /** End of its last period (0 when none). */
  readonly endTime: number;
}

export interface VpocDay {
  readonly columns: readonly VpocColumn[];
}

export interface VpocScope {
  readonly mode: Scope;
  /** The clearing sets of "specific". */
  readonly setIds: readonly string[];
}

export interface NakedVpoc {
  readonly dayIndex: number;
  /** The column's position in its day. */
  readonly setIndex: number;
  readonly price: number;
}

const isNum = (v: number) => Number.isFinite(v);

/** Whether column `by` clears the VPOC of `source` under the scope. */
function clears(by: VpocColumn, source: VpocColumn, scope: VpocScope): boolean {
  if (!(by.endTime > source.endTime)) return false;
  if (scope.mode === "same" ? by.setId !== source.setId : scope.mode === "specific" && !scope.setIds.includes(by.setId))
    return false;
  return (
    isNum(by.rangeLow) && isNum(by.rangeHigh) && by.rangeLow <= source.vpoc + EPS && source.vpoc <= by.rangeHigh + EPS
  );
}

const isSource = (c: VpocColumn) => c.showVolume && isNum(c.vpoc);

/**
 * Every source column's VPOC that no column of any day (whatever its volume
 * setting) ending strictly later and passing the scope holds within its range,
 * bounds included: in day order, then column order.
 */
export function nakedVpocsAcrossSets(days: readonly VpocDay[], scope: VpocScope): NakedVpoc[] {
  const all = days.flatMap((d) => d.columns);
  const out: NakedVpoc[] = [];
  days.forEach((day, dayIndex) =>
    day.columns.forEach((c, setIndex) => {
      if (isSource(c) && !all.some((by) => clears(by, c, scope))) out.push({ dayIndex, setIndex, price: c.vpoc });
    }),
  );
  return out;
}

/** A source column's last verdict: the column that cleared it, or null while naked. */
interface Verdict {
  readonly clearedBy: VpocColumn | null;
}

/**
 * `nakedVpocsAcrossSets` that remembers its verdicts by column record. A column
 * seen before keeps its verdict while the column that cleared it is still there;
 * a naked one is checked against the new columns only (a column that went away
 * cannot clear anything). Column records must keep their identity while the
 * column is unchanged; a new scope starts over.
 */
export function createNakedVpocTracker(): (days: readonly VpocDay[], scope: VpocScope) => NakedVpoc[] {
  let scopeKey = "";
  let verdicts = new WeakMap<VpocColumn, Verdict>();
  let present = new Set<VpocColumn>();
  return (days, scope) => {
    const key = `${scope.mode}\u0000${scope.mode === "specific" ? scope.setIds.join("\u0000") : ""}`;
    if (key !== scopeKey) {
      scopeKey = key;
      verdicts = new WeakMap();
      present = new Set();
    }
    const now = new Set<VpocColumn>();
    for (const d of days) for (const c of d.columns) now.add(c);
    // Latest end first, so a full check stops at the first column that ends no later.
    const byEnd = [...now].sort((a, b) => b.endTime - a.endTime);
    const fresh = byEnd.filter((c) => !present.has(c));
    const firstClearer = (source: VpocColumn, among: readonly VpocColumn[]): VpocColumn | null => {
      for (const by of among) {
        if (!(by.endTime > source.endTime)) break;
        if (clears(by, source, scope)) return by;
      }
      return null;
    };
    const out: NakedVpoc[] = [];
    days.forEach((day, dayIndex) =>
      day.columns.forEach((c, setIndex) => {
        if (!isSource(c)) return;
        const was = present.has(c) ? verdicts.get(c) : undefined;
        let clearedBy: VpocColumn | null;
        if (was === undefined) clearedBy = firstClearer(c, byEnd);
        else if (was.clearedBy === null) clearedBy = firstClearer(c, fresh);
        else clearedBy = now.has(was.clearedBy) ? was.clearedBy : firstClearer(c, byEnd);
        if (was === undefined || was.clearedBy !== clearedBy) verdicts.set(c, { clearedBy });
        if (clearedBy === null) out.push({ dayIndex, setIndex, price: c.vpoc });
      }),
    );
    present = now;
    return out;
  };
}
