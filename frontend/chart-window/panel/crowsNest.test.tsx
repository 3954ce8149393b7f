// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { classifyDayType, type CompassRead, type DayTypeRead, type MagnetLadder } from "../../analytics";
import { testSession } from "../../analytics/testProfiles";
import { ToastProvider } from "../../shell/ui";
import { CrowsNest, type CrowsNestProps } from "./CrowsNest";
import { ReadBody } from "./ReadTab";
import * as rules from "./readRules";
import * as termLinks from "./TermLink";

// The read body's state line is worked out on every render of the read tab:
// counting its calls counts the tab's renders.
vi.mock("./readRules", async (real) => {
  const mod = await real<typeof import("./readRules")>();
  return { ...mod, stateLine: vi.fn(mod.stateLine) };
});
// Each line of read text links its terms when it renders: the texts linked tell which lines rendered.
vi.mock("./TermLink", async (real) => {
  const mod = await real<typeof import("./TermLink")>();
  return { ...mod, linkTerms: vi.fn(mod.linkTerms) };
});

const profile = testSession(
  [
    [5000, 5004, 4998, 5002],
    [5002, 5006, 5000, 5005],
    [5005, 5010, 5004, 5009],
    [5009, 5012, 5007, 5011],
  ],
  { tickSize: 0.25, label: "RTH" } as never,
);
const read = classifyDayType(profile, { precision: 2 });

const compass: CompassRead = {
  long: {
    side: "long",
    class: "neutral",
    score: 0,
    factors: [
      { id: "value", text: "Below value", contribution: 0.5 },
      { id: "trend-veto", text: "Trend up: no counter-trend edge", contribution: 0 },
    ],
  },
  short: { side: "short", class: "extended", score: -1.5, factors: [] },
};

function nest(over: Partial<CrowsNestProps> = {}) {
  const props: CrowsNestProps = {
    profile,
    precision: 2,
    metric: "tpo",
    read,
    compass,
    onLevelClick: () => undefined,
    onJumpToSession: () => undefined,
    ...over,
  };
  return (
    <ToastProvider>
      <CrowsNest {...props} />
    </ToastProvider>
  );
}

const selected = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("tabs and requests", () => {
  it("lists the tabs in order, the journal labelled Notes, with its placeholder", () => {
    render(nest());
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Read",
      "Stats",
      "Levels",
      "Plan",
      "Notes",
      "Learn",
    ]);
    fireEvent.click(screen.getByRole("tab", { name: "Notes" }));
    expect(screen.getByText("No session for notes yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Plan" }));
    expect(screen.getByText("The plan needs a live day loaded.")).toBeTruthy();
  });

  it("opens on Notes for a new request and reports it; shown again with it taken, stays on Read", () => {
    const onNestTaken = vi.fn();
    const taken = { journal: 1, learn: 0, plan: 0, compass: 0 };
    const first = render(nest({ journalSignal: 2, nestTaken: taken, onNestTaken }));
    expect(selected()).toBe("Notes");
    expect(onNestTaken.mock.calls).toEqual([["journal", 2]]);
    first.unmount();
    render(nest({ journalSignal: 2, nestTaken: { ...taken, journal: 2 }, onNestTaken }));
    expect(selected()).toBe("Read");
    expect(onNestTaken).toHaveBeenCalledTimes(1);
  });

  it("a compass request opens Read even without a compass, which shows no card", () => {
    const view = render(nest({ compass: null }));
    fireEvent.click(screen.getByRole("tab", { name: "Stats" }));
    view.rerender(nest({ compass: null, compassSignal: 1 }));
    expect(selected()).toBe("Read");
    expect(screen.queryByTestId("compass")).toBeNull();
  });

  it("obeys a request once even when the chart keeps the old taken counter", () => {
    const view = render(nest({ learnSignal: 1 }));
    expect(selected()).toBe("Learn");
    fireEvent.click(screen.getByRole("tab", { name: "Levels" }));
    view.rerender(nest({ learnSignal: 1, read: { ...read } }));
    expect(selected()).toBe("Levels");
  });

  it("shows the loading line, the missing-read line and the composite read", () => {
    const view = render(nest({ readLoading: true }));
    expect(screen.getByText("Loading your configuration…")).toBeTruthy();
    view.rerender(nest({ read: null }));
    expect(screen.getByText("No session loaded.")).toBeTruthy();
    view.rerender(nest({ isComposite: true }));
    expect(screen.getByText(/^Multi-session composite\. The composite POC at/)).toBeTruthy();
    expect(screen.getByText("Composite")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Balance" })).toBeNull();
  });
});

describe("the read tab", () => {
  it("re-renders nothing for a batch that changes none of its records", () => {
    const stateLine = vi.mocked(rules.stateLine);
    const view = render(nest({ onLevelClick: () => undefined }));
    const before = stateLine.mock.calls.length;
    expect(before).toBeGreaterThan(0);
    view.rerender(nest({ onLevelClick: () => undefined, whatNext: { rows: [], sessions: 3 }, spliceNote: "new" }));
    expect(stateLine.mock.calls.length).toBe(before);
    view.rerender(nest({ read: { ...read, dayType: "Trend day" } }));
    expect(stateLine.mock.calls.length).toBe(before + 1);
  });

  it("renders again only the lines whose texts moved when a batch brings fresh records", () => {
    const linkTerms = vi.mocked(termLinks.linkTerms);
    const view = render(nest());
    const before = linkTerms.mock.calls.length;
    expect(before).toBeGreaterThan(2);
    const fresh = () => ({
      read: structuredClone(read),
      profile: structuredClone(profile),
      compass: structuredClone(compass),
    });
    view.rerender(nest(fresh()));
    expect(linkTerms.mock.calls.length).toBe(before);
    const moved = "Price in the upper third of value";
    view.rerender(nest({ ...fresh(), read: { ...structuredClone(read), closeLocation: moved } }));
    expect(linkTerms.mock.calls.slice(before).map((c) => c[0])).toEqual([moved]);
    expect(screen.getByText(moved)).toBeTruthy();
  });

  it("warns of a rotation under an unrepaired poor high of the magnet ladder", () => {
    const poorHigh = { kinds: ["poorHigh"], price: 5030 };
    const map = { above: [poorHigh], below: [], moreAbove: 0, moreBelow: 0, refPrice: 5011 } as unknown as MagnetLadder;
    const view = render(nest({ livePhase: "rotational", magnet: { map, odds: [] } }));
    expect(document.querySelector("[data-veto-note]")?.textContent).toMatch(
      /^Rotational under an unrepaired poor high at 5030\.00:/,
    );
    view.rerender(nest({ livePhase: "trend", magnet: { map, odds: [] } }));
    expect(document.querySelector("[data-veto-note]")).toBeNull();
  });

  it("opens the compass details from either pill and closes them on Escape", () => {
    render(nest());
    fireEvent.click(screen.getByRole("button", { name: "Long · Neutral" }));
    const details = screen.getByTestId("compass-details");
    expect(details.textContent).toContain("Long · Neutral (+0.00)");
    expect(details.textContent).toContain("Short · Extended (-1.50)");
    const rows = [...details.querySelectorAll("li")].map((li) => li.textContent);
    expect(rows).toEqual(["▲Below value", "◆Trend up: no counter-trend edge"]);
    expect(details.querySelector("[data-veto]")?.className).toContain("nest-tone-gold");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("compass-details")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Short · Extended" }));
    expect(screen.getByTestId("compass-details")).toBeTruthy();
  });

  it("opens the glossary from the day type and from a structure chip", () => {
    Element.prototype.scrollIntoView = vi.fn();
    const pshape: DayTypeRead = {
      ...read,
      dayTypeTag: "pshape",
      structures: [
        { label: "Buying tail (3)", tone: "up" },
        { label: "Wide range", tone: "warn" },
      ],
    };
    const view = render(nest({ read: pshape }));
    fireEvent.click(screen.getByTitle("What’s a day type?"));
    expect(selected()).toBe("Learn");
    expect(document.querySelector('[data-term="p-shape"]')?.classList.contains("nest-learn-outlined")).toBe(true);
    fireEvent.click(screen.getByRole("tab", { name: "Read" }));
    expect(screen.getByText("Wide range").tagName).toBe("SPAN");
    fireEvent.click(screen.getByRole("button", { name: "Buying tail (3)" }));
    expect(document.querySelector('[data-term="buying-tail"]')?.classList.contains("nest-learn-outlined")).toBe(true);
    view.unmount();
  });
});

describe("Copy read", () => {
  let clipboard: PropertyDescriptor | undefined;
  beforeEach(() => {
    clipboard = Object.getOwnPropertyDescriptor(navigator, "clipboard");
  });
  afterEach(() => {
    if (clipboard) Object.defineProperty(navigator, "clipboard", clipboard);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });
  const setClipboard = (value: unknown) => Object.defineProperty(navigator, "clipboard", { value, configurable: true });
  const expected = () => rules.copyReadLines(read, profile, 2, false).join("\n");

  it("writes the read to the clipboard and says so", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    setClipboard({ writeText });
    render(nest());
    fireEvent.click(screen.getByRole("button", { name: "Copy read" }));
    await screen.findByText("Read copied to clipboard");
    expect(writeText).toHaveBeenCalledWith(expected());
  });

  it("says it could not copy when the clipboard refuses", async () => {
    setClipboard({ writeText: () => Promise.reject(new Error("denied")) });
    render(nest());
    fireEvent.click(screen.getByRole("button", { name: "Copy read" }));
    await screen.findByText("Could not copy");
  });

  it("copies through a selected text field without a clipboard interface", async () => {
    setClipboard(undefined);
    let copied: string | null = null;
    const exec = vi.fn(() => {
      const el = document.querySelector("textarea")!;
      copied = el.value.slice(el.selectionStart, el.selectionEnd);
      return true;
    });
    document.execCommand = exec;
    render(nest());
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy read" })));
    await screen.findByText("Read copied to clipboard");
    expect(exec).toHaveBeenCalledWith("copy");
    expect(copied).toBe(expected());
    expect(document.querySelector("textarea")).toBeNull();
  });
});

describe("ReadBody", () => {
  const body = (over: Partial<Parameters<typeof ReadBody>[0]> = {}) =>
    render(
      <ReadBody
        read={read}
        profile={profile}
        metric="tpo"
        p={2}
        onCopy={() => undefined}
        onOpenTerm={() => undefined}
        vetoNotes={[]}
        {...over}
      />,
    );

  it("shows no Now or Close during time travel", () => {
    const live = body({ read: { ...read, developing: true } });
    expect(screen.getByText("Now")).toBeTruthy();
    live.unmount();
    body({ timeTravel: true });
    expect(screen.queryByText("Now")).toBeNull();
    expect(screen.queryByText("Close")).toBeNull();
    expect(document.querySelector(".nest-labeled")?.textContent).toMatch(/^Open/);
  });

  it("puts the cessation line under the state on a trending day, and the veto notes in gold", async () => {
    body({
      read: { ...read, dayState: "trend" },
      cessationLine: "Cessation above 5012.00",
      vetoNotes: ["Rotational under"],
    });
    expect(screen.getByText("Cessation above 5012.00").className).toContain("nest-tone-gold");
    await waitFor(() => expect(document.querySelector("[data-veto-note]")?.className).toContain("nest-note-gold"));
  });
});
