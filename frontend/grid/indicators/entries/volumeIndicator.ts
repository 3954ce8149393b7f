// The volume pane: a column per bar from the pane's bottom, in the up colour for a
// bar closing at or above its open.

import type { Bar } from "../../../analytics/types";
import { maxOver, type IndicatorEntry } from "../indicatorEntry";

const volumeColumns = new WeakMap<readonly Bar[], { length: number; values: Float64Array }>();

/** The bars' volumes as a column (its tail redone on every update). */
export function volumesOf(bars: readonly Bar[]): Float64Array {
  const n = bars.length;
  let kept = volumeColumns.get(bars);
  if (!kept || kept.values.length < n) {
    kept = { length: 0, values: new Float64Array(Math.max(16, Math.ceil(n * 1.25))) };
    volumeColumns.set(bars, kept);
  }
  for (let i = Math.max(0, Math.min(kept.length, n) - 2); i < n; i++) kept.values[i] = bars[i].volume;
  kept.length = n;
  return kept.values.subarray(0, n);
}

export const volumeIndicator: IndicatorEntry = {
  type: "volume",
  label: "Volume",
  short: "Vol",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "per-bar volume columns",
  params: [],
  colour: "none",
  primaryLine: "line",
  labelByLength: false,
  swatch: (theme) => theme.textMuted,
  pane: {
    range(_v, { bars }, from, to) {
      const m = maxOver(volumesOf(bars), from, to);
      return [0, m > 0 ? m : 1];
    },
    labels: (_lo, hi, compact) => [compact(hi), ""],
    labelAtTop: true,
    paint(pen, _v, { bars }) {
      const vols = volumesOf(bars);
      pen.columns({
        valueAt: (i) => vols[i],
        upAt: (i) => bars[i].close >= bars[i].open,
        base: pen.scale.innerBottom,
        y: pen.y,
        share: 0.7,
        max: 12,
        alpha: 0.85,
      });
    },
    readout: { label: "V", signed: false, at: (_v, { bars }, slot) => bars[slot].volume },
  },
};
