import { describe, expect, it } from "vitest";
import { classifyDayType } from "./dayType";
import { dayTypeShort, emptyGlance, glanceOf, valuePosition } from "./glance";
import { otfChips } from "./statusChips";
import { testSessions, type TestPeriod } from "./testProfiles";

describe("dayTypeShort", () => {
  it.each([
    ["P-shape (short-covering)", "pshape", "P-shape"],
    ["b-shape (liquidation)", "bshape", "b-shape"],
    ["Double-distribution day (elongated)", "double", "2-dist"],
    ["Triple-distribution day", "double", "3-dist"],
    ["Multi-distribution day (4 single-print sets)", "double", "Multi-dist"],
    ["Neutral day (held the IB)", "neutral", "Neutral"],
    ["Balance Day", "balanced", "Balance"],
    ["Range-Extension (down)", "trend", "Range-Ext down"],
    ["Range-Extension (up)", "trend", "Range-Ext up"],
    ["Range-Extension", "trend", "Range-Ext"],
    ["Normal-variation (upward lean)", "normal", "Normal (up)"],
    ["Normal-variation (downward lean)", "normal", "Normal (down)"],
    ["Something else", "other", "Normal"],
  ])("%s (%s) is %s", (text, tag, short) => {
    expect(dayTypeShort(text, tag)).toBe(short);
  });
});

describe("valuePosition", () => {
  const prior = { vah: 110, val: 100, rangeHigh: 115, rangeLow: 95 };

  it.each([
    [116, "above-range", "Above yday range", "up"],
    [115, "above", "Above value", "up"],
    [110.25, "above", "Above value", "up"],
    [110, "inside", "Inside value", "neutral"],
    [100, "inside", "Inside value", "neutral"],
    [99, "below", "Below value", "down"],
    [94, "below-range", "Below yday range", "down"],
  ])("price %d", (price, id, text, tone) => {
    expect(valuePosition(price, prior)).toEqual({ id, text, tone });
  });

  it("is null without a price or the prior's value area", () => {
    expect(valuePosition(NaN, prior)).toBeNull();
    expect(valuePosition(105, { ...prior, vah: NaN })).toBeNull();
    expect(valuePosition(105, null)).toBeNull();
  });
});

describe("glanceOf", () => {
  const yesterday: TestPeriod[] = [
    [100, 104, 99, 103],
    [103, 106, 102, 105],
    [105, 106, 103, 104],
  ];
  const today: TestPeriod[] = [
    [104, 107, 104, 106],
    [106, 108, 105, 107],
    [107, 109, 106, 108],
    [108, 110, 107, 109],
  ];

  it("reads the last session against the one before", () => {
    const profiles = testSessions([yesterday, today]);
    const glance = glanceOf(profiles);
    expect(glance.last).toBe(109);
    expect(glance.changeAbs).toBe(5);
    expect(glance.changePct).toBeCloseTo((5 / 104) * 100, 12);
    expect(glance.valuePos).toEqual({ id: "above-range", text: "Above yday range", tone: "up" });
    const read = classifyDayType(profiles[1], { prior: profiles[0] });
    expect(glance.dayType).toEqual({ text: dayTypeShort(read.dayType, read.dayTypeTag), tag: read.dayTypeTag });
    expect(glance.chips).toEqual(otfChips(profiles[1], profiles[0]));
    expect(glance.chips.length).toBeGreaterThan(0);
  });

  it("uses the previous session with levels when the last one is empty", () => {
    const glance = glanceOf(testSessions([yesterday, null, today, null]));
    expect(glance.last).toBe(109);
    expect(glance.changeAbs).toBe(5);
  });

  it("leaves change and value position empty without a prior session", () => {
    const glance = glanceOf(testSessions([null, today]));
    expect(glance).toMatchObject({ last: 109, changeAbs: null, changePct: null, valuePos: null });
    expect(glance.dayType).not.toBeNull();
    expect(glanceOf(testSessions([null, null]))).toBe(emptyGlance);
    expect(glanceOf([])).toEqual({
      last: null,
      changeAbs: null,
      changePct: null,
      valuePos: null,
      dayType: null,
      chips: [],
    });
  });
});
