// Opening gaps between consecutive sessions of each profile set that no later
// session of that set traded back into: the zones a chart draws as set gaps.

export interface SetSession {
  readonly setId: string;
  readonly date: string;
  readonly open: number;
  readonly high: number;
  readonly low: number;
  readonly close: number;
  /** End of the session's last period. */
  readonly endTime: number;
  /** Whether this set's gaps are wanted. */
  readonly generates: boolean;
}

export interface SetSessionDay {
  readonly date: string;
  readonly sets: readonly SetSession[];
}

export interface SetGap {
  readonly date: string;
  readonly setId: string;
  readonly dir: "up" | "down";
  readonly fillLevel: number;
  readonly top: number;
  readonly bottom: number;
  readonly originEndTime: number;
}

/** "rth" gaps open beyond the prior session's range; "true" gaps open away from its close. */
export type SetGapMode = "rth" | "true";

const EPS = 1e-9;

/** The unfilled gaps between consecutive sessions of each set. */
export function setChains(days: readonly SetSessionDay[], mode: SetGapMode = "rth"): SetGap[] {
  const bySet = new Map<string, SetSession[]>();
  for (const day of days) {
    for (const s of day.sets) {
      let list = bySet.get(s.setId);
      if (list === undefined) bySet.set(s.setId, (list = []));
      list.push(s);
    }
  }
  const out: SetGap[] = [];
  for (const [setId, list] of bySet) {
    list.sort((a, b) => a.endTime - b.endTime);
    for (let i = 1; i < list.length; i++) {
      const s = list[i];
      if (!s.generates || !Number.isFinite(s.open) || !Number.isFinite(s.high) || !Number.isFinite(s.low)) continue;
      const gap = gapOf(s, list[i - 1], mode);
      if (gap === null || filledFrom(list, i, gap.dir, gap.fillLevel)) continue;
      out.push({
        date: s.date,
        setId,
        dir: gap.dir,
        fillLevel: gap.fillLevel,
        top: gap.dir === "up" ? s.low : gap.fillLevel,
        bottom: gap.dir === "up" ? gap.fillLevel : s.high,
        originEndTime: s.endTime,
      });
    }
  }
  return out;
}

function gapOf(s: SetSession, prev: SetSession, mode: SetGapMode): { dir: "up" | "down"; fillLevel: number } | null {
  const above = mode === "true" ? prev.close : prev.high;
  const below = mode === "true" ? prev.close : prev.low;
  if (!Number.isFinite(above) || !Number.isFinite(below)) return null;
  if (s.open > above + EPS) return { dir: "up", fillLevel: above };
  if (s.open < below - EPS) return { dir: "down", fillLevel: below };
  return null;
}

/** Whether the gapping session or any later one of the set traded back to the fill level. */
function filledFrom(list: readonly SetSession[], from: number, dir: "up" | "down", level: number): boolean {
  for (let j = from; j < list.length; j++) {
    if (dir === "up" ? list[j].low <= level + EPS : list[j].high >= level - EPS) return true;
  }
  return false;
}
