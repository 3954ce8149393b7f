import { describe, expect, it } from "vitest";
import { adaptStyle, datasetKeyOf, sampleDataset, shortUsDate } from "./chartDefaults";
import type { ProfileStyle } from "./style";
import { adaptColor } from "./themes";

describe("adaptStyle", () => {
  const style: ProfileStyle = {
    cLetter: "#ff0000",
    vaFillColor: "#000000",
    showTpo: true,
    volumes: [{ cHigh: "#ff0000", cellNumberColor: "#ffffff", width: 2 }],
  };

  it("answers the style itself in dark mode", () => {
    expect(adaptStyle(style, "dark")).toBe(style);
  });

  it("turns a red letter colour into its grey in grey mode, volume columns included, once per style and mode", () => {
    const grey = adaptStyle(style, "grey");
    expect(grey.cLetter).toBe("#4c4c4c");
    expect(grey.showTpo).toBe(true);
    expect(grey.volumes![0]).toEqual({ cHigh: "#4c4c4c", cellNumberColor: "#ffffff", width: 2 });
    expect(adaptStyle(style, "grey")).toBe(grey);
    expect(style.cLetter).toBe("#ff0000");
  });

  it("inverts near-neutral colours in light mode and leaves absent ones absent", () => {
    const light = adaptStyle(style, "light");
    expect(light.vaFillColor).toBe("#ffffff");
    expect(light.cLetter).toBe("#ff0000");
    expect(light.volumes![0].cellNumberColor).toBe(adaptColor("#ffffff", "light"));
    expect("cOut" in light).toBe(false);
  });
});

describe("dates and datasets", () => {
  it.each([
    ["2026-03-04", "3/4/26"],
    ["2026-12-31", "12/31/26"],
    ["weird", "weird"],
    ["2026-03", "2026-03"],
  ])("%s is written %s", (key, want) => {
    expect(shortUsDate(key)).toBe(want);
  });

  it("makes the sample dataset of a seed as of the given clock", () => {
    const now = Date.UTC(2026, 5, 18, 15);
    const d = sampleDataset(42, now);
    expect(d.sessions).toHaveLength(26);
    expect(d.name).toBe("Sample · 26 sessions");
    expect(d.instrument).toBe("@ES#");
    expect(d.window).toEqual({ sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: "America/New_York" });
    expect(d.sessions[25].key).toBe("2026-06-18");
    expect(sampleDataset(42, now).sessions[3].bars).toEqual(d.sessions[3].bars);
    expect(datasetKeyOf(d)).toBe("sample:Sample · 26 sessions");
  });
});
