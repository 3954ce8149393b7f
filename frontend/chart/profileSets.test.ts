import { describe, expect, it } from "vitest";
import {
  addedSetName,
  addOvernightSet,
  addProfileSet,
  addSetButtonName,
  applyColorMode,
  colorSetShades,
  dateGroupOf,
  defaultProfileSets,
  defaultSetStyle,
  displaySummary,
  duplicateSet,
  loadProfileSet,
  moveProfileSet,
  removeProfileSet,
  sessionPresets,
  setProfileSetSpan,
  showsDateGroup,
  stampSetColor,
  updateProfileSetStyle,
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
    // The written record never carries the mode: letter colours set in the editor survive a restart.
    [undefined, "#111111", "#ff0000"],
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
    expect(set.style.cLetter).toBe("#123456");
    expect(
      loadProfileSet({ ...stored, style: { colorMode: "theme", cLetter: "#123456" } }).style.cLetter,
    ).toBeUndefined();
  });

  it("has one RTH set when nothing is stored", () => {
    expect(defaultProfileSets.map((s) => [s.id, s.name, s.color, s.sessionStart, s.sessionEnd])).toEqual([
      ["rth", "RTH", "#3a86ff", 570, 960],
    ]);
  });
});

describe("operations on the set list", () => {
  const ms = 1_782_128_700_838;

  it("two adds in one millisecond take the next free ids", () => {
    const once = addProfileSet(defaultProfileSets, "overnight", "blue", "day", ms);
    const twice = addProfileSet(once, "european", "green", "week", ms);
    expect(twice.slice(1).map((s) => s.id)).toEqual([`set:${ms}`, `set:${ms + 1}`]);
    expect(twice.slice(1).map((s) => s.name)).toEqual(["Overnight", "Weekly European"]);
    expect(twice[2].span).toBe("week");
    expect(once[1]).not.toHaveProperty("span");
  });

  it("adds a custom set named by its place, and nothing beyond eight sets", () => {
    const custom = addProfileSet(defaultProfileSets, "custom", "red", "day", ms);
    expect(custom[1].name).toBe("Set 2");
    let full = defaultProfileSets;
    for (let i = 0; i < 10; i++) full = addProfileSet(full, "rth", "red", "day", ms);
    expect(full).toHaveLength(8);
  });

  it("duplicates next to the original with a fresh id and keeps one set at least", () => {
    const two = addProfileSet(defaultProfileSets, "overnight", "blue", "day", ms);
    const draws = [0.5, 0.5, 0.25];
    const copied = duplicateSet([...two, { ...two[0], id: `set:${ms}:500000` }], two[0].id, ms, () => draws.shift()!);
    expect(copied[1]).toMatchObject({ id: `set:${ms}:250000`, name: `${two[0].name} (copy)` });
    expect(removeProfileSet(defaultProfileSets, defaultProfileSets[0].id)).toBe(defaultProfileSets);
    expect(removeProfileSet(two, two[0].id).map((s) => s.id)).toEqual([two[1].id]);
    expect(moveProfileSet(two, two[1].id, -1).map((s) => s.id)).toEqual([two[1].id, two[0].id]);
    expect(moveProfileSet(two, two[1].id, 1)).toBe(two);
  });

  it("the overnight command adds, turns on, or reports the overnight set", () => {
    const added = addOvernightSet(defaultProfileSets, ms);
    expect(added.toast.message).toBe("Overnight profile added. Style it in Profile sets.");
    const off = added.sets.map((s) => (s.sessionStart === 960 ? { ...s, enabled: false } : s));
    const on = addOvernightSet(off, ms);
    expect(on.sets.every((s) => s.enabled)).toBe(true);
    expect(addOvernightSet(on.sets, ms).toast.tone).toBe("info");
  });
});

describe("names and summaries", () => {
  const preset = (id: string) => sessionPresets.find((p) => p.id === id)!;

  it.each([
    ["custom", "day", 2, "Set 3"],
    ["custom", "week", 0, "Weekly Set 1"],
    ["fullday", "week", 4, "Weekly Full day"],
    ["rth", "day", 0, "RTH"],
    ["overnight", "year", 1, "Yearly Overnight"],
  ] as const)("a %s %s set added after %i sets is named %s", (id, span, count, name) => {
    expect(addedSetName(preset(id), span, count)).toBe(name);
  });

  it("labels the add button like the name, with Custom for the custom preset", () => {
    expect(addSetButtonName("custom", "month")).toBe("Monthly Custom");
    expect(addSetButtonName("nope", "day")).toBe("RTH");
  });

  it.each([
    [undefined, "All"],
    [{}, "All"],
    [{ today: false, yesterday: false, thisWeek: false, thisMonth: false, everythingElse: false }, "None"],
    [{ everythingElse: false }, "Today, Yest, Week, Month"],
    [{ today: false, thisWeek: false, thisMonth: false }, "Yest, Else"],
  ])("display %j reads %s", (display, text) => {
    expect(displaySummary(display)).toBe(text);
  });
});

describe("set edits of the style panel and the span list", () => {
  const ms = 1_782_128_700_838;
  const two = addProfileSet(defaultProfileSets, "fullday", "pink", "week", ms);

  it("a style patch with an undefined value removes that key", () => {
    const painted = updateProfileSetStyle(two, "rth", { cLetter: "#123456", vpocColor: "#654321" });
    const back = updateProfileSetStyle(painted, "rth", { cLetter: undefined });
    expect(back[0].style).not.toHaveProperty("cLetter");
    expect(back[0].style.vpocColor).toBe("#654321");
    expect(back[1]).toBe(two[1]);
  });

  it("choosing Day removes the span; another span sets it", () => {
    const day = setProfileSetSpan(two, two[1].id, "day");
    expect(day[1]).not.toHaveProperty("span");
    expect(setProfileSetSpan(day, "rth", "month")[0].span).toBe("month");
    expect(setProfileSetSpan(two, "missing", "day")).toBe(two);
  });
});
