import { describe, expect, it } from "vitest";
import {
  autoCenterReading,
  isSectionOpen,
  periodsText,
  railFolds,
  replayStartMinute,
  roomRightText,
  shownRailGroup,
  squeezePercentOf,
  tickValueLine,
  todayUtcKey,
  vScaleOfSqueeze,
  withSectionOpen,
} from "./railRules";
import { typedMinute } from "./RailControls";

describe("replay start time", () => {
  it.each([
    ["9:30", 570],
    ["09:30", 570],
    [" 09:30 ", 570],
    ["0:00", 0],
    ["25:10", 1439],
    ["9:3", null],
    ["0930", null],
    ["9.30", null],
    ["", null],
    ["123:00", null],
  ])("%j starts at %s", (text, minute) => expect(replayStartMinute(text)).toBe(minute));
});

describe("vertical squeeze", () => {
  it.each([
    [0, 1],
    [5, 0.95],
    [35, 0.65],
    [70, 0.3],
  ])("%i %% stores vScale %s and reads back", (pct, vScale) => {
    expect(vScaleOfSqueeze(pct)).toBe(vScale);
    expect(squeezePercentOf(vScaleOfSqueeze(pct))).toBe(pct);
  });

  it("an absent vScale reads 0 %", () => expect(squeezePercentOf(undefined)).toBe(0));
});

describe("auto-centre readings", () => {
  it.each([
    [0, "high (room below)"],
    [0.4, "high (room below)"],
    // Three slider steps of 0.05 from 0.25 land just off 0.4.
    [0.25 + 0.05 + 0.05 + 0.05, "high (room below)"],
    [0.45, "centered"],
    [0.5, "centered"],
    [0.55, "centered"],
    [0.7 - 0.05 - 0.05, "low (room above)"],
    [0.6, "low (room above)"],
    [1, "low (room above)"],
  ])("bias %s reads %s", (bias, text) => expect(autoCenterReading(bias)).toBe(text));

  it("shows the room to the right in whole percent", () => {
    expect(roomRightText(0.12)).toBe("12%");
    expect(roomRightText(0.005)).toBe("1%");
  });
});

describe("small texts", () => {
  it.each([
    [1, 0.25, 2, "1 tick = $0.25 / letter"],
    [2, 0.25, 2, "2 ticks = $0.50 / letter"],
    [8, 0.03125, 5, "8 ticks = $0.25000 / letter"],
  ])("%i ticks of %s", (n, tick, precision, text) => expect(tickValueLine(n, tick, precision)).toBe(text));

  it("counts periods", () => {
    expect(periodsText(1)).toBe("1 period");
    expect(periodsText(3)).toBe("3 periods");
  });

  it("unchecking End = current writes the UTC date, which east of UTC just after midnight is the day before", () => {
    // 00:30 on 3 March in Tokyo is 15:30 on 2 March UTC.
    expect(todayUtcKey(Date.UTC(2026, 2, 2, 15, 30))).toBe("2026-03-02");
  });
});

describe("folds and tabs", () => {
  it("a section without an entry takes its own default; an entry wins", () => {
    expect(isSectionOpen({}, railFolds.view)).toBe(true);
    expect(isSectionOpen({}, railFolds.profileSets)).toBe(false);
    expect(isSectionOpen({ View: false }, railFolds.view)).toBe(false);
    // The crosshair section keeps its fold under its own key.
    expect(withSectionOpen({ View: false }, railFolds.crosshair, true)).toEqual({
      View: false,
      "Synced crosshair": true,
    });
  });

  it("a stored tab the rail does not have shows the first", () => {
    expect(shownRailGroup("style", ["chart", "style"])).toBe("style");
    expect(shownRailGroup("data", ["chart", "style"])).toBe("chart");
  });

  it.each([
    ["9:05", 545],
    ["23:59", 1439],
    ["24:00", null],
    ["12:60", null],
    ["12:3", null],
  ])("a typed time %j is minute %s", (text, minute) => expect(typedMinute(text)).toBe(minute));
});
