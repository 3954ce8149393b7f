import { describe, expect, it } from "vitest";
import {
  bootKey,
  bootMaxAgeMs,
  encodeBootRecord,
  firstFreeExtraLabel,
  isTabId,
  parseBootPayload,
  type WindowBoot,
} from "./windowRecords";

const now = 1_750_000_000_000;

describe("parseBootPayload", () => {
  const rec = (fields: Record<string, unknown>) => JSON.stringify({ root: "ES", fillDays: 5, at: now, ...fields });
  const cases: [string, string | null, WindowBoot | null][] = [
    ["a plain record", rec({}), { root: "ES", fillDays: 5, at: now }],
    ["a root between blanks, lower case", rec({ root: " es " }), { root: "ES", fillDays: 5, at: now }],
    ["a root of 8 characters", rec({ root: "ABCDEFGH" }), { root: "ABCDEFGH", fillDays: 5, at: now }],
    ["a root of 9 characters", rec({ root: "ABCDEFGHI" }), null],
    ["a blank root", rec({ root: "   " }), null],
    ["a root that is not text", rec({ root: 5 }), null],
    ["fillDays above the cap", rec({ fillDays: 500.7 }), { root: "ES", fillDays: 400, at: now }],
    ["negative fillDays", rec({ fillDays: -3 }), { root: "ES", fillDays: 0, at: now }],
    ["fractional fillDays", rec({ fillDays: 12.9 }), { root: "ES", fillDays: 12, at: now }],
    ["fillDays null", rec({ fillDays: null }), { root: "ES", fillDays: null, at: now }],
    ["fillDays as text", rec({ fillDays: "5" }), null],
    ["fillDays missing", JSON.stringify({ root: "ES", at: now }), null],
    ["written 180 s ago", rec({ at: now - bootMaxAgeMs }), { root: "ES", fillDays: 5, at: now - 180_000 }],
    ["written 181 s ago", rec({ at: now - 181_000 }), null],
    ["written 59 s ahead", rec({ at: now + 59_000 }), { root: "ES", fillDays: 5, at: now + 59_000 }],
    ["written 61 s ahead", rec({ at: now + 61_000 }), null],
    ["at as text", rec({ at: String(now) }), null],
    ["a known source", rec({ source: "rithmic" }), { root: "ES", fillDays: 5, at: now, source: "rithmic" }],
    ["an unknown source", rec({ source: "yahoo" }), null],
    ["a null source", rec({ source: null }), null],
    ["restore true", rec({ restore: true }), { root: "ES", fillDays: 5, at: now, restore: true }],
    ["restore as text is dropped", rec({ restore: "yes" }), { root: "ES", fillDays: 5, at: now }],
    ["no text", null, null],
    ["corrupt JSON", "{", null],
    ["a list", "[1,2]", null],
    ["JSON null", "null", null],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    expect(parseBootPayload(text, now)).toEqual(expected);
  });

  it("reads back what encodeBootRecord wrote", () => {
    expect(parseBootPayload(encodeBootRecord(" nq ", null, now, "ib", true), now)).toEqual({
      root: "NQ",
      fillDays: null,
      at: now,
      source: "ib",
      restore: true,
    });
    expect(JSON.parse(encodeBootRecord("ES", 3, now))).toEqual({ root: "ES", fillDays: 3, at: now });
  });
});

describe("window labels", () => {
  it.each([
    [[], "chart-2"],
    [["chart-2", "chart-4"], "chart-3"],
    [["main", "chart-2", "chart-3"], "chart-4"],
    [["chart-2", "chart-3", "chart-4", "chart-5"], null],
  ] as [string[], string | null][])("first free label over %j is %s", (inUse, expected) => {
    expect(firstFreeExtraLabel(inUse)).toBe(expected);
  });

  it("keys boot records by label and knows tab ids", () => {
    expect(bootKey("tab-3")).toBe("tp:boot:tab-3");
    expect(["main", "tab-1", "tab-12"].every(isTabId)).toBe(true);
    expect(["tab-", "tab-x", "Tab-1", "chart-2", 3].some(isTabId)).toBe(false);
  });
});
