// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HelpTip } from "./HelpTip";
import { setHelpCardsOn } from "./help-switch";
import { placeHelpCard, placeTooltip } from "./placement";
import { Tooltip } from "./Tooltip";

const box = (left: number, top: number, width = 20, height = 20) => ({ left, top, width, bottom: top + height });

describe("tooltip placement", () => {
  it.each([
    ["centred on a control in the middle", box(490, 300), 100, 1024, { left: 500, above: true, top: 292 }],
    ["shifted right at the left edge", box(0, 300), 100, 1024, { left: 58, above: true, top: 292 }],
    ["shifted left at the right edge", box(1004, 300), 100, 1024, { left: 966, above: true, top: 292 }],
    ["below a control within 48 px of the top", box(490, 48), 100, 1024, { left: 500, above: false, top: 76 }],
    ["above a control 49 px down", box(490, 49), 100, 1024, { left: 500, above: true, top: 41 }],
    ["left edge kept when the window is too narrow", box(0, 300), 300, 100, { left: 158, above: true, top: 292 }],
  ])("%s", (_name, anchor, width, windowWidth, expected) => {
    expect(placeTooltip(anchor, width, windowWidth)).toEqual(expected);
  });
});

describe("help card placement", () => {
  it.each([
    ["below a control near the top", box(490, 149), { left: 500, above: false, top: 177 }],
    ["above a control further down", box(490, 150), { left: 500, above: true, top: 142 }],
    ["clamped to 158 px from the left", box(0, 400), { left: 158, above: true, top: 392 }],
    ["clamped to 158 px from the right", box(1000, 400), { left: 866, above: true, top: 392 }],
  ])("%s", (_name, anchor, expected) => {
    expect(placeHelpCard(anchor, 1024)).toEqual(expected);
  });
});

function mockBoxes(boxes: Record<string, DOMRect>) {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    for (const [cls, r] of Object.entries(boxes)) if (this.classList.contains(cls)) return r;
    return new DOMRect(0, 0, 0, 0);
  });
}

describe("Tooltip", () => {
  afterEach(() => vi.restoreAllMocks());

  it("shows a measured bubble clamped inside the window and hides it on exit", () => {
    mockBoxes({ "vm-tip-wrap": new DOMRect(0, 10, 20, 20), "vm-tooltip": new DOMRect(0, 0, 100, 18) });
    render(
      <Tooltip text="Zoom in">
        <button>+</button>
      </Tooltip>,
    );
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.pointerEnter(screen.getByText("+").parentElement!);
    const tip = screen.getByRole("tooltip");
    expect(tip.textContent).toBe("Zoom in");
    expect(tip.style.visibility).toBe("visible");
    expect(tip.style.left).toBe("58px");
    expect(tip.style.top).toBe("38px");
    expect(tip.getAttribute("data-side")).toBe("below");
    expect(tip.style.whiteSpace).toBe("nowrap");
    fireEvent.pointerLeave(screen.getByText("+").parentElement!);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("wraps texts longer than 60 characters", () => {
    mockBoxes({ "vm-tip-wrap": new DOMRect(400, 400, 20, 20), "vm-tooltip": new DOMRect(0, 0, 300, 30) });
    render(
      <Tooltip text={"x".repeat(61)}>
        <span>target</span>
      </Tooltip>,
    );
    fireEvent.pointerEnter(screen.getByText("target").parentElement!);
    expect(screen.getByRole("tooltip").style.whiteSpace).toBe("normal");
  });
});

describe("HelpTip", () => {
  const card = { title: "Zoom", body: "Plus and minus zoom." };
  beforeEach(() => {
    vi.useFakeTimers();
    setHelpCardsOn(true);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    setHelpCardsOn(true);
  });

  const setup = () => {
    mockBoxes({ "vm-tip-wrap": new DOMRect(500, 400, 20, 20) });
    const view = render(
      <HelpTip card={card}>
        <button>zoom</button>
      </HelpTip>,
    );
    return { wrap: screen.getByText("zoom").parentElement!, view };
  };

  it("appears after the pointer rests 600 ms, above a control low in the window", () => {
    const { wrap } = setup();
    fireEvent.pointerEnter(wrap);
    act(() => vi.advanceTimersByTime(599));
    expect(screen.queryByText("Plus and minus zoom.")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const shown = screen.getByText("Plus and minus zoom.").closest(".vm-help-card") as HTMLElement;
    expect(shown.getAttribute("data-side")).toBe("above");
    expect(shown.style.left).toBe("510px");
    expect(screen.getByText("Zoom")).not.toBeNull();
  });

  it("stays hidden when the pointer leaves in time or the switch is off, and a press hides it", () => {
    const { wrap } = setup();
    fireEvent.pointerEnter(wrap);
    act(() => vi.advanceTimersByTime(500));
    fireEvent.pointerLeave(wrap);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText("Plus and minus zoom.")).toBeNull();

    setHelpCardsOn(false);
    fireEvent.pointerEnter(wrap);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText("Plus and minus zoom.")).toBeNull();
    fireEvent.pointerLeave(wrap);

    setHelpCardsOn(true);
    fireEvent.pointerEnter(wrap);
    act(() => vi.advanceTimersByTime(600));
    expect(screen.queryByText("Plus and minus zoom.")).not.toBeNull();
    fireEvent.pointerDown(wrap);
    expect(screen.queryByText("Plus and minus zoom.")).toBeNull();
  });

  it("cancels its timer when removed", () => {
    const { wrap, view } = setup();
    fireEvent.pointerEnter(wrap);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
