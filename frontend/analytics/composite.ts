// Shapes of finished or developing profiles: composites of several sessions,
// single prints with the direction and freshness of the move that left them, and
// tails with the poor-extreme test.

import {
  computeValueArea,
  levelRows,
  markValueArea,
  markVolumeNodes,
  pocIndex,
  profilePeriodsOf,
  profileRowsOf,
  type Profile,
  type ProfileRows,
} from "./profile";
import { defaultProfileConfig, resolveProfileConfig, rowHeightOf, type ProfileConfigInput } from "./profileConfig";
import type { ProfilePeriod, ProfileLevel, WritableLevel } from "./rawProfile";
import { asPrice, PRICE_EPSILON, type Price, type RowIndex } from "./profileUnits";

// ---------------------------------------------------------------------------
// Composite profiles

/**
 * Merges profiles (in time order) row by row into one distribution with its own
 * value area, labelled "<name> (<n>d)". All profiles are assumed to share one row
 * height; rows are matched by level index.
 */
export function buildCompositeProfile(
  profiles: readonly Profile[],
  overrides: ProfileConfigInput = {},
  name = "Composite",
): Profile {
  const config = resolveProfileConfig({
    ...defaultProfileConfig,
    ...(profiles[0]?.config ?? {}),
    ...definedOnly(overrides),
  });
  const nan = asPrice(NaN);
  if (profiles.length === 0) {
    return {
      levels: [],
      periods: [],
      poc: nan,
      vah: nan,
      val: nan,
      tpoc: nan,
      vpoc: nan,
      rangeHigh: nan,
      rangeLow: nan,
      open: nan,
      close: nan,
      vwap: nan,
      vwapSums: { pv: 0, v: 0 },
      ibHigh: nan,
      ibLow: nan,
      totalTpo: 0,
      totalVolume: 0,
      valueAreaTpo: 0,
      valueAreaVolume: 0,
      config,
      label: name,
    };
  }

  const merged = new Map<number, { price: Price; tpo: number; volume: number; letters: string[] }>();
  for (const profile of profiles) {
    for (const level of profile.levels) {
      const row = merged.get(level.tickIndex);
      if (row === undefined) {
        merged.set(level.tickIndex, {
          price: level.price,
          tpo: level.tpoCount,
          volume: level.volume,
          letters: [...level.letters],
        });
      } else {
        row.tpo += level.tpoCount;
        row.volume += level.volume;
        for (const letter of level.letters) row.letters.push(letter);
      }
    }
  }
  const levels: WritableLevel[] = [...merged.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([index, row]) => ({
      price: row.price,
      tickIndex: index as RowIndex,
      tpoCount: row.tpo,
      letters: row.letters,
      volume: row.volume,
      inValueArea: false,
      node: "normal",
    }));
  markVolumeNodes(levels);
  const va = computeValueArea(levels, config.valueAreaPercent, config.valueAreaMetric, config.valueAreaExpansion);
  const vaTotals = markValueArea(levels, va);

  let rangeHigh = -Infinity;
  let rangeLow = Infinity;
  let pv = 0;
  let v = 0;
  for (const p of profiles) {
    if (p.rangeHigh > rangeHigh) rangeHigh = p.rangeHigh;
    if (p.rangeLow < rangeLow) rangeLow = p.rangeLow;
    if (p.vwapSums) {
      if (Number.isFinite(p.vwapSums.pv)) pv += p.vwapSums.pv;
      if (Number.isFinite(p.vwapSums.v)) v += p.vwapSums.v;
    }
  }
  let totalTpo = 0;
  let totalVolume = 0;
  for (const level of levels) {
    totalTpo += level.tpoCount;
    totalVolume += level.volume;
  }
  const tpocPos = pocIndex(levels, "tpo");
  const vpocPos = pocIndex(levels, "volume");
  const first = profiles[0];
  return {
    levels,
    periods: [],
    poc: va.poc,
    vah: va.vah,
    val: va.val,
    tpoc: tpocPos < 0 ? nan : levels[tpocPos].price,
    vpoc: vpocPos < 0 ? nan : levels[vpocPos].price,
    rangeHigh: asPrice(rangeHigh === -Infinity ? NaN : rangeHigh),
    rangeLow: asPrice(rangeLow === Infinity ? NaN : rangeLow),
    open: first.open,
    close: profiles[profiles.length - 1].close,
    vwap: asPrice(v > 0 ? pv / v : NaN),
    vwapSums: { pv, v },
    ibHigh: first.ibHigh,
    ibLow: first.ibLow,
    totalTpo,
    totalVolume,
    valueAreaTpo: vaTotals.tpo,
    valueAreaVolume: vaTotals.volume,
    config,
    label: `${name} (${profiles.length}d)`,
  };
}

function definedOnly<T extends object>(o: T): Partial<T> {
  const out: Partial<T> = {};
  for (const [k, v] of Object.entries(o)) if (v !== undefined) (out as Record<string, unknown>)[k] = v;
  return out;
}

// ---------------------------------------------------------------------------
// Single prints

export type SinglePrintDirection = "up" | "down";

export interface SinglePrintRun {
  /** Highest row's price for "down", lowest row's for "up". */
  readonly anchor: Price;
  readonly letter: string;
  readonly dir: SinglePrintDirection;
}

export type SinglePrintState = "fresh" | "momentum" | "magnet-again";

export interface GradedSinglePrint extends SinglePrintRun {
  readonly state: SinglePrintState;
  /** Periods the momentum has been re-confirmed. */
  readonly reconfirm: number;
  /** Letter of the period after the print, when there is one. */
  readonly postLetter?: string;
  /** Letter of the period that reverted (state "magnet-again" only). */
  readonly revertBy?: string;
}

/** When a letter was printed: A-Z rank 0-25, a-z 26-51, from the first character; -1 for anything else. */
export function letterRank(letter: string): number {
  const c = letter.charCodeAt(0);
  if (c >= 65 && c <= 90) return c - 65;
  if (c >= 97 && c <= 122) return c - 97 + 26;
  return -1;
}

type SingleRow = Pick<ProfileLevel, "price" | "tpoCount" | "letters">;

function latestRankExcept(rows: ProfileRows, row: number, letter: string): number {
  let best = -1;
  const n = rows.letterCount(row);
  for (let i = 0; i < n; i++) {
    const l = rows.letter(row, i);
    if (l !== letter) best = Math.max(best, letterRank(l));
  }
  return best;
}

/**
 * Runs of adjacent one-TPO rows of one letter inside the profile (a run that
 * touches the lowest or highest row is a tail), ascending by price, with the
 * direction of the move that left them.
 */
export function findSinglePrintRuns(rowList: readonly SingleRow[] | ProfileRows, poc: number): SinglePrintRun[] {
  const rows = levelRows(rowList);
  const runs: SinglePrintRun[] = [];
  const n = rows.count;
  let i = 0;
  while (i < n) {
    if (rows.tpoCount(i) !== 1) {
      i++;
      continue;
    }
    const letter = rows.letter(i, 0);
    let j = i;
    while (j + 1 < n && rows.tpoCount(j + 1) === 1 && rows.letter(j + 1, 0) === letter) j++;
    const lowPos = i;
    const highPos = j;
    i = j + 1;
    if (lowPos === 0 || highPos === n - 1) continue;

    const above = highPos + 1;
    const below = lowPos - 1;
    let dir: SinglePrintDirection;
    if (rows.tpoCount(above) >= 2 && rows.tpoCount(below) < 2) dir = "down";
    else if (rows.tpoCount(below) >= 2 && rows.tpoCount(above) < 2) dir = "up";
    else {
      const rankBelow = latestRankExcept(rows, below, letter);
      const rankAbove = latestRankExcept(rows, above, letter);
      if (rankAbove > rankBelow) dir = "up";
      else if (rankBelow > rankAbove) dir = "down";
      else dir = (rows.price(lowPos) + rows.price(highPos)) / 2 >= poc ? "up" : "down";
    }
    runs.push({ anchor: dir === "down" ? rows.price(highPos) : rows.price(lowPos), letter, dir });
  }
  return runs;
}

export interface SinglePrintOptions {
  /** Fresh while at most this many periods old (default 2). */
  readonly freshTpo?: number;
  /** Revert distance in rows (default 1). */
  readonly revertLetters?: number;
}

/**
 * Single prints graded by age: "fresh" while the printing period is at most
 * `freshTpo` periods old, else "momentum" — or "magnet-again" once a later period
 * has traded back through the post period's extreme by `revertLetters` rows.
 */
export function classifySinglePrints(
  rows: readonly SingleRow[],
  poc: number,
  periods: readonly Pick<ProfilePeriod, "letter" | "high" | "low">[],
  rowHeight = 0.25,
  options: SinglePrintOptions = {},
): GradedSinglePrint[] {
  if (periods.length === 0) return [];
  const last = periods.length - 1;
  const fresh = finiteOr(options.freshTpo, 2);
  const revert = finiteOr(options.revertLetters, 1) * rowHeight;
  const positionOf = new Map<string, number>();
  periods.forEach((p, i) => {
    if (!positionOf.has(p.letter)) positionOf.set(p.letter, i);
  });

  const out: GradedSinglePrint[] = [];
  for (const run of findSinglePrintRuns(rows, poc)) {
    const pos = positionOf.get(run.letter);
    if (pos === undefined) continue;
    const age = last - pos;
    let state: SinglePrintState = age <= fresh ? "fresh" : "momentum";
    let reconfirm = state === "momentum" ? Math.max(0, age - fresh - 1) : 0;
    let revertBy: string | undefined;
    const post = periods[pos + 1];
    if (state === "momentum" && post !== undefined) {
      for (let j = pos + 2; j <= last; j++) {
        const p = periods[j];
        const back =
          run.dir === "up" ? p.low <= post.low - revert + PRICE_EPSILON : p.high >= post.high + revert - PRICE_EPSILON;
        if (back) {
          state = "magnet-again";
          revertBy = p.letter;
          reconfirm = 0;
          break;
        }
      }
    }
    const graded: GradedSinglePrint = { ...run, state, reconfirm };
    if (post !== undefined) (graded as { postLetter?: string }).postLetter = post.letter;
    if (revertBy !== undefined) (graded as { revertBy?: string }).revertBy = revertBy;
    out.push(graded);
  }
  return out;
}

function finiteOr(v: number | undefined, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

// ---------------------------------------------------------------------------
// Tails

export interface ProfileTails {
  /** Rows with at most one TPO counted from the bottom. */
  readonly lowSingles: number;
  /** Rows with at most one TPO counted from the top. */
  readonly highSingles: number;
  /** Two or more periods auctioned within one row of the high. */
  readonly poorHigh: boolean;
  /** Two or more periods auctioned within one row of the low. */
  readonly poorLow: boolean;
}

export function profileTails(
  profile: Pick<Profile, "levels" | "periods" | "rangeHigh" | "rangeLow" | "config">,
  rows: ProfileRows = profileRowsOf(profile),
): ProfileTails {
  const n = rows.count;
  let lowSingles = 0;
  while (lowSingles < n && rows.tpoCount(lowSingles) <= 1) lowSingles++;
  let highSingles = 0;
  while (highSingles < n && rows.tpoCount(n - 1 - highSingles) <= 1) highSingles++;

  // Prices of contracts like gold (tick 0.1) are not exact in binary; the slack
  // keeps a period exactly one row from the extreme inside the test.
  const h = rowHeightOf(profile.config);
  let atHigh = 0;
  let atLow = 0;
  if (n > 0) {
    const periods = profilePeriodsOf(profile);
    for (let i = 0; i < periods.count; i++) {
      if (periods.high(i) >= profile.rangeHigh - h - PRICE_EPSILON) atHigh++;
      if (periods.low(i) <= profile.rangeLow + h + PRICE_EPSILON) atLow++;
    }
  }
  return { lowSingles, highSingles, poorHigh: atHigh >= 2, poorLow: atLow >= 2 };
}
