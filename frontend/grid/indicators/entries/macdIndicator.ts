// The MACD pane: the MACD and signal lines over the histogram, around zero.

import { lineParam, maxOver, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { MacdFold } from "../oscillators";

interface MacdColumns {
  readonly macd: Float64Array;
  readonly signal: Float64Array;
  readonly histogram: Float64Array;
}

export const macdIndicator: IndicatorEntry<MacdColumns> = {
  type: "macd",
  label: "MACD",
  short: "MACD",
  kind: "pane",
  repeatable: false,
  defaultLength: null,
  hint: "line + signal + histogram",
  params: [
    numberParam("fast", "Fast", 1, 1000, 12),
    numberParam("slow", "Slow", 1, 2000, 26),
    numberParam("signal", "Signal", 1, 1000, 9),
    lineParam("macd", "MACD line", "#35c5d8"),
    lineParam("signalLine", "Signal line", "#e8b04b"),
  ],
  colour: "palette",
  primaryLine: "macd",
  labelByLength: false,
  lineStyle: (key, own) => (key === "signalLine" ? ["#e8b04b", "solid", 1] : [own("#35c5d8"), "solid", 1.5]),
  calculation: {
    settings: (p) => [p("fast", 12), p("slow", 26), p("signal", 9)],
    fold: ([fast, slow, signal]) => {
      const fold = new MacdFold(fast, slow, signal);
      return { update: (bars, _deltas, from) => fold.update(bars, from) };
    },
  },
  pane: {
    range(v, _data, from, to) {
      if (!v) return null;
      const m = Math.max(
        maxOver(v.macd, from, to, Math.abs),
        maxOver(v.signal, from, to, Math.abs),
        maxOver(v.histogram, from, to, Math.abs),
      );
      const a = m > 0 ? m : 1;
      return [-a, a];
    },
    labels: (_lo, hi, compact) => [`+${compact(hi)}`, `-${compact(hi)}`],
    paint(pen, v) {
      if (!v) return;
      const zero = pen.y(0);
      pen.zeroLine(zero);
      const h = v.histogram;
      pen.columns({
        valueAt: (i) => h[i],
        upAt: (i) => h[i] >= 0,
        base: zero,
        y: pen.y,
        share: 0.6,
        max: 10,
        alpha: 0.55,
      });
      pen.line(v.signal, pen.style("signalLine"));
      pen.line(v.macd, pen.style("macd"));
    },
  },
};
