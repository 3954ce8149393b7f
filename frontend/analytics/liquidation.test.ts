import { describe, expect, it } from "vitest";
import { detectLiquidationBreaks, liquidationBreakName, resolveLiqKnobs } from "./liquidation";
import { knobDefaults } from "./knobs";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);

type Span = readonly [low: number, high: number, close: number];

/** Minute bars from `start`; a null leaves the minute out (a hole in the tape). */
function tape(spans: readonly (Span | null)[], start = T0): Bar[] {
  const out: Bar[] = [];
  spans.forEach((s, i) => {
    if (s !== null) out.push({ time: start + i * MIN, open: s[2], high: s[1], low: s[0], close: s[2], volume: 1 });
  });
  return out;
}
const end = (minute: number) => T0 + (minute + 1) * MIN;
const repeat = <T>(n: number, x: T): T[] => Array.from({ length: n }, () => x);

// Thirty overnight bars alternating a tick: 29 steps of 0.25, enough for the overnight baseline.
const overnight = tape(
  Array.from({ length: 30 }, (_, i) => (i % 2 ? [100, 100.25, 100.25] : [100, 100.25, 100]) as Span),
  T0 - 60 * MIN,
);

const flat: Span = [99.75, 100.25, 100];
// Minutes 10 - 14 slide a point a minute to 95.00.
const slide: Span[] = [
  [99, 100, 99],
  [98, 99, 98],
  [97, 98, 97],
  [96, 97, 96],
  [95, 96, 95],
];
const quiet: Span = [95.25, 95.75, 95.5];

describe("detectLiquidationBreaks", () => {
  it("a slide that stops making new lows halts quiet", () => {
    const bars = tape([...repeat(10, flat), ...slide, ...repeat(10, quiet)]);
    expect(detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight })).toEqual([
      {
        dir: "down",
        // The highest high of the trigger window; of the equal highs the latest bar.
        originPrice: 100.25,
        originAt: end(9),
        extremePrice: 95,
        extremeAt: end(14),
        sizePts: 5.25,
        minutes: 5,
        // Minute 10 travels 1.25 (under 8 rows); minute 11 travels 2.25.
        triggerAt: end(11),
        // Five bars after the last new low.
        haltAt: end(19),
        haltReason: "quiet",
        recoveredOrigin: false,
        extremeBrokeAfterHalt: false,
      },
    ]);
  });

  it("a slide that trades back to its origin first halts by retrace, and the bounce is a short-covering rally", () => {
    const bounce: Span[] = [
      [95.5, 97, 97],
      [97, 99, 99],
      [99, 100.5, 100.5],
    ];
    const bars = tape([...repeat(10, flat), ...slide, ...bounce, ...repeat(6, [100, 100.25, 100.25] as Span)]);
    const breaks = detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight });
    expect(breaks.map((b) => [b.dir, b.haltReason, b.haltAt])).toEqual([
      ["down", "retrace", end(17)],
      ["up", "quiet", end(22)],
    ]);
    expect(breaks[0]).toMatchObject({ extremePrice: 95, extremeAt: end(14), recoveredOrigin: true });
    expect(breaks[1]).toMatchObject({
      originPrice: 95,
      originAt: end(14),
      extremePrice: 100.5,
      extremeAt: end(17),
      triggerAt: end(16),
    });
  });

  it("reports what came after the halt", () => {
    const bars = tape([...repeat(10, flat), ...slide, ...repeat(5, quiet), [94.75, 95.5, 95], [99, 100.25, 100]]);
    const [brk] = detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight });
    expect(brk.haltReason).toBe("quiet");
    expect([brk.extremeBrokeAfterHalt, brk.recoveredOrigin]).toEqual([true, true]);
  });

  it("does not report a leg still running at the last bar", () => {
    const bars = tape([...repeat(10, flat), ...slide, ...repeat(4, quiet)]);
    expect(detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight })).toEqual([]);
  });

  it("needs a fresh extreme: a bar matching the window's low does not trigger", () => {
    // With legs of at least two bars, minute 10 is too short a leg; minute 11 would
    // trigger (2.25 over two bars) but only matches minute 10's low; minute 12 is
    // the first fresh low.
    const bars = tape([
      ...repeat(10, flat),
      [98, 100, 98],
      [98, 99, 98.5],
      [97.75, 98.5, 97.75],
      ...repeat(6, [97.75, 98, 97.9] as Span),
    ]);
    const [brk] = detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight, knobs: { minLegMin: 2 } });
    expect(brk).toMatchObject({
      triggerAt: end(12),
      extremePrice: 97.75,
      extremeAt: end(12),
      haltReason: "quiet",
      haltAt: end(17),
    });
  });

  it.each([
    ["three missing minutes inside the leg", 3, 0],
    ["two missing minutes", 2, 1],
  ])("with %s", (_name, missing, count) => {
    const spans: (Span | null)[] = [
      ...repeat(10, flat),
      slide[0],
      ...repeat(missing, null),
      ...slide.slice(1),
      ...repeat(10, quiet),
    ];
    expect(detectLiquidationBreaks(tape(spans), { rowHeight: 0.25, overnightBars: overnight })).toHaveLength(count);
  });

  it("without 20 overnight steps starts at minute 20, so a day of 21 bars yields nothing", () => {
    const few = overnight.slice(0, 20); // 19 steps
    const early = tape([...repeat(10, flat), ...slide, ...repeat(10, quiet)]);
    expect(detectLiquidationBreaks(early, { rowHeight: 0.25, overnightBars: few })).toEqual([]);
    const short = tape([...repeat(16, flat), ...slide.slice(0, 5)]);
    expect(short).toHaveLength(21);
    expect(detectLiquidationBreaks(short, { rowHeight: 0.25 })).toEqual([]);
    // The same slide later in the day, measured against the day's own first minutes.
    const late = tape([...repeat(25, flat), ...slide, ...repeat(10, quiet)]);
    expect(detectLiquidationBreaks(late, { rowHeight: 0.25 }).map((b) => [b.triggerAt, b.haltReason])).toEqual([
      [end(26), "quiet"],
    ]);
  });

  it("a leg of exactly the minimum rows on tick 0.1 triggers (90.80 - 90.00 is 0.7999999999999972)", () => {
    const bars = tape([
      ...repeat(5, [90.7, 90.8, 90.75] as Span),
      [90, 90.7, 90],
      ...repeat(5, [90.2, 90.4, 90.3] as Span),
    ]);
    const flatNight = tape(repeat(25, [90.7, 90.8, 90.75] as Span), T0 - 60 * MIN);
    const run = (minLetters: number) =>
      detectLiquidationBreaks(bars, { rowHeight: 0.1, overnightBars: flatNight, knobs: { tempoMult: 0, minLetters } });
    expect(run(8)).toHaveLength(1);
    expect(run(8)[0]).toMatchObject({ originPrice: 90.8, extremePrice: 90, haltReason: "quiet", haltAt: end(10) });
    expect(run(9)).toEqual([]);
  });

  it("the leg must also beat the tempo multiple of the usual travel", () => {
    const bars = tape([...repeat(10, flat), ...slide, ...repeat(10, quiet)]);
    // Travel at minute 11 is 9.25 / 40 per bar: five times that over the leg's two
    // bars is 2.31, more than its 2.25; the longer legs after it fall short too.
    expect(
      detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight, knobs: { tempoMult: 5 } }),
    ).toEqual([]);
    expect(
      detectLiquidationBreaks(bars, { rowHeight: 0.25, overnightBars: overnight, knobs: { tempoMult: 4.5 } }),
    ).toHaveLength(1);
  });
});

describe("liquidation knobs and names", () => {
  it("fall back to the coded defaults", () => {
    expect(resolveLiqKnobs({})).toEqual({
      baselineMin: knobDefaults["liq.baselineMin"],
      windowMin: knobDefaults["liq.windowMin"],
      tempoMult: knobDefaults["liq.tempoMult"],
      minLetters: knobDefaults["liq.minLetters"],
      minLegMin: knobDefaults["liq.minLegMin"],
      haltMin: knobDefaults["liq.haltMin"],
    });
    expect(resolveLiqKnobs({ haltMin: 3 }).haltMin).toBe(3);
  });

  it("names each direction", () => {
    expect([liquidationBreakName("down"), liquidationBreakName("up")]).toEqual([
      "Liquidation break",
      "Short-covering rally",
    ]);
  });
});
