// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ShortcutsSheet } from "./ShortcutsSheet";

describe("ShortcutsSheet", () => {
  it("offers the reset only while an override exists", () => {
    const view = render(<ShortcutsSheet overrides={{}} onChange={() => undefined} />);
    expect(screen.queryByRole("button", { name: "Reset all to defaults" })).toBeNull();
    expect(screen.getByRole("button", { name: "Zoom in: + / =" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Measure: Not set" })).toBeTruthy();
    const onChange = vi.fn();
    view.rerender(<ShortcutsSheet overrides={{ zoomIn: "i" }} onChange={onChange} />);
    expect(screen.getByRole("button", { name: "Zoom in: I" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reset all to defaults" }));
    expect(onChange).toHaveBeenCalledWith({});
  });

  it("takes key presses only while capturing, and none once the sheet is gone", () => {
    const onChange = vi.fn();
    const page = vi.fn();
    window.addEventListener("keydown", page);
    const view = render(<ShortcutsSheet overrides={{}} onChange={onChange} />);
    fireEvent.keyDown(window, { key: "g" });
    expect(page).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Toggle VWAP: V" }));
    expect(screen.getByRole("button", { name: "Toggle VWAP: press a key…" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Shift" });
    fireEvent.keyDown(window, { key: "g" });
    expect(page).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith({ toggleVwap: "g" });
    fireEvent.click(screen.getByRole("button", { name: "Toggle VWAP: V" }));
    view.unmount();
    fireEvent.keyDown(window, { key: "h" });
    expect(page).toHaveBeenCalledTimes(2);
    expect(onChange).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", page);
  });
});
