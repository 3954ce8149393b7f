// Initial-balance statistics over the loaded history: how far days typically
// travelled beyond their IB (drawn as translucent zones on the latest session),
// how often they broke one end, both or neither, how deep they retraced after a
// one-end break, and how small and large IB days behaved.

import type { Profile } from "./profile";
import type { ProfileConfig } from "./profileConfig";
import { quantile, quantileOfSorted, sortedValues } from "./quantiles";

export const ibZonesHint =
  "Where days in the loaded history typically traveled beyond their IB, as translucent zones on the latest session. History, not a target.";
export const ibStatsFootnote = "Computed over the loaded history. These shares drift across eras; art, not science.";

/** Fewest usable days for the extension statistics. */
export const ibStatsMinDays = 8;

const SLACK = 0.000000001;

export interface IbExtensionStats {
  /** Days used. */
  readonly n: number;
  /** Median and 80th percentile of the extension beyond the IB, in IB widths. */
  readonly upMid: number;
  readonly upStretch: number;
  readonly downMid: number;
  readonly downStretch: number;
}

export interface IbExtensionZones {
  /** IB width. */
  readonly ib: number;
  readonly up: { readonly mid: number; readonly stretch: number };
  readonly down: { readonly mid: number; readonly stretch: number };
}

export type IbStatId =
  | "ib-ext-one"
  | "ib-ext-both"
  | "ib-ext-inside"
  | "ib-retrace-25"
  | "ib-retrace-50"
  | "ib-retrace-75"
  | "ib-small-bigbreak"
  | "ib-small-inside"
  | "ib-large-bigbreak"
  | "ib-large-inside";

export interface IbStatRow {
  readonly id: IbStatId;
  readonly hits: number;
  readonly n: number;
}

type IbProfile = Pick<Profile, "levels" | "periods" | "ibHigh" | "ibLow" | "rangeHigh" | "rangeLow" | "config">;

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function ibPeriodsOf(config: Partial<ProfileConfig> | undefined): number {
  const n = config?.initialBalancePeriods;
  return isNum(n) ? n : 2;
}

/**
 * IB high - IB low when the profile has levels, an IB above 0 wide and more
 * periods than its IB periods (a day whose IB is the whole session says nothing
 * about travel beyond it); null otherwise.
 */
export function usableIbWidth(p: IbProfile | null | undefined): number | null {
  if (p == null || !Array.isArray(p.levels) || p.levels.length === 0) return null;
  const w = p.ibHigh - p.ibLow;
  if (!isNum(w) || !(w > 0)) return null;
  return p.periods.length > ibPeriodsOf(p.config) ? w : null;
}

/** Extension statistics over every profile but the last (the target); null with fewer than 8 usable days. */
export function ibExtensionStats(profiles: readonly (IbProfile | null | undefined)[]): IbExtensionStats | null {
  const ups: number[] = [];
  const downs: number[] = [];
  for (let i = 0; i < profiles.length - 1; i++) {
    const p = profiles[i];
    const w = usableIbWidth(p);
    if (w === null) continue;
    ups.push(Math.max(0, p!.rangeHigh - p!.ibHigh) / w);
    downs.push(Math.max(0, p!.ibLow - p!.rangeLow) / w);
  }
  if (ups.length < ibStatsMinDays) return null;
  const upSorted = sortedValues(ups);
  const downSorted = sortedValues(downs);
  return {
    n: ups.length,
    upMid: quantileOfSorted(upSorted, 0.5),
    upStretch: quantileOfSorted(upSorted, 0.8),
    downMid: quantileOfSorted(downSorted, 0.5),
    downStretch: quantileOfSorted(downSorted, 0.8),
  };
}

/** The statistics as prices around the profile's IB; null without a usable IB or statistics. */
export function ibExtensionZones(
  profile: IbProfile | null | undefined,
  stats: IbExtensionStats | null | undefined,
): IbExtensionZones | null {
  const w = usableIbWidth(profile);
  if (w === null || stats == null) return null;
  const { ibHigh, ibLow } = profile!;
  return {
    ib: w,
    up: { mid: ibHigh + stats.upMid * w, stretch: ibHigh + stats.upStretch * w },
    down: { mid: ibLow - stats.downMid * w, stretch: ibLow - stats.downStretch * w },
  };
}

export function ibZonesLabel(n: number): string {
  return `IB ext · ${n}d`;
}

export interface IbDateGroup<P> {
  readonly cols: readonly { readonly profile: P }[];
}

type ShapeProfile = IbProfile & { readonly config: Partial<ProfileConfig> };

function sameShape(a: ShapeProfile, b: ShapeProfile, loose: boolean): boolean {
  const x = a.config ?? {};
  const y = b.config ?? {};
  return (
    x.sessionStartMinuteUtc === y.sessionStartMinuteUtc &&
    (loose || x.sessionEndMinuteUtc === y.sessionEndMinuteUtc) &&
    x.periodMinutes === y.periodMinutes &&
    ibPeriodsOf(x) === ibPeriodsOf(y)
  );
}

/**
 * The latest session with a usable IB (the newest group's last column, else the
 * first other column of the same session shape) and one profile of that shape
 * from every earlier group (else one of the same start, period and IB).
 */
export function latestIbProfile<P extends ShapeProfile>(
  groups: readonly IbDateGroup<P | null | undefined>[],
): { target: P; sample: P[]; available: number } | null {
  const newest = groups[groups.length - 1];
  if (newest === undefined || newest.cols.length === 0) return null;
  const cols = newest.cols.map((c) => c?.profile);
  const last = cols[cols.length - 1];
  let target: P | null = null;
  if (last != null && usableIbWidth(last) !== null) target = last;
  else if (last != null) {
    for (let i = cols.length - 2; i >= 0 && target === null; i--) {
      const c = cols[i];
      if (c != null && usableIbWidth(c) !== null && sameShape(c, last, false)) target = c;
    }
  }
  if (target === null) return null;
  const sample: P[] = [];
  for (let g = 0; g < groups.length - 1; g++) {
    const ps = groups[g].cols.map((c) => c?.profile).filter((p): p is P => p != null);
    const pick = ps.find((p) => sameShape(p, target!, false)) ?? ps.find((p) => sameShape(p, target!, true));
    if (pick !== undefined) sample.push(pick);
  }
  return { target, sample, available: sample.length };
}

interface Tally {
  hits: number;
  n: number;
}

/** One-end, both-end and inside days, retraces after a one-end break, and small against large IB days. */
export function ibRetraceStats(profiles: readonly (IbProfile | null | undefined)[]): IbStatRow[] {
  const days: { w: number; up: boolean; down: boolean; retrace: number | null; largest: number }[] = [];
  for (const p of profiles) {
    const w = usableIbWidth(p);
    if (w === null) continue;
    const { ibHigh, ibLow, periods } = p!;
    const up = p!.rangeHigh > ibHigh + SLACK;
    const down = p!.rangeLow < ibLow - SLACK;
    let retrace: number | null = null;
    if (up !== down) {
      const first = periods.findIndex((q) => (up ? q.high > ibHigh + SLACK : q.low < ibLow - SLACK));
      if (first >= 0 && first < periods.length - 1) {
        let depth = -Infinity;
        for (let i = first + 1; i < periods.length; i++) {
          const d = up ? ibHigh - periods[i].low : periods[i].high - ibLow;
          if (d > depth) depth = d;
        }
        retrace = Math.max(0, depth) / w;
      }
    }
    days.push({ w, up, down, retrace, largest: Math.max(p!.rangeHigh - ibHigh, ibLow - p!.rangeLow) });
  }

  const tally = new Map<IbStatId, Tally>();
  const count = (id: IbStatId, hit: boolean) => {
    const t = tally.get(id) ?? { hits: 0, n: 0 };
    t.n++;
    if (hit) t.hits++;
    tally.set(id, t);
  };
  for (const d of days) {
    count("ib-ext-one", d.up !== d.down);
    count("ib-ext-both", d.up && d.down);
    count("ib-ext-inside", !d.up && !d.down);
    if (d.retrace !== null) {
      // A retrace of exactly a half on prices without an exact binary form still counts.
      count("ib-retrace-25", d.retrace >= 0.25 - SLACK);
      count("ib-retrace-50", d.retrace >= 0.5 - SLACK);
      count("ib-retrace-75", d.retrace >= 0.75 - SLACK);
    }
  }
  if (days.length >= 2) {
    const m = quantile(
      days.map((d) => d.w),
      0.5,
    );
    for (const d of days) {
      const size = d.w < m - SLACK ? "small" : d.w > m + SLACK ? "large" : null;
      if (size === null) continue;
      count(`ib-${size}-bigbreak`, d.largest > d.w + SLACK);
      count(`ib-${size}-inside`, !d.up && !d.down);
    }
  }
  return IB_ROW_ORDER.filter((id) => tally.has(id)).map((id) => ({ id, ...tally.get(id)! }));
}

const IB_ROW_ORDER: readonly IbStatId[] = [
  "ib-ext-one",
  "ib-ext-both",
  "ib-ext-inside",
  "ib-retrace-25",
  "ib-retrace-50",
  "ib-retrace-75",
  "ib-small-bigbreak",
  "ib-small-inside",
  "ib-large-bigbreak",
  "ib-large-inside",
];

const IB_LINES: readonly { readonly head: string; readonly parts: readonly [string, IbStatId][] }[] = [
  {
    head: "Extended beyond: ",
    parts: [
      ["one end ", "ib-ext-one"],
      ["both ends ", "ib-ext-both"],
      ["inside ", "ib-ext-inside"],
    ],
  },
  {
    head: "Retraced after a one-end break: ",
    parts: [
      ["a quarter ", "ib-retrace-25"],
      ["half ", "ib-retrace-50"],
      ["three quarters ", "ib-retrace-75"],
    ],
  },
  {
    head: "Small IB days: ",
    parts: [
      ["broke by more than their IB ", "ib-small-bigbreak"],
      ["stayed inside ", "ib-small-inside"],
    ],
  },
  {
    head: "Large IB days: ",
    parts: [
      ["broke by more than their IB ", "ib-large-bigbreak"],
      ["stayed inside ", "ib-large-inside"],
    ],
  },
];

/** The rows as text lines ("Extended beyond: one end 7/12 · both ends 2/12 · inside 3/12"). */
export function ibRetraceLines(rows: readonly IbStatRow[]): string[] {
  const byId = new Map(rows.map((r) => [r.id, r]));
  const lines: string[] = [];
  for (const line of IB_LINES) {
    const parts: string[] = [];
    for (const [words, id] of line.parts) {
      const r = byId.get(id);
      if (r !== undefined) parts.push(`${words}${r.hits}/${r.n}`);
    }
    if (parts.length > 0) lines.push(line.head + parts.join(" · "));
  }
  return lines;
}
