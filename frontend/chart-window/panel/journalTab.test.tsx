// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { JournalEntry } from "../../analytics/journal";
import { JournalTab, type JournalTabData } from "./JournalTab";

const entry = (i: number, over: Partial<JournalEntry> = {}): JournalEntry => ({
  id: `j:${i}`,
  at: Date.UTC(2026, 0, 5, 15, i),
  kind: "note",
  text: `note ${i}`,
  ...over,
});

function tab(over: Partial<JournalTabData> = {}) {
  const data: JournalTabData = {
    dayLabel: "1/5/26",
    entries: [],
    lastPrice: 5270.5,
    snapOn: false,
    onToggleSnap: vi.fn(),
    onAdd: vi.fn(),
    onRemove: vi.fn(),
    onCopy: vi.fn(),
    onPdf: vi.fn(async () => undefined),
    ...over,
  };
  const onLevelClick = vi.fn();
  const view = render(<JournalTab data={data} p={2} onLevelClick={onLevelClick} />);
  return { data, onLevelClick, view };
}

const button = (name: string) => screen.getByRole("button", { name });

describe("the notes tab", () => {
  it("heads the day with its steps, the debrief and the entry count", () => {
    const onPrevDay = vi.fn();
    const onOpenDebrief = vi.fn();
    tab({ entries: [entry(0)], onPrevDay, onOpenDebrief });
    expect(screen.getByRole("heading").textContent).toBe("Notes · 1/5/26");
    expect((button("Previous day") as HTMLButtonElement).disabled).toBe(false);
    expect((button("Next day") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button("Previous day"));
    expect(onPrevDay).toHaveBeenCalledOnce();
    expect(button("Debrief").title).toBe("Step through the day's moments that mattered");
    expect(screen.getByText("1 entry")).toBeTruthy();
  });

  it("with no entries: the empty text, no debrief, and copy and PDF disabled", () => {
    tab();
    expect(
      screen.getByText("Nothing here yet. Notes you add and alerts that fire on this day collect in this list."),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Debrief" })).toBeNull();
    expect(screen.getByText("0 entries")).toBeTruthy();
    expect((button("Copy day") as HTMLButtonElement).disabled).toBe(true);
    expect((button("Download PDF") as HTMLButtonElement).disabled).toBe(true);
  });

  it("adds the trimmed text, with the last price only while pinned, and clears the box", () => {
    const { data } = tab();
    const box = screen.getByPlaceholderText("What did you see?") as HTMLTextAreaElement;
    expect(box.rows).toBe(6);
    expect((button("Add") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: "   " } });
    expect((button("Add") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: "  sellers at VAH \n" } });
    fireEvent.click(button("Add"));
    expect(data.onAdd).toHaveBeenLastCalledWith("sellers at VAH", undefined);
    expect(box.value).toBe("");

    const pin = screen.getByLabelText("Pin at 5270.50");
    fireEvent.click(pin);
    fireEvent.change(box, { target: { value: "held" } });
    fireEvent.click(button("Add"));
    expect(data.onAdd).toHaveBeenLastCalledWith("held", 5270.5);
    expect((pin as HTMLInputElement).checked).toBe(true);
  });

  it("pins to nothing when there is no last price", () => {
    const { data } = tab({ lastPrice: null });
    fireEvent.click(screen.getByLabelText("Pin at last price"));
    fireEvent.change(screen.getByPlaceholderText("What did you see?"), { target: { value: "x" } });
    fireEvent.click(button("Add"));
    expect(data.onAdd).toHaveBeenLastCalledWith("x", undefined);
  });

  it("binds the snapshot switch to the chart's setting", () => {
    const { data } = tab({ snapOn: true });
    const snap = screen.getByLabelText("Snapshot chart") as HTMLInputElement;
    expect(snap.checked).toBe(true);
    expect(snap.closest("label")?.title).toBe(
      "Save a picture of the chart with every note you add. Pictures are kept for 30 days, then cleared; your note text stays.",
    );
    fireEvent.click(snap);
    expect(data.onToggleSnap).toHaveBeenCalledWith(false);
  });

  it("lists entries newest first with their badge, pinned price, picture mark, compass and delete", () => {
    const compass = { long: "edge", short: "neutral", factors: ["Above value"] } as const;
    const { data, onLevelClick, view } = tab({
      entries: [
        entry(0, { text: "first\nsecond line", price: 5268.25, shot: "s:1:1", compass }),
        entry(1, { kind: "alert", text: "Alert fired: VAH" }),
      ],
    });
    const cards = view.container.querySelectorAll("li");
    expect([...cards].map((c) => c.dataset.entry)).toEqual(["j:1", "j:0"]);
    expect(cards[0].className).toContain("journal-entry-alert");
    expect(within(cards[0]).getByText("auto")).toBeTruthy();
    const note = within(cards[1]);
    expect(note.queryByText("auto")).toBeNull();
    expect(note.getByTitle("A chart snapshot is saved with this note")).toBeTruthy();
    expect(cards[1].querySelector(".journal-text")?.textContent).toBe("first\nsecond line");
    expect(note.getByText("Compass: Long Edge · Short Neutral · Above value")).toBeTruthy();
    fireEvent.click(note.getByRole("button", { name: "@ 5268.25" }));
    expect(onLevelClick).toHaveBeenCalledWith(5268.25, "Note 5268.25", true, "first\nsecond line");
    fireEvent.click(note.getByRole("button", { name: "Delete entry" }));
    expect(data.onRemove).toHaveBeenCalledWith("j:0");
    fireEvent.click(button("Copy day"));
    expect(data.onCopy).toHaveBeenCalledOnce();
  });

  it("builds one PDF at a time, reading 'Building PDF...' meanwhile", async () => {
    let finish = () => {};
    const onPdf = vi.fn(() => new Promise<void>((r) => (finish = r)));
    tab({ entries: [entry(0)], onPdf });
    const pdf = button("Download PDF");
    expect(pdf.title).toBe("Save this day's notes and their chart snapshots as a PDF");
    fireEvent.click(pdf);
    fireEvent.click(pdf);
    expect(onPdf).toHaveBeenCalledOnce();
    expect(pdf.textContent?.trim()).toBe("Building PDF...");
    expect((pdf as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
    expect(pdf.textContent?.trim()).toBe("Download PDF");
    expect((pdf as HTMLButtonElement).disabled).toBe(false);
  });
});
