// Cumulative delta (buy minus sell volume) per period of each profile, continued
// from one day to the next, and the CVD strip along the bottom of the plot.

import type { Profile } from "../../analytics/profile";
import type { LaidOutColumn, ProfileLayout } from "../layout";
import type { ChartTheme } from "../themes";
import type { PaintContext } from "./context";
import { clipToPlot, type Frame } from "./frame";
import type { CvdView } from "./overlays";

export interface PeriodCvd {
  readonly letter: string;
  readonly endTime: number;
  /** Sum of bv - av over the period's minutes. */
  readonly periodDelta: number;
  /** Running sum of the period deltas. */
  readonly cvd: number;
}

const MINUTE = 60_000;
const cvdMemo = new WeakMap<Profile, readonly PeriodCvd[] | null>();

/** How many period series were computed (not answered from the memo). */
export const periodCvdCounter = { computed: 0 };

/** A profile's period deltas and their running sum, once per profile; null without minute rows, sides or periods. */
export function periodCvd(profile: Profile): readonly PeriodCvd[] | null {
  if (cvdMemo.has(profile)) return cvdMemo.get(profile)!;
  periodCvdCounter.computed++;
  const vap = profile.config.vap;
  let out: PeriodCvd[] | null = null;
  if (vap !== undefined && profile.hasSide === true && profile.periods.length > 0) {
    out = [];
    let cvd = 0;
    for (const p of profile.periods) {
      let delta = 0;
      for (let t: number = p.startTime; t < p.endTime; t += MINUTE) {
        const rows = vap.at(t);
        if (!rows) continue;
        for (const r of rows) {
          const d = r.bv - r.av;
          if (Number.isFinite(d)) delta += d;
        }
      }
      cvd += delta;
      out.push({ letter: p.letter, endTime: p.endTime, periodDelta: delta, cvd });
    }
  }
  cvdMemo.set(profile, out);
  return out;
}

export interface CvdStep {
  /** World x range of the step's slot. */
  readonly x0: number;
  readonly x1: number;
  readonly value: number;
  readonly delta: number;
}

/** One column's steps, with the world x range and the value range they cover. */
export interface CvdColumnSteps {
  readonly x0: number;
  readonly x1: number;
  readonly low: number;
  readonly high: number;
  readonly steps: readonly CvdStep[];
}

export interface CvdSteps {
  /** Each day column's steps in layout order; no column is empty. */
  readonly columns: readonly CvdColumnSteps[];
  readonly low: number;
  readonly high: number;
}

const stepMemo = new WeakMap<ProfileLayout, CvdSteps | null>();

/** A column's steps as last made, with the place and offset they were made for. */
interface KeptColumn {
  readonly x: number;
  readonly w: number;
  readonly offset: number;
  readonly column: CvdColumnSteps;
}
const columnMemo = new WeakMap<Profile, KeptColumn>();

/**
 * The steps of every day column in layout order: each column's series offset by
 * the last value of every earlier column with a series, so days continue one
 * another. Once per layout; a column whose profile, place and offset are the
 * ones of an earlier layout keeps its steps, so a live batch, which makes a new
 * layout for its newest day, makes that day's steps only and touches each
 * other column once.
 */
export function cvdSteps(layout: ProfileLayout): CvdSteps | null {
  if (stepMemo.has(layout)) return stepMemo.get(layout)!;
  const columns: CvdColumnSteps[] = [];
  let offset = 0;
  let low = 0;
  let high = 0;
  for (const col of layout.cols) {
    if (col.composite) continue;
    const series = periodCvd(col.profile);
    if (series === null || series.length === 0) continue;
    const c = columnSteps(col, series, offset);
    columns.push(c);
    if (c.low < low) low = c.low;
    if (c.high > high) high = c.high;
    offset += series[series.length - 1].cvd;
  }
  const out = columns.length === 0 || !(high > low) ? null : { columns, low, high };
  stepMemo.set(layout, out);
  return out;
}

function columnSteps(col: LaidOutColumn, series: readonly PeriodCvd[], offset: number): CvdColumnSteps {
  const was = columnMemo.get(col.profile);
  if (was !== undefined && was.x === col.x && was.w === col.w && was.offset === offset) return was.column;
  // The series is the profile's own periods in order, one entry each: its index is the period's slot.
  const slot = col.w / col.profile.periods.length;
  let low = Infinity;
  let high = -Infinity;
  const steps = series.map((e, i) => {
    const value = offset + e.cvd;
    if (value < low) low = value;
    if (value > high) high = value;
    return { x0: col.x + i * slot, x1: col.x + (i + 1) * slot, value, delta: e.periodDelta };
  });
  const column = { x0: col.x, x1: col.x + series.length * slot, low, high, steps };
  columnMemo.set(col.profile, { x: col.x, w: col.w, offset, column });
  return column;
}

/** Height of the strip: the view's, at least 24 px. */
export const cvdStripHeight = (view: CvdView): number => Math.max(24, view.height);

export function paintCvdStrip(ctx: PaintContext, f: Frame, theme: ChartTheme, layout: ProfileLayout, view: CvdView) {
  const data = cvdSteps(layout);
  if (data === null) return;
  const plot = f.plot;
  const H = cvdStripHeight(view);
  const top = plot.bottom - H;
  const { low, high } = data;
  const yOf = (v: number) => top + 6 + (1 - (v - low) / (high - low)) * (H - 12);
  clipToPlot(ctx, plot);
  ctx.globalAlpha = 0.88;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(plot.left, top, plot.right - plot.left, H);
  ctx.globalAlpha = 0.5;
  ctx.strokeStyle = theme.textMuted;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(plot.left, Math.round(top) + 0.5);
  ctx.lineTo(plot.right, Math.round(top) + 0.5);
  ctx.stroke();
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  const y0 = Math.round(yOf(0)) + 0.5;
  ctx.moveTo(plot.left, y0);
  ctx.lineTo(plot.right, y0);
  ctx.stroke();
  ctx.setLineDash([]);

  // One path per colour: the steps are joined, and a step's colour is its own delta's sign.
  ctx.globalAlpha = Math.min(1, Math.max(0, view.opacity));
  ctx.lineWidth = Math.max(0.5, view.width);
  const paths = new Map<string, number[]>();
  let prev: { x: number; y: number } | null = null;
  for (const c of data.columns) {
    // A column out of view draws nothing; its last step is still where the next one joins from.
    const a = f.x(c.x0);
    const b = f.x(c.x1);
    if (Math.max(a, b) < plot.left || Math.min(a, b) > plot.right) {
      const last = c.steps[c.steps.length - 1];
      prev = { x: f.x(last.x1), y: yOf(last.value) };
      continue;
    }
    for (const s of c.steps) {
      const x0 = f.x(s.x0);
      const x1 = f.x(s.x1);
      const y = yOf(s.value);
      if (x1 >= plot.left && x0 <= plot.right) {
        const color = s.delta > 0 ? view.pos : s.delta < 0 ? view.neg : theme.textMuted;
        let p = paths.get(color);
        if (p === undefined) paths.set(color, (p = []));
        if (prev !== null) p.push(prev.x, prev.y, x0, prev.y, x0, prev.y, x0, y);
        p.push(x0, y, x1, y);
      }
      prev = { x: x1, y };
    }
  }
  for (const [color, p] of paths) {
    ctx.strokeStyle = color;
    ctx.beginPath();
    for (let i = 0; i < p.length; i += 4) {
      ctx.moveTo(p[i], p[i + 1]);
      ctx.lineTo(p[i + 2], p[i + 3]);
    }
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
  ctx.restore();
}
