// The profile columns of the TPO chart: value area, VWAP steps, the row pass
// (data numbers, current-period numbers, session volume bars, letters or blocks),
// the current period's volume, the expanded part, the marks and the
// point-of-control lines. Screen space throughout: world lengths are multiplied
// by the camera scale as they are drawn.
//
// Columns never overlap, so each step is taken for every visible column before
// the next step: the picture is the one a column-by-column pass gives, while the
// rectangles and lines of all columns go out in a few batched calls per step.

import type { Profile } from "../../analytics/profile";
import type { ProfileLevel } from "../../analytics/rawProfile";
import { formatInt, formatVolume } from "../../market/format";
import { factor, LETTER_FONT, NUMBER_FONT, type LaidOutColumn } from "../layout";
import { gammaOf, volumeTierColor } from "../style";
import { letterColor, lookOf } from "./columnLook";
import type { ColumnPassContext, ColumnView } from "./columnPassRecords";
import { DASH_3_4, DASH_5_3, dashOf, firstRowAtOrAbove, hexAtOpacity, num, type Frame } from "./frame";
import { marksExtent, paintMarks } from "./marks";
import { groupTapeRows } from "../../market/tapeProfile";
import { paintSplitColumns } from "./footprint";
import type { VwapSeries } from "./overlays";
import { profileStats, rowVolumeTexts } from "./profileStats";
import { placedVolumeColumns, sessionBar, type PlacedVolumeColumn } from "./sessionVolume";

/** Rows lower than this (screen px) are drawn as batched bars instead of letters. */
export const TINY_ROW_PX = 3.5;

/** Live tail trades older than this are not drawn in the current period. */
export const LIVE_TAIL_MAX_AGE_MS = 60_000;

function viewOf(pc: ColumnPassContext, col: LaidOutColumn): ColumnView {
  const f = pc.frame;
  const profile = col.profile;
  const style = col.style;
  const stats = profileStats(profile);
  const rowWorld = stats.row * f.pricePx;
  const rh = rowWorld * f.s;
  const ls = factor(style.letterScale);
  const tpo = col.parts.tpo;
  // Rows whose y lies more than one row outside the plot are skipped.
  const levels = profile.levels;
  return {
    col,
    profile,
    style,
    levels,
    stats,
    look: lookOf(style, pc.theme),
    rowWorld,
    rh,
    tiny: rh < TINY_ROW_PX,
    x0: f.x(col.x),
    x1: f.x(col.x + col.w),
    letterL: f.x(tpo ? tpo[0] : col.x),
    letterR: f.x(tpo ? tpo[1] : col.x + col.w),
    adv: col.advance * f.s,
    letterPx: LETTER_FONT * ls * pc.v * f.s,
    numberPx: NUMBER_FONT * ls * f.s,
    lo: firstRowAtOrAbove(levels, f.priceBottom - 2 * stats.row),
    hi: firstRowAtOrAbove(levels, f.priceTop + 2 * stats.row),
    lastPeriod: profile.periodVolumes?.[profile.periodVolumes.length - 1],
  };
}

/** Top of a row's bar, `inset` world px below the row's top edge. */
const barTop = (c: ColumnView, f: Frame, y: number, inset: number) => y - c.rh / 2 + inset * f.s;
/** Height of a row's bar: the row less `inset` world px, at least `min`. */
const barH = (c: ColumnView, f: Frame, inset: number, min: number) => Math.max(min, c.rowWorld - inset) * f.s;

/** Whether a world x range of the column reaches into the plot. */
function onScreen(f: Frame, part: readonly [number, number] | undefined): part is readonly [number, number] {
  return part !== undefined && f.x(part[1]) >= f.plot.left && f.x(part[0]) <= f.plot.right;
}

/** Ends a step: its rectangles, then its texts, then its lines and dots. */
function flush(pc: ColumnPassContext): void {
  pc.fills.flush(pc.ctx);
  pc.text.flush();
  pc.shapes.flush(pc.ctx);
}

/**
 * Paints the laid-out columns (already culled to the visible x range): their
 * bodies step by step, then the marks of all of them. A body painted alone, as
 * in a cached layer, gives the same pixels: the columns' bodies do not overlap.
 */
export function paintColumns(
  pc: ColumnPassContext,
  cols: readonly LaidOutColumn[],
  marked: readonly LaidOutColumn[] = cols,
): void {
  paintColumnBodies(pc, cols);
  paintColumnMarks(pc, marked);
}

/**
 * The columns whose marks the plot shows, in layout order: the visible ones
 * (bodies within [lo, hi], world x) and those beside them whose brackets, boxes
 * or labels reach into the plot.
 */
export function markedColumns(
  pc: ColumnPassContext,
  all: readonly LaidOutColumn[],
  lo: number,
  hi: number,
): LaidOutColumn[] {
  const f = pc.frame;
  const left = f.worldLeft - 1 / (f.s * f.dpr);
  const right = f.worldRight + 1 / (f.s * f.dpr);
  return all.filter((col) => {
    if (col.x + col.w >= lo && col.x <= hi) return true;
    const e = marksExtent(pc, col);
    return e !== null && e.x1 >= left && e.x0 <= right;
  });
}

/**
 * Steps 1 to 7 of the column pass: everything inside the columns' own width
 * (value area, VWAP, split columns, rows, current period, expanded part). A
 * column's body reads only its own profile, style and overlays, so it can be
 * painted once into a layer of its own and copied from there.
 */
export function paintColumnBodies(pc: ColumnPassContext, cols: readonly LaidOutColumn[]): void {
  const views = cols.map((c) => viewOf(pc, c));
  for (const c of views) valueArea(pc, c);
  for (const c of views) vwapSteps(pc, c);
  flush(pc);
  for (const c of views) paintSplitColumns(pc, c);
  flush(pc);
  for (const c of views) rowPass(pc, c);
  flush(pc);
  for (const c of views) currentPeriod(pc, c);
  flush(pc);
  for (const c of views) expanded(pc, c);
  flush(pc);
}

/**
 * Steps 8 and 9: the marks and the point-of-control lines, drawn over every
 * column's body. They reach past a column's edges (brackets left of the letters,
 * zones and labels right of them), so a layer of one column's body cannot hold
 * them; a shared layer of many columns holds them over all its bodies, but for
 * those of a column whose close box follows the live price.
 */
export function paintColumnMarks(pc: ColumnPassContext, cols: readonly LaidOutColumn[]): void {
  const views = cols.map((c) => viewOf(pc, c));
  for (const c of views) if (!c.col.composite) paintMarks(pc, c);
  flush(pc);
  for (const c of views) pocLines(pc, c);
  flush(pc);
}

// 1. Value area
function valueArea(pc: ColumnPassContext, c: ColumnView): void {
  const { profile, style } = c;
  if (!style.showValueArea || !Number.isFinite(profile.vah) || !Number.isFinite(profile.val)) return;
  const f = pc.frame;
  const top = f.y(profile.vah) - c.rh / 2;
  const bottom = f.y(profile.val) + c.rh / 2;
  const opacity = num(style.vaFillOpacity, 0.12);
  if (opacity > 0)
    pc.fills.add(hexAtOpacity(style.vaFillColor ?? "#2f6fdf", opacity), 1, c.x0, top, c.x1 - c.x0, bottom - top);
  const edge = num(style.vaEdgeWidth, 1);
  if (edge > 0) pc.shapes.outline(c.x0, top, c.x1 - c.x0, bottom - top, style.vaEdgeColor ?? "#2f6fdf", edge * f.s);
}

// 2. VWAP steps
function vwapSteps(pc: ColumnPassContext, c: ColumnView): void {
  const view = pc.vwapView;
  const series: VwapSeries | undefined = view?.byProfile.get(c.profile);
  const periods = c.profile.periods;
  if (view === undefined || series === undefined || periods.length === 0) return;
  const f = pc.frame;
  const slot = (c.x1 - c.x0) / periods.length;
  const width = Math.max(0.5, view.width ?? 1) * f.s;
  const endIndex = new Map<number, number>();
  periods.forEach((p, i) => endIndex.set(p.endTime, i));
  let prev: number | null = null;
  for (const step of series.steps) {
    const i = endIndex.get(step.endTime);
    if (i === undefined || !Number.isFinite(step.vwap)) continue;
    const y = f.y(step.vwap);
    const left = c.x0 + i * slot;
    if (prev !== null) pc.shapes.line(left, prev, left, y, view.color, width);
    pc.shapes.line(left, y, left + slot, y, view.color, width);
    prev = y;
  }
  const current = series.current;
  if (current === undefined || !Number.isFinite(current)) return;
  const y = f.y(current);
  const left = c.x0 + (periods.length - 1) * slot;
  pc.shapes.line(left, y, left + slot, y, view.color, width, series.live ? 0.5 : 1);
  const sd = series.sd ?? 0;
  if (view.bands && view.bands.length > 0 && sd > 0) {
    const w = Math.max(0.5, view.bandWidth ?? 1) * f.s;
    const dash = f.dash(DASH_3_4);
    for (const band of view.bands) {
      for (const sign of [1, -1]) {
        const by = f.y(current + sign * band.mult * sd);
        pc.shapes.line(c.x0, by, c.x1, by, band.color, w, 0.5, dash);
      }
    }
  }
}

function signed(d: number, full: boolean): string {
  if (d === 0) return "0";
  return (d > 0 ? "+" : "-") + (full ? formatInt(Math.abs(d)) : formatVolume(Math.abs(d)));
}

/** Scratch list of one row's letter colours. */
const colors: string[] = [];

// 4. Row pass. Per row the pass writes the data numbers, the current period's
// numbers, the session volume bars and the letters. They stand in separate parts
// of the column and never overlap, so each kind goes out over all rows in turn:
// the context's font and letter spacing then change a few times per column
// rather than twice per row.
function rowPass(pc: ColumnPassContext, c: ColumnView): void {
  const { frame: f, text, theme } = pc;
  const { style, profile, levels, stats, look, lo, hi, lastPeriod } = c;
  const parts = c.col.parts;
  const minText = 1 / f.dpr;
  const muted = theme.textMuted;
  const hasSide = profile.hasSide === true;
  const full = style.volNumberFull === true;
  const dataMode = style.dataMode ?? "total";

  const dataPart = style.showData ? parts.data : undefined;
  if (onScreen(f, dataPart) && c.numberPx >= minText) {
    const right = f.x(dataPart[1]);
    const pos = style.cDataPos ?? "#00c853";
    const neg = style.cDataNeg ?? "#ff1744";
    const totals = dataMode === "total" ? rowVolumeTexts(profile, full) : undefined;
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      if (totals !== undefined) {
        const color = look.dataTiered
          ? volumeTierColor(level.volume, stats.sortedVolumes, look.dataTiers, look.dataCuts)
          : muted;
        text.draw(totals[i], right, y, color, c.numberPx, "right");
      } else if (hasSide) {
        const bv = level.bv ?? 0;
        const av = level.av ?? 0;
        if (dataMode === "delta") {
          const d = bv - av;
          text.draw(signed(d, full), right, y, d === 0 ? muted : d > 0 ? pos : neg, c.numberPx, "right");
        } else {
          const buy = full ? formatInt(bv) : formatVolume(bv);
          const sell = full ? formatInt(av) : formatVolume(av);
          const wBuy = text.width(buy, c.numberPx);
          const wX = text.width("\u00d7", c.numberPx);
          text.draw(buy, right, y, pos, c.numberPx, "right");
          text.draw("\u00d7", right - wBuy, y, muted, c.numberPx, "right");
          text.draw(sell, right - wBuy - wX, y, neg, c.numberPx, "right");
        }
      }
    }
  }

  const cpDataPart = style.showCpData ? parts.cpdata : undefined;
  if (onScreen(f, cpDataPart) && lastPeriod !== undefined && c.numberPx >= minText) {
    const right = f.x(cpDataPart[1]);
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const v = lastPeriod.byTick.get(level.tickIndex) ?? 0;
      if (!(v > 0)) continue;
      const color = look.cpTiered ? volumeTierColor(v, lastPeriod.sorted, look.cpTiers, look.cpCuts) : muted;
      text.draw(
        style.cpNumberFull ? formatInt(v) : formatVolume(v),
        right,
        f.y(level.price),
        color,
        c.numberPx,
        "right",
      );
    }
  }

  const volPart = style.showVolume ? parts.volume : undefined;
  const sessionColumns: PlacedVolumeColumn[] = onScreen(f, volPart)
    ? placedVolumeColumns(style, profile, volPart[0], f).filter((v) => v.x + v.w >= f.plot.left && v.x <= f.plot.right)
    : [];
  const tpoPart = style.showTpo ? parts.tpo : undefined;
  const tpoShown = onScreen(f, tpoPart);
  const asBlocks = tpoShown && (style.blockMode === true || c.tiny);
  if (sessionColumns.length > 0 || asBlocks) {
    const tpoW = c.letterR - c.letterL;
    const fills = pc.fills;
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      const top = barTop(c, f, y, 0.2);
      const h = barH(c, f, 0.4, 0.5);
      for (const vc of sessionColumns) sessionBar(fills, theme, vc, level, stats, hasSide, top, h);
      if (asBlocks) {
        const isPoc = level.tickIndex === stats.tpocRow;
        const w = Math.max(0.6 * f.s, (level.tpoCount / stats.maxTpo) * tpoW);
        const color = isPoc ? theme.poc : level.inValueArea ? look.cLetter : look.cOut;
        const alpha = isPoc ? 0.95 : level.inValueArea ? 0.82 : 0.45;
        fills.add(color, alpha, c.letterL, barTop(c, f, y, 0.3), w, barH(c, f, 0.6, 0.8));
      }
    }
  }

  if (tpoShown && !asBlocks && c.letterPx >= minText) {
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const trailHere = stats.trail.get(level.tickIndex);
      const letters = level.letters;
      colors.length = letters.length;
      for (let k = 0; k < letters.length; k++) colors[k] = letterColor(look, stats, level, letters[k], trailHere);
      text.letters(letters, c.letterL, c.adv, f.y(level.price), c.letterPx, colors);
    }
  }
}

// 6. Current-period volume, extended by the live tail's trades of this period
function currentPeriod(pc: ColumnPassContext, c: ColumnView): void {
  const { frame: f, theme } = pc;
  const { style, profile, levels, look, lo, hi, lastPeriod } = c;
  const cpPart = style.showCurrentVol ? c.col.parts.cp : undefined;
  if (!onScreen(f, cpPart) || lastPeriod === undefined) return;
  const tail = liveTailRows(pc, profile, c.stats.row);
  let M = 1;
  for (const v of lastPeriod.sorted) if (v > M) M = v;
  for (const t of tail) M = Math.max(M, (lastPeriod.byTick.get(t.tickIndex) ?? 0) + t.volume);
  const g = gammaOf(style.volGamma);
  const fromRight = !style.mirrorVolume;
  const edge = f.x(fromRight ? cpPart[1] : cpPart[0]);
  const colorOf = (v: number, inVa: boolean) =>
    look.cpTiered
      ? volumeTierColor(v, lastPeriod.sorted, look.cpTiers, look.cpCuts)
      : inVa
        ? theme.volumeBarVa
        : theme.volumeBar;
  const lengthOf = (v: number) => (v / M) ** g * 16;
  for (let i = lo; i < hi; i++) {
    const level = levels[i];
    const v = lastPeriod.byTick.get(level.tickIndex) ?? 0;
    if (!(v > 0)) continue;
    const len = lengthOf(v) * f.s;
    const y = f.y(level.price);
    pc.fills.add(
      colorOf(v, level.inValueArea),
      1,
      fromRight ? edge - len : edge,
      barTop(c, f, y, 0.2),
      len,
      barH(c, f, 0.4, 0.5),
    );
  }
  if (tail.length === 0) return;
  const byRow = new Map<number, ProfileLevel>();
  for (let i = lo; i < hi; i++) byRow.set(levels[i].tickIndex, levels[i]);
  const letterTips = style.showTpo === true && style.blockMode !== true && !c.tiny && c.letterPx >= 1 / f.dpr;
  const lastLetter = profile.periods[profile.periods.length - 1]?.letter;
  for (const t of tail) {
    if (!(t.volume > 0)) continue;
    const y = f.y(t.price);
    if (y < f.plot.top - c.rh || y > f.plot.bottom + c.rh) continue;
    const level = byRow.get(t.tickIndex);
    const base = lastPeriod.byTick.get(t.tickIndex) ?? 0;
    const from = lengthOf(base);
    const to = lengthOf(base + t.volume);
    if (to - from >= 0.02) {
      const w = (to - from) * f.s;
      const x = fromRight ? edge - to * f.s : edge + from * f.s;
      pc.fills.add(
        colorOf(base + t.volume, level?.inValueArea === true),
        0.5,
        x,
        barTop(c, f, y, 0.2),
        w,
        barH(c, f, 0.4, 0.5),
      );
    }
    // The period's letter where the live trades reached a row it has not printed on yet.
    if (letterTips && lastLetter !== undefined && !(level?.letters.includes(lastLetter) ?? false)) {
      const n = level?.letters.length ?? 0;
      pc.text.draw(lastLetter, c.letterL + n * c.adv, y, look.cLetter, c.letterPx, "left", 0.4);
    }
  }
}

/** The live tail's rows at the profile's row size, when the tail is this profile's and fresh. */
function liveTailRows(pc: ColumnPassContext, profile: Profile, row: number) {
  const tail = pc.liveTail;
  if (tail === undefined || tail.profile !== profile) return [];
  const snap = tail.read();
  if (snap.rows.length === 0 || !(pc.nowMs - snap.lastAt < LIVE_TAIL_MAX_AGE_MS)) return [];
  return groupTapeRows(snap, row);
}

// 7. Expanded part
function expanded(pc: ColumnPassContext, c: ColumnView): void {
  const { frame: f, text } = pc;
  const { style, profile, levels, stats, look, lo, hi } = c;
  const part = style.showExpanded ? c.col.parts.expanded : undefined;
  if (!onScreen(f, part)) return;
  const start = f.x(part[0]);
  const adv = c.adv;
  if (c.tiny) {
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
      const inVa = level.inValueArea;
      pc.fills.add(
        inVa ? look.cLetter : look.cOut,
        inVa ? 0.8 : 0.45,
        start + first * adv,
        barTop(c, f, y, 0.3),
        (last - first + 1) * adv,
        barH(c, f, 0.6, 0.8),
      );
    }
  } else if (c.letterPx >= 1 / f.dpr) {
    const pv = profile.periodVolumes;
    const byVolume = look.scheme === "tolvane" && pv !== undefined && pv.length > 0;
    for (let i = lo; i < hi; i++) {
      const level = levels[i];
      const y = f.y(level.price);
      const trailHere = stats.trail.get(level.tickIndex);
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
        text.draw(letter, start + p * adv, y, color, c.letterPx, "left");
      }
    }
  }
  if (style.expandHalfback) {
    const color = style.cHalfback ?? "#ffffff";
    for (let p = 0; p < stats.periodLow.length; p++) {
      const low = stats.periodLow[p];
      const high = stats.periodHigh[p];
      if (!Number.isFinite(low) || !Number.isFinite(high)) continue;
      const y = f.y((low + high) / 2);
      pc.shapes.line(start + p * adv, y, start + (p + 1) * adv, y, color, f.s);
    }
  }
}

// 9. Point-of-control lines
function pocLines(pc: ColumnPassContext, c: ColumnView): void {
  const { style, profile } = c;
  if (style.showPoc && Number.isFinite(profile.vpoc)) {
    pocLine(pc, c, profile.vpoc, style.vpocColor ?? pc.theme.vpoc, style.vpocWidth, style.vpocStyle, style.vpocOpacity);
  }
  if (style.showTpocLine && Number.isFinite(profile.tpoc)) {
    const color = style.tpocLineColor ?? pc.theme.poc;
    pocLine(pc, c, profile.tpoc, color, style.tpocLineWidth, style.tpocLineStyle, style.tpocLineOpacity);
  }
}

function pocLine(
  pc: ColumnPassContext,
  c: ColumnView,
  price: number,
  color: string,
  width: number | undefined,
  style: string | undefined,
  opacity: number | undefined,
): void {
  const f = pc.frame;
  const y = f.y(price);
  const dash = f.dash(dashOf(style ?? "dashed", DASH_5_3));
  pc.shapes.line(c.x0, y, c.x1, y, color, num(width, 1.25) * f.s, num(opacity, 1), dash);
}
