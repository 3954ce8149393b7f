// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ToastProvider, useToast, type ToastOptions, type ToastTone } from "./toast";

function Trigger({ message, tone, options }: { message: string; tone?: ToastTone; options?: ToastOptions }) {
  const toast = useToast();
  return <button onClick={() => toast(message, tone, options)}>{`show ${message}`}</button>;
}

function show(message: string, tone?: ToastTone, options?: ToastOptions) {
  render(
    <ToastProvider>
      <Trigger message={message} tone={tone} options={options} />
    </ToastProvider>,
  );
  fireEvent.click(screen.getByText(`show ${message}`));
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("toasts", () => {
  it.each([
    ["error", 6000],
    ["success", 2800],
    ["info", 2800],
  ] as [ToastTone, number][])("a %s toast without options stays %i ms and cannot be dismissed", (tone, ms) => {
    show("Saved", tone);
    expect(screen.getByText("Saved").closest("[data-tone]")!.getAttribute("data-tone")).toBe(tone);
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
    advance(ms - 1);
    expect(screen.queryByText("Saved")).not.toBeNull();
    advance(1);
    expect(screen.queryByText("Saved")).toBeNull();
  });

  it("defaults to the info tone", () => {
    show("Hello");
    expect(screen.getByText("Hello").closest("[data-tone]")!.getAttribute("data-tone")).toBe("info");
  });

  it("keeps a persistent toast until it is dismissed", () => {
    show("Feed stopped", "error", { persist: true });
    advance(60_000);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText("Feed stopped")).toBeNull();
  });

  it("removes a toast with its own duration, which may also be dismissed early", () => {
    show("Copied", "success", { ms: 1000 });
    expect(screen.queryByRole("button", { name: "Dismiss" })).not.toBeNull();
    advance(1000);
    expect(screen.queryByText("Copied")).toBeNull();
  });

  it("stacks newest last in a polite live region", () => {
    render(
      <ToastProvider>
        <Trigger message="one" />
        <Trigger message="two" />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText("show one"));
    fireEvent.click(screen.getByText("show two"));
    const stack = screen.getByText("one").closest("[aria-live]")!;
    expect(stack.getAttribute("aria-live")).toBe("polite");
    expect([...stack.querySelectorAll(".vm-toast-text")].map((n) => n.textContent)).toEqual(["one", "two"]);
  });

  it("does nothing outside a provider", () => {
    render(<Trigger message="lost" />);
    fireEvent.click(screen.getByText("show lost"));
    expect(screen.queryByText("lost")).toBeNull();
  });
});
