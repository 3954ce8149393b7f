// The RSI pane (Wilder) on 0..100 with its overbought and oversold guides.

import { finiteParam, guideLine, guideParam, lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { RsiFold } from "../oscillators";

export const rsiIndicator: IndicatorEntry<{ readonly values: Float64Array }> = {
  type: "rsi",
  label: "RSI",
  short: "RSI",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "Wilder · overbought / oversold",
  params: [
    numberParam("length", "Length", 1, 1000, 14),
    numberParam("overbought", "Overbought", 1, 100, 70),
    numberParam("oversold", "Oversold", 0, 99, 30),
    lineParam("line", "RSI line", "#e8b04b"),
    guideParam,
  ],
  colour: "palette",
  primaryLine: "line",
  labelByLength: true,
  lineStyle: (key, own) => (key === "guide" ? guideLine : [own("#e8b04b"), "solid", 1.5]),
  calculation: {
    settings: (p) => [p("length", 14)],
    fold: ([n]) => {
      const fold = new RsiFold(n);
      return { update: (bars, _deltas, from) => ({ values: fold.update(bars, from).values }) };
    },
  },
  pane: {
    range: () => [0, 100],
    labels: () => ["100", "0"],
    paint(pen, v, _data, inst) {
      if (!v) return;
      pen.guides([finiteParam(inst, "overbought", 70), finiteParam(inst, "oversold", 30)], pen.style("guide"));
      pen.line(v.values, pen.style("line"), [0, 100]);
    },
  },
};
