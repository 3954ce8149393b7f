// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addJournalEntry } from "../analytics/journal";
import { readStore, wrapStoreValue, writeTickerStore } from "../store/stores";
import { useJournal } from "./useJournal";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

const note = (text: string) => (j: Parameters<typeof addJournalEntry>[0]) =>
  addJournalEntry(j, "2026-01-06", { at: 1, kind: "note", text });

describe("useJournal", () => {
  it("loads per root without writing, saves changes, follows another instance and toasts a refused save", () => {
    localStorage.setItem(
      "journal:NQ",
      wrapStoreValue({ days: { "2026-01-05": [{ id: "j:1:1", at: 1, kind: "note", text: "nq" }] } }),
    );
    const toast = vi.fn();
    const hook = renderHook((p: { root: string }) => useJournal(p.root, "mine", toast), {
      initialProps: { root: "ES" },
    });
    act(() => hook.result.current[1](note("first")));
    expect(readStore<{ days: Record<string, { text: string }[]> }>("journal:ES")?.days["2026-01-06"][0].text).toBe(
      "first",
    );
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    hook.rerender({ root: "NQ" });
    expect(Object.keys(hook.result.current[0].days)).toEqual(["2026-01-05"]);
    expect(setItem).not.toHaveBeenCalled();
    act(() => {
      writeTickerStore("journal:NQ", wrapStoreValue({ days: {} }), "theirs");
    });
    expect(hook.result.current[0]).toEqual({ days: {} });
    setItem.mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    act(() => hook.result.current[1](note("lost?")));
    expect(toast).toHaveBeenCalledWith(
      "Journal not saved. There is no room left in the program's storage, so the change was not saved.",
      "error",
    );
  });
});
