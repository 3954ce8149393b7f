// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Keymap } from "../../chart/hotkeys";
import { chartKeyAction, isSliderPress, isTypingTarget, type ChartKeyPress } from "./chartKeys";

const none: Keymap = {};

describe("the chart's key dispatch", () => {
  const cases: [string, ChartKeyPress, boolean, Keymap, string | null][] = [
    ["Ctrl+K toggles the palette", { key: "k", ctrlKey: true }, false, none, "togglePalette"],
    ["Cmd+K in a text field still toggles it", { key: "K", metaKey: true }, true, none, "togglePalette"],
    ["Ctrl+Z in a text field undoes a drawing", { key: "z", ctrlKey: true }, true, none, "undo"],
    ["Cmd+Shift+Z redoes", { key: "Z", metaKey: true, shiftKey: true }, false, none, "redo"],
    ["a plain m in a text field stays text", { key: "m" }, true, none, null],
    ["m switches the view", { key: "m" }, false, none, "toggleView"],
    ["an upper-case M too", { key: "M", shiftKey: true }, false, none, "toggleView"],
    ["Ctrl+M is not the chart's", { key: "m", ctrlKey: true }, false, none, null],
    ["? opens the shortcuts sheet", { key: "?", shiftKey: true }, false, none, "toggleCheatsheet"],
    ["? while typing is text", { key: "?", shiftKey: true }, true, none, null],
    ["R toggles the replay", { key: "r" }, false, none, "toggleReplay"],
    ["P plays or pauses it", { key: "p" }, false, none, "replayPlay"],
    ["Left steps back a period", { key: "ArrowLeft" }, false, none, "prev"],
    ["Shift+Left steps back a minute", { key: "ArrowLeft", shiftKey: true }, false, none, "prevMinute"],
    ["Shift+Right steps forward a minute", { key: "ArrowRight", shiftKey: true }, false, none, "nextMinute"],
    ["[ shows or hides the rail", { key: "[" }, false, none, "toggleRail"],
    ["+ zooms in", { key: "+", shiftKey: true }, false, none, "zoomIn"],
    ["a bare Shift is nothing", { key: "Shift", shiftKey: true }, false, none, null],
    ["a trading key is nothing", { key: "b" }, false, none, null],
    ["a rebound key runs its action", { key: "i" }, false, { zoomIn: "i" }, "zoomIn"],
    ["the old default of a rebound action does nothing", { key: "=" }, false, { zoomIn: "i" }, null],
    ["Shift on a rebound step still steps a minute", { key: "j", shiftKey: true }, false, { prev: "j" }, "prevMinute"],
    ["Alt+M runs a tool bound to it", { key: "m", altKey: true }, false, { "tool:ray": "alt+m" }, "tool:ray"],
  ];
  it.each(cases)("%s", (_name, press, typing, keymap, action) => {
    expect(chartKeyAction(press, typing, keymap)).toBe(action);
  });
});

describe("typing places", () => {
  const make = (html: string) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    return host.firstElementChild!;
  };
  it.each([
    ["a text input", '<input type="text">', true],
    ["a number input", '<input type="number">', true],
    ["an input without a type", "<input>", true],
    ["a text area", "<textarea></textarea>", true],
    ["a selection list", "<select></select>", true],
    ["a check box", '<input type="checkbox">', false],
    ["a button", "<button>Go</button>", false],
    ["a plain element", "<div></div>", false],
  ])("%s: %s", (_name, html, typing) => {
    expect(isTypingTarget(make(html))).toBe(typing);
  });

  it("counts an editable element and nothing that is not an element", () => {
    const div = document.createElement("div");
    div.contentEditable = "true";
    // jsdom does not compute isContentEditable from the attribute.
    Object.defineProperty(div, "isContentEditable", { value: true });
    expect(isTypingTarget(div)).toBe(true);
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});

describe("slider presses", () => {
  const make = (html: string) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    return host.firstElementChild!;
  };
  it.each([
    ["an arrow on a range input", '<input type="range">', "ArrowRight", true],
    ["Home on an element with the slider role", '<div role="slider" tabindex="0"></div>', "Home", true],
    ["a letter on a range input", '<input type="range">', "r", false],
    ["an arrow on a button", "<button>Go</button>", "ArrowLeft", false],
    ["an arrow on a check box", '<input type="checkbox">', "ArrowRight", false],
  ])("%s", (_name, html, key, slider) => {
    expect(isSliderPress(make(html), key)).toBe(slider);
  });
});
