// What the EMA and SMA entries share: a length and a line, read back from older
// stored lists strictly, drawn as one line over the price plot.

import type { Bar } from "../../../analytics/types";
import { lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";

interface AverageFold {
  update(bars: ArrayLike<Bar>, changedFrom: number): { values: Float64Array };
}

type AverageEntry = IndicatorEntry<{ readonly values: Float64Array }>;

/** An average of closes over a length: `defaultLength` for new instances, `fallback` for a calculation without one. */
export function movingAverageEntry(
  type: string,
  label: string,
  defaultLength: number,
  fallback: number,
  fold: (n: number) => AverageFold,
): AverageEntry {
  return {
    type,
    label,
    short: label,
    kind: "overlay",
    repeatable: true,
    defaultLength,
    hint: null,
    params: [numberParam("length", "Length", 1, 5000, defaultLength), lineParam("line", "Line", "#888888")],
    colour: "palette",
    primaryLine: "line",
    labelByLength: true,
    // Lists stored before lengths were clamped: a length out of range reads as the default.
    storedLength: (len) => (typeof len === "number" && len >= 1 && len <= 5000 ? Math.round(len) : defaultLength),
    lineStyle: (_key, own, theme) => [own(theme.text), "solid", 1.5],
    calculation: {
      settings: (p) => [p("length", fallback)],
      fold: ([n]) => {
        const f = fold(n);
        return { update: (bars, _deltas, from) => ({ values: f.update(bars, from).values }) };
      },
    },
    overlay: {
      paint(pen, v) {
        pen.line(v.values, pen.style("line"));
      },
      statusLine: "line",
    },
  };
}
