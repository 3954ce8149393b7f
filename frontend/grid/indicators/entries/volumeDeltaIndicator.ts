// The volume delta pane: each bar's delta (its delta candle's close) as a column
// up or down from the pane's middle.

import { maxOver, type IndicatorEntry } from "../indicatorEntry";

export const volumeDeltaIndicator: IndicatorEntry = {
  type: "volumeDelta",
  label: "Volume delta",
  short: "Δ vol",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "histogram · approx (no bid/ask)",
  params: [],
  colour: "none",
  primaryLine: "line",
  labelByLength: false,
  swatch: (theme) => theme.textMuted,
  pane: {
    range(_v, { deltas }, from, to) {
      const m = maxOver(deltas.close, from, to, Math.abs);
      return [-(m > 0 ? m : 1), m > 0 ? m : 1];
    },
    labels: (_lo, hi, compact) => [`+${compact(hi)}`, `-${compact(hi)}`],
    paint(pen, _v, { deltas }) {
      const p = pen.scale;
      const mid = (p.innerTop + p.innerBottom + 1) / 2;
      pen.zeroLine(mid);
      const half = (p.innerBottom + 1 - p.innerTop) / 2 - 1;
      const m = p.hi;
      const d = deltas.close;
      pen.columns({
        valueAt: (i) => d[i],
        upAt: (i) => d[i] >= 0,
        base: mid,
        y: (v) => mid - (v / m) * half,
        share: 0.7,
        max: 12,
      });
    },
    readout: { label: "Δ", signed: true, at: (_v, { deltas }, slot) => deltas.close[slot] },
  },
};
