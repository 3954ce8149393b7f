import { describe, expect, it } from "vitest";
import {
  gridDrawingId,
  gridToolSpecs,
  isSafePictureSrc,
  normalizeGridDrawings,
  pictureSrcMaxChars,
} from "./gridDrawing";

const pts = (n: number) => Array.from({ length: n }, (_, i) => ({ time: 1000 + i, price: 5000 + i }));
const one = (d: Record<string, unknown>) => normalizeGridDrawings([d], 0);
const png = "data:image/png;base64,iVBORw0KGgo=";

describe("the drawing tools", () => {
  it("holds 73 tools with unique ids", () => {
    expect(gridToolSpecs).toHaveLength(73);
    expect(new Set(gridToolSpecs.map((t) => t.id)).size).toBe(73);
  });

  it("makes ids from the time in base 36 and a counter", () => {
    const a = gridDrawingId(36 ** 3);
    const b = gridDrawingId(36 ** 3);
    expect(a.startsWith("dr1000")).toBe(true);
    expect(a).not.toBe(b);
  });
});

describe("normalizeGridDrawings", () => {
  it("gives an empty list for anything that is not a list", () => {
    for (const v of [null, {}, "x", 3]) expect(normalizeGridDrawings(v)).toEqual([]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["an unknown tool", { tool: "laser", points: pts(2) }],
    ["a polyline of 1 point", { tool: "polyline", points: pts(1) }],
    ["a polyline of 2001 points", { tool: "polyline", points: pts(2001) }],
    ["a trendline of 3 points", { tool: "trendline", points: pts(3) }],
    ["points that are not a list", { tool: "hline", points: { time: 1, price: 1 } }],
    ["a point without a finite price", { tool: "hline", points: [{ time: 1, price: "5000" }] }],
    ["a point without a time", { tool: "vline", points: [{ price: 1 }] }],
  ])("drops %s", (_, d) => {
    expect(one(d)).toEqual([]);
  });

  it("keeps polylines of 2 and 2000 points, and rebuilds points from time and price only", () => {
    expect(one({ tool: "polyline", points: pts(2) })).toHaveLength(1);
    expect(one({ tool: "path", points: pts(2000) })[0].points).toHaveLength(2000);
    expect(one({ tool: "hline", points: [{ time: 1, price: 2, extra: 3 }] })[0].points).toEqual([
      { time: 1, price: 2 },
    ]);
  });

  it.each<[string, unknown, { color: string; width: number; dash: string }]>([
    [
      "width 12 gives the default width",
      { color: "#fff", width: 12, dash: "dotted" },
      { color: "#fff", width: 1.5, dash: "dotted" },
    ],
    [
      "width 0 gives the default width",
      { color: "#fff", width: 0, dash: "dashed" },
      { color: "#fff", width: 1.5, dash: "dashed" },
    ],
    [
      "an unknown dash and a colour that is not text",
      { color: 7, width: 3, dash: "wavy" },
      { color: "#e8b04b", width: 3, dash: "solid" },
    ],
    ["no style", undefined, { color: "#e8b04b", width: 1.5, dash: "solid" }],
  ])("checks each part of the style: %s", (_, style, want) => {
    expect(one({ tool: "trendline", points: pts(2), style })[0].style).toEqual(want);
  });

  it("keeps a text id, text and exact flags; gives an id where none is stored", () => {
    const [d] = one({ id: "dr-a", tool: "text", points: pts(1), text: "hello", hidden: true, locked: "yes" });
    expect(d).toMatchObject({ id: "dr-a", text: "hello", hidden: true });
    expect("locked" in d).toBe(false);
    expect(one({ id: "", tool: "text", points: pts(1) })[0].id.startsWith("dr")).toBe(true);
  });

  it("gives a table without a valid table an empty 3 × 3 one, and pads or cuts stored cells", () => {
    expect(one({ tool: "table", points: pts(1), table: { rows: 13, cols: 2 } })[0].table).toEqual({
      rows: 3,
      cols: 3,
      cells: Array(9).fill(""),
    });
    expect(one({ tool: "table", points: pts(1), table: { rows: 1, cols: 2, cells: ["a", 5, "c"] } })[0].table).toEqual({
      rows: 1,
      cols: 2,
      cells: ["a", ""],
    });
  });

  it.each<[string, string, boolean]>([
    ["a base64 PNG", png, true],
    ["a base64 WebP", "data:image/webp;base64,UklGRg==", true],
    ["a remote address", "https://example.com/a.png", false],
    ["a script address", "javascript:alert(1)", false],
    ["an HTML document", "data:text/html;base64,PHNjcmlwdD4=", false],
    ["an SVG picture", "data:image/svg+xml;base64,PHN2Zz4=", false],
    ["a PNG that is not base64", "data:image/png,<svg onload=x>", false],
    ["one over the length limit", `data:image/png;base64,${"A".repeat(pictureSrcMaxChars)}`, false],
  ])("keeps a picture only as an inline raster image: %s", (_, src, kept) => {
    expect(isSafePictureSrc(src)).toBe(kept);
    expect(one({ tool: "image", points: pts(2), src })[0].src).toBe(kept ? src : undefined);
  });
});
