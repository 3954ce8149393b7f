import { describe, expect, it } from "vitest";
import {
  defaultFontStack,
  displayMinuteOf,
  displayZoneOf,
  exchangeMinuteOf,
  fontStackOf,
  timezoneChoiceOf,
} from "./displayChoices";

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

describe("minutes of day in the display zone", () => {
  it.each([
    // exchange minute, display offset, exchange offset, shown
    [570, -240, -240, 570], // New York in summer
    [570, 0, -240, 810], // UTC
    [570, 540, -240, 1350], // Tokyo: 22:30
    [960, 540, -240, 300], // 16:00 ET is 05:00 the next day in Tokyo
    [30, -300, -240, 1410], // Chicago: the day before
  ])("%i ET at display %i / exchange %i shows %i, and an entry of it goes back", (m, display, exchange, shown) => {
    expect(displayMinuteOf(m, display, exchange)).toBe(shown);
    expect(exchangeMinuteOf(shown, display, exchange)).toBe(m);
  });
});
