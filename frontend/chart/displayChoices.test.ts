import { describe, expect, it } from "vitest";
import { defaultFontStack, displayZoneOf, fontStackOf, timezoneChoiceOf } from "./displayChoices";

const summer = Date.UTC(2026, 5, 17, 12);
const winter = Date.UTC(2026, 0, 14, 12);
const host = { offset: 60, zone: "Europe/Paris", abbreviation: "GMT+1" };

describe("display time zones", () => {
  it.each([
    ["New York in summer", "et", summer, { zone: "America/New_York", offset: -240, abbreviation: "ET" }],
    ["New York in winter", "et", winter, { zone: "America/New_York", offset: -300, abbreviation: "ET" }],
    ["Sydney in June", "syd", summer, { zone: "Australia/Sydney", offset: 600, abbreviation: "SYD" }],
    ["UTC", "utc", summer, { zone: null, offset: 0, abbreviation: "UTC" }],
    ["the computer's own", "local", summer, { zone: "Europe/Paris", offset: 60, abbreviation: "GMT+1" }],
    ["an unknown id, as local", "mars", summer, { zone: "Europe/Paris", offset: 60, abbreviation: "GMT+1" }],
  ])("%s", (_name, id, instant, zone) => {
    expect(displayZoneOf(id, instant, host)).toEqual(zone);
  });

  it("writes LOCAL for a computer without a zone name", () => {
    expect(displayZoneOf("local", summer, { offset: -120 })).toEqual({
      zone: null,
      offset: -120,
      abbreviation: "LOCAL",
    });
    expect(timezoneChoiceOf(undefined).label).toBe("Local (computer)");
  });
});

describe("reading fonts", () => {
  it.each([
    ["standard", defaultFontStack],
    ["unknown", defaultFontStack],
    ["verdana", `Verdana, Geneva, ${defaultFontStack}`],
    ["atkinson", `'Atkinson Hyperlegible', ${defaultFontStack}`],
  ])("%s", (id, stack) => {
    expect(fontStackOf(id)).toBe(stack);
  });
});
