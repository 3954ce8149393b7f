// The volume columns of a profile column that cover the whole session: one bar
// per price row, of total volume, net delta, or buy and sell volume.

import type { Profile } from "../../analytics/profile";
import type { ProfileLevel } from "../../analytics/rawProfile";
import { GAP_UNIT, sessionMinutesOf, splitCount, volumeColumnWidth } from "../layout";
import {
  gammaOf,
  plainVolumeColumns,
  tierCuts,
  volumeTierColor,
  type ProfileStyle,
  type TierColors,
  type TierCuts,
  type VolumeColumn,
} from "../style";
import type { ChartTheme } from "../themes";
import type { Frame } from "./frame";
import type { ProfileStats } from "./profileStats";
import type { RectBatch } from "./rectBatch";

export interface PlacedVolumeColumn {
  readonly col: VolumeColumn;
  /** Screen x of the column's left edge and its screen width. */
  readonly x: number;
  readonly w: number;
  readonly tiers: TierColors;
  readonly cuts: TierCuts;
}

/** The session columns among the plain volume columns, side by side from the volume part's left edge. */
export function placedVolumeColumns(
  style: ProfileStyle,
  profile: Profile,
  left: number,
  f: Frame,
): PlacedVolumeColumn[] {
  const minutes = sessionMinutesOf(profile);
  const gap =
    GAP_UNIT * (typeof style.objectGap === "number" && Number.isFinite(style.objectGap) ? style.objectGap : 1);
  const out: PlacedVolumeColumn[] = [];
  let x = left;
  plainVolumeColumns(style).forEach((col, i) => {
    if (i > 0) x += gap;
    const w = volumeColumnWidth(col, minutes);
    // Split columns are drawn from their time buckets, not as session bars.
    if (splitCount(col, minutes) === 0) {
      const tiers = { high: col.cHigh, mid: col.cMid, low: col.cLow };
      out.push({ col, x: f.x(x), w: w * f.s, tiers, cuts: tierCuts(col.tierTopPct, col.tierBotPct) });
    }
    x += w;
  });
  return out;
}

/** One row's bar(s) of a session column, from `top`, `h` high. */
export function sessionBar(
  fills: RectBatch,
  theme: ChartTheme,
  { col, x, w, tiers, cuts }: PlacedVolumeColumn,
  level: ProfileLevel,
  stats: ProfileStats,
  hasSide: boolean,
  top: number,
  h: number,
): void {
  const g = gammaOf(col.gamma);
  const mirror = col.mirror;
  const bv = level.bv ?? 0;
  const av = level.av ?? 0;
  if (col.mode === "delta") {
    if (!hasSide || !(stats.maxNet > 0)) return;
    const d = bv - av;
    if (d === 0) return;
    const len = (Math.abs(d) / stats.maxNet) ** g * w;
    fills.add(d > 0 ? col.cVolPos : col.cVolNeg, 1, mirror ? x : x + w - len, top, len, h);
    return;
  }
  if (col.mode === "bidask") {
    if (!hasSide || !(stats.maxSide > 0)) return;
    if (col.bidAskLayout === "stacked") {
      const b = bv > 0 ? (bv / stats.maxSide) ** g * w : 0;
      const s = av > 0 ? (av / stats.maxSide) ** g * w : 0;
      // From the anchored edge the shorter side first, then the rest of the longer.
      const buyShorter = b <= s;
      const short = buyShorter ? b : s;
      const long = buyShorter ? s : b;
      if (short > 0) fills.add(buyShorter ? col.cVolPos : col.cVolNeg, 1, mirror ? x : x + w - short, top, short, h);
      if (long > short)
        fills.add(buyShorter ? col.cVolNeg : col.cVolPos, 1, mirror ? x + short : x + w - long, top, long - short, h);
      return;
    }
    const mid = x + w / 2;
    const half = w / 2;
    const sell = av > 0 ? (av / stats.maxSide) ** g * half : 0;
    const buy = bv > 0 ? (bv / stats.maxSide) ** g * half : 0;
    // Sell to the left of the middle and buy to the right; `mirror` swaps the sides.
    if (sell > 0) fills.add(col.cVolNeg, 1, mirror ? mid : mid - sell, top, sell, h);
    if (buy > 0) fills.add(col.cVolPos, 1, mirror ? mid - buy : mid, top, buy, h);
    return;
  }
  const len = (level.volume / stats.maxVol) ** g * w;
  if (!(len > 0)) return;
  const color = col.tiered
    ? volumeTierColor(level.volume, stats.sortedVolumes, tiers, cuts)
    : (col.cVol ?? (level.inValueArea ? theme.volumeBarVa : theme.volumeBar));
  fills.add(color, 1, mirror ? x : x + w - len, top, len, h);
}
