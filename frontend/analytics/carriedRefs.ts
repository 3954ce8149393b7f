// Carried references with simple repair rules: single-print bases stay until a
// later session trades back to them, low-volume zones until a later session
// trades at their anchor, and points of control until a later session trades
// through them (naked POCs).

import type { SinglePrintDirection, SinglePrintRun } from "./composite";
import { levelRows, type Profile, type ProfileRows } from "./profile";
import { PRICE_EPSILON } from "./profileUnits";
import { inRepairScope, type RepairScope } from "./weakRefs";

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

// ---------------------------------------------------------------------------
// LVN zones

export const lvnInteriorMaxDefault = 200;
export const lvnEdgeMaxDefault = 100;

/** Absolute row volumes (contracts) below which a row is thin. */
export interface LvnThresholds {
  readonly interiorMax?: number;
  readonly edgeMax?: number;
}

export type LvnKind = "interior" | "edge";

export interface LvnZone {
  readonly kind: LvnKind;
  /** Price of the zone's reference row. */
  readonly anchor: number;
  /** Prices of the run's first and last rows. */
  readonly runLow: number;
  readonly runHigh: number;
}

type VolumeRow = { readonly price: number; readonly volume: number };

/**
 * Thin stretches of a volume profile (rows in ascending price): interior runs
 * below `interiorMax` that touch neither end, anchored at their thinnest row, and
 * edge runs below `edgeMax` that touch one end, anchored at their inner edge.
 * Sorted by anchor, interior zones first among equal anchors.
 */
export function findLvnZones(rowList: readonly VolumeRow[] | ProfileRows, thresholds: LvnThresholds = {}): LvnZone[] {
  const rows = levelRows(rowList);
  const n = rows.count;
  if (n < 3) return [];
  const interiorMax = isNum(thresholds.interiorMax) ? thresholds.interiorMax : lvnInteriorMaxDefault;
  const edgeMax = isNum(thresholds.edgeMax) ? thresholds.edgeMax : lvnEdgeMaxDefault;
  const interior: LvnZone[] = [];
  const edge: LvnZone[] = [];

  forEachRun(rows, interiorMax, (i, j) => {
    if (i === 0 || j === n - 1) return;
    // Thinnest row; ties go to the row nearest the middle of the run, then the lower one.
    const mid2 = i + j;
    let best = i;
    for (let k = i + 1; k <= j; k++) {
      const v = rows.volume(k);
      const bv = rows.volume(best);
      if (v < bv || (v === bv && Math.abs(2 * k - mid2) < Math.abs(2 * best - mid2))) best = k;
    }
    interior.push({ kind: "interior", anchor: rows.price(best), runLow: rows.price(i), runHigh: rows.price(j) });
  });

  forEachRun(rows, edgeMax, (i, j) => {
    const bottom = i === 0;
    const top = j === n - 1;
    if (bottom === top) return; // neither end, or the whole profile
    const anchor = top ? rows.price(i) : rows.price(j);
    edge.push({ kind: "edge", anchor, runLow: rows.price(i), runHigh: rows.price(j) });
  });

  // Stable: interior zones were listed first.
  return [...interior, ...edge].sort((a, b) => a.anchor - b.anchor);
}

/** Calls `fn(first, last)` for every maximal run of adjacent rows with volume below `max`. */
function forEachRun(rows: ProfileRows, max: number, fn: (first: number, last: number) => void): void {
  let i = 0;
  const n = rows.count;
  while (i < n) {
    if (!(rows.volume(i) < max)) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 < n && rows.volume(j + 1) < max) j++;
    fn(i, j);
    i = j + 1;
  }
}

// ---------------------------------------------------------------------------
// Trackers

export interface LvnRefSet {
  readonly setId: string;
  readonly generates: boolean;
  readonly nodes: readonly LvnZone[];
  readonly high: number;
  readonly low: number;
}

export interface LvnRefDay {
  readonly date: string;
  readonly sets: readonly LvnRefSet[];
}

export interface LvnRef {
  readonly date: string;
  readonly setId: string;
  readonly kind: LvnKind;
  readonly anchor: number;
  readonly runLow: number;
  readonly runHigh: number;
}

export interface SinglePrintRefSet {
  readonly setId: string;
  readonly generates: boolean;
  readonly bases: readonly SinglePrintRun[];
  readonly high: number;
  readonly low: number;
}

export interface SinglePrintRefDay {
  readonly date: string;
  readonly sets: readonly SinglePrintRefSet[];
}

export interface SinglePrintRef {
  readonly date: string;
  readonly setId: string;
  readonly anchor: number;
  /** Letter of the printing period. */
  readonly letter: string;
  readonly dir: SinglePrintDirection;
}

function anchorKey(setId: string, what: string, anchor: number): string {
  return `${setId}\u0000${what}\u0000${anchor.toFixed(4)}`;
}

/** Low-volume zones that no later set in scope has traded at. */
export function trackLvnRefs(days: readonly LvnRefDay[], scope: RepairScope): LvnRef[] {
  const open = new Map<string, LvnRef>();
  for (const day of days) {
    const sets = day.sets ?? [];
    for (const [key, r] of open) {
      const traded = sets.some(
        (s) =>
          inRepairScope(scope, s, r.setId) &&
          isNum(s.low) &&
          isNum(s.high) &&
          s.low <= r.anchor + PRICE_EPSILON &&
          s.high >= r.anchor - PRICE_EPSILON,
      );
      if (traded) open.delete(key);
    }
    for (const s of sets) {
      if (!s.generates) continue;
      for (const z of s.nodes ?? []) {
        if (!isNum(z.anchor)) continue;
        const key = anchorKey(s.setId, z.kind, z.anchor);
        if (open.has(key)) continue;
        open.set(key, {
          date: day.date,
          setId: s.setId,
          kind: z.kind,
          anchor: z.anchor,
          runLow: z.runLow,
          runHigh: z.runHigh,
        });
      }
    }
  }
  return [...open.values()];
}

/** Single-print bases that no later set in scope has traded back to. */
export function trackSinglePrintRefs(days: readonly SinglePrintRefDay[], scope: RepairScope): SinglePrintRef[] {
  const open = new Map<string, SinglePrintRef>();
  for (const day of days) {
    const sets = day.sets ?? [];
    // A day's own bases are added after this test, so they never meet the day's own sets.
    for (const [key, r] of open) {
      const filled = sets.some(
        (s) =>
          inRepairScope(scope, s, r.setId) &&
          (r.dir === "down"
            ? isNum(s.high) && s.high >= r.anchor - PRICE_EPSILON
            : isNum(s.low) && s.low <= r.anchor + PRICE_EPSILON),
      );
      if (filled) open.delete(key);
    }
    for (const s of sets) {
      if (!s.generates) continue;
      for (const b of s.bases ?? []) {
        if (!isNum(b.anchor)) continue;
        const key = anchorKey(s.setId, b.dir, b.anchor);
        if (open.has(key)) continue;
        open.set(key, { date: day.date, setId: s.setId, anchor: b.anchor, letter: b.letter, dir: b.dir });
      }
    }
  }
  return [...open.values()];
}

// ---------------------------------------------------------------------------
// Naked points of control

/** Colours of the automatic level lines. */
export const autoLevelColors = Object.freeze({
  nakedPoc: "#ff8c42",
  vwap: "#ffa500",
  custom: "#35c5d8",
});

/** An automatic level line for a naked point of control. */
export interface NakedPocLevel {
  readonly id: string;
  readonly price: number;
  readonly label: string;
  readonly color: string;
  readonly style: "dashed";
  readonly source: "auto";
  readonly kind: "nakedPoc";
  /** Position of the profile in the list. */
  readonly startIndex: number;
}

type PocProfile = Pick<Profile, "poc" | "rangeHigh" | "rangeLow" | "label">;

/**
 * The POCs of the profiles before position `upTo` (default: the last) that no
 * profile after them, up to and including `upTo`, has traded.
 */
export function findNakedPocs(profiles: readonly PocProfile[], upTo: number = profiles.length - 1): NakedPocLevel[] {
  const out: NakedPocLevel[] = [];
  const u = Math.min(upTo, profiles.length);
  for (let p = 0; p < u; p++) {
    const poc = profiles[p]?.poc;
    if (!isNum(poc)) continue;
    let traded = false;
    for (let q = p + 1; q <= upTo && q < profiles.length; q++) {
      const later = profiles[q];
      // A profile without data has not-a-number range and covers nothing.
      if (later !== undefined && later.rangeLow <= poc && poc <= later.rangeHigh) {
        traded = true;
        break;
      }
    }
    if (traded) continue;
    const name = profiles[p].label ?? String(p);
    out.push({
      id: `auto:nakedPoc:${name}`,
      price: poc,
      label: `nPOC ${name}`.trim(),
      color: autoLevelColors.nakedPoc,
      style: "dashed",
      source: "auto",
      kind: "nakedPoc",
      startIndex: p,
    });
  }
  return out;
}

/** `findNakedPocs` without repeated ids (the first kept). */
export function nakedPocLevels(profiles: readonly PocProfile[], upTo: number = profiles.length - 1): NakedPocLevel[] {
  if (profiles.length === 0) return [];
  const seen = new Set<string>();
  return findNakedPocs(profiles, upTo).filter((l) => (seen.has(l.id) ? false : (seen.add(l.id), true)));
}
