// The cumulative delta pane: the running total of the bars' deltas, in the up
// colour above zero and the down colour below it.

import { maxOver, minOver, type IndicatorEntry } from "../indicatorEntry";
import { CvdFold } from "../cvd";

export const cvdIndicator: IndicatorEntry<{ readonly values: Float64Array }> = {
  type: "cvd",
  label: "Cumulative delta (CVD)",
  short: "CVD",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "running total · approx",
  params: [],
  colour: "none",
  primaryLine: "line",
  labelByLength: false,
  swatch: (theme) => theme.textMuted,
  calculation: {
    settings: () => [],
    fold: () => {
      const fold = new CvdFold();
      return { update: (_bars, deltas, from) => ({ values: fold.update(deltas.close, from).values }) };
    },
  },
  pane: {
    range(v, _data, from, to) {
      if (!v) return null;
      return [Math.min(0, minOver(v.values, from, to)), Math.max(0, maxOver(v.values, from, to))];
    },
    labels: (lo, hi, compact) => [compact(hi), compact(lo)],
    paint(pen, v) {
      if (!v) return;
      const y0 = pen.y(0);
      pen.zeroLine(y0);
      pen.splitLine(v.values, y0, pen.theme.up, pen.theme.down, 1.4);
    },
    readout: { label: "CVD", signed: true, at: (v, _data, slot) => v?.values[slot] },
  },
};
