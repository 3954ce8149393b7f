import { describe, expect, it } from "vitest";
import {
  actionForKey,
  bindKey,
  clearBinding,
  hotkeyActions,
  keyDisplayName,
  keyFromEvent,
  keysForAction,
  parseKeymap,
  validateKeyBinding,
  type KeyPress,
  type Keymap,
} from "./hotkeys";

describe("hotkeyActions", () => {
  it("lists the chart's eleven actions, then one per drawing tool ending with measure", () => {
    const ids = hotkeyActions.map((a) => a.id);
    expect(ids.slice(0, 11)).toEqual([
      "toggleView",
      "toggleReplay",
      "replayPlay",
      "toggleVwap",
      "toggleRail",
      "toggleInsights",
      "zoomIn",
      "zoomOut",
      "resetZoom",
      "prev",
      "next",
    ]);
    expect(ids.slice(11, 13)).toEqual(["tool:cursor", "tool:trendline"]);
    expect(ids.at(-1)).toBe("tool:measure");
    expect(hotkeyActions).toHaveLength(30);
    expect(hotkeyActions.filter((a) => a.group === "tool").every((a) => a.def.length === 0)).toBe(true);
    expect(hotkeyActions.find((a) => a.id === "tool:pen")?.label).toBe("Quill (freehand)");
    expect(hotkeyActions.find((a) => a.id === "tool:measure")?.label).toBe("Measure");
  });
});

describe("keyFromEvent", () => {
  const cases: [string, KeyPress, string | null][] = [
    ["a letter in lower case", { key: "M" }, "m"],
    ["an arrow", { key: "ArrowLeft" }, "arrowleft"],
    ["the space bar", { key: " " }, " "],
    ["Alt in front", { key: "q", altKey: true }, "alt+q"],
    ["a shifted symbol as typed", { key: "+" }, "+"],
    ["Shift alone", { key: "Shift" }, null],
    ["Alt alone", { key: "Alt", altKey: true }, null],
    ["Control alone", { key: "Control", ctrlKey: true }, null],
    ["Meta alone", { key: "Meta", metaKey: true }, null],
    ["a dead key", { key: "Dead" }, null],
    ["Ctrl held", { key: "k", ctrlKey: true }, null],
    ["Cmd held", { key: "z", metaKey: true }, null],
  ];
  it.each(cases)("%s", (_name, press, key) => {
    expect(keyFromEvent(press)).toBe(key);
  });
});

describe("keyDisplayName", () => {
  const cases: [string, string][] = [
    ["arrowleft", "←"],
    ["arrowright", "→"],
    ["arrowup", "↑"],
    ["arrowdown", "↓"],
    [" ", "Space"],
    ["pageup", "PgUp"],
    ["pagedown", "PgDn"],
    ["home", "Home"],
    ["end", "End"],
    ["m", "M"],
    ["[", "["],
    ["escape", "Escape"],
    ["f2", "F2"],
    ["alt+q", "Alt Q"],
    ["alt+arrowup", "Alt ↑"],
    ["alt+ ", "Alt Space"],
  ];
  it.each(cases)("%j shows as %j", (key, shown) => {
    expect(keyDisplayName(key)).toBe(shown);
  });
});

describe("keys and actions under a keymap", () => {
  it("uses the defaults without an entry and only the entry with one", () => {
    expect(keysForAction("zoomIn", {})).toEqual(["+", "="]);
    const map: Keymap = { zoomIn: "i" };
    expect(keysForAction("zoomIn", map)).toEqual(["i"]);
    expect(actionForKey("+", map)).toBeNull();
    expect(actionForKey("=", map)).toBeNull();
    expect(actionForKey("i", map)).toBe("zoomIn");
    expect(keysForAction("tool:pen", {})).toEqual([]);
    expect(keysForAction("nothing", {})).toEqual([]);
    expect(keysForAction("constructor", {})).toEqual([]);
  });

  it("gives a key shared by two actions to the first in table order", () => {
    expect(actionForKey("q", { "tool:ray": "q", "tool:pen": "q" })).toBe("tool:ray");
  });
});

describe("validateKeyBinding", () => {
  const cases: [string, string, string, Keymap, string | null][] = [
    [
      "another action's default is already used",
      "m",
      "toggleReplay",
      {},
      '"M" is already used by Toggle multi / composite view. Clear that one first, or pick another key.',
    ],
    [
      "a chart default stays off limits to a tool after the chart action moved",
      "m",
      "tool:pen",
      { toggleView: "g" },
      '"M" is the chart\'s own key for Toggle multi / composite view. Pick another key.',
    ],
    ["Alt+M is free for a tool", "alt+m", "tool:pen", {}, null],
    ["a trading key", "b", "toggleVwap", {}, '"B" is a trading hotkey. Pick another key.'],
    ["a trading key for a tool", "b", "tool:rect", {}, '"B" is a trading hotkey. Pick another key.'],
    ["the space bar is reserved", " ", "tool:text", {}, '"Space" is reserved.'],
    ["Escape is reserved", "escape", "zoomIn", {}, '"Escape" is reserved.'],
    ["? is reserved before anything else", "?", "tool:note", {}, '"?" is reserved.'],
    [
      "a key another tool took",
      "q",
      "tool:ray",
      { "tool:pen": "q" },
      '"Q" is already used by Quill (freehand). Clear that one first, or pick another key.',
    ],
    ["an action's own default again", "arrowleft", "prev", { prev: "h" }, null],
    ["a moved action's old default is free for a chart action", "m", "toggleReplay", { toggleView: "g" }, null],
    ["a free key", "g", "toggleVwap", {}, null],
  ];
  it.each(cases)("%s", (_name, key, id, map, text) => {
    expect(validateKeyBinding(key, id, map)).toBe(text);
  });
});

describe("bindKey and clearBinding", () => {
  it("stores a new key, and removes the entry for the first default key", () => {
    const start: Keymap = { prev: "h" };
    expect(bindKey(start, "prev", "arrowleft")).toEqual({});
    expect(bindKey(start, "zoomIn", "+")).toEqual({ prev: "h" });
    expect(bindKey(start, "zoomIn", "=")).toEqual({ prev: "h", zoomIn: "=" });
    expect(bindKey(start, "tool:pen", "alt+q")).toEqual({ prev: "h", "tool:pen": "alt+q" });
    expect(clearBinding(start, "prev")).toEqual({});
    expect(start).toEqual({ prev: "h" });
  });
});

describe("parseKeymap", () => {
  const cases: [string, unknown, Keymap][] = [
    ["nothing stored", null, {}],
    ["a list", ["m"], {}],
    ["a text", "m", {}],
    ["entries that are not texts are dropped", { zoomIn: "i", prev: 3, next: "" }, { zoomIn: "i" }],
    [
      "trading keys are never bound from a file",
      { zoomIn: "b", zoomOut: ",", resetZoom: ".", "tool:pen": "x", prev: "h" },
      { prev: "h" },
    ],
    [
      "reserved keys are dropped",
      { toggleView: " ", toggleReplay: "escape", "tool:ray": "delete", next: "?", "tool:text": "alt+t" },
      { "tool:text": "alt+t" },
    ],
    [
      "unknown actions are dropped",
      { palette: "ctrl+p", "tool:laser": "q", "toggle-rail": "[", toggleRail: "\\" },
      { toggleRail: "\\" },
    ],
    ["an inherited name is no action", JSON.parse('{"__proto__": "q", "constructor": "w"}'), {}],
  ];
  it.each(cases)("%s", (_name, stored, map) => {
    expect(parseKeymap(stored)).toEqual(map);
  });
});
