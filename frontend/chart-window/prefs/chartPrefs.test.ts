import { describe, expect, it } from "vitest";
import { allOffPrefs, defaultPrefs, featureToggleKeys, globalPrefKeys, readingPrefKeys } from "./chartPrefs";

describe("chart preference defaults", () => {
  it("holds 172 keys, three profile sets in order, and the first-start display", () => {
    expect(Object.keys(defaultPrefs)).toHaveLength(172);
    expect(defaultPrefs.profileSets.map((s) => [s.id, s.name, s.sessionStart, s.sessionEnd])).toEqual([
      ["set:1782128700838", "ON", 960, 570],
      ["rth", "RTH", 570, 960],
      ["set:1782169498064", "RTH Current Session", 570, 960],
    ]);
    expect(defaultPrefs.display).toMatchObject({ tickMult: 2, priceAxisScale: 1.5, dateAxis: "top" });
    expect("cum2Dock" in defaultPrefs).toBe(false);
    expect((defaultPrefs as Record<string, unknown>).cumDock).toBe("left");
    expect(Object.isFrozen(defaultPrefs.profileSets[0].style)).toBe(true);
  });

  it("turns exactly the fourteen feature switches off in the all-off record", () => {
    expect(featureToggleKeys).toHaveLength(14);
    const off = allOffPrefs as Record<string, unknown>;
    const on = defaultPrefs as Record<string, unknown>;
    for (const k of featureToggleKeys) expect(off[k]).toBe(false);
    const changed = Object.keys(on).filter((k) => on[k] !== off[k]);
    expect(changed.every((k) => (featureToggleKeys as readonly string[]).includes(k))).toBe(true);
    expect(Object.keys(off)).toHaveLength(172);
  });

  it("lists the installation's keys and the reading keys", () => {
    expect(globalPrefKeys).toHaveLength(26);
    expect(globalPrefKeys.at(-1)).toBe("timezone");
    expect(readingPrefKeys).toEqual(["readingFont", "readingZoom", "crowsNestZoom", "readingTracking"]);
  });
});
