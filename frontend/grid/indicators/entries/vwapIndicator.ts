// VWAP over the price plot: the line, the chosen σ bands (the innermost pair's
// area shaded) and the last value's tag on the axis. Intraday timeframes only.

import { lineParam, type IndicatorEntry } from "../indicatorEntry";
import { VwapFold } from "../vwap";

interface VwapColumns {
  readonly vwap: Float64Array;
  readonly sd: Float64Array;
}

const bandColumns = new WeakMap<Float64Array, Map<number, { length: number; values: Float64Array }>>();

/** VWAP + k × deviation per bar (kept per VWAP column, redone for a changed tail). */
function bandColumn(v: VwapColumns, k: number): Float64Array {
  let byK = bandColumns.get(v.vwap);
  if (!byK) bandColumns.set(v.vwap, (byK = new Map()));
  const n = v.vwap.length;
  let kept = byK.get(k);
  if (!kept || kept.values.length < n) {
    kept = { length: 0, values: new Float64Array(Math.max(n, Math.ceil(n * 1.25))) };
    byK.set(k, kept);
  }
  // The tail of a live series changes: the last kept value is redone with the new ones.
  for (let i = Math.max(0, Math.min(kept.length, n) - 1); i < n; i++) kept.values[i] = v.vwap[i] + k * v.sd[i];
  kept.length = n;
  return kept.values.subarray(0, n);
}

function lastFinite(values: ArrayLike<number>): number {
  for (let i = values.length - 1; i >= 0; i--) if (!Number.isNaN(values[i])) return values[i];
  return NaN;
}

export const vwapIndicator: IndicatorEntry<VwapColumns> = {
  type: "vwap",
  label: "VWAP",
  short: "VWAP",
  kind: "overlay",
  repeatable: false,
  defaultLength: null,
  hint: "session · σ bands · intraday",
  params: [
    Object.freeze({ kind: "sigma", key: "bands", label: "σ bands", max: 5 } as const),
    lineParam("line", "VWAP line", "#ffa500"),
    lineParam("band", "σ band lines", "#ffa500", "dashed"),
  ],
  colour: "stored",
  primaryLine: "line",
  labelByLength: false,
  menuColor: "#ffa500",
  lineStyle: (key, own, theme) => (key === "band" ? [own(theme.vwap), "dashed", 1] : [own(theme.vwap), "solid", 1.6]),
  calculation: {
    settings: () => [],
    fold: () => {
      const fold = new VwapFold();
      return { update: (bars, _deltas, from) => fold.update(bars, from) };
    },
    intradayOnly: true,
  },
  overlay: {
    paint(pen, v, inst) {
      const line = pen.style("line");
      const band = pen.style("band");
      const bands = [...(inst.bands ?? [])].sort((a, b) => a - b);
      if (bands.length > 0) pen.band(bandColumn(v, bands[0]), bandColumn(v, -bands[0]), band.color, 0.05);
      for (const m of bands) {
        const alpha = Math.max(0.22, 0.6 - (m - 1) * 0.07);
        pen.line(bandColumn(v, m), band, alpha);
        pen.line(bandColumn(v, -m), band, alpha);
      }
      pen.line(v.vwap, line);
      const last = lastFinite(v.vwap);
      if (Number.isFinite(last)) pen.tag(last, line.color);
    },
    statusLine: "line",
    statusFirst: true,
  },
};
