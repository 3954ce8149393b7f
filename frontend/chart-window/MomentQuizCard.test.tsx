// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ReadMoment } from "../analytics/readMoments";
import type { Bar } from "../analytics/types";
import { MomentQuizCard, type MomentQuizCardProps } from "./MomentQuizCard";

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);
const bars: Bar[] = Array.from({ length: 120 }, (_, i) => {
  const c = 100 + Math.round(Math.sin(i / 9) * 8) / 4;
  return { time: T0 + i * MIN, open: c, high: c + 0.25, low: c - 0.25, close: c, volume: 5 };
});
const moments: ReadMoment[] = [20, 65, 110].map((m) => ({
  at: T0 + m * MIN,
  kind: "ib-complete",
  title: `Moment ${m}`,
  price: bars[m - 1].close,
}));

function props(over: Partial<MomentQuizCardProps> = {}): MomentQuizCardProps {
  return {
    moments,
    bars,
    cfgP: {},
    precision: 2,
    dayLabel: "Jan 5",
    dayKey: "2026-01-05",
    days: [{ label: "Jan 5", index: 0 }],
    dayIndex: 0,
    onPickDay: vi.fn(),
    onJump: vi.fn(),
    onRevealPlay: vi.fn(),
    onLock: vi.fn(),
    onComplete: vi.fn(),
    onAddNote: vi.fn(),
    onClose: vi.fn(),
    now: () => 42,
    ...over,
  };
}

afterEach(cleanup);

describe("MomentQuizCard", () => {
  it("locks on each ask, unlocks on the answer and hands over the review once", () => {
    const p = props();
    const { rerender } = render(<MomentQuizCard {...p} />);
    expect(p.onJump).toHaveBeenLastCalledWith(moments[0].at);
    expect(p.onLock).toHaveBeenLastCalledWith(true);
    for (let i = 0; i < 3; i++) {
      fireEvent.click(screen.getByRole("button", { name: "No opinion" }));
      expect(p.onLock).toHaveBeenLastCalledWith(false);
      expect(p.onRevealPlay).toHaveBeenCalledTimes(i + 1);
      fireEvent.click(screen.getByRole("button", { name: i === 2 ? "Finish" : "Next moment" }));
    }
    expect(screen.getByText("summary")).toBeTruthy();
    rerender(<MomentQuizCard {...p} moments={[...moments]} />);
    expect(p.onComplete).toHaveBeenCalledOnce();
    const review = vi.mocked(p.onComplete).mock.calls[0][0];
    expect([review.day, review.at, review.moments.map((m) => m.call)]).toEqual([
      "2026-01-05",
      42,
      ["pass", "pass", "pass"],
    ]);
    expect(p.onJump).toHaveBeenCalledTimes(3);
    const draft = screen.getByLabelText("Drafted journal entry") as HTMLTextAreaElement;
    expect(draft.value).toContain("Reads: 0 of 0 matched, 3 passed.");
  });

  it.each([
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close debrief" }))],
    ["unmounting", (unmount: () => void) => unmount()],
  ])("unlocks the transport on %s while asking", (_name, act) => {
    const p = props();
    const { unmount } = render(<MomentQuizCard {...p} />);
    expect(p.onLock).toHaveBeenLastCalledWith(true);
    act(unmount);
    expect(p.onLock).toHaveBeenLastCalledWith(false);
  });

  it("adds the draft to the notes once, and not while it is blank", () => {
    const p = props({ moments: moments.slice(0, 1) });
    render(<MomentQuizCard {...p} />);
    fireEvent.click(screen.getByRole("button", { name: "No opinion" }));
    fireEvent.click(screen.getByRole("button", { name: "Finish" }));
    const add = screen.getByRole("button", { name: "Add to Notes" }) as HTMLButtonElement;
    const draft = screen.getByLabelText("Drafted journal entry");
    fireEvent.change(draft, { target: { value: "  " } });
    expect(add.disabled).toBe(true);
    fireEvent.change(draft, { target: { value: "My own words" } });
    fireEvent.click(add);
    fireEvent.click(screen.getByRole("button", { name: "Added to Notes" }));
    expect(p.onAddNote).toHaveBeenCalledOnce();
    expect(p.onAddNote).toHaveBeenCalledWith("My own words");
  });
});
