// One profile column of the TPO chart: value area, VWAP steps, the row pass
// (data numbers, current-period numbers, session volume bars, letters or blocks),
// the current period's volume, the expanded part, the marks and the
// point-of-control lines. Screen space throughout: world lengths are multiplied
// by the camera scale as they are drawn.

import type { Profile } from "../../analytics/profile";
import type { ProfileLevel } from "../../analytics/rawProfile";
import { formatInt, formatVolume } from "../../feeds/format";
import {
  LETTER_FONT,
  NUMBER_FONT,
  sessionMinutesOf,
  splitCount,
  volumeColumnWidth,
  type LaidOutColumn,
} from "../layout";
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
import type { PaintContext } from "./context";
import { dashOf, hexAtOpacity, strokeLine, type Frame } from "./frame";
import { liveCloseFor } from "./liveClose";
import type { GapMark, IbExtensionView, VwapView } from "./overlays";
import { profileStats, rowVolumeTexts, type ProfileStats } from "./profileStats";
import type { RectBatch } from "./rectBatch";
import type { TextPainter } from "./text";

/** Rows lower than this (screen px) are drawn as batched bars instead of letters. */
export const TINY_ROW_PX = 3.5;

export interface ColumnPassContext {
  readonly ctx: PaintContext;
  readonly frame: Frame;
  readonly theme: ChartTheme;
  readonly text: TextPainter;
  readonly batch: RectBatch;
  /** The squeeze (0.25..1). */
  readonly v: number;
  readonly nowMs: number;
  readonly livePrice?: number;
  readonly vwapView?: VwapView;
  readonly gaps?: readonly GapMark[];
  readonly ibCone?: IbExtensionView;
}

const num = (v: number | undefined, d: number): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
const scaleFactor = (v: number | undefined): number => (typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : 1);

/** Colours and cuts of one column, resolved once per paint. */
interface ColumnLook {
  readonly cLetter: string;
  readonly cSingle: string;
  readonly cOut: string;
  readonly showTpoc: boolean;
  readonly tpoc: string;
  readonly trail: string;
  readonly scheme: string;
  readonly letterTiers: TierColors;
  readonly letterCuts: TierCuts;
  readonly dataTiered: boolean;
  readonly dataTiers: TierColors;
  readonly dataCuts: TierCuts;
  readonly cpTiered: boolean;
  readonly cpTiers: TierColors;
  readonly cpCuts: TierCuts;
}

function lookOf(style: ProfileStyle, theme: ChartTheme): ColumnLook {
  const volHigh = style.cVolHigh ?? "#ff0000";
  const volMid = style.cVolMid ?? "#ff2ea8";
  const volLow = style.cVolLow ?? "#f0f0f0";
  const tiers = (h?: string, m?: string, l?: string): TierColors => ({
    high: h ?? volHigh,
    mid: m ?? volMid,
    low: l ?? volLow,
  });
  const tierVolume = style.tierVolume ?? true;
  return {
    cLetter: style.cLetter ?? theme.tpoIn,
    cSingle: style.cSingle ?? theme.tpoSingle,
    cOut: style.cOut ?? theme.tpoOut,
    showTpoc: style.showTpoc !== false,
    tpoc: style.tpocColor ?? theme.poc,
    trail: style.tpocTrailColor ?? theme.dynamicPoc,
    scheme: style.tpoColorScheme ?? "classic",
    letterTiers: tiers(style.cTpoHigh, style.cTpoMid, style.cTpoLow),
    letterCuts: tierCuts(style.tpoTierTopPct ?? style.tierTopPct, style.tpoTierBotPct ?? style.tierBotPct),
    dataTiered: style.dataTiered ?? tierVolume,
    dataTiers: tiers(style.cDataHigh, style.cDataMid, style.cDataLow),
    dataCuts: tierCuts(style.dataTierTopPct ?? style.tierTopPct, style.dataTierBotPct ?? style.tierBotPct),
    cpTiered: style.cpTiered ?? tierVolume,
    cpTiers: tiers(style.cCpHigh, style.cCpMid, style.cCpLow),
    cpCuts: tierCuts(style.cpTierTopPct ?? style.tierTopPct, style.cpTierBotPct ?? style.tierBotPct),
  };
}

/** The colour of one letter of a row by the column's letter rule. */
function letterColor(
  look: ColumnLook,
  stats: ProfileStats,
  level: ProfileLevel,
  letter: string,
  trailHere: ReadonlySet<string> | undefined,
): string {
  if (look.showTpoc) {
    if (level.tickIndex === stats.tpocRow) return look.tpoc;
    if (trailHere !== undefined && trailHere.has(letter)) return look.trail;
  }
  if (look.scheme === "volume")
    return volumeTierColor(level.volume, stats.sortedVolumes, look.letterTiers, look.letterCuts);
  if (look.scheme === "tolvane") return look.cLetter;
  if (level.tpoCount === 1) return look.cSingle;
  return level.inValueArea ? look.cLetter : look.cOut;
}

/** Scratch list of one row's letter colours. */
const colors: string[] = [];

/** First index of an ascending list of levels whose price is at least p. */
function lowerBound(levels: readonly ProfileLevel[], p: number): number {
  let lo = 0;
  let hi = levels.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (levels[mid].price < p) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function signed(d: number, full: boolean): string {
  if (d === 0) return "0";
  return (d > 0 ? "+" : "-") + (full ? formatInt(Math.abs(d)) : formatVolume(Math.abs(d)));
}

/** Paints one laid-out column. */
export function paintColumn(pc: ColumnPassContext, col: LaidOutColumn): void {
  const { ctx, frame: f, theme, text, batch } = pc;
  const profile: Profile = col.profile;
  const style = col.style;
  const levels = profile.levels;
  const stats = profileStats(profile);
  const look = lookOf(style, theme);
  const s = f.s;
  const rowWorld = stats.row * f.pricePx;
  const rh = rowWorld * s;
  const tiny = rh < TINY_ROW_PX;
  const x0 = f.x(col.x);
  const x1 = f.x(col.x + col.w);
  const ls = scaleFactor(style.letterScale);
  const adv = col.advance * s;
  const minText = 1 / f.dpr;
  const letterPx = LETTER_FONT * ls * pc.v * s;
  const numberPx = NUMBER_FONT * ls * s;
  const parts = col.parts;
  const tpoPart = parts.tpo;
  const letterL = f.x(tpoPart ? tpoPart[0] : col.x);
  const letterR = f.x(tpoPart ? tpoPart[1] : col.x + col.w);

  // Rows whose y lies more than one row outside the plot are skipped.
  const lo = lowerBound(levels, f.priceBottom - 2 * stats.row);
  const hi = lowerBound(levels, f.priceTop + 2 * stats.row);
  const barTop = (y: number, inset: number) => y - rh / 2 + inset * s;
  const barH = (inset: number, min: number) => Math.max(min, rowWorld - inset) * s;

  // 1. Value area
  if (style.showValueArea && Number.isFinite(profile.vah) && Number.isFinite(profile.val)) {
    const top = f.y(profile.vah) - rh / 2;
    const bottom = f.y(profile.val) + rh / 2;
    const opacity = num(style.vaFillOpacity, 0.12);
    if (opacity > 0) {
      ctx.fillStyle = hexAtOpacity(style.vaFillColor ?? "#2f6fdf", opacity);
      ctx.fillRect(x0, top, x1 - x0, bottom - top);
    }
    const edge = num(style.vaEdgeWidth, 1);
    if (edge > 0) {
      ctx.strokeStyle = style.vaEdgeColor ?? "#2f6fdf";
      ctx.lineWidth = edge * s;
      ctx.strokeRect(x0, top, x1 - x0, bottom - top);
    }
  }

  // 2. VWAP steps
  const vwap = pc.vwapView?.byProfile.get(profile);
  if (vwap !== undefined && profile.periods.length > 0) paintVwapSteps(pc, col, vwap, x0, x1);

  // 4. Row pass
  const dataPart = style.showData ? parts.data : undefined;
  const cpDataPart = style.showCpData ? parts.cpdata : undefined;
  const lastPeriod = profile.periodVolumes?.[profile.periodVolumes.length - 1];
  const volPart = style.showVolume ? parts.volume : undefined;
  const sessionColumns = volPart ? placedVolumeColumns(style, profile, volPart[0], f) : [];
  const drawData = dataPart !== undefined && numberPx >= minText;
  const drawCpData = cpDataPart !== undefined && lastPeriod !== undefined && numberPx >= minText;
  const asLetters = style.showTpo === true && !style.blockMode && !tiny && tpoPart !== undefined;
  const asBlocks = style.showTpo === true && (style.blockMode === true || tiny) && tpoPart !== undefined;
  const drawLetters = asLetters && letterPx >= minText;
  const tpoW = tpoPart ? (tpoPart[1] - tpoPart[0]) * s : 0;
  const full = style.volNumberFull === true;
  const dataMode = style.dataMode ?? "total";
  const volumeTexts = drawData && dataMode === "total" ? rowVolumeTexts(profile, full) : undefined;
  const muted = theme.textMuted;
  const hasSide = profile.hasSide === true;

  // Per row the pass writes the data numbers, the current period's numbers, the
  // session volume bars and the letters. They stand in separate parts of the
  // column and never overlap, so each kind goes out over all rows in turn: the
  // context's font and letter spacing then change a few times per column rather
  // than twice per row.
  if (drawData) {
    const right = f.x(dataPart[1]);
    const pos = style.cDataPos ?? "#00c853";
    const neg = style.cDataNeg ?? "#ff1744";
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      if (dataMode === "total") {
        const color = look.dataTiered
          ? volumeTierColor(level.volume, stats.sortedVolumes, look.dataTiers, look.dataCuts)
          : muted;
        text.draw(volumeTexts![i], right, y, color, numberPx, "right");
      } else if (hasSide) {
        const bv = level.bv ?? 0;
        const av = level.av ?? 0;
        if (dataMode === "delta") {
          const d = bv - av;
          text.draw(signed(d, full), right, y, d === 0 ? muted : d > 0 ? pos : neg, numberPx, "right");
        } else {
          const buy = full ? formatInt(bv) : formatVolume(bv);
          const sell = full ? formatInt(av) : formatVolume(av);
          const wBuy = text.width(buy, numberPx);
          const wX = text.width("\u00d7", numberPx);
          text.draw(buy, right, y, pos, numberPx, "right");
          text.draw("\u00d7", right - wBuy, y, muted, numberPx, "right");
          text.draw(sell, right - wBuy - wX, y, neg, numberPx, "right");
        }
      }
    }
  }
  if (drawCpData) {
    const right = f.x(cpDataPart[1]);
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const c = lastPeriod.byTick.get(level.tickIndex) ?? 0;
      if (!(c > 0)) continue;
      const color = look.cpTiered ? volumeTierColor(c, lastPeriod.sorted, look.cpTiers, look.cpCuts) : muted;
      const t = style.cpNumberFull ? formatInt(c) : formatVolume(c);
      text.draw(t, right, f.y(level.price), color, numberPx, "right");
    }
  }
  if (sessionColumns.length > 0 || asBlocks) {
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      for (const vc of sessionColumns) sessionBar(pc, vc, level, stats, hasSide, barTop(y, 0.2), barH(0.4, 0.5));
      if (asBlocks) {
        const isPoc = level.tickIndex === stats.tpocRow;
        const w = Math.max(0.6 * s, (level.tpoCount / stats.maxTpo) * tpoW);
        const color = isPoc ? theme.poc : level.inValueArea ? look.cLetter : look.cOut;
        const alpha = isPoc ? 0.95 : level.inValueArea ? 0.82 : 0.45;
        batch.add(color, alpha, letterL, barTop(y, 0.3), w, barH(0.6, 0.8));
      }
    }
  }
  if (drawLetters) {
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const trailHere = stats.trail.get(level.tickIndex);
      const letters = level.letters;
      colors.length = letters.length;
      for (let k = 0; k < letters.length; k++) colors[k] = letterColor(look, stats, level, letters[k], trailHere);
      text.letters(letters, letterL, adv, f.y(level.price), letterPx, colors, stats.joinedLetters[i]);
    }
  }

  // 5. The collected rectangles
  batch.flush(ctx);

  // 6. Current-period volume (the live tail's trades are drawn by the live tail)
  const cpPart = style.showCurrentVol ? parts.cp : undefined;
  if (cpPart !== undefined && lastPeriod !== undefined) {
    let M = 1;
    for (const v of lastPeriod.sorted) if (v > M) M = v;
    const g = gammaOf(style.volGamma);
    const fromRight = !style.mirrorVolume;
    const edge = f.x(fromRight ? cpPart[1] : cpPart[0]);
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const c = lastPeriod.byTick.get(level.tickIndex) ?? 0;
      if (!(c > 0)) continue;
      const len = (c / M) ** g * 16 * s;
      const y = f.y(level.price);
      const color = look.cpTiered
        ? volumeTierColor(c, lastPeriod.sorted, look.cpTiers, look.cpCuts)
        : level.inValueArea
          ? theme.volumeBarVa
          : theme.volumeBar;
      batch.add(color, 1, fromRight ? edge - len : edge, barTop(y, 0.2), len, barH(0.4, 0.5));
    }
    batch.flush(ctx);
  }

  // 7. Expanded part
  const expPart = style.showExpanded ? parts.expanded : undefined;
  if (expPart !== undefined) paintExpanded(pc, col, look, stats, expPart, lo, hi, tiny, letterPx);

  // 8. Marks
  if (!col.composite) paintMarks(pc, col, stats, letterL, letterR, letterPx);

  // 9. Point-of-control lines
  if (style.showPoc && Number.isFinite(profile.vpoc)) {
    pocLine(
      ctx,
      f,
      x0,
      x1,
      profile.vpoc,
      style.vpocColor ?? theme.vpoc,
      style.vpocWidth,
      style.vpocStyle,
      style.vpocOpacity,
    );
  }
  if (style.showTpocLine && Number.isFinite(profile.tpoc)) {
    pocLine(
      ctx,
      f,
      x0,
      x1,
      profile.tpoc,
      style.tpocLineColor ?? theme.poc,
      style.tpocLineWidth,
      style.tpocLineStyle,
      style.tpocLineOpacity,
    );
  }
}

function pocLine(
  ctx: PaintContext,
  f: Frame,
  x0: number,
  x1: number,
  price: number,
  color: string,
  width: number | undefined,
  style: string | undefined,
  opacity: number | undefined,
): void {
  const y = f.y(price);
  const dash = dashOf(style ?? "dashed", [5, 3]).map((d) => d * f.s);
  strokeLine(ctx, x0, y, x1, y, color, num(width, 1.25) * f.s, num(opacity, 1), dash);
}

// ---------------------------------------------------------------------------
// Session volume bars

interface PlacedVolumeColumn {
  readonly col: VolumeColumn;
  /** Screen x of the column's left edge and its screen width. */
  readonly x: number;
  readonly w: number;
}

function placedVolumeColumns(style: ProfileStyle, profile: Profile, left: number, f: Frame): PlacedVolumeColumn[] {
  const minutes = sessionMinutesOf(profile);
  const gap = 3 * (typeof style.objectGap === "number" && Number.isFinite(style.objectGap) ? style.objectGap : 1);
  const out: PlacedVolumeColumn[] = [];
  let x = left;
  plainVolumeColumns(style).forEach((col, i) => {
    if (i > 0) x += gap;
    const w = volumeColumnWidth(col, minutes);
    // Split columns are drawn from their time buckets, not as session bars.
    if (splitCount(col, minutes) === 0) out.push({ col, x: f.x(x), w: w * f.s });
    x += w;
  });
  return out;
}

function sessionBar(
  pc: ColumnPassContext,
  { col, x, w }: PlacedVolumeColumn,
  level: ProfileLevel,
  stats: ProfileStats,
  hasSide: boolean,
  top: number,
  h: number,
): void {
  const batch = pc.batch;
  const g = gammaOf(col.gamma);
  const mirror = col.mirror;
  const grow = (len: number, color: string) => {
    if (len > 0) batch.add(color, 1, mirror ? x : x + w - len, top, len, h);
  };
  const bv = level.bv ?? 0;
  const av = level.av ?? 0;
  if (col.mode === "delta") {
    if (!hasSide || !(stats.maxNet > 0)) return;
    const d = bv - av;
    if (d !== 0) grow((Math.abs(d) / stats.maxNet) ** g * w, d > 0 ? col.cVolPos : col.cVolNeg);
    return;
  }
  if (col.mode === "bidask") {
    if (!hasSide || !(stats.maxSide > 0)) return;
    if (col.bidAskLayout === "stacked") {
      const b = bv > 0 ? (bv / stats.maxSide) ** g * w : 0;
      const sLen = av > 0 ? (av / stats.maxSide) ** g * w : 0;
      const buyShorter = b <= sLen;
      const short = buyShorter ? b : sLen;
      const long = buyShorter ? sLen : b;
      const shortColor = buyShorter ? col.cVolPos : col.cVolNeg;
      const longColor = buyShorter ? col.cVolNeg : col.cVolPos;
      if (short > 0) batch.add(shortColor, 1, mirror ? x : x + w - short, top, short, h);
      if (long > short) batch.add(longColor, 1, mirror ? x + short : x + w - long, top, long - short, h);
      return;
    }
    const mid = x + w / 2;
    const half = w / 2;
    const sell = av > 0 ? (av / stats.maxSide) ** g * half : 0;
    const buy = bv > 0 ? (bv / stats.maxSide) ** g * half : 0;
    // Sell to the left of the middle and buy to the right; `mirror` swaps the sides.
    if (sell > 0) batch.add(col.cVolNeg, 1, mirror ? mid : mid - sell, top, sell, h);
    if (buy > 0) batch.add(col.cVolPos, 1, mirror ? mid - buy : mid, top, buy, h);
    return;
  }
  const len = (level.volume / stats.maxVol) ** g * w;
  const color = col.tiered
    ? volumeTierColor(
        level.volume,
        stats.sortedVolumes,
        { high: col.cHigh, mid: col.cMid, low: col.cLow },
        tierCuts(col.tierTopPct, col.tierBotPct),
      )
    : (col.cVol ?? (level.inValueArea ? pc.theme.volumeBarVa : pc.theme.volumeBar));
  grow(len, color);
}

// ---------------------------------------------------------------------------
// VWAP steps

function paintVwapSteps(
  pc: ColumnPassContext,
  col: LaidOutColumn,
  series: NonNullable<ReturnType<VwapView["byProfile"]["get"]>>,
  x0: number,
  x1: number,
): void {
  const { ctx, frame: f } = pc;
  const view = pc.vwapView!;
  const periods = col.profile.periods;
  const slot = (x1 - x0) / periods.length;
  const endIndex = new Map<number, number>();
  periods.forEach((p, i) => endIndex.set(p.endTime, i));
  ctx.strokeStyle = view.color;
  ctx.lineWidth = Math.max(0.5, view.width ?? 1) * f.s;
  ctx.beginPath();
  let prev: number | null = null;
  for (const step of series.steps) {
    const i = endIndex.get(step.endTime);
    if (i === undefined || !Number.isFinite(step.vwap)) continue;
    const y = f.y(step.vwap);
    const left = x0 + i * slot;
    if (prev !== null) {
      ctx.moveTo(left, prev);
      ctx.lineTo(left, y);
    }
    ctx.moveTo(left, y);
    ctx.lineTo(left + slot, y);
    prev = y;
  }
  ctx.stroke();
  const current = series.current;
  if (current !== undefined && Number.isFinite(current)) {
    const y = f.y(current);
    const left = x0 + (periods.length - 1) * slot;
    strokeLine(ctx, left, y, left + slot, y, view.color, Math.max(0.5, view.width ?? 1) * f.s, series.live ? 0.5 : 1);
    const sd = series.sd ?? 0;
    if (view.bands && view.bands.length > 0 && sd > 0) {
      const w = Math.max(0.5, view.bandWidth ?? 1) * f.s;
      const dash = [3 * f.s, 4 * f.s];
      for (const band of view.bands) {
        for (const sign of [1, -1]) {
          const by = f.y(current + sign * band.mult * sd);
          strokeLine(ctx, x0, by, x1, by, band.color, w, 0.5, dash);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Expanded part

function paintExpanded(
  pc: ColumnPassContext,
  col: LaidOutColumn,
  look: ColumnLook,
  stats: ProfileStats,
  part: readonly [number, number],
  lo: number,
  hi: number,
  tiny: boolean,
  letterPx: number,
): void {
  const { frame: f, batch, text, ctx } = pc;
  const profile = col.profile;
  const levels = profile.levels;
  const start = f.x(part[0]);
  const adv = col.advance * f.s;
  const rowWorld = stats.row * f.pricePx;
  const rh = rowWorld * f.s;
  if (tiny) {
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      let first = Infinity;
      let last = -Infinity;
      for (const letter of level.letters) {
        const p = stats.periodOfLetter.get(letter);
        if (p === undefined) continue;
        if (p < first) first = p;
        if (p > last) last = p;
      }
      if (!Number.isFinite(first)) continue;
      const y = f.y(level.price);
      const top = y - rh / 2 + 0.3 * f.s;
      const h = Math.max(0.8, rowWorld - 0.6) * f.s;
      const inVa = level.inValueArea;
      batch.add(
        inVa ? look.cLetter : look.cOut,
        inVa ? 0.8 : 0.45,
        start + first * adv,
        top,
        (last - first + 1) * adv,
        h,
      );
    }
    batch.flush(ctx);
  } else if (letterPx >= 1 / f.dpr) {
    const pv = profile.periodVolumes;
    const byVolume = look.scheme === "tolvane" && pv !== undefined && pv.length > 0;
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      const trailHere = stats.trail.get(level.tickIndex);
      // Letters of consecutive periods in one colour stand on consecutive cells: one run.
      let runText = "";
      let runStart = -1;
      let runColor = "";
      let prev = -2;
      for (const letter of level.letters) {
        const p = stats.periodOfLetter.get(letter);
        if (p === undefined) continue;
        let color: string;
        if (byVolume) {
          const period = pv[p];
          const v = period?.byTick.get(level.tickIndex);
          color =
            period === undefined || v === undefined
              ? look.cLetter
              : volumeTierColor(v, period.sorted, look.letterTiers, look.letterCuts);
        } else {
          color = letterColor(look, stats, level, letter, trailHere);
        }
        if (p === prev + 1 && color === runColor && letter.length === 1) {
          runText += letter;
        } else {
          if (runText !== "") text.run(runText, start + runStart * adv, adv, y, letterPx, runColor);
          runText = letter;
          runStart = p;
          runColor = color;
        }
        prev = p;
      }
      if (runText !== "") text.run(runText, start + runStart * adv, adv, y, letterPx, runColor);
    }
  }
  if (col.style.expandHalfback) {
    const color = col.style.cHalfback ?? "#ffffff";
    ctx.strokeStyle = color;
    ctx.lineWidth = f.s;
    ctx.beginPath();
    for (let p = 0; p < stats.periodLow.length; p++) {
      const low = stats.periodLow[p];
      const high = stats.periodHigh[p];
      if (!Number.isFinite(low) || !Number.isFinite(high)) continue;
      const y = f.y((low + high) / 2);
      ctx.moveTo(start + p * adv, y);
      ctx.lineTo(start + (p + 1) * adv, y);
    }
    ctx.stroke();
  }
}

// ---------------------------------------------------------------------------
// Marks

function bracket(ctx: PaintContext, x: number, yTop: number, yBottom: number, cap: number, color: string, w: number) {
  ctx.strokeStyle = color;
  ctx.lineWidth = w;
  ctx.beginPath();
  ctx.moveTo(x, yTop);
  ctx.lineTo(x, yBottom);
  ctx.moveTo(x - cap, yTop);
  ctx.lineTo(x + cap, yTop);
  ctx.moveTo(x - cap, yBottom);
  ctx.lineTo(x + cap, yBottom);
  ctx.stroke();
}

function paintMarks(
  pc: ColumnPassContext,
  col: LaidOutColumn,
  stats: ProfileStats,
  L: number,
  R: number,
  letterPx: number,
): void {
  const { ctx, frame: f, theme, text } = pc;
  const profile = col.profile;
  const style = col.style;
  const s = f.s;
  const lw = 2 * s;
  const m = L + col.advance * s + s;
  const levels = profile.levels;
  const rh = stats.row * f.pricePx * s;

  if (style.showIb && Number.isFinite(profile.ibHigh) && Number.isFinite(profile.ibLow)) {
    bracket(ctx, L - 5 * s, f.y(profile.ibHigh), f.y(profile.ibLow), 3 * s, style.cIb ?? "#00c853", lw);
  }

  for (const gap of pc.gaps ?? []) {
    if (gap.originProfile !== profile) continue;
    const color = gap.dir === "up" ? theme.up : theme.down;
    const bx = L - 16 * s;
    const yt = f.y(gap.top);
    const yb = f.y(gap.bottom);
    bracket(ctx, bx, yt, yb, 3 * s, color, lw);
    if (gap.label) text.draw(gap.label, bx + 6 * s, (yt + yb) / 2, color, letterPx, "left");
  }

  const cone = pc.ibCone;
  if (cone !== undefined && cone.profile === profile) {
    const opacity = num(cone.fillOpacity, 0.09);
    const w = num(cone.lineWidth, 1) * s;
    const upColor = cone.fillColorUp ?? theme.up;
    const zones: [{ mid: number; stretch: number }, string][] = [
      [cone.up, upColor],
      [cone.down, cone.fillColorDown ?? theme.down],
    ];
    const zx0 = L - 4 * s;
    const zx1 = R + 4 * s;
    for (const [zone, color] of zones) {
      const ym = f.y(zone.mid);
      const ys = f.y(zone.stretch);
      const top = Math.min(ym, ys);
      ctx.globalAlpha = opacity;
      ctx.fillStyle = color;
      ctx.fillRect(zx0, top, zx1 - zx0, Math.max(0.5, Math.abs(ys - ym)));
      ctx.globalAlpha = 1;
      strokeLine(ctx, zx0, ym, zx1, ym, color, w, 0.55);
      strokeLine(ctx, zx0, ys, zx1, ys, color, w, 0.55, [3 * s, 3 * s]);
    }
    if (cone.label) {
      ctx.globalAlpha = 0.8;
      text.draw(cone.label, zx1 + 3 * s, f.y(cone.up.stretch), upColor, letterPx, "left");
      ctx.globalAlpha = 1;
    }
  }

  if (style.showOpen && Number.isFinite(profile.open)) {
    ctx.fillStyle = style.cOpen ?? "#00c853";
    ctx.beginPath();
    ctx.arc(L - 5 * s, f.y(profile.open), num(style.openSize, 2.5) * s, 0, 2 * Math.PI);
    ctx.fill();
  }

  if (style.showClose && Number.isFinite(profile.close)) {
    const y = f.y(liveCloseFor(profile, col.composite, pc.livePrice, pc.nowMs));
    ctx.strokeStyle = style.cClose ?? "#00c853";
    ctx.lineWidth = num(style.closeSize, 1.5) * s;
    ctx.strokeRect(L - 2 * s, y - rh / 2, R - L + 4 * s, rh);
  }

  const n = levels.length;
  const runLine = (fromRow: number, toRow: number, color: string) => {
    // From the top of the highest row to the bottom of the lowest.
    const yTop = f.y(levels[toRow].price) - rh / 2;
    const yBottom = f.y(levels[fromRow].price) + rh / 2;
    strokeLine(ctx, m, yTop, m, yBottom, color, lw);
  };
  const buy = stats.buyTailRows;
  const sell = stats.sellTailRows;
  if (style.showBuyTail && buy > 0 && buy < n) runLine(0, buy - 1, style.cBuyTail ?? "#00c853");
  if (style.showSellTail && sell > 0 && sell < n) runLine(n - sell, n - 1, style.cSellTail ?? "#ff1744");
  if (style.showSingles) {
    const color = style.cSingles ?? "#ffff00";
    ctx.strokeStyle = color;
    ctx.lineWidth = lw;
    ctx.beginPath();
    for (let i = buy; i < n - sell; i++) {
      if (levels[i].tpoCount !== 1) continue;
      const y = f.y(levels[i].price);
      ctx.moveTo(m, y - rh / 2);
      ctx.lineTo(m, y + rh / 2);
    }
    ctx.stroke();
  }

  if (style.showHalfback && Number.isFinite(profile.rangeHigh) && Number.isFinite(profile.rangeLow)) {
    const y = f.y((profile.rangeHigh + profile.rangeLow) / 2);
    const dash = dashOf(style.halfbackStyle ?? "dashed", [3, 3]).map((d) => d * s);
    strokeLine(
      ctx,
      f.x(col.x),
      y,
      f.x(col.x + col.w),
      y,
      style.cHalfback ?? "#ffffff",
      num(style.halfbackWidth, 1.5) * s,
      num(style.halfbackOpacity, 1),
      dash,
    );
  }
}
