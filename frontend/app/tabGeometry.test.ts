import { describe, expect, it } from "vitest";
import { tabOutlinePath, tabWidth } from "./tabGeometry";

describe("tabWidth", () => {
  const cases: [number, number][] = [
    [40, 108],
    [58, 108],
    [70, 120],
    [150, 200],
    [400, 200],
    [0, 108],
    [-5, 108],
    [Number.NaN, 108],
  ];
  it.each(cases)("label %d px gives a %d px tab", (label, width) => expect(tabWidth(label)).toBe(width));
});

describe("tabOutlinePath", () => {
  it("draws the feet, the shoulders and the top edge for the tab's width", () => {
    expect(tabOutlinePath(120)).toBe(
      "M 0 27 Q 9 27 9 20 L 9 12 Q 9 2 19 2 L 101 2 Q 111 2 111 12 L 111 20 Q 111 27 120 27",
    );
  });
});
