// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CompassRead } from "../analytics/compass";
import { emptyJournal, type Journal } from "../analytics/journal";
import { useJournalTab, type JournalTabHost } from "./useJournalTab";

const capture = vi.hoisted(() => vi.fn<(canvas: HTMLCanvasElement, background?: string) => Promise<Blob>>());
const exportPdf = vi.hoisted(() => vi.fn<(...args: unknown[]) => Promise<void>>());
const deleteShot = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock("./chartJpeg", async (real) => ({
  ...(await real<typeof import("./chartJpeg")>()),
  captureChartJpeg: capture,
}));
vi.mock("./pdf/notesPdf", () => ({ exportNotesPdf: exportPdf }));
vi.mock("../store/noteShots", async (real) => ({
  ...(await real<typeof import("../store/noteShots")>()),
  deleteNoteShot: deleteShot,
}));

const g = globalThis as { indexedDB?: unknown; IDBKeyRange?: unknown };
const AT = Date.UTC(2026, 0, 6, 15, 30);
const days = ["2026-01-05", "2026-01-06", "2026-01-08"];

const compass: CompassRead = {
  long: { side: "long", class: "edge", score: 2, factors: [{ id: "value", text: "Above value", contribution: 1 }] },
  short: { side: "short", class: "neutral", score: 0, factors: [] },
};

function host(over: Partial<JournalTabHost> = {}) {
  const toast = vi.fn();
  const chosen = vi.fn();
  const area = document.createElement("section");
  area.appendChild(document.createElement("canvas"));
  const hook = renderHook(
    (p: Partial<JournalTabHost>) => {
      const [journal, setJournal] = useState<Journal>(emptyJournal);
      const [chosenDay, setChosen] = useState<string | null>(null);
      return useJournalTab({
        journal: [journal, (u) => setJournal(u)],
        symbol: "ES",
        precision: 2,
        dayKeys: days,
        sessionDay: "2026-01-06",
        chosenDay,
        onChooseDay: (d) => {
          chosen(d);
          setChosen(d);
        },
        lastPrice: 5270.25,
        snapOn: false,
        onToggleSnap: vi.fn(),
        compass: null,
        chartArea: () => area,
        background: "#0a0e17",
        toast,
        now: () => AT,
        ...p,
      });
    },
    { initialProps: over },
  );
  return { hook, toast, chosen, data: () => hook.result.current! };
}

beforeEach(() => {
  g.indexedDB = new IDBFactory();
  g.IDBKeyRange = IDBKeyRange;
  capture.mockReset();
  exportPdf.mockReset();
  deleteShot.mockClear();
});
afterEach(() => {
  delete g.indexedDB;
  vi.restoreAllMocks();
});

describe("the notes tab's host", () => {
  it("has no record without a day", () => {
    const { hook } = host({ sessionDay: null });
    expect(hook.result.current).toBeNull();
  });

  it("steps between the days with sessions and follows the session again on its own day", () => {
    const { data, chosen } = host();
    expect(data().dayLabel).toBe("1/6/26");
    act(() => data().onNextDay!());
    expect(chosen).toHaveBeenLastCalledWith("2026-01-08");
    expect(data().dayLabel).toBe("1/8/26");
    expect(data().onNextDay).toBeUndefined();
    act(() => data().onPrevDay!());
    expect(chosen).toHaveBeenLastCalledWith(null);
    expect(data().dayLabel).toBe("1/6/26");
  });

  it("adds a note to the browsed day with the compass and the pinned price", async () => {
    const { data } = host({ compass });
    act(() => data().onPrevDay!());
    act(() => data().onAdd("sellers at VAH", 5270.25));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    expect(data().dayLabel).toBe("1/5/26");
    expect(data().entries[0]).toMatchObject({
      at: AT,
      kind: "note",
      text: "sellers at VAH",
      price: 5270.25,
      compass: { long: "edge", short: "neutral", factors: ["Above value"] },
    });
    expect(data().entries[0].shot).toBeUndefined();
    expect(capture).not.toHaveBeenCalled();
  });

  it("saves the chart's picture with the note while snapshots are on", async () => {
    capture.mockResolvedValue(new Blob(["jpeg"], { type: "image/jpeg" }));
    const { data, toast } = host({ snapOn: true });
    act(() => data().onAdd("with picture"));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    expect(capture.mock.calls[0][1]).toBe("#0a0e17");
    expect(data().entries[0].shot).toMatch(new RegExp(`^s:${AT}:\\d+$`));
    expect(toast).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<JournalTabHost>, () => void]>([
    ["no canvas", { chartArea: () => document.createElement("div") }, () => undefined],
    [
      "a canvas of no size",
      {},
      () => {
        capture.mockRejectedValue(new Error("Chart canvas has no size"));
      },
    ],
    [
      "a snapshot store that cannot open",
      {},
      () => {
        capture.mockResolvedValue(new Blob(["x"]));
        delete g.indexedDB;
      },
    ],
  ])("%s: the note is still added, without a picture, and the toast says so", async (_, over, arrange) => {
    arrange();
    const { data, toast } = host({ snapOn: true, ...over });
    act(() => data().onAdd("kept"));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    expect(data().entries[0].shot).toBeUndefined();
    expect(toast).toHaveBeenCalledWith("Note saved, but the chart snapshot could not be stored.", "error");
  });

  it("deletes an entry's picture with the entry", async () => {
    capture.mockResolvedValue(new Blob(["jpeg"], { type: "image/jpeg" }));
    const { data } = host({ snapOn: true });
    act(() => data().onAdd("gone soon"));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    const { id, shot } = data().entries[0];
    act(() => data().onRemove(id));
    expect(data().entries).toHaveLength(0);
    expect(deleteShot).toHaveBeenCalledWith(shot);
  });

  it.each([
    ["the clipboard", { clipboard: "ok", command: false }, "Notes copied", "success"],
    ["the copy command after a refusal", { clipboard: "refuses", command: true }, "Notes copied", "success"],
    ["neither", { clipboard: "refuses", command: false }, "Copy failed", "error"],
  ])("copies the day through %s", async (_, how, message, tone) => {
    const writeText = vi.fn(() => (how.clipboard === "ok" ? Promise.resolve() : Promise.reject(new Error("no"))));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    document.execCommand = vi.fn(() => how.command);
    const { data, toast } = host();
    act(() => data().onAdd("to copy"));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    act(() => data().onCopy());
    await vi.waitFor(() => expect(toast).toHaveBeenCalledWith(message, tone));
    expect(writeText.mock.calls[0]).toEqual([
      expect.stringMatching(/^NOTES · ES · 1\/6\/26\n.* · to copy\n\nVellamont/),
    ]);
  });

  it("saves the PDF with the day's entries, and tells a failure", async () => {
    const { data, toast } = host();
    act(() => data().onAdd("in the pdf", 5270.25));
    await vi.waitFor(() => expect(data().entries).toHaveLength(1));
    exportPdf.mockResolvedValueOnce(undefined);
    await act(() => data().onPdf());
    expect(exportPdf).toHaveBeenCalledWith(data().entries, { symbol: "ES", dayLabel: "1/6/26", precision: 2 });
    expect(toast).toHaveBeenLastCalledWith("Notes saved to Downloads", "success");

    const failure = new Error("no writer");
    exportPdf.mockRejectedValueOnce(failure);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await act(() => data().onPdf());
    expect(logged).toHaveBeenCalledWith("Notes PDF failed", failure);
    expect(toast).toHaveBeenLastCalledWith("Could not build the PDF.", "error");
  });

  it("keeps its record while only the host's actions change", () => {
    const { hook } = host();
    const before = hook.result.current;
    hook.rerender({ toast: vi.fn(), chartArea: () => null });
    expect(hook.result.current).toBe(before);
    hook.rerender({ lastPrice: 5271 });
    expect(hook.result.current).not.toBe(before);
  });
});
