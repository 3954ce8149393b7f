import { describe, expect, it } from "vitest";
import { weakWording } from "./referenceRays";

describe("weak wording", () => {
  it.each<[readonly string[], "high" | "low", string]>([
    [["A", "B"], "high", "Weak A & B Highs"],
    [["C"], "high", "Weak C High"],
    [["A", "B", "C"], "low", "Weak A, B, & C Lows"],
    [["A", "B", "C", "D", "E", "F"], "high", "Weak A, B, C, D, E, & F Highs"],
    [["A", "B", "C", "D", "E", "F", "G", "H"], "high", "Weak ×8 Highs"],
    [["A", "B", "C", "D", "E", "F", "G"], "low", "Weak ×7 Lows"],
  ])("%j %s reads %j", (periods, side, want) => {
    expect(weakWording(periods, side)).toBe(want);
  });
});
