import { describe, expect, it } from "vitest";
import {
  applyColorMode,
  colorSetShades,
  dateGroupOf,
  defaultProfileSets,
  defaultSetStyle,
  loadProfileSet,
  showsDateGroup,
  stampSetColor,
  type ProfileSet,
} from "./profileSets";

describe("date groups", () => {
  it.each([
    [-1, "today"],
    [0, "today"],
    [1, "yesterday"],
    [2, "thisWeek"],
    [4, "thisWeek"],
    [5, "thisMonth"],
    [21, "thisMonth"],
    [22, "everythingElse"],
    [29, "everythingElse"],
  ])("age %s is %s", (age, group) => {
    expect(dateGroupOf(age)).toBe(group);
  });

  it("shows a group whose key is missing", () => {
    expect(showsDateGroup({ today: true }, "thisMonth")).toBe(true);
    expect(showsDateGroup({ thisMonth: false }, "thisMonth")).toBe(false);
    expect(showsDateGroup(undefined, "today")).toBe(true);
  });
});

describe("set colours", () => {
  it("shades a colour 45 % and 78 % of the way to white", () => {
    expect(colorSetShades("#FF0000")).toEqual({ high: "#ff0000", mid: "#ff7373", low: "#ffc7c7" });
    expect(colorSetShades("#f00")).toBeNull();
  });

  it("stamps the set colour on the value area, the POC lines and every tier", () => {
    const s = stampSetColor({ cLetter: "#111111", volumes: [{ cHigh: "#000000", width: 2 }] }, "#2f6fdf");
    const shades = colorSetShades("#2f6fdf")!;
    expect(s).toMatchObject({ vaEdgeColor: "#2f6fdf", vaFillColor: "#2f6fdf", vpocColor: "#2f6fdf" });
    expect(s).toMatchObject({
      tpocLineColor: "#2f6fdf",
      cVolMid: shades.mid,
      cTpoLow: shades.low,
      cDataHigh: shades.high,
    });
    expect(s.volumes).toEqual([{ cHigh: shades.high, cMid: shades.mid, cLow: shades.low, width: 2 }]);
    expect(s.cLetter).toBe("#111111");
  });

  it.each([
    ["custom", "#111111", "#ff0000"],
    ["set", undefined, "#00c853"],
    [undefined, undefined, "#ff0000"],
    ["anything", undefined, "#ff0000"],
  ])("colorMode %s keeps letter colour %s and high tier %s", (mode, letter, high) => {
    const out = applyColorMode(
      { colorMode: mode, cLetter: "#111111", cSingle: "#222222", cVolHigh: "#ff0000" },
      "#00c853",
    );
    expect(out.cLetter).toBe(letter);
    expect(out.cVolHigh).toBe(high);
    expect("colorMode" in out).toBe(false);
    if (letter === undefined) expect(out.cSingle).toBeUndefined();
  });
});

describe("loading a stored set", () => {
  it("shows every date group without `display` and lays the style over the default set style", () => {
    const stored = {
      id: "x",
      name: "X",
      enabled: true,
      color: "#00c853",
      sessionStart: 1,
      sessionEnd: 2,
    } as ProfileSet;
    const set = loadProfileSet({ ...stored, style: { showData: true, cLetter: "#123456" } });
    expect(set.display).toEqual({
      today: true,
      yesterday: true,
      thisWeek: true,
      thisMonth: true,
      everythingElse: true,
    });
    expect(set.style).toMatchObject({ ...defaultSetStyle, showData: true });
    expect(set.style.cLetter).toBeUndefined();
  });

  it("has one RTH set when nothing is stored", () => {
    expect(defaultProfileSets.map((s) => [s.id, s.name, s.color, s.sessionStart, s.sessionEnd])).toEqual([
      ["rth", "RTH", "#3a86ff", 570, 960],
    ]);
  });
});
