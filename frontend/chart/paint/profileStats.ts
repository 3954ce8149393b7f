// Figures of one profile that every repaint needs, computed once per profile value.

import { tpocTrail, type Profile } from "../../analytics/profile";
import { rowHeightOf } from "../../analytics/profileConfig";
import { formatInt, formatVolume } from "../../market/format";

export interface ProfileStats {
  /** Largest TPO count of a row, at least 1. */
  readonly maxTpo: number;
  /** Largest row volume, at least 1. */
  readonly maxVol: number;
  /** Largest |bv - av| of a row, at least 0. */
  readonly maxNet: number;
  /** Largest bv or av of a row. */
  readonly maxSide: number;
  /** Row volumes, ascending. */
  readonly sortedVolumes: Float64Array;
  /** Price of one row: tick size x ticks per level. */
  readonly row: number;
  /** Row index of the current TPO point of control, or NaN. */
  readonly tpocRow: number;
  /** Row index -> letters on the point of control's trail. */
  readonly trail: ReadonlyMap<number, ReadonlySet<string>>;
  /** Period index of each letter. */
  readonly periodOfLetter: ReadonlyMap<string, number>;
  /** Rows (from the lowest) in the buying tail; 0 when every row is a single print. */
  readonly buyTailRows: number;
  /** Rows (from the highest) in the selling tail. */
  readonly sellTailRows: number;
  /** Lowest and highest row price of each period's letter, by period index (NaN when the letter has no row). */
  readonly periodLow: Float64Array;
  readonly periodHigh: Float64Array;
}

const volumeTexts = new WeakMap<Profile, { full?: readonly string[]; short?: readonly string[] }>();

/** Each row's volume as the data part writes it (whole or short), made once per profile. */
export function rowVolumeTexts(profile: Profile, full: boolean): readonly string[] {
  let entry = volumeTexts.get(profile);
  if (entry === undefined) volumeTexts.set(profile, (entry = {}));
  const key = full ? "full" : "short";
  let texts = entry[key];
  if (texts === undefined) {
    texts = profile.levels.map((l) => (full ? formatInt(l.volume) : formatVolume(l.volume)));
    entry[key] = texts;
  }
  return texts;
}

const memo = new WeakMap<Profile, ProfileStats>();

/** How many times figures were computed (not answered from the memo). */
export const profileStatsCounter = { computed: 0 };

export function profileStats(profile: Profile): ProfileStats {
  let s = memo.get(profile);
  if (s === undefined) {
    s = compute(profile);
    memo.set(profile, s);
  }
  return s;
}

function compute(profile: Profile): ProfileStats {
  profileStatsCounter.computed++;
  const levels = profile.levels;
  let maxTpo = 1;
  let maxVol = 1;
  let maxNet = 0;
  let maxSide = 0;
  const sortedVolumes = new Float64Array(levels.length);
  for (let i = 0; i < levels.length; i++) {
    const l = levels[i];
    if (l.tpoCount > maxTpo) maxTpo = l.tpoCount;
    if (l.volume > maxVol) maxVol = l.volume;
    const bv = l.bv ?? 0;
    const av = l.av ?? 0;
    const net = Math.abs(bv - av);
    if (net > maxNet) maxNet = net;
    if (bv > maxSide) maxSide = bv;
    if (av > maxSide) maxSide = av;
    sortedVolumes[i] = l.volume;
  }
  sortedVolumes.sort();

  const row = rowHeightOf(profile.config);
  const t = tpocTrail(profile);
  const tpocRow = Number.isFinite(t.current) ? Math.round(t.current / row) : NaN;
  const trail = new Map<number, Set<string>>();
  for (const { price, letter } of t.trail) {
    const r = Math.round(price / row);
    let set = trail.get(r);
    if (set === undefined) trail.set(r, (set = new Set()));
    set.add(letter);
  }

  const periodOfLetter = new Map<string, number>();
  for (const p of profile.periods) if (!periodOfLetter.has(p.letter)) periodOfLetter.set(p.letter, p.index);
  const n = profile.periods.length;
  const periodLow = new Float64Array(n).fill(NaN);
  const periodHigh = new Float64Array(n).fill(NaN);
  for (const l of levels) {
    for (const letter of l.letters) {
      const i = periodOfLetter.get(letter);
      if (i === undefined || i >= n) continue;
      if (!(l.price >= periodLow[i])) periodLow[i] = l.price;
      if (!(l.price <= periodHigh[i])) periodHigh[i] = l.price;
    }
  }

  let buy = 0;
  while (buy < levels.length && levels[buy].tpoCount === 1) buy++;
  let sell = 0;
  while (sell < levels.length && levels[levels.length - 1 - sell].tpoCount === 1) sell++;
  // A profile whose every row is a single print has no tails.
  if (buy === levels.length) {
    buy = 0;
    sell = 0;
  }

  return {
    maxTpo,
    maxVol,
    maxNet,
    maxSide,
    sortedVolumes,
    row,
    tpocRow,
    trail,
    periodOfLetter,
    buyTailRows: buy,
    sellTailRows: sell,
    periodLow,
    periodHigh,
  };
}
