import { describe, expect, it } from "vitest";
import { showExpanded } from "./profileSetRules";

describe("showExpanded", () => {
  it.each([
    ["an override wins over a hidden style", false, 2, 5, true, true],
    ["an override wins over the recent days", true, 2, 0, false, false],
    ["a style that hides it", false, 0, 0, undefined, false],
    ["every day when recentN is 0", true, 0, 30, undefined, true],
    ["every day when recentN is absent", true, undefined, 30, undefined, true],
    ["a day inside the recent days", true, 2, 1, undefined, true],
    ["a day past the recent days", true, 2, 2, undefined, false],
  ])("%s", (_name, setShowExpanded, recentN, daysAgo, override, want) => {
    expect(showExpanded({ setShowExpanded, recentN, daysAgo, override })).toBe(want);
  });
});
