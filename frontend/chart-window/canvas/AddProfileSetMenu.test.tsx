// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AddProfileSetMenu } from "./AddProfileSetMenu";

afterEach(cleanup);

const pressed = (name: string) => screen.getByRole("button", { name }).getAttribute("aria-pressed");

describe("AddProfileSetMenu", () => {
  it("a span picks the full-day preset with its colour until a preset is picked by hand", () => {
    const onAdd = vi.fn();
    render(<AddProfileSetMenu count={2} onAdd={onAdd} />);
    fireEvent.click(screen.getByRole("button", { name: "+ Add set (2/8)" }));
    expect(pressed("Red")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Month" }));
    expect(screen.getByText(/^One volume profile per month from this session's hours/)).toBeTruthy();
    expect(pressed("Pink")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Day" }));
    fireEvent.click(screen.getByRole("button", { name: /^European Session/ }));
    expect(pressed("Green")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Week" }));
    fireEvent.click(screen.getByRole("button", { name: "Yellow" }));
    fireEvent.click(screen.getByRole("button", { name: "Add Weekly European set" }));
    expect(onAdd).toHaveBeenCalledWith("european", "yellow", "week");
    // Adding closes the picker.
    expect(screen.queryByRole("group", { name: "New profile set" })).toBeNull();
  });

  it('the custom preset reads "Custom" on its button', () => {
    const onAdd = vi.fn();
    render(<AddProfileSetMenu count={0} onAdd={onAdd} />);
    fireEvent.click(screen.getByRole("button", { name: "+ Add set (0/8)" }));
    fireEvent.click(screen.getByRole("button", { name: /^Custom/ }));
    fireEvent.click(screen.getByRole("button", { name: "Add Custom set" }));
    expect(onAdd).toHaveBeenCalledWith("custom", "yellow", "day");
  });

  it("is disabled, its picker hidden, at the limit", () => {
    render(<AddProfileSetMenu count={8} onAdd={() => {}} />);
    const b = screen.getByRole("button", { name: "+ Add set (8/8)" });
    expect(b).toHaveProperty("disabled", true);
    fireEvent.click(b);
    expect(screen.queryByText("Session")).toBeNull();
  });
});
