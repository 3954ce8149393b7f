// The references the chart keeps by key: what the alerts engine sweeps price
// against, what held levels are made of and how they are kept, and the standing
// lines of held levels whose session is no longer generated.

import type { AlertRef } from "../../analytics/alerts";
import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { WeakMemo } from "../../analytics/profile";
import { dropOutlierBars } from "../../analytics/rawProfile";
import type { Bar } from "../../analytics/types";
import { windowBarsCached } from "../../analytics/windowBars";
import { shortUsDateToUtcMs, type ChartDataset } from "../../chart/chartDefaults";
import type { ReferenceRay } from "../../chart/paint/overlays";
import {
  mergeByKey,
  pruneRepairedHeld,
  refKey,
  type HeldBar,
  type HeldReference,
  type SweepRef,
} from "../prefs/levelSets";
import { joinLabel, type PlacedGap } from "./referenceRays";

const rowOf = (p: { config: { tickSize: number; ticksPerLevel: number } }) =>
  p.config.tickSize * Math.max(1, p.config.ticksPerLevel);

/** One swept reference per generated ray with a finite price (rays without `meta` are not references). */
export function sweepRefsOfRays(rays: readonly ReferenceRay[]): SweepRef[] {
  const out: SweepRef[] = [];
  for (const r of rays) {
    const m = r.meta;
    if (m === undefined || !Number.isFinite(r.price)) continue;
    out.push({
      key: refKey(m.kind, m.setId, m.side, r.price),
      kind: m.kind,
      side: m.side,
      anchor: r.price,
      letter: m.letter,
      originTs: shortUsDateToUtcMs(m.originDate),
      label: r.label,
      textColor: r.textColor ?? r.color,
      lineColor: r.lineColor ?? r.color,
    });
  }
  return out;
}

/** The gaps' fill levels as swept references, in the gap's own direction colour. */
export function sweepRefsOfGaps(placed: readonly PlacedGap[], up: string, down: string): SweepRef[] {
  const out: SweepRef[] = [];
  for (const { gap, at, head } of placed) {
    if (!Number.isFinite(gap.fillLevel)) continue;
    const side = gap.dir === "up" ? "gapUp" : "gapDown";
    const profile = at.col.profile;
    const color = gap.dir === "up" ? up : down;
    out.push({
      key: refKey("gap", gap.setId, side, gap.fillLevel),
      kind: "gap",
      side,
      anchor: gap.fillLevel,
      letter: rowOf(profile),
      originTs: shortUsDateToUtcMs(gap.date),
      label: joinLabel([
        ...head,
        gap.dir === "up" ? "Up" : "Down",
        gap.fillLevel.toFixed(profile.config.pricePrecision),
      ]),
      textColor: color,
      lineColor: color,
    });
  }
  return out;
}

/** The references once each: the first of a repeated key wins. */
export function uniqueRefs(refs: readonly SweepRef[]): SweepRef[] {
  const seen = new Set<string>();
  return refs.filter((r) => (seen.has(r.key) ? false : (seen.add(r.key), true)));
}

/** What the alerts engine checks price against: the references, then (held levels on) the held ones; each key once. */
export function sweepLevelsOf(refs: readonly SweepRef[], held: readonly HeldReference[] | null): AlertRef[] {
  const out: AlertRef[] = [];
  const seen = new Set<string>();
  const add = (r: HeldReference) => {
    if (seen.has(r.key) || !Number.isFinite(r.anchor)) return;
    seen.add(r.key);
    out.push({ key: r.key, kind: typeof r.kind === "string" ? r.kind : "", price: r.anchor, label: r.label });
  };
  refs.forEach(add);
  held?.forEach(add);
  return out;
}

/** Session extremes: {UTC midnight of the session's date, high, low}. */
export type SessionExtreme = HeldBar;

const dayMs = (key: string) => {
  const [y, m, d] = key.split("-").map(Number);
  return Date.UTC(y, m - 1, d);
};

const extremes = new WeakMemo<readonly Bar[], SessionExtreme | null>();

/**
 * Every dataset session's high and low inside the dataset's own window (all its
 * bars without one), outlier bars left out, memoised per bar list; sessions
 * without a finite high are dropped.
 */
export function sessionExtremesOf(
  dataset: Pick<ChartDataset, "sessions" | "window">,
  tickSize: number,
): SessionExtreme[] {
  const w = dataset.window;
  const start = w?.sessionStartMinuteUtc;
  const end = w?.sessionEndMinuteUtc;
  const zone = w?.sessionZone ?? exchangeTimeZone;
  // A dataset without a whole window is read in full.
  const windowed = typeof start === "number" && typeof end === "number";
  const windowKey = windowed ? `${start}|${end}|${zone}` : "all";
  const out: SessionExtreme[] = [];
  for (const s of dataset.sessions) {
    const e = extremes.get(s.bars, `${windowKey}|${tickSize}|${s.key}`, () => {
      const bars = windowed ? windowBarsCached(s.bars, start, end, zone) : s.bars;
      let high = -Infinity;
      let low = Infinity;
      for (const b of dropOutlierBars(bars, tickSize)) {
        if (b.high > high) high = b.high;
        if (b.low < low) low = b.low;
      }
      return Number.isFinite(high) ? { ts: dayMs(s.key), high, low } : null;
    });
    if (e !== null) out.push(e);
  }
  return out;
}

/**
 * The held levels after a change of the references or of the sessions: those
 * still generated or whose session is not loaded are kept, the new references
 * join (by key), and those that later bars traded through go. `prune` is
 * `pruneRepairedHeld` or a live pruner's `prune`. The same list when nothing changed.
 */
export function nextHeldLevels<T extends HeldReference>(
  held: readonly T[],
  refs: readonly T[],
  extremes: readonly SessionExtreme[],
  prune: (list: readonly T[], bars: readonly SessionExtreme[]) => readonly T[] = pruneRepairedHeld,
): readonly T[] {
  const generated = new Set(refs.map((r) => r.key));
  const loaded = new Set(extremes.map((e) => e.ts));
  const kept = held.filter((h) => generated.has(h.key) || !loaded.has(h.originTs));
  const merged = mergeByKey(kept.length === held.length ? held : kept, refs);
  return prune(merged, extremes);
}

/** Standing full-width lines of the held levels the chart no longer generates. */
export function heldLines(held: readonly HeldReference[], refs: readonly SweepRef[]): ReferenceRay[] {
  const generated = new Set(refs.map((r) => r.key));
  const out: ReferenceRay[] = [];
  for (const h of held) {
    if (generated.has(h.key) || !Number.isFinite(h.anchor)) continue;
    const line = typeof h.lineColor === "string" ? h.lineColor : "#9aa0a6";
    out.push({
      price: h.anchor,
      color: line,
      textColor: typeof h.textColor === "string" ? h.textColor : line,
      label: h.label,
      fullWidth: true,
    });
  }
  return out;
}
