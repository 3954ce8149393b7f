import { describe, expect, it } from "vitest";
import {
  addComposite,
  compositeLimitText,
  compositeRangeLabel,
  compositeRangeOf,
  editComposite,
  normalizeCompositeExtras,
  periodStartOf,
  removeComposite,
  type CompositeRangePrefs,
} from "./compositeRanges";

describe("the keys a composite covers", () => {
  it.each([
    // Wednesday 2026-06-17: its week starts on Sunday the 14th.
    ["week", { mode: "week", start: "", end: "" }, { lo: "2026-06-14", hi: "2026-06-17" }],
    ["month", { mode: "month", start: "2026-01-01", end: "" }, { lo: "2026-06-01", hi: "2026-06-17" }],
    ["year", { mode: "year", start: "", end: "" }, { lo: "2026-01-01", hi: "2026-06-17" }],
    ["custom, both ends empty", { mode: "custom", start: "", end: "" }, { lo: "2026-05-01", hi: "2026-06-17" }],
    [
      "custom dates",
      { mode: "custom", start: "2026-05-04", end: "2026-05-08" },
      { lo: "2026-05-04", hi: "2026-05-08" },
    ],
  ] as const)("%s", (_name, entry, covered) => {
    expect(compositeRangeOf(entry, "2026-05-01", "2026-06-17")).toEqual(covered);
  });

  it("falls back to the custom dates while no session is known", () => {
    expect(compositeRangeOf({ mode: "week", start: "", end: "" }, undefined, undefined)).toEqual({
      lo: undefined,
      hi: undefined,
    });
    expect(periodStartOf("2026-01-01", "week")).toBe("2025-12-28");
  });

  it.each([
    ["one week", "2026-03-02", "2026-03-06", 5, "3/2–3/6 · 5d"],
    ["one day", "2026-03-02", "2026-03-02", 1, "3/2 · 1d"],
    ["across a new year", "2025-12-29", "2026-01-02", 4, "12/29/25–1/2/26 · 4d"],
  ])("labels %s", (_name, lo, hi, n, label) => {
    expect(compositeRangeLabel(lo, hi, n)).toBe(label);
  });

  it("reads stored extras: records only, unknown modes as custom, bad dates empty, at most seven", () => {
    const stored = [{ mode: "week", start: "x", end: "2026-01-02" }, 3, { mode: "decade" }, ...Array(9).fill({})];
    const read = normalizeCompositeExtras(stored);
    expect(read).toHaveLength(7);
    expect(read[0]).toEqual({ mode: "week", start: "", end: "2026-01-02" });
    expect(read[1]).toEqual({ mode: "custom", start: "", end: "" });
    expect(normalizeCompositeExtras("nope")).toEqual([]);
  });
});

describe("adding, editing and removing composites", () => {
  const prefs = (extras: CompositeRangePrefs["compositeExtras"]): CompositeRangePrefs => ({
    compositeRangeMode: "week",
    compositeStartDate: "",
    compositeEndDate: "",
    compositeExtras: extras,
  });
  const a = { mode: "custom", start: "2026-05-01", end: "2026-05-29" } as const;
  const b = { mode: "month", start: "", end: "" } as const;

  it("removing the main composite with two extras: the first extra becomes main and one extra remains", () => {
    expect(removeComposite(prefs([a, b]), 0)).toEqual({
      compositeRangeMode: "custom",
      compositeStartDate: "2026-05-01",
      compositeEndDate: "2026-05-29",
      compositeExtras: [b],
    });
    expect(removeComposite(prefs([]), 0)).toBeNull();
    expect(removeComposite(prefs([a, b]), 2)).toEqual({ compositeExtras: [a] });
    expect(removeComposite(prefs([a, b]), 3)).toBeNull();
  });

  it("adds a custom composite over the last range's keys, and none beyond eight", () => {
    expect(addComposite(prefs([a]), { lo: "2026-06-14", hi: "2026-06-17" })).toEqual({
      compositeExtras: [a, { mode: "custom", start: "2026-06-14", end: "2026-06-17" }],
    });
    expect(addComposite(prefs(Array(7).fill(a)), { lo: "x", hi: "y" })).toBeNull();
    expect(compositeLimitText()).toBe("The chart holds at most 8 composites.");
  });

  it("merges an edit into the main fields or into the extra", () => {
    expect(editComposite(prefs([a]), 0, { mode: "year" })).toEqual({ compositeRangeMode: "year" });
    expect(editComposite(prefs([a]), 1, { end: "2026-05-22" })).toEqual({
      compositeExtras: [{ ...a, end: "2026-05-22" }],
    });
    expect(editComposite(prefs([a]), 2, { end: "2026-05-22" })).toBeNull();
  });
});
