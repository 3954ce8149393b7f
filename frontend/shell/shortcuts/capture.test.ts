import { describe, expect, it } from "vitest";
import type { KeyPress, Keymap } from "../../chart/hotkeys";
import { captureStep, type CaptureStep } from "./capture";

describe("captureStep", () => {
  const map: Keymap = { zoomIn: "i", "tool:pen": "q" };
  const cases: [string, KeyPress, string, CaptureStep][] = [
    ["Escape cancels", { key: "Escape" }, "zoomIn", { kind: "cancel" }],
    [
      "Backspace restores the defaults",
      { key: "Backspace" },
      "zoomIn",
      { kind: "change", keymap: { "tool:pen": "q" } },
    ],
    ["Delete leaves a tool without a key", { key: "Delete" }, "tool:pen", { kind: "change", keymap: { zoomIn: "i" } }],
    [
      "Ctrl+K is a system combo",
      { key: "k", ctrlKey: true },
      "zoomIn",
      { kind: "refuse", text: "Cmd/Ctrl combos are reserved for system shortcuts." },
    ],
    [
      "Cmd+Z too",
      { key: "z", metaKey: true },
      "tool:ray",
      { kind: "refuse", text: "Cmd/Ctrl combos are reserved for system shortcuts." },
    ],
    ["Control pressed alone is ignored", { key: "Control", ctrlKey: true }, "zoomIn", { kind: "ignore" }],
    ["Shift pressed alone is ignored", { key: "Shift" }, "zoomIn", { kind: "ignore" }],
    ["a dead key is ignored", { key: "Dead" }, "zoomIn", { kind: "ignore" }],
    ["the first default drops the entry", { key: "+" }, "zoomIn", { kind: "change", keymap: { "tool:pen": "q" } }],
    [
      "the second default is stored",
      { key: "=" },
      "zoomIn",
      { kind: "change", keymap: { zoomIn: "=", "tool:pen": "q" } },
    ],
    [
      "Alt+Q is stored as alt+q",
      { key: "q", altKey: true },
      "tool:ray",
      { kind: "change", keymap: { zoomIn: "i", "tool:pen": "q", "tool:ray": "alt+q" } },
    ],
    [
      "a trading key is refused",
      { key: "b" },
      "tool:ray",
      { kind: "refuse", text: '"B" is a trading hotkey. Pick another key.' },
    ],
    [
      "a key in use is refused",
      { key: "q" },
      "tool:ray",
      { kind: "refuse", text: '"Q" is already used by Quill (freehand). Clear that one first, or pick another key.' },
    ],
  ];
  it.each(cases)("%s", (_name, press, id, step) => {
    expect(captureStep(press, id, map)).toEqual(step);
  });

  it("never changes the map it was given", () => {
    const given: Keymap = { zoomIn: "i" };
    captureStep({ key: "Backspace" }, "zoomIn", given);
    captureStep({ key: "g" }, "toggleVwap", given);
    expect(given).toEqual({ zoomIn: "i" });
  });
});
