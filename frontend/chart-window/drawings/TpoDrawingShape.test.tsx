// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { ShapeView } from "../../chart/drawings/shapes";
import { darkTheme } from "../../chart/themes";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { TpoDrawingShape } from "./TpoDrawingShape";

// One world px is one screen px; price 100 at y 200, one point 40 px.
const view: ShapeView = {
  toScreen: (p) => ({ x: p.xf, y: 200 - (p.price - 100) * 40 }),
  plotLeft: 8,
  plotRight: 700,
  theme: darkTheme,
  precision: 2,
  tickSize: 0.25,
  labelPx: 12,
};

function draw(d: Partial<TpoDrawing> & Pick<TpoDrawing, "tool" | "points">, over: Partial<ShapeView> = {}) {
  const drawing: TpoDrawing = { id: "cd:1", color: "#e8b04b", ...d };
  const { container } = render(
    <svg>
      <TpoDrawingShape drawing={drawing} view={{ ...view, ...over }} selected={false} interactive />
    </svg>,
  );
  return container;
}

const num = (el: Element | null, attr: string) => Number(el?.getAttribute(attr));
const texts = (c: Element) => Array.from(c.querySelectorAll("text")).map((t) => t.textContent);

describe("drawing shapes", () => {
  it("draws a long position at least 40 px wide, with its reward, risk and ratio", () => {
    const c = draw({
      tool: "long",
      points: [
        { xf: 100, price: 100 },
        { xf: 110, price: 102 },
        { xf: 100, price: 99 },
      ],
    });
    const [reward, risk] = Array.from(c.querySelectorAll("g[pointer-events=none] rect"));
    expect(num(reward, "width")).toBe(40);
    expect(num(reward, "x")).toBe(100);
    expect(reward.getAttribute("fill")).toBe(darkTheme.up);
    expect(risk.getAttribute("fill")).toBe(darkTheme.down);
    expect(texts(c)).toEqual(["LONG 100.00", "2.00R", "T 102.00 · 2.00pt", "S 99.00 · 1.00pt"]);
  });

  it("writes 0.00R when the stop equals the entry", () => {
    const c = draw({
      tool: "short",
      points: [
        { xf: 100, price: 100 },
        { xf: 300, price: 98 },
        { xf: 100, price: 100 },
      ],
    });
    expect(texts(c)).toContain("0.00R");
    expect(texts(c)[0]).toBe("SHORT 100.00");
    expect(num(c.querySelector("g[pointer-events=none] rect"), "width")).toBe(200);
  });

  it("makes a note without text as wide as four characters", () => {
    const empty = draw({ tool: "note", points: [{ xf: 50, price: 100 }], text: "" });
    const four = draw({ tool: "note", points: [{ xf: 50, price: 100 }], text: "abcd" });
    const w = (c: Element) => num(c.querySelector("g[pointer-events=none] rect"), "width");
    expect(w(empty)).toBeCloseTo(4 * 6.4 + 14);
    expect(w(four)).toBe(w(empty));
    // A comment adds its tail under the box.
    expect(
      draw({ tool: "comment", points: [{ xf: 50, price: 100 }], text: "x" }).querySelectorAll("polygon"),
    ).toHaveLength(1);
  });

  it("shows a rectangle's stats at its top left unless its label is set, and nothing with stats off and no text", () => {
    const points = [
      { xf: 10, price: 101 },
      { xf: 60, price: 100 },
    ];
    const plain = draw({ tool: "rect", points });
    const stats = plain.querySelector("g[pointer-events=none] text");
    expect(stats?.textContent).toBe("1.00 · 4t");
    expect([num(stats, "x"), num(stats, "y")]).toEqual([14, 160 - 4]);
    expect(texts(draw({ tool: "rect", points, labelStats: false }))).toEqual([]);
    // With a day counter the stats count the day spans under the box.
    expect(texts(draw({ tool: "rect", points }, { days: () => 2 }))).toEqual(["1.00 · 4t · 2d"]);
    // A label field moves the stats into the label over the top edge.
    const labelled = draw({ tool: "rect", points, text: "IB", labelSide: "left", labelPlace: "above" });
    expect(texts(labelled)).toEqual(["IB 1.00 · 4t"]);
    expect(labelled.querySelectorAll("g[pointer-events=none] rect")).toHaveLength(2);
  });

  it("draws no label box for a horizontal ray with its price off and blank text", () => {
    const c = draw({ tool: "hray", points: [{ xf: 100, price: 100 }], labelPrice: false, text: "  " });
    expect(c.querySelectorAll("g[pointer-events=none] rect")).toHaveLength(0);
    expect(texts(c)).toEqual([]);
    const labelled = draw({ tool: "hray", points: [{ xf: 100, price: 100 }], labelSide: "right" });
    expect(texts(labelled)).toEqual(["100.00"]);
    const label = labelled.querySelector("g[pointer-events=none] text");
    expect(label?.getAttribute("text-anchor")).toBe("end");
    expect(num(label, "x")).toBe(695);
  });

  it("gives each kind of drawing its hit area, and handles only while selected", () => {
    const line = draw({
      tool: "trendline",
      points: [
        { xf: 10, price: 100 },
        { xf: 90, price: 101 },
      ],
    });
    expect(line.querySelector("line[data-hit]")?.getAttribute("stroke-width")).toBe("10");
    const pen = draw({
      tool: "pen",
      points: [
        { xf: 10, price: 100 },
        { xf: 20, price: 100.5 },
        { xf: 30, price: 100 },
      ],
    });
    expect(pen.querySelector("polyline[data-hit]")?.getAttribute("stroke-width")).toBe("12");
    expect(pen.querySelector("path")?.getAttribute("d")).toBe("M10 200 Q20 180 25 190 L30 200");
    const mark = draw({ tool: "arrowUp", points: [{ xf: 10, price: 100 }] });
    const hit = mark.querySelector("rect[data-hit]");
    expect([num(hit, "x"), num(hit, "y"), num(hit, "width"), num(hit, "height")]).toEqual([4, 186, 80, 22]);
    const { container } = render(
      <svg>
        <TpoDrawingShape
          drawing={{
            id: "a",
            tool: "rect",
            color: "#fff",
            points: [
              { xf: 1, price: 100 },
              { xf: 9, price: 101 },
            ],
          }}
          view={view}
          selected
          interactive
        />
        <TpoDrawingShape
          drawing={{
            id: "b",
            tool: "pen",
            color: "#fff",
            points: [
              { xf: 1, price: 100 },
              { xf: 9, price: 101 },
            ],
          }}
          view={view}
          selected
          interactive
        />
      </svg>,
    );
    expect(container.querySelectorAll("[data-drawing-id=a] circle[data-handle]")).toHaveLength(2);
    expect(container.querySelectorAll("[data-drawing-id=b] circle[data-handle]")).toHaveLength(0);
  });
});
