// Supertrend over the price plot: the ATR flip-line, in the uptrend colour while
// the trend is up and in the downtrend colour while it is down.

import { lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { SupertrendFold } from "../volatility";

interface SupertrendColumns {
  readonly line: Float64Array;
  /** 1 up, −1 down. */
  readonly dir: Float64Array;
}

export const supertrendIndicator: IndicatorEntry<SupertrendColumns> = {
  type: "supertrend",
  label: "Supertrend",
  short: "ST",
  kind: "overlay",
  repeatable: true,
  defaultLength: 10,
  hint: "ATR flip-line · trend colour",
  params: [
    numberParam("length", "ATR length", 1, 1000, 10),
    numberParam("mult", "ATR ×", 0.1, 20, 3, 0.5),
    lineParam("up", "Uptrend line", "#3ecf8e"),
    lineParam("down", "Downtrend line", "#e0564f"),
  ],
  colour: "none",
  primaryLine: "line",
  labelByLength: true,
  lineStyle: (key) => (key === "down" ? ["#e0564f", "solid", 1.5] : ["#3ecf8e", "solid", 1.5]),
  calculation: {
    settings: (p) => [p("length", 10), p("mult", 3)],
    fold: ([n, mult]) => {
      const fold = new SupertrendFold(n, mult);
      return {
        update: (bars, _deltas, from) => {
          const v = fold.update(bars, from);
          return { line: v.line, dir: v.dir };
        },
      };
    },
  },
  overlay: {
    paint(pen, v) {
      pen.directional(v.line, v.dir, 1, pen.style("up"));
      pen.directional(v.line, v.dir, -1, pen.style("down"));
    },
    statusLine: "up",
  },
};
