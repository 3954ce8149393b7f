// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { DrawingStyleEditor } from "./DrawingStyleEditor";

const drawing = (tool: string, extra: Partial<TpoDrawing> = {}): TpoDrawing => ({
  id: "cd:1",
  tool,
  color: "#e8b04b",
  points: [
    { xf: 1, price: 1 },
    { xf: 2, price: 2 },
  ],
  ...extra,
});

/** The names of the controls the editor shows for a drawing. */
function controls(d: TpoDrawing): string[] {
  const { container, unmount } = render(<DrawingStyleEditor drawing={d} onUpdate={() => undefined} />);
  const names = Array.from(container.querySelectorAll("[aria-label]"))
    .map((e) => e.getAttribute("aria-label")!)
    .filter((n) => !/^[123SML]$/.test(n) && n !== "Left" && n !== "Right");
  unmount();
  return names;
}

describe("DrawingStyleEditor", () => {
  it.each([
    ["hray", ["Line text", "Show price", "Lock", "Text side", "Above or below the line", "Width", "Dashed line"]],
    [
      "rect",
      [
        "Box text",
        "Show stats",
        "Text side",
        "Above or below the box",
        "Width",
        "Choose fill colour",
        "Fill opacity",
        "Dashed line",
      ],
    ],
    ["trendline", ["Width", "Dashed line"]],
    ["arrowUp", ["Size"]],
    ["note", ["Width", "Text size", "Choose fill colour", "Fill opacity"]],
    ["pen", ["Thickness"]],
    ["long", []],
  ])("offers %s only its own controls", (tool, names) => {
    expect(controls(drawing(tool))).toEqual(names);
  });

  it("marks the highlighter's first width while it has none of its own, and patches the one picked", () => {
    const onUpdate = vi.fn();
    render(<DrawingStyleEditor drawing={drawing("highlighter")} onUpdate={onUpdate} />);
    const row = screen.getByRole("group", { name: "Thickness" });
    expect(within(row).getByRole("button", { name: "1" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(within(row).getByRole("button", { name: "3" }));
    expect(onUpdate).toHaveBeenCalledWith({ width: 16 });
  });

  it("shows a rectangle without a fill colour as #2f6fdf, at 10 %", () => {
    render(<DrawingStyleEditor drawing={drawing("rect")} onUpdate={() => undefined} />);
    expect(screen.getByRole("button", { name: "Choose fill colour" }).style.background).toBe("rgb(47, 111, 223)");
    expect((screen.getByLabelText("Fill opacity") as HTMLInputElement).value).toBe("10");
    expect(screen.getByText("10%")).toBeTruthy();
  });

  it("flips the level label's switches and places it from its effective placement", () => {
    const onUpdate = vi.fn();
    render(<DrawingStyleEditor drawing={drawing("hline", { labelPrice: false })} onUpdate={onUpdate} />);
    // An hline without a side of its own shows its label on the left.
    const side = screen.getByRole("group", { name: "Text side" });
    expect(within(side).getByRole("button", { name: "Left" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("switch", { name: "Show price" }));
    fireEvent.click(screen.getByRole("switch", { name: "Lock" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Above or below the line" })).getByText("Below"));
    expect(onUpdate.mock.calls).toEqual([[{ labelPrice: true }], [{ locked: true }], [{ labelPlace: "below" }]]);
  });
});
