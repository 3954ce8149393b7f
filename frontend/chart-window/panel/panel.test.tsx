// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FoldSection } from "./FoldSection";
import { isFolded, nestFoldsKey, storeFold, type FoldStore } from "./folds";
import { LearnTab, learnOutlineMs } from "./LearnTab";
import { linkTerms } from "./TermLink";

function memoryStore(initial: string | null): FoldStore & { value: string | null } {
  return {
    value: initial,
    getItem() {
      return this.value;
    },
    setItem(_k, v) {
      this.value = v;
    },
  };
}

describe("fold record", () => {
  it.each([
    ["not JSON", "{oops"],
    ["an array", "[1]"],
    ["missing", null],
  ])("counts %s as no folded sections, and the first fold writes a fresh object", (_name, raw) => {
    const s = memoryStore(raw);
    expect(isFolded(s, "read.value")).toBe(false);
    storeFold(s, "read.value", true);
    expect(JSON.parse(s.value!)).toEqual({ "read.value": true });
  });

  it("removes the key of an opened section and keeps the others", () => {
    const s = memoryStore(JSON.stringify({ a: true, b: true }));
    storeFold(s, "a", false);
    expect(JSON.parse(s.value!)).toEqual({ b: true });
  });

  it("ignores a storage that refuses to write", () => {
    const s: FoldStore = {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(() => storeFold(s, "a", true)).not.toThrow();
  });
});

describe("FoldSection", () => {
  afterEach(() => localStorage.clear());

  it("folds, remembers and reads the flag when first shown", () => {
    const { unmount } = render(
      <FoldSection id="stats.analogs" title="Analog days">
        <p>body</p>
      </FoldSection>,
    );
    const head = screen.getByRole("button", { name: /Analog days/ });
    expect(head.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(head);
    expect(head.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByText("body")).toBeNull();
    expect(JSON.parse(localStorage.getItem(nestFoldsKey)!)).toEqual({ "stats.analogs": true });
    unmount();
    render(<FoldSection id="stats.analogs" title="Analog days" />);
    expect(screen.getByRole("button").getAttribute("aria-expanded")).toBe("false");
  });
});

describe("term links", () => {
  it("renders terms as links and markup as plain text", () => {
    const onOpen = vi.fn();
    const { container } = render(<p>{linkTerms("<b>IB</b> high near VAH", onOpen)}</p>);
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toBe("<b>IB</b> high near VAH");
    const links = [...container.querySelectorAll<HTMLElement>("[data-term-link]")];
    expect(links.map((l) => [l.textContent, l.dataset.termLink])).toEqual([
      ["IB", "initial-balance"],
      ["VAH", "vah"],
    ]);
    fireEvent.click(links[1]!);
    expect(onOpen).toHaveBeenCalledWith("vah");
  });
});

describe("LearnTab", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Element.prototype.scrollIntoView = vi.fn();
  });
  afterEach(() => vi.useRealTimers());

  it("scrolls to the pending term, outlines it for a while and consumes it once", () => {
    const consume = vi.fn();
    // Like the panel: consuming clears the pending term, which must not end the outline.
    function Host({ term }: { term: string | null }) {
      const [pending, setPending] = useState(term);
      return (
        <LearnTab
          pendingTerm={pending}
          onConsumePending={() => {
            consume();
            setPending(null);
          }}
        />
      );
    }
    const { container, unmount } = render(<Host term="excess" />);
    const card = container.querySelector<HTMLElement>('[data-term="excess"]')!;
    expect(consume).toHaveBeenCalledTimes(1);
    expect(card.scrollIntoView).toHaveBeenCalledWith({ block: "center" });
    expect(card.classList.contains("nest-learn-outlined")).toBe(true);
    act(() => void vi.advanceTimersByTime(learnOutlineMs - 1));
    expect(card.classList.contains("nest-learn-outlined")).toBe(true);
    act(() => void vi.advanceTimersByTime(1));
    expect(card.classList.contains("nest-learn-outlined")).toBe(false);
    unmount();
  });

  it("consumes a term whose card the search hides, and scrolls nothing", () => {
    const consume = vi.fn();
    const { rerender } = render(<LearnTab pendingTerm={null} onConsumePending={consume} />);
    fireEvent.change(screen.getByPlaceholderText("Search terms…"), { target: { value: "zzzz" } });
    expect(screen.getByText(/^Tip: hover/)).toBeTruthy();
    expect(document.querySelectorAll("[data-term]")).toHaveLength(0);
    rerender(<LearnTab pendingTerm="vah" onConsumePending={consume} />);
    expect(consume).toHaveBeenCalledTimes(1);
    expect(Element.prototype.scrollIntoView).not.toHaveBeenCalled();
  });
});
