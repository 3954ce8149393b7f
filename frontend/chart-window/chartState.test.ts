import { describe, expect, it } from "vitest";
import { startChartGroups } from "./chartState";

describe("chart window start values", () => {
  it.each([
    [null, 0],
    ["1", -1],
    ["", -1],
    ['{"v":1,"data":true}', -1],
  ])("tp:toured %j starts the tour at %d", (toured, step) => {
    expect(startChartGroups({ toured, keymap: null }).dialogs.tourStep).toBe(step);
  });

  it("starts every group at its start value", () => {
    const g = startChartGroups({ toured: null, keymap: null });
    expect(g.camera).toEqual({ n: 0, dir: "reset" });
    expect(g.lookOnly).toEqual({ anchoredVwap: false, anchorPeriod: 1 });
    expect(g.sampleSeed).toBe(42);
    expect(g.priceRange).toBeNull();
    expect(g.replay.startText).toBe("09:30");
    expect(g.drawings.tool).toBe("cursor");
    expect(g.dialogs.connectRibbonDismissed).toBe(false);
    expect(g.dialogs.settingsMessage).toBe("");
  });

  it.each([
    [{ zoomIn: "i", toggleRail: "b", bad: 3 }, { zoomIn: "i" }],
    [[1, 2], {}],
    [null, {}],
  ])("key overrides %j go through the keymap's one reader", (stored, keymap) => {
    expect(startChartGroups({ toured: null, keymap: stored }).smallStores.keymap).toEqual(keymap);
  });
});
