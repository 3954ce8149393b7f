// The stochastic oscillator pane: %K and %D on 0..100 with the overbought and
// oversold guides.

import { finiteParam, guideLine, guideParam, lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { StochFold } from "../oscillators";

interface StochColumns {
  readonly k: Float64Array;
  readonly d: Float64Array;
}

export const stochIndicator: IndicatorEntry<StochColumns> = {
  type: "stoch",
  label: "Stochastic",
  short: "Stoch",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "%K / %D · 80 / 20",
  params: [
    numberParam("length", "%K length", 1, 1000, 14),
    numberParam("smooth", "%K smoothing", 1, 500, 3),
    numberParam("dlen", "%D length", 1, 500, 3),
    numberParam("overbought", "Overbought", 1, 100, 80),
    numberParam("oversold", "Oversold", 0, 99, 20),
    lineParam("k", "%K line", "#35c5d8"),
    lineParam("d", "%D line", "#e8b04b"),
    guideParam,
  ],
  colour: "palette",
  primaryLine: "k",
  labelByLength: true,
  lineStyle(key, own) {
    if (key === "guide") return guideLine;
    return key === "d" ? ["#e8b04b", "solid", 1] : [own("#35c5d8"), "solid", 1.5];
  },
  calculation: {
    settings: (p) => [p("length", 14), p("smooth", 3), p("dlen", 3)],
    fold: ([n, smooth, dlen]) => {
      const fold = new StochFold(n, smooth, dlen);
      return {
        update: (bars, _deltas, from) => {
          const v = fold.update(bars, from);
          return { k: v.k, d: v.d };
        },
      };
    },
  },
  pane: {
    range: () => [0, 100],
    labels: () => ["100", "0"],
    paint(pen, v, _data, inst) {
      if (!v) return;
      pen.guides([finiteParam(inst, "overbought", 80), finiteParam(inst, "oversold", 20)], pen.style("guide"));
      pen.line(v.d, pen.style("d"), [0, 100]);
      pen.line(v.k, pen.style("k"), [0, 100]);
    },
  },
};
