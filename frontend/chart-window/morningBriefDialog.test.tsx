// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MorningBrief } from "../analytics/morningBrief";
import { MorningBriefDialog, type MorningBriefDialogProps } from "./MorningBriefDialog";

const savePdf = vi.hoisted(() => vi.fn<(brief: unknown) => Promise<void>>());
vi.mock("./pdf/briefPdf", () => ({ briefPdf: savePdf }));

const arm = { direction: "long", crossAbove: 101, target: 104 } as const;
const brief: MorningBrief = {
  symbol: "ES",
  dateLabel: "Jan 6",
  generatedAt: "Jan 7, 08:15",
  sections: [
    {
      id: "yesterday",
      title: "Yesterday's auction (Jan 6)",
      lines: [
        { label: "Read", text: "Trend day up" },
        { label: "Spike", text: "Late spike up", tone: "up" },
      ],
    },
    {
      id: "gameplan",
      title: "If / then, from yesterday’s structure",
      lines: [{ text: "Above VAH 101 → acceptance opens 104", arm }, { text: "Inside the IB → wait" }],
      footnote: "A footnote.",
    },
  ],
  disclaimer: "Descriptive statistics about market structure. History, not a signal, never trade advice.",
};

function show(over: Partial<MorningBriefDialogProps> = {}) {
  const props: MorningBriefDialogProps = { open: true, onClose: vi.fn(), brief, ...over };
  const view = render(<MorningBriefDialog {...props} />);
  return {
    props,
    view,
    rerender: (o: Partial<MorningBriefDialogProps>) => view.rerender(<MorningBriefDialog {...props} {...o} />),
  };
}

const dialog = () => within(screen.getByRole("dialog", { name: "Morning Brief" }));

beforeEach(() => {
  savePdf.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe("the Morning Brief dialog", () => {
  it("without a brief says what it needs, and nothing else", () => {
    show({ brief: null });
    expect(dialog().getByText(/^The brief needs at least one completed session\./).textContent).toBe(
      "The brief needs at least one completed session. Load more history, or wait for the session to finish.",
    );
    expect(dialog().queryByRole("button", { name: "Copy brief" })).toBeNull();
  });

  it("shows the heading, the sections with their tones, the footnote and the disclaimer", () => {
    show();
    expect(dialog().getByRole("heading", { level: 2 }).textContent).toBe("ES · Morning Brief");
    expect(dialog().getByText(/^Reads /).textContent).toBe("Reads Jan 6 · generated Jan 7, 08:15");
    expect(dialog().getByText("Late spike up").className).toContain("vm-up");
    expect(dialog().getByText("Trend day up").className).not.toMatch(/vm-(up|down|gold)/);
    expect(dialog().getByText("A footnote.")).toBeTruthy();
    expect(dialog().getByText(brief.disclaimer)).toBeTruthy();
    expect(dialog().getByText("Copy pastes clean text for Discord or a daily post.")).toBeTruthy();
  });

  it("leaves out the generated part when the brief has no time", () => {
    show({ brief: { ...brief, generatedAt: "" } });
    expect(dialog().getByText(/^Reads /).textContent).toBe("Reads Jan 6");
  });

  it("arms only rows that carry an arm record, and only with an arm action", () => {
    const onArmScenario = vi.fn();
    const { rerender } = show({ onArmScenario });
    const buttons = dialog().getAllByRole("button", { name: "Arm" });
    expect(buttons).toHaveLength(1);
    expect(buttons[0].title).toBe("Prefill a battle plan scenario from this row");
    fireEvent.click(buttons[0]);
    expect(onArmScenario).toHaveBeenCalledWith(arm, "Above VAH 101 → acceptance opens 104");
    rerender({ onArmScenario: undefined });
    expect(dialog().queryByRole("button", { name: "Arm" })).toBeNull();
  });

  it.each([
    ["the clipboard takes it", "ok", false, "Copied"],
    ["the clipboard refuses and the copy command works", "refuses", true, "Copied"],
    ["both fail", "refuses", false, "Copy brief"],
  ])("copy: %s", async (_, clip, command, label) => {
    const writeText = vi.fn(() => (clip === "ok" ? Promise.resolve() : Promise.reject(new Error("denied"))));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    document.execCommand = vi.fn(() => command);
    show();
    await act(async () => fireEvent.click(dialog().getByRole("button", { name: "Copy brief" })));
    expect(writeText.mock.calls[0]).toEqual([expect.stringMatching(/^MORNING BRIEF · ES · Jan 7, 08:15\n/)]);
    expect(dialog().getByRole("button", { name: label })).toBeTruthy();
  });

  it("saves one PDF at a time: Saving… while it runs, Saved after", async () => {
    let finish = () => {};
    savePdf.mockImplementation(() => new Promise<void>((r) => (finish = r)));
    show();
    const save = dialog().getByRole("button", { name: "Save PDF" }) as HTMLButtonElement;
    fireEvent.click(save);
    fireEvent.click(save);
    expect(savePdf).toHaveBeenCalledOnce();
    expect(savePdf).toHaveBeenCalledWith(brief);
    expect(save.textContent).toBe("Saving…");
    expect(save.disabled).toBe(true);
    await act(async () => finish());
    expect(save.textContent).toBe("Saved");
    expect(save.disabled).toBe(false);
  });

  it("logs a failed save and offers Save PDF again", async () => {
    const failure = new Error("no writer");
    savePdf.mockRejectedValue(failure);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    show();
    await act(async () => fireEvent.click(dialog().getByRole("button", { name: "Save PDF" })));
    expect(logged).toHaveBeenCalledWith("Save PDF failed", failure);
    expect(dialog().getByRole("button", { name: "Save PDF" })).toBeTruthy();
  });

  it("forgets Copied and Saved when it closes", async () => {
    savePdf.mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async () => undefined }, configurable: true });
    const { rerender } = show();
    await act(async () => fireEvent.click(dialog().getByRole("button", { name: "Copy brief" })));
    await act(async () => fireEvent.click(dialog().getByRole("button", { name: "Save PDF" })));
    expect(dialog().getByRole("button", { name: "Copied" })).toBeTruthy();
    expect(dialog().getByRole("button", { name: "Saved" })).toBeTruthy();
    rerender({ open: false });
    rerender({ open: true });
    expect(dialog().getByRole("button", { name: "Copy brief" })).toBeTruthy();
    expect(dialog().getByRole("button", { name: "Save PDF" })).toBeTruthy();
  });
});
