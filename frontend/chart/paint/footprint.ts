// Volume columns split into time buckets, and the footprint: per bucket a
// sub-column of cells built from the minute volume-at-price rows, with diagonal
// imbalance marks, cell numbers, an outline of the bucket's largest row and a
// footer of per-bucket totals under the chart. The buckets and the imbalance
// flags are computed once per profile (per bucket) and reused by every repaint.

import type { Profile } from "../../analytics/profile";
import { levelIndexOfTick, levelPrice, ticksPerLevelOf } from "../../analytics/profileConfig";
import { formatInt, formatVolume } from "../../market/format";
import { GAP_UNIT, VOLUME_UNIT, sessionMinutesOf, splitCount, splitMinutes, volumeColumnWidth } from "../layout";
import { footprintColumn, plainVolumeColumns, tierCuts, type ProfileStyle, type VolumeColumn } from "../style";
import type { ChartTheme } from "../themes";
import {
  footerCaptions,
  type ColumnPassContext,
  type ColumnView,
  type FooterCell,
  type FooterCollector,
  type FooterRowKind,
  type FooterText,
} from "./columnPassRecords";
import { clipToPlot, firstRowAtOrAbove, type Frame } from "./frame";
import { volumeBar, type BarFigures } from "./sessionVolume";

/** Buckets beyond this count are not built: the column draws nothing. */
export const MAX_SPLIT_BUCKETS = 2000;
/** Cell numbers and footer texts smaller than this (screen px) are not written. */
export const MIN_CELL_TEXT_PX = 6.5;

export interface BucketRow {
  readonly price: number;
  readonly v: number;
  readonly bv: number;
  readonly av: number;
}

export interface VolumeBucket extends BarFigures {
  /** Ascending by price. */
  readonly rows: readonly BucketRow[];
  readonly maxV: number;
  readonly sumV: number;
  /** Sum of bv - av. */
  readonly sumNet: number;
}

export interface SplitBuckets {
  /** One entry per time bucket from the session start; null for an empty bucket. */
  readonly buckets: readonly (VolumeBucket | null)[];
  /** The first period's start. */
  readonly anchorMs: number;
  readonly bucketMs: number;
}

const MINUTE = 60_000;
const bucketMemo = new WeakMap<Profile, Map<number, SplitBuckets | null>>();

/** How many bucket sets were computed (not answered from the memo). */
export const splitBucketCounter = { computed: 0 };

/** The profile's minute rows in buckets of `minutes`, once per profile and size; null when none can be built. */
export function splitVolumeBuckets(profile: Profile, minutes: number): SplitBuckets | null {
  let perSize = bucketMemo.get(profile);
  if (perSize === undefined) bucketMemo.set(profile, (perSize = new Map()));
  if (perSize.has(minutes)) return perSize.get(minutes)!;
  const built = buildBuckets(profile, minutes);
  perSize.set(minutes, built);
  return built;
}

function buildBuckets(profile: Profile, minutes: number): SplitBuckets | null {
  splitBucketCounter.computed++;
  const vap = profile.config.vap;
  const periods = profile.periods;
  if (vap === undefined || periods.length === 0 || !(minutes > 0)) return null;
  const start = periods[0].startTime;
  const end = periods[periods.length - 1].endTime;
  if (!(end > start)) return null;
  const bucketMs = minutes * MINUTE;
  const count = Math.ceil((end - start) / bucketMs);
  if (count <= 0 || count > MAX_SPLIT_BUCKETS) return null;

  const k = ticksPerLevelOf(profile.config);
  const tick = profile.config.tickSize;
  const sums: (Map<number, [number, number, number]> | null)[] = new Array(count).fill(null);
  for (let t: number = start; t < end; t += MINUTE) {
    const rows = vap.at(t);
    if (!rows || rows.length === 0) continue;
    const b = Math.floor((t - start) / bucketMs);
    let m = sums[b];
    if (m === null) sums[b] = m = new Map();
    for (const r of rows) {
      // The engine's own row rule: whole ticks, halves rounded up, no division error.
      const row = levelIndexOfTick(r.p, k);
      const acc = m.get(row);
      const v = Number.isFinite(r.v) ? r.v : 0;
      const bv = Number.isFinite(r.bv) ? r.bv : 0;
      const av = Number.isFinite(r.av) ? r.av : 0;
      if (acc === undefined) m.set(row, [v, bv, av]);
      else {
        acc[0] += v;
        acc[1] += bv;
        acc[2] += av;
      }
    }
  }
  const buckets = sums.map((m) => (m === null ? null : bucketOf(m, tick, k)));
  return { buckets, anchorMs: start, bucketMs };
}

function bucketOf(m: Map<number, [number, number, number]>, tick: number, k: number): VolumeBucket {
  const keys = [...m.keys()].sort((a, b) => a - b);
  const rows: BucketRow[] = [];
  let maxV = 0;
  let maxNet = 0;
  let maxSide = 0;
  let sumV = 0;
  let sumNet = 0;
  const sortedV = new Float64Array(keys.length);
  keys.forEach((row, i) => {
    const [v, bv, av] = m.get(row)!;
    rows.push({ price: levelPrice(row as never, tick, k), v, bv, av });
    if (v > maxV) maxV = v;
    if (Math.abs(bv - av) > maxNet) maxNet = Math.abs(bv - av);
    if (bv > maxSide) maxSide = bv;
    if (av > maxSide) maxSide = av;
    sumV += v;
    sumNet += bv - av;
    sortedV[i] = v;
  });
  sortedV.sort();
  return { rows, maxV, maxNet, maxSide, maxVol: maxV, sortedVolumes: sortedV, sumV, sumNet };
}

export interface ImbalanceFlags {
  /** A selling imbalance per row. */
  readonly bid: readonly boolean[];
  /** A buying imbalance per row. */
  readonly ask: readonly boolean[];
}

const noFlags: ImbalanceFlags = Object.freeze({ bid: [], ask: [] });
const flagMemo = new WeakMap<VolumeBucket, { ratio: number; floor: number; row: number; flags: ImbalanceFlags }>();

/**
 * Diagonal imbalances of a bucket: a row's sell volume against the buy volume one
 * row up (selling), its buy volume against the sell volume one row down (buying),
 * at `ratioPct` percent, unless both sides are under the floor. Reused while the
 * ratio, the floor and the row size are unchanged.
 */
export function imbalanceFlags(bucket: VolumeBucket, ratioPct: number, floor: number, rowSize: number): ImbalanceFlags {
  const hit = flagMemo.get(bucket);
  if (hit !== undefined && hit.ratio === ratioPct && hit.floor === floor && hit.row === rowSize) return hit.flags;
  const flags = computeFlags(bucket, ratioPct, floor, rowSize);
  flagMemo.set(bucket, { ratio: ratioPct, floor, row: rowSize, flags });
  return flags;
}

function computeFlags(bucket: VolumeBucket, ratioPct: number, floor: number, rowSize: number): ImbalanceFlags {
  const rows = bucket.rows;
  if (rows.length === 0 || !(rowSize > 0)) return noFlags;
  const r = ratioPct / 100;
  const byIndex = new Map<number, BucketRow>();
  const index = rows.map((row) => {
    const i = Math.round(row.price / rowSize);
    byIndex.set(i, row);
    return i;
  });
  const bid: boolean[] = [];
  const ask: boolean[] = [];
  rows.forEach((row, n) => {
    const up = byIndex.get(index[n] + 1);
    const down = byIndex.get(index[n] - 1);
    bid.push(up !== undefined && up.bv > 0 && !(row.av < floor && up.bv < floor) && row.av / up.bv >= r);
    ask.push(down !== undefined && down.av > 0 && !(row.bv < floor && down.av < floor) && row.bv / down.av >= r);
  });
  return { bid, ask };
}

/** "0", or "+" / "-" before the absolute value. */
export function signedText(d: number, full: boolean): string {
  if (d === 0) return "0";
  return (d > 0 ? "+" : "-") + (full ? formatInt(Math.abs(d)) : formatVolume(Math.abs(d)));
}

/** The text of one cell, or none (rows skipped by the mode, or no sides for delta and bid x ask). */
export function cellText(col: VolumeColumn, row: BucketRow, hasSide: boolean): string | null {
  const mode = col.cellNumbers;
  if (mode === undefined || mode === "off") return null;
  const fmt = col.cellNumbersFull ? formatInt : formatVolume;
  if (mode === "total") return fmt(row.v);
  if (!hasSide) return null;
  if (mode === "delta") return signedText(row.bv - row.av, col.cellNumbersFull === true);
  return `${fmt(row.av)}\u00d7${fmt(row.bv)}`;
}

/** Font size (world px) of a cell's text of n characters: fits the row and the cell. */
export function cellFontSize(rowWorld: number, cellWorld: number, n: number): number {
  return Math.min(0.75 * rowWorld, (0.92 * cellWorld) / (0.6 * Math.max(1, n)));
}

// ---------------------------------------------------------------------------
// The footer of per-bucket totals

export function footerRowsOf(col: VolumeColumn, hasSide: boolean): FooterRowKind[] {
  const rows: FooterRowKind[] = [];
  if (col.footerDelta !== false && hasSide) rows.push("delta");
  if (col.footerVolume !== false) rows.push("vol");
  if (col.footerCumDelta !== false && hasSide) rows.push("cum");
  return rows;
}

// ---------------------------------------------------------------------------
// Painting the split columns of one profile column

interface PlacedSplit {
  readonly col: VolumeColumn;
  /** World x of the column's left edge. */
  readonly x: number;
  readonly split: SplitBuckets;
}

/** The split columns of a profile column: plain ones in the volume part, the footprint at its part's left edge. */
function placedSplits(style: ProfileStyle, c: ColumnView): PlacedSplit[] {
  const out: PlacedSplit[] = [];
  const profile = c.profile;
  const minutes = sessionMinutesOf(profile);
  const add = (col: VolumeColumn, x: number) => {
    if (splitCount(col, minutes) === 0) return;
    const split = splitVolumeBuckets(profile, splitMinutes[col.split!]);
    if (split !== null) out.push({ col, x, split });
  };
  const vol = style.showVolume ? c.col.parts.volume : undefined;
  if (vol !== undefined) {
    const gap =
      GAP_UNIT * (typeof style.objectGap === "number" && Number.isFinite(style.objectGap) ? style.objectGap : 1);
    let x = vol[0];
    plainVolumeColumns(style).forEach((col, i) => {
      if (i > 0) x += gap;
      add(col, x);
      x += volumeColumnWidth(col, minutes);
    });
  }
  const foot = footprintColumn(style);
  const fp = c.col.parts.footprint;
  if (foot !== undefined && fp !== undefined) add(foot, fp[0]);
  return out;
}

/** Step 3 of the column pass: every split column of a profile column, bucket by bucket. */
export function paintSplitColumns(pc: ColumnPassContext, c: ColumnView): void {
  const splits = placedSplits(c.style, c);
  for (const s of splits) paintSplit(pc, c, s);
}

function paintSplit(pc: ColumnPassContext, c: ColumnView, { col, x, split }: PlacedSplit): void {
  const f = pc.frame;
  const { theme, fills, text } = pc;
  const hasSide = c.profile.hasSide === true;
  const unit = VOLUME_UNIT * col.width;
  const pitch = unit + GAP_UNIT * (col.splitGap ?? 0);
  const C = unit * f.s;
  const rowWorld = c.rowWorld;
  const tiny = c.tiny;
  const cuts = tierCuts(col.tierTopPct, col.tierBotPct);
  const tiers = { high: col.cHigh, mid: col.cMid, low: col.cLow };
  // Without tiers a split "total" cell falls back to the plain volume colour.
  const barCol: VolumeColumn = col.tiered || col.cVol !== undefined ? col : { ...col, cVol: theme.volumeBar };
  const showBars = col.barsOff !== true;
  const imbalances =
    !tiny && col.imbalanceOn === true && hasSide && C >= 6 && c.rh >= 2 ? (col.imbalanceRatioPct ?? 300) : null;
  const floor = col.imbalanceFloor ?? 20;
  const numbers = !tiny && col.cellNumbers !== undefined && col.cellNumbers !== "off";
  const outline = !tiny && col.pocOutline === true && C >= 4;
  const pocColor = col.pocColor ?? "#ffffff";
  const footer = !tiny && col.footerOn === true && pc.footer !== undefined ? pc.footer : undefined;
  const footerRows = footer !== undefined ? footerRowsOf(col, hasSide) : [];
  if (footer !== undefined && footer.rows === null) footer.rows = footerRows;
  const numberColor = col.cellNumberColor ?? "#ffffff";
  const pos = col.cellPosColor ?? "#00c853";
  const neg = col.cellNegColor ?? "#ff1744";
  const plot = f.plot;
  const pLo = f.priceBottom - 2 * c.stats.row;
  const pHi = f.priceTop + 2 * c.stats.row;
  const buckets = split.buckets;

  // Only buckets whose cell reaches into the plot are painted (the footer's running delta still counts all).
  const first = Math.max(0, Math.floor((f.worldLeft - x) / pitch) - 1);
  const last = Math.min(buckets.length - 1, Math.ceil((f.worldRight - x) / pitch) + 1);
  let cum = 0;
  for (let i = 0; i < buckets.length; i++) {
    const b = buckets[i];
    if (b !== null) cum += b.sumNet;
    if (b === null || i < first || i > last) continue;
    const cellX = x + i * pitch;
    const left = f.x(cellX);
    if (left > plot.right || left + C < plot.left) continue;
    const rows = b.rows;
    const lo = firstRowAtOrAbove(rows, pLo);
    const hi = firstRowAtOrAbove(rows, pHi);
    const flags = imbalances !== null ? imbalanceFlags(b, imbalances, floor, c.stats.row) : null;
    let outlined = false;
    for (let r = lo; r < hi; r++) {
      const row = rows[r];
      const y = f.y(row.price);
      const top = y - c.rh / 2 + 0.2 * f.s;
      const h = Math.max(0.5, rowWorld - 0.4) * f.s;
      if (flags !== null) {
        if (flags.bid[r]) fills.add(col.cVolNeg, 0.22, left, top, C / 2, h);
        if (flags.ask[r]) fills.add(col.cVolPos, 0.22, left + C / 2, top, C / 2, h);
      }
      const skipped =
        col.mode === "delta"
          ? !hasSide || !(b.maxNet > 0)
          : col.mode === "bidask"
            ? !hasSide || !(b.maxSide > 0)
            : !(b.maxV > 0) || !(row.v > 0);
      if (skipped) continue;
      if (showBars)
        volumeBar(fills, theme, barCol, tiers, cuts, left, C, row.v, row.bv, row.av, false, b, hasSide, top, h);
      if (numbers) {
        const t = cellText(col, row, hasSide);
        if (t !== null) {
          const size = cellFontSize(rowWorld, unit, t.length) * f.s;
          if (size >= MIN_CELL_TEXT_PX) {
            const d = row.bv - row.av;
            const color =
              col.cellNumbers === "delta" && col.cellSignColors === true && d !== 0 ? (d > 0 ? pos : neg) : numberColor;
            text.draw(t, left + (C - t.length * 0.6 * size) / 2, y, color, size, "left");
          }
        }
      }
      if (outline && !outlined && b.maxV > 0 && row.v === b.maxV) {
        outlined = true;
        pc.shapes.outline(left, top, C, h, pocColor, 1);
      }
    }
    // The largest row may lie outside the visible rows: only a visible one is outlined.
    if (footer !== undefined && footerRows.length > 0) {
      const texts: Partial<Record<FooterRowKind, FooterText>> = {};
      const signColor = (d: number) => (d > 0 ? col.cVolPos : d < 0 ? col.cVolNeg : theme.textMuted);
      for (const kind of footerRows) {
        if (kind === "vol") texts.vol = { text: formatVolume(b.sumV), color: theme.textMuted };
        else if (kind === "delta") texts.delta = { text: signedText(b.sumNet, false), color: signColor(b.sumNet) };
        else texts.cum = { text: signedText(cum, false), color: signColor(cum) };
      }
      footer.cells.push({ x0: cellX, x1: cellX + unit, texts });
    }
  }
}

export interface FooterPaintInput {
  readonly frame: Frame;
  readonly theme: ChartTheme;
  readonly footer: FooterCollector;
  /** The CVD view's height when one is given (the footer stands above the strip). */
  readonly cvdHeight?: number;
}

/** Where and how large the footer is drawn: its kept cells with their font sizes, its rows and its box. */
export interface FooterLayout {
  readonly rows: readonly FooterRowKind[];
  readonly cells: readonly {
    readonly cell: FooterCell;
    readonly size: number;
    readonly x0: number;
    readonly x1: number;
    /** The rows whose text this cell writes: none that would run under that row's caption. */
    readonly shown: readonly FooterRowKind[];
  }[];
  readonly fontMax: number;
  readonly top: number;
  readonly bottom: number;
}

export function footerLayout({ frame: f, footer, cvdHeight }: FooterPaintInput): FooterLayout | null {
  const rows = footer.rows;
  if (rows === null || rows.length === 0 || footer.cells.length === 0) return null;
  const plot = f.plot;
  const sized: { cell: FooterCell; size: number; x0: number; x1: number }[] = [];
  let F = 0;
  for (const cell of footer.cells) {
    const x0 = f.x(cell.x0);
    const x1 = f.x(cell.x1);
    if (x1 < plot.left || x0 > plot.right) continue;
    let longest = 1;
    for (const k of rows) longest = Math.max(longest, cell.texts[k]?.text.length ?? 0);
    const size = Math.min(14, (0.92 * (x1 - x0)) / (0.6 * longest));
    if (size < MIN_CELL_TEXT_PX) continue;
    sized.push({ cell, size, x0, x1 });
    if (size > F) F = size;
  }
  if (sized.length === 0) return null;
  // The captions stand at the plot's left edge, over the first cells: a text that
  // would start under its row's caption is left out (the caption, 0.6 of its font
  // size per character wide, and a 3 px gap).
  const captionSize = Math.min(9, F);
  const captionEnd = (k: FooterRowKind) => plot.left + 4 + 0.6 * captionSize * footerCaptions[k].length + 3;
  const kept = sized.map((c) => {
    const mid = (c.x0 + c.x1) / 2;
    const shown = rows.filter((k) => {
      const t = c.cell.texts[k];
      return t !== undefined && mid - (0.6 * c.size * t.text.length) / 2 >= captionEnd(k);
    });
    return { ...c, shown };
  });
  const height = rows.length * (F + 3) + 8;
  const bottom = plot.bottom - (cvdHeight !== undefined ? Math.max(24, cvdHeight) : 0);
  return { rows, cells: kept, fontMax: F, top: bottom - height, bottom };
}

/** The footer in screen space: a backdrop, a rule, the row captions and each kept cell's texts. */
export function paintFooter(
  input: FooterPaintInput & { readonly ctx: ColumnPassContext["ctx"]; readonly sans: string },
): void {
  const lay = footerLayout(input);
  if (lay === null) return;
  const { ctx, theme, frame: f } = input;
  const plot = f.plot;
  const F = lay.fontMax;
  clipToPlot(ctx, plot);
  ctx.globalAlpha = 0.88;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(plot.left, lay.top, plot.right - plot.left, lay.bottom - lay.top);
  ctx.globalAlpha = 0.5;
  ctx.strokeStyle = theme.textMuted;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(plot.left, Math.round(lay.top) + 0.5);
  ctx.lineTo(plot.right, Math.round(lay.top) + 0.5);
  ctx.stroke();
  ctx.globalAlpha = 1;
  ctx.textBaseline = "middle";
  ctx.textAlign = "center";
  let font = NaN;
  for (const { cell, size, x0, x1, shown } of lay.cells) {
    if (size !== font) {
      ctx.font = `${size}px ${input.sans}`;
      font = size;
    }
    lay.rows.forEach((kind, k) => {
      const t = cell.texts[kind];
      if (t === undefined || !shown.includes(kind)) return;
      ctx.fillStyle = t.color;
      ctx.fillText(t.text, (x0 + x1) / 2, lay.top + 4 + (k + 0.5) * (F + 3));
    });
  }
  ctx.textAlign = "left";
  ctx.globalAlpha = 0.75;
  ctx.fillStyle = theme.textMuted;
  ctx.font = `${Math.min(9, F)}px ${input.sans}`;
  lay.rows.forEach((kind, k) => ctx.fillText(footerCaptions[kind], plot.left + 4, lay.top + 4 + (k + 0.5) * (F + 3)));
  ctx.globalAlpha = 1;
  ctx.restore();
}
