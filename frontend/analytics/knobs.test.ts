import { describe, expect, it } from "vitest";
import { calibrationKey, knobTable, liqKnobsOf, readCalibration, readKnobsOf, tempoKnobsOf } from "./knobs";

describe("calibration", () => {
  it.each([
    ["missing", null],
    ["a list", [1, 2]],
    ["a number", 5],
    ["a stored liquidation knob", { "liq.baselineMin": 30 }],
  ])("%s gives the empty record (the knob table lists no knob)", (_name, stored) => {
    expect(knobTable).toEqual([]);
    expect(readCalibration((key) => (key === calibrationKey ? stored : null))).toEqual({});
  });

  it("keeps finite numbers of listed knobs, clamped to their bounds", () => {
    const table = [
      { id: "liq.baselineMin", min: 5, max: 60 },
      { id: "tempo.windowMin", min: 1, max: 30 },
      { id: "read.evidenceLetters", min: 0, max: 10 },
    ];
    const stored = { "liq.baselineMin": 90, "tempo.windowMin": Number.NaN, "read.evidenceLetters": 3, other: 1 };
    expect(readCalibration(() => stored, table)).toEqual({ "liq.baselineMin": 60, "read.evidenceLetters": 3 });
    expect(
      readCalibration(() => {
        throw new Error("storage refused");
      }, table),
    ).toEqual({});
  });
});

describe("knob readers", () => {
  it("leave absent knobs absent", () => {
    expect(liqKnobsOf({})).toEqual({});
    expect(tempoKnobsOf({})).toEqual({});
    expect(readKnobsOf({})).toEqual({});
  });

  it("copy their own ids into option fields", () => {
    const values = {
      "liq.haltMin": 7,
      "tempo.shrinkMin": 4,
      "read.singlesFreshTpo": 3,
      "read.pushawayLetters": 5,
      "liq.unknown": 1,
    };
    expect(liqKnobsOf(values)).toEqual({ haltMin: 7 });
    expect(tempoKnobsOf(values)).toEqual({ shrinkMin: 4 });
    expect(readKnobsOf(values)).toEqual({ singlesFreshTpo: 3, pushawayLetters: 5 });
  });
});
