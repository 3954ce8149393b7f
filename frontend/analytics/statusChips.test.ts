import { describe, expect, it } from "vitest";
import { classifyPhase, phaseInputOf, type PhaseResult } from "./sessionPhase";
import {
  anomalyRows,
  cessationOf,
  cessationText,
  chipTips,
  dataGapChips,
  otfChips,
  phaseOf,
  readOptionsOf,
  rotationalBreakoutChips,
  tempoChips,
  type RotationalMemo,
} from "./statusChips";
import { testSession, type TestPeriod } from "./testProfiles";
import { asEpochMs, asPrice } from "./profileUnits";

const rotational = (low: number, high: number): PhaseResult => ({
  phase: "rotational",
  dir: null,
  iteration: 1,
  range: { low: asPrice(low), high: asPrice(high) },
  ceasedBy: null,
  ceasedDir: null,
  brokeOutBy: null,
  brokeOutDir: null,
});

function rot(memo: RotationalMemo | null, state: PhaseResult, close: number, letterHeight = 0.25) {
  const r = rotationalBreakoutChips(memo, { state, close, letterHeight });
  return { side: r.memo.side, chips: r.chips.map((c) => c.id) };
}

describe("rotationalBreakoutChips", () => {
  const wide = rotational(100, 110);

  it("arms the high within a letter, holds it at 1.5 letters and releases it at exactly 2", () => {
    expect(rot(null, wide, 109.5)).toEqual({ side: null, chips: [] }); // 2 letters off: not armed
    expect(rot(null, wide, 109.75)).toEqual({ side: "high", chips: ["rot-edge-high"] });
    expect(rot({ side: "high" }, wide, 109.625)).toEqual({ side: "high", chips: ["rot-edge-high"] });
    expect(rot({ side: "high" }, wide, 109.5)).toEqual({ side: null, chips: [] });
    expect(rot({ side: "low" }, wide, 100.5)).toEqual({ side: null, chips: [] });
    expect(rot({ side: "low" }, wide, 100.375)).toEqual({ side: "low", chips: ["rot-edge-low"] });
  });

  it("releases at two letters on a tick without an exact binary form", () => {
    // 91.6 - 91.4 is 0.19999999999998863 in floats.
    expect(rot({ side: "high" }, rotational(90, 91.6), 91.4, 0.1)).toEqual({ side: null, chips: [] });
  });

  it("arms the low in the same call that releases the high", () => {
    expect(rot({ side: "high" }, rotational(100, 101), 100.25)).toEqual({ side: "low", chips: ["rot-edge-low"] });
  });

  it("arms the high on a tie between both edges, else the nearer", () => {
    expect(rot(null, rotational(100, 100.5), 100.25)).toEqual({ side: "high", chips: ["rot-edge-high"] });
    expect(rot(null, rotational(100, 100.375), 100.125)).toEqual({ side: "low", chips: ["rot-edge-low"] });
  });

  it("writes the chips with their tips and takes the letters from the knobs", () => {
    const edge = rotationalBreakoutChips(null, { state: wide, close: 109.8, letterHeight: 0.25 }).chips[0];
    expect(edge).toEqual({
      id: "rot-edge-high",
      text: "Testing the rotational range high",
      tone: "live",
      tip: chipTips.rotationalEdge,
    });
    const knobs = { armLetters: 3, releaseLetters: 4 };
    expect(rotationalBreakoutChips(null, { state: wide, close: 109.25, letterHeight: 0.25, ...knobs }).memo.side).toBe(
      "high",
    );
    expect(
      rotationalBreakoutChips({ side: "high" }, { state: wide, close: 109.25, letterHeight: 0.25, ...knobs }).memo.side,
    ).toBe("high");
    // A letter height that is not above 0 counts as 0.25.
    expect(rot(null, wide, 109.75, 0)).toEqual({ side: "high", chips: ["rot-edge-high"] });
  });

  it("names a confirmed breakout and clears the memo", () => {
    const broke: PhaseResult = { ...wide, phase: "trend", dir: "down", brokeOutBy: "F", brokeOutDir: "down" };
    const r = rotationalBreakoutChips({ side: "low" }, { state: broke, close: 99, letterHeight: 0.25 });
    expect(r).toEqual({
      memo: { side: null },
      chips: [
        {
          id: "rot-break-low",
          text: "Breakout of the rotational range low",
          tone: "live",
          tip: chipTips.rotationalBreakout,
        },
      ],
    });
  });

  it("says nothing outside rotation, without a range or without a close", () => {
    expect(rot({ side: "high" }, { ...wide, phase: "trend" }, 109.9)).toEqual({ side: null, chips: [] });
    expect(rot({ side: "high" }, { ...wide, range: null }, 109.9)).toEqual({ side: null, chips: [] });
    expect(rot({ side: "high" }, wide, NaN)).toEqual({ side: null, chips: [] });
  });
});

describe("session chips", () => {
  // IB A-B, then C and D one-timeframe up; E trades two rows under D's low.
  const otf: TestPeriod[] = [
    [100, 101, 100, 101],
    [101, 101.5, 100.5, 101],
    [101, 102, 101, 102],
    [102, 102.5, 101.5, 102],
  ];

  it("names a one-timeframing run and its end", () => {
    const up = otfChips(testSession(otf), null);
    expect(up).toEqual([{ id: "otf-up", text: "One-timeframing up · 2 periods", tone: "up", tip: chipTips.otf }]);
    const ended = otfChips(testSession([...otf, [102, 102.25, 101, 101]]), null);
    expect(ended).toEqual([
      { id: "otf-broken", text: "One-timeframing up ended (E)", tone: "warn", tip: chipTips.otfEnded },
    ]);
    expect(otfChips(testSession(otf.slice(0, 3)), null)[0].text).toBe("One-timeframing up · 1 period");
    expect(otfChips(testSession([]), null)).toEqual([]);
    expect(otfChips(null, null)).toEqual([]);
  });

  it("adds the inside day and the value relation against a prior session", () => {
    // The prior session built its value at the top of its range, above most of today's.
    const prior = testSession(
      [
        [99, 104, 99, 103],
        [103, 104, 103, 104],
        [104, 104, 103, 103],
        [103, 104, 103, 104],
      ],
      {},
      -1,
    );
    const chips = otfChips(testSession(otf), prior);
    expect(chips.map((c) => [c.id, c.text, c.tone])).toEqual([
      ["otf-up", "One-timeframing up · 2 periods", "up"],
      ["inside", "Inside day", "neutral"],
      ["value", "Value overlapping lower", "down"],
    ]);
    expect(chips[1].tip).toBe(chipTips.insideDay);
    expect(chips[2].tip).toBe(chipTips.value);
  });

  it("maps every value relation with a chip", () => {
    const prior = testSession([[100, 110, 100, 110]], {}, -1);
    const at = (low: number, high: number) =>
      otfChips(testSession([[low, high, low, high]]), prior).find((c) => c.id === "value");
    expect(at(112, 120)).toMatchObject({ text: "Value higher", tone: "up" });
    expect(at(105, 115)).toMatchObject({ text: "Value overlapping higher", tone: "up" });
    expect(at(95, 105)).toMatchObject({ text: "Value overlapping lower", tone: "down" });
    expect(at(90, 98)).toMatchObject({ text: "Value lower", tone: "down" });
    expect(at(95, 115)).toMatchObject({ text: "Value engulfing", tone: "warn" });
    expect(at(102, 108)).toMatchObject({ text: "Value inside", tone: "neutral" });
    expect(at(100, 110)).toBeUndefined(); // unchanged value has no chip
  });

  it.each([
    [{ paceSpeaking: true, paceClass: "fast", shrinkingPeriods: 0 }, ["Tempo: fast"]],
    [{ paceSpeaking: true, paceClass: "slow", shrinkingPeriods: 1 }, ["Tempo: slow"]],
    [{ paceSpeaking: false, paceClass: "fast", shrinkingPeriods: 0 }, []],
    [{ paceSpeaking: true, paceClass: "normal", shrinkingPeriods: 3 }, ["Tempo slowing: 3 shrinking periods"]],
    [{ paceSpeaking: false, paceClass: "normal", shrinkingPeriods: 2 }, []],
    [
      { paceSpeaking: false, paceClass: "normal", shrinkingPeriods: 1, shrinkFloor: 1 },
      ["Tempo slowing: 1 shrinking period"],
    ],
  ] as const)("tempo %j", (tempo, texts) => {
    expect(tempoChips(tempo).map((c) => c.text)).toEqual(texts);
  });

  it("sums the minutes of the data gaps into one chip", () => {
    const gap = (minutes: number) => ({ fromTime: asEpochMs(0), toTime: asEpochMs(0), minutes });
    expect(dataGapChips([gap(3), gap(5)])).toEqual([
      { id: "data-gap", text: "Data gap: 8 min missing", tone: "warn", tip: chipTips.dataGap },
    ]);
    expect(dataGapChips([])).toEqual([]);
  });

  it("lays the day-character chips out as rows in a fixed order", () => {
    const rows = anomalyRows([
      { id: "tempo-pace", text: "Tempo: fast" },
      { id: "otf-up", text: "One-timeframing up · 2 periods" },
      { id: "inside", text: "Inside day" },
      { id: "anom-ibw", text: "IB 2.1σ narrower than the 8-session norm" },
      { id: "anom-range", text: "Range 250% of the 8-session average" },
      { id: "anom-vaw", text: "Value area 2.6σ wider than the 8-session norm" },
      { id: "anom-volume", text: "Volume 40% of the 8-session average" },
    ]);
    expect(rows).toEqual([
      { label: "Range", value: "250% of the 8-session average" },
      { label: "Volume", value: "40% of the 8-session average" },
      { label: "Value area", value: "2.6σ wider than the 8-session norm" },
      { label: "IB", value: "2.1σ narrower than the 8-session norm" },
      { label: "Inside day", value: "yes" },
      { label: "Tempo", value: "fast" },
    ]);
  });

  it("reads the phase and the cessation level with the profile's own options", () => {
    const profile = testSession([...otf, [102.5, 104, 102.5, 104]]);
    expect(readOptionsOf(profile)).toEqual(phaseInputOf(profile));
    expect(readOptionsOf(profile)).toMatchObject({ rowHeight: 0.25, tickSize: 0.25, ibPeriods: 2 });
    expect(phaseOf(profile)).toEqual(classifyPhase(profile.periods, phaseInputOf(profile)));
    const cessation = cessationOf(profile);
    expect(cessation?.dir).toBe("up");
    expect(cessationText(cessation, 2)).toBe(`Cessation of the Trend Up is currently ${cessation!.price.toFixed(2)}`);
    expect(cessationText({ dir: "down", price: asPrice(4510.25) }, 1)).toBe(
      "Cessation of the Trend Down is currently 4510.3",
    );
    expect(cessationOf(null)).toBeNull();
    expect(cessationText(null, 2)).toBeNull();
  });
});
