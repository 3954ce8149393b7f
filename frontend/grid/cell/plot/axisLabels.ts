// The axes' texts and places: "nice" price ticks (linear and logarithmic), the time
// labels of intraday and period charts with their formats, and compact numbers.

import { minuteOfDay } from "../../../analytics/exchangeTime";
import type { Bar } from "../../../analytics/types";
import type { GridTimeframe } from "../../series";
import type { PolishLook } from "./appearance";

/** 1, 2, 5 or 10 times the power of ten below `raw`. */
export function niceStep(raw: number): number {
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const m = raw / p;
  return (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10) * p;
}

const round6 = (x: number) => Math.round(x * 1e6) / 1e6;

function linearTicks(pMin: number, pMax: number, steps: number): number[] {
  const span = pMax - pMin || 1;
  const step = niceStep(span / steps);
  if (!(step > 0) || !Number.isFinite(step)) return [];
  const out: number[] = [];
  for (let t = Math.ceil(pMin / step) * step, k = 0; t <= pMax + 1e-9 && k < 1000; t += step, k++) out.push(round6(t));
  return out;
}

/** Price ticks: about 6 nice steps, or on a log scale 1 (2, 5 / 2, 3, 5, 7) per decade. */
export function priceTicks(pMin: number, pMax: number, log: boolean): number[] {
  if (!log) return linearTicks(pMin, pMax, 6);
  const lo = Math.max(pMin, 0.000001);
  const decades = Math.log10(pMax / lo);
  if (Number.isFinite(decades) && decades > 0) {
    const mults = decades > 3 ? [1] : decades > 1.2 ? [1, 2, 5] : [1, 2, 3, 5, 7];
    const out: number[] = [];
    for (let e = Math.floor(Math.log10(lo)); e <= Math.floor(Math.log10(pMax)); e++) {
      for (const m of mults) {
        const t = round6(m * Math.pow(10, e));
        if (t >= lo && t <= pMax) out.push(t);
      }
    }
    if (out.length >= 2) return out;
  }
  return linearTicks(pMin, pMax, 5);
}

// ---------------------------------------------------------------------------
// Time texts

const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n: number) => String(n).padStart(2, "0");

/** Time of day on the zone's clock: "13:05", or "1:05p" on the 12-hour clock. */
export function formatClock(time: number, clock: PolishLook["clock"], zone: string): string {
  const m = minuteOfDay(time, zone);
  const h = Math.floor(m / 60);
  const mm = two(m % 60);
  if (clock === "24h") return `${two(h)}:${mm}`;
  return `${h % 12 === 0 ? 12 : h % 12}:${mm}${h < 12 ? "a" : "p"}`;
}

/** The UTC date of a period bar: "Jul 24" / "24 Jul" / "07-24"; months "Jul '24" or "2024-07". */
export function formatPeriodDate(time: number, kind: GridTimeframe["kind"], fmt: PolishLook["dateFmt"]): string {
  const d = new Date(time);
  const mon = months[d.getUTCMonth()];
  if (kind === "month") {
    return fmt === "iso"
      ? `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}`
      : `${mon} '${two(d.getUTCFullYear() % 100)}`;
  }
  if (fmt === "iso") return `${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
  return fmt === "dmy" ? `${d.getUTCDate()} ${mon}` : `${mon} ${d.getUTCDate()}`;
}

/** The time text of a bar for its timeframe: the clock intraday, else the date. */
export function barTimeText(time: number, tf: GridTimeframe, polish: PolishLook, zone: string): string {
  return tf.kind === "intraday"
    ? formatClock(time, polish.clock, zone)
    : formatPeriodDate(time, tf.kind, polish.dateFmt);
}

export interface TimeMark {
  /** The bar's slot. */
  readonly slot: number;
  /** The text, or null for a grid line without a label. */
  readonly label: string | null;
}

const BUCKET_MS = 1_800_000;

/**
 * The time marks of the visible bars. Intraday: a line wherever the 30-minute bucket
 * changes, a label on every k-th bucket so that labels stand 40 px apart. Periods:
 * a line and a label on every k-th bar, about 48 px apart.
 */
export function timeMarks(
  bars: readonly Bar[],
  from: number,
  to: number,
  tf: GridTimeframe,
  slotWidth: number,
  visibleSlots: number,
  plotWidth: number,
  polish: PolishLook,
  zone: string,
): TimeMark[] {
  const out: TimeMark[] = [];
  if (bars.length === 0) return out;
  if (tf.kind === "intraday") {
    const bucketW = (30 / Math.max(1, tf.minutes ?? 1)) * slotWidth;
    const k = bucketW >= 40 ? 1 : Math.ceil(40 / bucketW);
    const t0 = bars[0].time;
    const start = Math.max(0, from);
    let prev = start > 0 ? Math.floor((bars[start - 1].time - t0) / BUCKET_MS) : NaN;
    for (let i = start; i <= to; i++) {
      const b = Math.floor((bars[i].time - t0) / BUCKET_MS);
      if (b === prev) continue;
      prev = b;
      out.push({ slot: i, label: b % k === 0 ? formatClock(bars[i].time, polish.clock, zone) : null });
    }
    return out;
  }
  const k = Math.max(1, Math.ceil((visibleSlots * 48) / plotWidth));
  for (let i = Math.max(0, Math.ceil(from / k) * k); i <= to; i += k) {
    out.push({ slot: i, label: formatPeriodDate(bars[i].time, tf.kind, polish.dateFmt) });
  }
  return out;
}

/** "1.2M", "3.4k" or the rounded value. */
export function compactNumber(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
  if (a >= 1_000) return `${(v / 1_000).toFixed(1)}k`;
  return String(Math.round(v));
}

/** A compact number with "+" before non-negative values. */
export const signedCompact = (v: number) => (v >= 0 ? "+" : "") + compactNumber(v);
