// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chartTypeIcons } from "./chartTypeIcons";
import { ChartTypeMenu } from "./ChartTypeMenu";
import { placeChartTypeMenu } from "./chartTypeMenuPlace";
import { chartTypes } from "./series/chartTypes";

afterEach(cleanup);

function openMenu(kind = "candles") {
  const onSelect = vi.fn();
  render(
    <div>
      <ChartTypeMenu kind={kind} onSelect={onSelect} />
      <p>outside</p>
    </div>,
  );
  fireEvent.click(
    screen.getByRole("button", { name: `Chart type: ${chartTypes.find((t) => t.id === kind)?.label ?? kind}` }),
  );
  return onSelect;
}

const panel = () => screen.queryByRole("menu", { name: "Chart types" });

describe("ChartTypeMenu", () => {
  it("lists the 21 types in table order with a separator before each new group, the current one checked", () => {
    openMenu("renko");
    const items = screen.getAllByRole("menuitemradio");
    expect(items.map((i) => i.textContent)).toEqual(chartTypes.map((t) => t.label));
    expect(screen.getAllByRole("separator")).toHaveLength(5);
    expect(items.filter((i) => i.getAttribute("aria-checked") === "true").map((i) => i.textContent)).toEqual(["Renko"]);
    expect(document.activeElement?.textContent).toBe("Renko");
    expect(items.every((i) => i.querySelector("svg[data-chart-icon]"))).toBe(true);
  });

  it("choosing a type calls onSelect and closes; Enter on a focused type chooses it", () => {
    const onSelect = openMenu();
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Kagi" }));
    expect(onSelect).toHaveBeenCalledWith("kagi");
    expect(panel()).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Chart type: Candles" }));
    const line = screen.getByRole("menuitemradio", { name: "Line break" });
    line.focus();
    fireEvent.keyDown(line, { key: "Enter" });
    expect(onSelect).toHaveBeenLastCalledWith("lineBreak");
    expect(panel()).toBeNull();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Chart type: Candles");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.body, { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(screen.getByText("outside"))],
    ["scrolling the page", () => fireEvent.scroll(window)],
    ["the button again", () => fireEvent.click(screen.getByRole("button", { name: "Chart type: Candles" }))],
  ])("%s closes it without choosing", (_name, act_) => {
    const onSelect = openMenu();
    expect(panel()).not.toBeNull();
    act(() => act_());
    expect(panel()).toBeNull();
    expect(onSelect).not.toHaveBeenCalled();
  });

  it("a press or a scroll inside the panel keeps it open", () => {
    openMenu();
    fireEvent.mouseDown(screen.getByRole("menuitemradio", { name: "Area" }));
    fireEvent.scroll(panel()!);
    expect(panel()).not.toBeNull();
  });

  it("has its own icon for every type and a generic one for an unknown id", () => {
    expect(Object.keys(chartTypeIcons).sort()).toEqual(chartTypes.map((t) => t.id).sort());
    const drawings = new Set(Object.values(chartTypeIcons).map((s) => JSON.stringify(s)));
    expect(drawings.size).toBe(21);
    render(<ChartTypeMenu kind="sparkles" onSelect={() => {}} />);
    const button = screen.getByRole("button", { name: "Chart type: sparkles" });
    expect(button.querySelector("svg")?.getAttribute("data-chart-icon")).toBe("sparkles");
    expect(button.textContent).toContain("▾");
  });
});

describe("placeChartTypeMenu", () => {
  it.each([
    ["4 px under the button", { left: 100, bottom: 40 }, 1280, 800, { left: 100, top: 44, maxHeight: 560 }],
    ["kept 8 px inside the right edge", { left: 1200, bottom: 40 }, 1280, 800, { left: 1048, top: 44, maxHeight: 560 }],
    ["kept 8 px inside the left edge", { left: 2, bottom: 40 }, 1280, 800, { left: 8, top: 44, maxHeight: 560 }],
    ["no taller than the room below", { left: 10, bottom: 500 }, 1280, 800, { left: 10, top: 504, maxHeight: 288 }],
    ["moved up when that room is tiny", { left: 10, bottom: 760 }, 1280, 800, { left: 10, top: 672, maxHeight: 120 }],
    ["a short window", { left: 10, bottom: 20 }, 1280, 300, { left: 10, top: 24, maxHeight: 268 }],
  ])("%s", (_name, anchor, w, h, expected) => {
    expect(placeChartTypeMenu(anchor, w, h)).toEqual(expected);
  });
});
