import { describe, expect, it } from "vitest";
import { levelCardLines } from "./levelLines";

const NOW = Date.UTC(2026, 5, 18, 15, 0);
const DAY = 86_400_000;

describe("levelCardLines", () => {
  it.each([
    [
      "a manual line made an hour ago",
      { source: "manual", kind: "custom", createdAt: NOW - 3_600_000 },
      false,
      ["Your line, added today.", "Edit or remove it in Tools > References."],
    ],
    [
      "made 30 hours ago (one whole day)",
      { source: "manual", kind: "custom", createdAt: NOW - 30 * 3_600_000 },
      false,
      ["Your line, added yesterday.", "Edit or remove it in Tools > References."],
    ],
    [
      "made 5 days ago, shown on the chart",
      { source: "manual", kind: "custom", createdAt: NOW - 5 * DAY },
      true,
      ["Your line, added 5 days ago.", "Drag it to move. The x removes it. Edit it in Tools."],
    ],
    [
      "made in the future",
      { source: "manual", kind: "custom", createdAt: NOW + DAY },
      false,
      ["Your line, added today.", "Edit or remove it in Tools > References."],
    ],
    [
      "without a creation time, with a note",
      { source: "manual", kind: "custom", note: "  watch  " },
      false,
      ["watch", "Your line.", "Edit or remove it in Tools > References."],
    ],
    [
      "a naked POC",
      { source: "auto", kind: "nakedPoc" },
      false,
      ["Naked POC: a prior point of control price has not revisited yet."],
    ],
    ["a prior VAH", { source: "auto", kind: "vah" }, false, ["Prior session value area high."]],
    ["the VWAP line", { source: "auto", kind: "vwap" }, false, ["Volume-weighted average price."]],
    ["an unknown kind, blank note", { source: "auto", kind: "lvn", note: "   " }, false, ["Generated level."]],
  ] as const)("%s", (_name, level, onChart, lines) => {
    expect(levelCardLines(level, NOW, onChart)).toEqual(lines);
  });
});
