// The ATR pane (Wilder's average true range) from zero.

import { lineParam, maxOver, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { AtrFold } from "../volatility";

export const atrIndicator: IndicatorEntry<{ readonly values: Float64Array }> = {
  type: "atr",
  label: "ATR",
  short: "ATR",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "Wilder average true range",
  params: [numberParam("length", "Length", 1, 1000, 14), lineParam("line", "ATR line", "#3ecf8e")],
  colour: "palette",
  primaryLine: "line",
  labelByLength: true,
  lineStyle: (_key, own) => [own("#3ecf8e"), "solid", 1.5],
  calculation: {
    settings: (p) => [p("length", 14)],
    fold: ([n]) => {
      const fold = new AtrFold(n);
      return { update: (bars, _deltas, from) => ({ values: fold.update(bars, from).values }) };
    },
  },
  pane: {
    range(v, _data, from, to) {
      if (!v) return null;
      const m = maxOver(v.values, from, to);
      return [0, m > 0 ? m : 1];
    },
    labels: (_lo, hi, compact) => [compact(hi), "0"],
    paint(pen, v) {
      if (!v) return;
      pen.line(v.values, pen.style("line"));
    },
  },
};
