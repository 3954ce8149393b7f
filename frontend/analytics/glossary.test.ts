import { describe, expect, it } from "vitest";
import {
  glossary,
  glossaryById,
  glossaryTerms,
  searchGlossary,
  splitTerms,
  structureTermId,
  termIdByText,
  termPattern,
} from "./glossary";

describe("glossary table", () => {
  it("holds 48 entries in category blocks of 22, 20 and 6", () => {
    expect(glossary).toHaveLength(48);
    const runs = glossary.map((e) => e.category);
    expect(runs.slice(0, 22).every((c) => c === "TPO Profile")).toBe(true);
    expect(runs.slice(22, 42).every((c) => c === "Auction process")).toBe(true);
    expect(runs.slice(42).every((c) => c === "House method")).toBe(true);
    expect(glossary[0]!.id).toBe("market-profile");
    expect(glossary[47]!.id).toBe("rth-gap");
  });

  it("has unique kebab-case ids", () => {
    expect(new Set(glossary.map((e) => e.id)).size).toBe(48);
    for (const e of glossary) expect(e.id).toMatch(/^[a-z0-9]+(-[a-z0-9]+)*$/);
    expect(glossaryById.size).toBe(48);
  });

  it.each(glossary.map((e) => [e.id, e] as const))("%s keeps its texts within bounds", (_id, e) => {
    expect(e.short.length).toBeGreaterThanOrEqual(40);
    expect(e.short.length).toBeLessThanOrEqual(185);
    expect(e.long.length).toBeGreaterThanOrEqual(155);
    expect(e.long.length).toBeLessThanOrEqual(583);
  });

  it("keeps the telling texts", () => {
    expect(glossaryById.get("day-type")!.long.endsWith("The type sets expectations for the rest of the session.")).toBe(
      true,
    );
    expect(glossaryById.get("neutral-day")!.short).toBe(
      "A two-sided day that held the Initial Balance, never committing to a direction.",
    );
    expect(glossaryById.get("rth-gap")!.short).toBe(
      "A gap measured on regular hours only: the open vs the prior RTH high (up) or low (down).",
    );
  });

  it("lists 121 texts longest first, 119 of them distinct ignoring case", () => {
    expect(glossaryTerms).toHaveLength(121);
    for (let i = 1; i < glossaryTerms.length; i++)
      expect(glossaryTerms[i - 1]!.text.length).toBeGreaterThanOrEqual(glossaryTerms[i]!.text.length);
    expect(termIdByText.size).toBe(119);
  });

  it("keeps glossary order among texts of equal length", () => {
    const order = new Map(glossary.map((e, i) => [e.id, i]));
    for (let i = 1; i < glossaryTerms.length; i++) {
      const [a, b] = [glossaryTerms[i - 1]!, glossaryTerms[i]!];
      if (a.text.length === b.text.length) expect(order.get(a.id)!).toBeLessThanOrEqual(order.get(b.id)!);
    }
  });

  it("links every term and alias to its own entry", () => {
    for (const e of glossary)
      for (const text of [e.term, ...(e.aliases ?? [])]) {
        expect(termIdByText.get(text.toLowerCase()), text).toBe(e.id);
        expect(splitTerms(text), text).toEqual([{ text, id: e.id }]);
      }
  });

  it("is global and case-insensitive", () => {
    expect(termPattern.flags).toContain("g");
    expect(termPattern.flags).toContain("i");
  });
});

describe("splitTerms", () => {
  const ids = (text: string) =>
    splitTerms(text)
      .map((p) => (p.id ? `[${p.text}:${p.id}]` : p.text))
      .join("");

  it.each([
    ["IB high", "[IB:initial-balance] high"],
    ["VAH holds", "[VAH:vah] holds"],
    ["look above and fail at VAH", "[look above and fail:looks] at [VAH:vah]"],
    ["poc and Value Area", "[poc:poc] and [Value Area:value-area]"],
    ["B-shape day", "[B-shape day:b-shape]"],
    ["B-shape", "[B-shape:b-shape]"],
    ["IB1 held", "IB1 held"],
    ["naked point of control", "[naked point of control:naked-poc]"],
    ["a trend / range-extension day", "a [trend / range-extension:trend-day] day"],
    ["VA.", "[VA:value-area]."],
    ["(POC)", "([POC:poc])"],
    ["éPOC", "é[POC:poc]"],
    ["", ""],
    ["nothing to see", "nothing to see"],
  ])("%j -> %s", (text, want) => {
    expect(ids(text)).toBe(want);
  });

  it("keeps the text's own capitals and joins back to the text", () => {
    const text = "Look Below And Go under the val, then IB and vwap.";
    const pieces = splitTerms(text);
    expect(pieces.map((p) => p.text).join("")).toBe(text);
    expect(pieces[0]).toEqual({ text: "Look Below And Go", id: "looks" });
  });

  it("does not carry state between calls", () => {
    expect(splitTerms("POC")).toEqual([{ text: "POC", id: "poc" }]);
    expect(splitTerms("POC")).toEqual([{ text: "POC", id: "poc" }]);
  });
});

describe("structureTermId", () => {
  it.each([
    ["Buying tail 3 rows", "buying-tail"],
    ["selling tail", "selling-tail"],
    ["Poor high", "poor-reference"],
    ["poor low", "poor-reference"],
    ["Single-print spine", "single-prints"],
    ["single prints 4", "single-prints"],
    ["Naked VPOC 101.25", "naked-poc"],
    ["Inside value", "value-area"],
    ["Open-Drive", null],
  ])("%j -> %s", (label, want) => {
    expect(structureTermId(label)).toBe(want);
  });
});

describe("searchGlossary", () => {
  it("shows every category in order for an empty query", () => {
    expect(searchGlossary("  ").map((c) => [c.category, c.entries.length])).toEqual([
      ["TPO Profile", 22],
      ["Auction process", 20],
      ["House method", 6],
    ]);
  });

  it("finds excess in each category's terms and long texts", () => {
    const found = searchGlossary(" Excess ");
    for (const c of found) for (const e of c.entries) expect(`${e.term} ${e.long}`.toLowerCase()).toContain("excess");
    expect(found.flatMap((c) => c.entries.map((e) => e.id))).toContain("excess");
    expect(found.map((c) => c.category)).toContain("House method");
  });

  it("shows nothing when nothing matches", () => {
    expect(searchGlossary("zzzz")).toEqual([]);
  });
});
