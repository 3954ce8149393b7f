// @vitest-environment happy-dom
import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { artworkIcons } from "./artwork-icons";
import { Icon } from "./Icon";
import { lineIcons } from "./line-icons";

const lineNames =
  "chevron-down bank activity chevron-right x settings command search eye eye-off layers list new-window ruler minus plus square camera refresh panel-left panel-right lightbulb copy play pause skip-back skip-forward step-back step-forward check help upload download anchor alert info crosshair trash arrow-up arrow-down target cursor pen highlighter arrow trendline ray hray hline rect-rot long short text note price-note comment volume volume-off book keyboard tolvane-flag crow skull cannon ship map lighthouse scroll wheel bookmark sliders squares".split(
    " ",
  );

const artwork: [string, string][] = [
  ["crows-nest", "0 0 168 138.48"],
  ["captains-log", "0 0 512.24 247.68"],
  ["morning-brief", "0 0 465.6 313.44"],
  ["tessmoor", "0 0 494 489"],
  ["tools", "0 0 284.22 512.16"],
  ["morning-brief-alt", "0 0 1674 1580"],
];

const svgOf = (el: ReactElement) => render(el).container.querySelector("svg")!;

afterEach(() => vi.restoreAllMocks());

describe("icon tables", () => {
  it("hold exactly the line icons and marks the program uses", () => {
    expect(Object.keys(lineIcons).sort()).toEqual([...lineNames].sort());
    expect(lineNames).toHaveLength(72);
    expect(Object.entries(artworkIcons).map(([n, a]) => [n, a.viewBox])).toEqual(artwork);
  });

  it("draw the rows others rely on", () => {
    const inner = (name: string) => svgOf(<Icon name={name} />).innerHTML;
    expect(
      svgOf(<Icon name="chevron-down" />)
        .querySelector("polyline")!
        .getAttribute("points"),
    ).toBe("6,9 12,15 18,9");
    expect(
      svgOf(<Icon name="chevron-right" />)
        .querySelector("polyline")!
        .getAttribute("points"),
    ).toBe("9,6 15,12 9,18");
    const x = [...svgOf(<Icon name="x" />).querySelectorAll("line")].map((l) =>
      ["x1", "y1", "x2", "y2"].map((a) => l.getAttribute(a)).join(","),
    );
    expect(x).toEqual(["18,6,6,18", "6,6,18,18"]);
    expect(
      svgOf(<Icon name="rect-rot" />)
        .querySelector("rect")!
        .getAttribute("transform"),
    ).toBe("rotate(18 12 12)");
    const [outline, face] = [...svgOf(<Icon name="skull" />).querySelectorAll("path")];
    expect([outline.getAttribute("stroke-width"), outline.getAttribute("fill")]).toEqual(["2.2", "none"]);
    expect([face.getAttribute("fill-rule"), face.getAttribute("stroke")]).toEqual(["evenodd", "none"]);
    expect(
      svgOf(<Icon name="ship" />)
        .querySelector("g")!
        .getAttribute("transform"),
    ).toBe("scale(0.046875)");
    for (const name of lineNames) expect(inner(name).length, name).toBeGreaterThan(0);
  });
});

describe("Icon", () => {
  it("draws a line icon stroked in the text colour, hidden from assistive technology", () => {
    const svg = svgOf(<Icon name="search" size={20} />);
    expect(
      [
        "width",
        "height",
        "viewBox",
        "fill",
        "stroke",
        "stroke-width",
        "stroke-linecap",
        "stroke-linejoin",
        "aria-hidden",
      ].map((a) => svg.getAttribute(a)),
    ).toEqual(["20", "20", "0 0 24 24", "none", "currentColor", "2", "round", "round", "true"]);
  });

  it("draws an unknown name as an empty 24-unit frame without an error", () => {
    const errors = vi.spyOn(console, "error");
    const svg = svgOf(<Icon name="no-such-icon" />);
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.getAttribute("width")).toBe("16");
    expect(svg.childNodes).toHaveLength(0);
    expect(svgOf(<Icon name="toString" />).childNodes).toHaveLength(0);
    expect(errors).not.toHaveBeenCalled();
  });

  it("draws a mark filled in its own view box with a thin stroke that does not scale", () => {
    const svg = svgOf(<Icon name="morning-brief" size={32} />);
    expect(["viewBox", "fill", "stroke", "stroke-width"].map((a) => svg.getAttribute(a))).toEqual([
      "0 0 465.6 313.44",
      "currentColor",
      "currentColor",
      "0.65",
    ]);
    expect(svg.querySelector("path")!.getAttribute("vector-effect")).toBe("non-scaling-stroke");
    expect(
      svgOf(<Icon name="morning-brief-alt" />)
        .querySelector("path")!
        .getAttribute("fill-rule"),
    ).toBe("evenodd");
  });

  it("prefers the mark when a name is in both tables", () => {
    lineIcons.tools = [["line", { x1: 0, y1: 0, x2: 24, y2: 24 }]];
    try {
      expect(svgOf(<Icon name="tools" />).getAttribute("viewBox")).toBe("0 0 284.22 512.16");
    } finally {
      delete lineIcons.tools;
    }
  });

  it("lets further attributes override the defaults, a width and height per axis", () => {
    const svg = svgOf(<Icon name="play" size={16} width={10} height={30} strokeWidth={1.5} className="big" />);
    expect(["width", "height", "stroke-width", "class"].map((a) => svg.getAttribute(a))).toEqual([
      "10",
      "30",
      "1.5",
      "big",
    ]);
  });
});
