import { describe, expect, it } from "vitest";
import type { LevelLine } from "../../analytics/levelLines";
import {
  HeldPruner,
  exportLevelSet,
  levelExportMessage,
  levelImportMessage,
  levelSetFileName,
  mergeByKey,
  refKey,
  mergeLevelSet,
  parseLevelSet,
  pruneRepairedHeld,
  renameVirginVpoc,
  type HeldBar,
  type HeldReference,
  type LevelSet,
  type ManualZone,
} from "./levelSets";

const NOW = Date.UTC(2026, 0, 6, 15);

function line(price: number, label = "L", over: Partial<LevelLine> = {}): LevelLine {
  return {
    id: `m:${price}`,
    price,
    label,
    color: "#112233",
    style: "solid",
    source: "manual",
    kind: "custom",
    ...over,
  };
}

function fileOf(lines: unknown[], zones: unknown[] = [], over: Record<string, unknown> = {}): string {
  return JSON.stringify({ format: "vellamont-levels@1", symbol: "ES", exportedAt: "x", lines, zones, ...over });
}

function parsed(text: string): LevelSet {
  const r = parseLevelSet(text);
  if (!r.ok) throw new Error(r.error);
  return r.set;
}

describe("export", () => {
  it("cuts labels to 60, names empty labels, keeps only manual finite lines and orders zone bounds", () => {
    const long = "x".repeat(70);
    const zones: ManualZone[] = [
      { id: "z", top: 10, bottom: 12, label: "", color: "red", source: "manual", note: "  n " },
    ];
    const text = exportLevelSet(
      "ES",
      [line(1, long), line(2, "  "), line(3, "A", { note: " keep " }), line(4, "auto", { source: "auto" }), line(NaN)],
      zones,
      NOW,
    );
    expect(text).toContain('\n  "format"');
    const set = JSON.parse(text) as LevelSet;
    expect(set.exportedAt).toBe(new Date(NOW).toISOString());
    expect(set.lines.map((l) => [l.price, l.label.length, l.note])).toEqual([
      [1, 60, undefined],
      [2, 4, undefined],
      [3, 1, "keep"],
    ]);
    expect(set.lines[1].label).toBe("Line");
    expect(set.zones).toEqual([{ top: 12, bottom: 10, label: "Zone", color: "#35c5d8", note: "n" }]);
  });

  it.each([
    ["ES", "vellamont-levels-ES-2026-01-06.json"],
    ["ES · IB/x", "vellamont-levels-ES_IB_x-2026-01-06.json"],
    ["···", "vellamont-levels-_-2026-01-06.json"],
    ["", "vellamont-levels-levels-2026-01-06.json"],
  ])("file name of %j", (symbol, name) => {
    expect(levelSetFileName(symbol, NOW)).toBe(name);
  });

  it("export toast counts", () => {
    expect(levelExportMessage(1, 0)).toBe("Saved 1 line to Downloads");
    expect(levelExportMessage(3, 2)).toBe("Saved 3 lines and 2 zones to Downloads");
    expect(levelExportMessage(2, 1)).toBe("Saved 2 lines and 1 zone to Downloads");
  });
});

describe("parseLevelSet", () => {
  it.each([
    ["{", "Not a readable file (invalid JSON)."],
    ["[1]", "Not a level-set file."],
    [fileOf([{ price: 1 }], [], { format: "vellamont-levels@2" }), "Not a Vellamont level-set file."],
    [fileOf([{ price: 0 }]), "The file has no usable levels."],
    [fileOf([{ price: "12" }, null], [{ top: 1, bottom: -1 }]), "The file has no usable levels."],
  ])("%s is refused with %j", (text, error) => {
    expect(parseLevelSet(text)).toEqual({ ok: false, error });
  });

  it("cleans colours, styles, symbol and stops at 200 lines and 50 zones", () => {
    const lines = [
      { price: 1, color: "red", style: "dotted" },
      { price: 2, color: "#abc", style: "dashed" },
      ...Array.from({ length: 250 }, (_, i) => ({ price: 10 + i })),
    ];
    const zones = Array.from({ length: 60 }, (_, i) => ({ top: i + 1, bottom: i + 2 }));
    const set = parsed(fileOf(lines, zones, { symbol: `  ${"S".repeat(40)} ` }));
    expect(set.lines.length).toBe(200);
    expect(set.lines.slice(0, 2).map((l) => [l.color, l.style])).toEqual([
      ["#35c5d8", "solid"],
      ["#35c5d8", "dashed"],
    ]);
    expect(set.zones.length).toBe(50);
    expect(set.zones[0]).toMatchObject({ top: 2, bottom: 1 });
    expect(set.symbol.length).toBe(32);
    expect(parsed(fileOf([{ price: 1 }], [], { symbol: " " })).symbol).toBe("unknown");
  });

  it("a label holding markup stays the same plain text", () => {
    const label = '<img src=x onerror="alert(1)">';
    const set = parsed(fileOf([{ price: 5, label, note: "<b>bold</b>" }]));
    expect(set.lines[0].label).toBe(label);
    expect(set.lines[0].note).toBe("<b>bold</b>");
  });
});

describe("mergeLevelSet", () => {
  it("re-importing an export adds nothing", () => {
    const mine = [line(4500, "POC"), line(4510, "VAH")];
    const m = mergeLevelSet(mine, [], parsed(exportLevelSet("ES", mine, [], NOW)), NOW);
    expect([m.addedLines, m.skipped]).toEqual([0, 2]);
    expect(levelImportMessage(m)).toEqual({
      text: "Nothing new: every level in the file is already on the chart",
      tone: "info",
    });
  });

  it("labels match trimmed and lower-cased; a different price is new; ids share one sequence", () => {
    const set = parsed(
      fileOf(
        [
          { price: 4500, label: "poc " },
          { price: 4500.5, label: "POC" },
          { price: 4500.5, label: "poc" },
        ],
        [{ top: 2, bottom: 1, label: "z" }],
      ),
    );
    const m = mergeLevelSet([line(4500, "POC")], [], set, NOW);
    expect(m.lines.slice(1).map((l) => [l.id, l.price, l.createdAt, l.source, l.kind])).toEqual([
      [`m:${NOW}:1`, 4500.5, NOW, "manual", "custom"],
    ]);
    expect(m.zones.map((z) => z.id)).toEqual([`z:${NOW}:2`]);
    expect([m.addedLines, m.addedZones, m.skipped]).toEqual([1, 1, 2]);
    expect(levelImportMessage(m).text).toBe("Imported 2 levels (2 already present)");
  });

  it("190 lines and a 250-line file: 10 taken, the rest counted over the limit, not as present", () => {
    const chart = Array.from({ length: 190 }, (_, i) => line(1000 + i, `c${i}`));
    const file = parsed(fileOf(Array.from({ length: 250 }, (_, i) => ({ price: 5000 + i, label: `f${i}` }))));
    const m = mergeLevelSet(chart, [], file, NOW);
    expect([m.addedLines, m.skipped, m.overLineLimit, m.lines.length]).toEqual([10, 0, 190, 200]);
    expect(levelImportMessage(m)).toEqual({
      text: "Imported 10 levels (190 over the 200-line limit)",
      tone: "success",
    });
  });

  it("a chart already at 200 lines never hears 'Nothing new'", () => {
    const chart = Array.from({ length: 200 }, (_, i) => line(1000 + i, `c${i}`));
    const file = parsed(
      fileOf([
        { price: 1000, label: "c0" },
        { price: 9000, label: "new" },
      ]),
    );
    const m = mergeLevelSet(chart, [], file, NOW);
    expect(levelImportMessage(m)).toEqual({
      text: "Nothing imported (1 already present, 1 over the 200-line limit)",
      tone: "error",
    });
  });
});

describe("held references", () => {
  const held = (key: string, side: string, anchor: number, originTs = 0): HeldReference => ({
    key,
    side,
    anchor,
    letter: 0.25,
    originTs,
    label: key,
  });
  const bar = (ts: number, low: number, high: number): HeldBar => ({ ts, low, high });

  it.each([
    ["high", 4500, bar(1, 4499, 4500.5), true],
    ["high", 4500, bar(1, 4499, 4500.25), false],
    ["low", 4500, bar(1, 4499.5, 4501), true],
    ["low", 4500, bar(1, 4499.75, 4501), false],
    ["vpoc", 4500, bar(1, 4499, 4500), true],
    ["lvn", 4500, bar(1, 4500.25, 4501), false],
    ["spDown", 4500, bar(1, 4490, 4500), true],
    ["gapDown", 4500, bar(1, 4490, 4499.75), false],
    ["spUp", 4500, bar(1, 4500, 4510), true],
    ["gapUp", 4500, bar(1, 4500.25, 4510), false],
  ])("a held %s at %s is dropped by %j: %s", (side, anchor, b, dropped) => {
    const list = [held("k", side, anchor)];
    expect(pruneRepairedHeld(list, [b]).length === 0).toBe(dropped);
  });

  it("only later bars count; a reference without an origin stays; nothing dropped answers the same list", () => {
    const list = [held("a", "high", 4500, 10), held("b", "high", 4500, NaN)];
    const bars = [bar(5, 4400, 4600), bar(10, 4400, 4600)];
    expect(pruneRepairedHeld(list, bars)).toBe(list);
    expect(pruneRepairedHeld(list, [...bars, bar(11, 4400, 4600)]).map((r) => r.key)).toEqual(["b"]);
  });

  it("the live pruner agrees with the full scan, re-reads the growing last bar and restarts on a rebuilt list", () => {
    const p = new HeldPruner();
    const list = [held("a", "high", 4500, 0)];
    const bars = [bar(60_000, 4490, 4500)];
    expect(p.prune(list, bars)).toBe(list);
    // The same minute grows through the level.
    expect(p.prune(list, [bar(60_000, 4490, 4501)])).toEqual([]);
    const q = new HeldPruner();
    q.prune(list, [bar(60_000, 4490, 4500), bar(120_000, 4490, 4500)]);
    // A shorter, rebuilt list with a repair earlier than the last check is still found.
    expect(q.prune(list, [bar(60_000, 4490, 4502)])).toEqual([]);
  });

  it("mergeByKey and renameVirginVpoc", () => {
    const a = [held("x", "vpoc", 1)];
    expect(mergeByKey(a, [held("x", "vpoc", 2)])).toBe(a);
    expect(mergeByKey(a, [held("y", "vpoc", 2), held("y", "vpoc", 3)]).map((r) => r.key)).toEqual(["x", "y"]);
    const named = [{ label: "Virgin VPOC 4500 Virgin VPOC" }, { label: "Poor High" }];
    expect(renameVirginVpoc(named).map((e) => e.label)).toEqual(["Naked VPOC 4500 Virgin VPOC", "Poor High"]);
    const plain = [{ label: "Poor High" }];
    expect(renameVirginVpoc(plain)).toBe(plain);
  });
});

describe("refKey", () => {
  it("names a reference by kind, set, side and price to four decimals", () => {
    expect(refKey("weak", "rth", "high", 5012.25)).toBe("weak|rth|high|5012.2500");
    // Float noise under the fourth decimal is one reference.
    expect(refKey("virgin", "on", "vpoc", 0.1 + 0.2)).toBe(refKey("virgin", "on", "vpoc", 0.3));
    expect(refKey("weak", "rth", "high", 5012.25)).not.toBe(refKey("weak", "rth", "low", 5012.25));
  });
});
