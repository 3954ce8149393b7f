import { describe, expect, it } from "vitest";
import type { Bar } from "../../analytics";
import { cvdSeries } from "./cvd";
import { emaOfValues, emaSeries, smaOfValues, smaSeries } from "./movingAverages";
import { macdSeries, rsiSeries, stochSeries } from "./oscillators";
import { atrSeries, bollingerSeries, keltnerSeries, supertrendSeries } from "./volatility";
import { vwapBand, vwapSeries } from "./vwap";

const MIN = 60_000;
const t0 = Date.parse("2026-06-15T16:55:00-04:00");
const bar = (i: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({
  time: t0 + i * MIN,
  open: o,
  high: h,
  low: l,
  close: c,
  volume: v,
});
const closes = (...cs: number[]) => cs.map((c, i) => bar(i, c, c + 1, c - 1, c));
const firstDefined = (values: readonly (number | null)[]) => values.findIndex((v) => v !== null);

describe("moving averages", () => {
  it("SMA: the mean of the last n closes from index n - 1; n <= 0 gives nothing", () => {
    expect(smaSeries(closes(1, 2, 3, 4, 5), 3)).toEqual([null, null, 2, 3, 4]);
    expect(smaSeries(closes(1, 2), 0)).toEqual([null, null]);
  });

  it("EMA: seeded with the mean of the first n closes, then α = 2 / (n + 1)", () => {
    expect(emaSeries(closes(1, 2, 3, 6), 3)).toEqual([null, null, 2, 4]);
    expect(emaSeries(closes(1, 2), 3)).toEqual([null, null]);
  });

  it("EMA of values starts at the first non-null value", () => {
    expect(emaOfValues([null, null, 1, 2, 3, 6], 3)).toEqual([null, null, null, null, 2, 4]);
    expect(emaOfValues([null, 1, 2], 3)).toEqual([null, null, null]);
  });

  it("SMA of values: null while a window holds a null; n = 1 the values themselves", () => {
    expect(smaOfValues([null, 2, 4, 6], 2)).toEqual([null, null, 3, 5]);
    expect(smaOfValues([null, 2, 4], 1)).toEqual([null, 2, 4]);
    expect(smaOfValues([1, 2], 0)).toEqual([null, null]);
  });
});

describe("RSI and ATR (Wilder)", () => {
  it("all closes rising gives 100; exactly n bars give no value", () => {
    const rising = closes(1, 2, 3, 4, 5, 6);
    expect(rsiSeries(rising, 3)).toEqual([null, null, null, 100, 100, 100]);
    expect(rsiSeries(closes(1, 2, 3), 3)).toEqual([null, null, null]);
    expect(atrSeries(closes(1, 2, 3), 3)).toEqual([null, null, null]);
  });

  it("RSI at index n from the mean gain and loss, then Wilder smoothing", () => {
    // Changes +2, -1, +1, then -2: avg gain 1, loss 1/3 → 75; then 2/3 and 8/9 → 100 - 100 / (1 + 0.75).
    const r = rsiSeries(closes(10, 12, 11, 12, 10), 3);
    expect(r.slice(0, 3)).toEqual([null, null, null]);
    expect(r[3]).toBeCloseTo(75, 12);
    expect(r[4]).toBeCloseTo(100 - 100 / (1 + 2 / 3 / (8 / 9)), 12);
  });

  it("ATR: the mean of the first n true ranges, then Wilder smoothing", () => {
    // True ranges from bar 1: 3 (gap up from 10 to a high of 13), 2, 5.
    const bars = [bar(0, 10, 11, 9, 10), bar(1, 12, 13, 11, 12), bar(2, 12, 13, 11, 12), bar(3, 12, 17, 12, 16)];
    expect(atrSeries(bars, 2)).toEqual([null, null, 2.5, (2.5 + 5) / 2]);
  });
});

describe("stochastic, MACD, bands", () => {
  it("stochastic over a flat range is 50; %K and %D are smoothed", () => {
    const flat = Array.from({ length: 6 }, (_, i) => bar(i, 5, 5, 5, 5));
    const s = stochSeries(flat, 3, 1, 1);
    expect(s.k).toEqual([null, null, 50, 50, 50, 50]);
    const t = stochSeries(closes(1, 2, 3, 4, 5, 6), 2, 2, 2);
    // Raw from index 1: (c - (c - 2)) / 3 → 2/3 of the range, 66.67 every bar.
    expect(firstDefined(t.raw)).toBe(1);
    expect(firstDefined(t.k)).toBe(2);
    expect(firstDefined(t.d)).toBe(3);
    expect(t.d[5]).toBeCloseTo(200 / 3, 10);
    expect(stochSeries(closes(1, 2), 3, 1, 1).k).toEqual([null, null]);
  });

  it("MACD from index max(fast, slow) - 1; its signal from there + signal - 1", () => {
    const bars = closes(...Array.from({ length: 40 }, (_, i) => 100 + Math.sin(i / 3) * 5));
    const m = macdSeries(bars, 12, 26, 9);
    expect(firstDefined(m.macd)).toBe(25);
    expect(firstDefined(m.signal)).toBe(33);
    expect(firstDefined(m.histogram)).toBe(33);
    const fast = emaSeries(bars, 12);
    const slow = emaSeries(bars, 26);
    const line = fast.map((f, i) => (f === null || slow[i] === null ? null : f - slow[i]!));
    expect(m.macd).toEqual(line);
    expect(m.signal).toEqual(emaOfValues(line, 9));
    expect(m.histogram[39]).toBe(m.macd[39]! - m.signal[39]!);
    expect(firstDefined(macdSeries(bars, 26, 12, 9).macd)).toBe(25);
  });

  it("Bollinger: mean ± mult population deviations", () => {
    const b = bollingerSeries(closes(1, 3, 5, 7), 2, 2);
    expect(b.basis).toEqual([null, 2, 4, 6]);
    expect(b.upper).toEqual([null, 4, 6, 8]);
    expect(b.lower).toEqual([null, 0, 2, 4]);
  });

  it("Keltner: EMA basis ± mult × ATR where both exist", () => {
    const bars = closes(10, 11, 12, 13, 14);
    const k = keltnerSeries(bars, 2, 3, 1);
    const ema = emaSeries(bars, 2);
    const atr = atrSeries(bars, 3);
    expect(k.basis).toEqual(ema);
    expect(k.upper).toEqual([null, null, null, ema[3]! + atr[3]!, ema[4]! + atr[4]!]);
  });

  it("Supertrend keeps its upper band when a higher basic band comes while the close stayed below", () => {
    // ATR(1) = the true range. Bar 1: mid 10, ATR 2 → bands 12 / 8, up (close 10 >= mid).
    // Bar 2: ATR 3, mid 12 → basic upper 15 > 12 and the close before (10) was not above 12: stays 12.
    const bars = [bar(0, 10, 10, 10, 10), bar(1, 10, 11, 9, 10), bar(2, 11, 13, 11, 11.5), bar(3, 11, 11.5, 5, 6)];
    const s = supertrendSeries(bars, 1, 1);
    expect(s.upper.slice(0, 3)).toEqual([null, 12, 12]);
    expect(s.lower.slice(0, 3)).toEqual([null, 8, 9]);
    expect(s.line.slice(0, 3)).toEqual([null, 8, 9]);
    // Bar 3 closes under the lower band: the trend turns down and the line is the upper band.
    expect(s.dir).toEqual([null, 1, 1, -1]);
    expect(s.line[3]).toBe(s.upper[3]);
  });
});

describe("VWAP and CVD", () => {
  it("runs on across 17:00 without a restart; bands are vwap ± k × sd", () => {
    const bars = Array.from({ length: 10 }, (_, i) => bar(i, 100 + i, 101 + i, 99 + i, 100 + i, 1 + i));
    const v = vwapSeries(bars);
    let w = 0;
    let s1 = 0;
    let s2 = 0;
    bars.forEach((b, i) => {
      const p = (b.high + b.low + b.close) / 3;
      w += b.volume;
      s1 += p * b.volume;
      s2 += p * p * b.volume;
      expect(v.vwap[i]).toBeCloseTo(s1 / w, 12);
      expect(v.sd[i]).toBeCloseTo(Math.sqrt(s2 / w - (s1 / w) ** 2), 9);
    });
    expect(new Date(bars[9].time).toISOString()).toBe("2026-06-15T21:04:00.000Z"); // 17:04 exchange time
    expect(vwapBand(v, -2, 9)).toBe(v.vwap[9] - 2 * v.sd[9]);
  });

  it("without volume it is the typical price with sd 0", () => {
    const v = vwapSeries([bar(0, 1, 4, 1, 1, 0), bar(1, 1, 7, 1, 4, -1)]);
    expect(v).toEqual({ vwap: [2, 4], sd: [0, 0] });
  });

  it("CVD is the running sum of the delta closes, never reset", () => {
    const close = Float64Array.of(1, -3, 2.5);
    expect(cvdSeries({ length: 3, high: close, low: close, close })).toEqual([1, -2, 0.5]);
  });
});
