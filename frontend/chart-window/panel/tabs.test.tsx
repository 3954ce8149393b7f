// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ConfluenceCluster, DayTypeRead, GamePlan, Magnet, PlanState, RateRow } from "../../analytics";
import { LevelsTab, type LevelsTabProps } from "./LevelsTab";
import { PlanTab, type PlanTabData } from "./PlanTab";
import { testPlan } from "../../analytics/testPlans";
import { testSession } from "../../analytics/testProfiles";
import { KeyValueRow, LabeledValue } from "./rows";
import { SessionStats } from "./SessionStats";
import { BaseRateRows, ShapeSparkline, StatsTab } from "./StatsTab";
import * as rules from "./statsRules";

// A row's view is worked out when the row renders: the calls tell which rows rendered.
vi.mock("./statsRules", async (real) => {
  const mod = await real<typeof import("./statsRules")>();
  return {
    ...mod,
    magnetRowView: vi.fn(mod.magnetRowView),
    clusterView: vi.fn(mod.clusterView),
    rateRowView: vi.fn(mod.rateRowView),
  };
});

afterEach(() => localStorage.clear());

const rate = (id: string, n: number, hits: number, group = "After a day like this"): RateRow => ({
  id,
  group,
  label: `label ${id}`,
  hits,
  n,
  pct: n > 0 ? hits / n : NaN,
});

describe("shared rows", () => {
  it("puts the label over the value and the key beside the value", () => {
    render(
      <div>
        <LabeledValue label="Open" value="Open drive" />
        <KeyValueRow k="VWAP" v="7501.25" />
      </div>,
    );
    expect(screen.getByText("Open").className).toBe("nest-section-label");
    expect(screen.getByText("VWAP").nextElementSibling?.textContent).toBe("7501.25");
  });
});

describe("base-rate rows", () => {
  it.each([
    ["n 9: hits of 9, no bar", rate("after-a", 9, 4), "4 of 9", false, false],
    ["n 10: the percentage and the bar", rate("after-b", 10, 7), "70% 7/10", true, false],
    ["n 7: dimmed, a small sample", rate("after-c", 7, 2), "2 of 7", false, true],
  ])("%s", (_name, row, text, bar, small) => {
    const { container } = render(<BaseRateRows rows={[row]} />);
    const el = container.querySelector(`[data-rate="${row.id}"]`)!;
    expect(el.querySelector(".nest-rate-value")!.textContent).toBe(text);
    expect(!!el.querySelector(".nest-rate-bar")).toBe(bar);
    expect(el.getAttribute("title")).toBe(small ? "Small sample, treat with care" : null);
    expect(el.querySelector(".nest-rate-label")!.classList.contains("nest-dim")).toBe(small);
  });

  it("draws the bar at least 2 % wide", () => {
    const { container } = render(<BaseRateRows rows={[rate("after-z", 20, 0)]} />);
    expect((container.querySelector(".nest-rate-bar > div") as HTMLElement).style.width).toBe("2%");
  });
});

describe("stats tab", () => {
  it("shows its sections only with rows and warns on a small history", () => {
    const onJump = vi.fn();
    render(
      <StatsTab
        p={2}
        spliceNote="Spliced contract months."
        whatNext={{ rows: [rate("after-x", 12, 6)], sessions: 5 }}
        analogs={{
          targetIndex: 5,
          targetBins: [1, 2, 3],
          targetDeveloping: true,
          candidates: 5,
          analogs: [{ index: 2, label: undefined, similarity: 81, bins: [1, 1], next: undefined } as never],
          agg: { n: 0, closedHigher: 0, closedLower: 0, closedFlat: 0, valueHigher: 0, valueLower: 0, valueOverlap: 0 },
        }}
        bracketStats={{ rows: [], brackets: 0 }}
        onJumpToSession={onJump}
      />,
    );
    expect(screen.getByText("Small history: load more sessions before trusting these numbers.")).toBeTruthy();
    expect(screen.getByText("This session is still developing: matched on the profile so far.")).toBeTruthy();
    expect(screen.queryByText("Balance map")).toBeNull();
    expect(screen.queryByText(/After these days/)).toBeNull();
    const analog = screen.getByTitle("Replay this day on the chart from the 9:30 ET open");
    expect(analog.textContent).toContain("Session 3");
    expect(analog.textContent).toContain("Nothing after it in the loaded history");
    fireEvent.click(analog);
    expect(onJump).toHaveBeenCalledWith(2);
    expect(screen.getByText("Spliced contract months.")).toBeTruthy();
  });

  it("renders nothing again for fresh records that say the same", () => {
    const rateRowView = vi.mocked(rules.rateRowView);
    const stats = (rows: RateRow[]) => (
      <StatsTab
        p={2}
        whatNext={{ rows, sessions: 12 }}
        analogs={null}
        bracketStats={{ rows: [rate("bracket-a", 10, 4)], brackets: 3 }}
        onJumpToSession={() => undefined}
      />
    );
    const view = render(stats([rate("after-x", 12, 6), rate("after-y", 12, 3)]));
    const before = rateRowView.mock.calls.length;
    view.rerender(stats([rate("after-x", 12, 6), rate("after-y", 12, 3)]));
    expect(rateRowView.mock.calls.length).toBe(before);
    view.rerender(stats([rate("after-x", 13, 7), rate("after-y", 12, 3)]));
    expect(rateRowView.mock.calls.slice(before).map((c) => c[0].id)).toEqual(["after-x", "after-y"]);
    expect(view.container.querySelector('[data-rate="after-x"]')?.textContent).toContain("7/13");
  });

  it("draws a sparkline bar per non-empty bin", () => {
    const { container } = render(<ShapeSparkline bins={[0, 2, 4]} />);
    const rects = container.querySelectorAll("rect");
    expect(rects).toHaveLength(2);
    expect(rects[1].getAttribute("width")).toBe("26");
  });
});

describe("levels tab", () => {
  const magnet = (price: number, side: "above" | "below"): Magnet => ({
    kinds: ["vpoc"],
    price,
    side,
    distance: 1,
    distanceTicks: 4,
    ageSessions: 1,
    originIndex: 3,
    originLabel: "Mon",
    evidence: 0,
  });
  const cluster: ConfluenceCluster = {
    key: "c1",
    lo: 99.5,
    hi: 99.75,
    center: 99.625,
    members: [],
    kinds: ["vpoc", "poc"],
    side: "below",
    distance: 1,
    distanceTicks: 2,
  } as unknown as ConfluenceCluster;
  const read = {
    levels: [{ label: "VAH", price: 101.5, kind: "vah", note: "Value high" }],
  } as unknown as DayTypeRead;
  const props = (over: Partial<LevelsTabProps> = {}): LevelsTabProps => ({
    read,
    p: 2,
    onLevelClick: vi.fn(),
    magnet: { map: { above: [magnet(101, "above")], below: [], moreAbove: 0, moreBelow: 0, refPrice: 100 }, odds: [] },
    confluence: { clusters: [cluster], totalLevels: 2 },
    balanceAreas: { current: { areaHigh: 102, areaLow: 98, rangeHigh: 103, rangeLow: 97 } },
    ...over,
  });

  it.each([
    ["a balance row", "Current balance area high", [102, "Current balance area high", true]],
    ["a price extreme", "Lower balance range price extreme", [97, "Lower balance range price extreme", true]],
    ["a cluster", "Confluence 99.50–99.75", [99.625, "Confluence 99.50–99.75", true]],
    ["a magnet", "nVPOC Mon", [101, "nVPOC Mon", true]],
    ["a key level", "VAH", [101.5, "VAH"]],
  ])("drops a line from %s", (_name, label, args) => {
    const p = props();
    const { container } = render(<LevelsTab {...p} />);
    fireEvent.click(container.querySelector(`[data-level="${label}"]`)!);
    expect(p.onLevelClick).toHaveBeenCalledWith(...args);
  });

  it("renders again only the sections whose records moved in a batch of fresh ones", () => {
    const magnetRowView = vi.mocked(rules.magnetRowView);
    const clusterView = vi.mocked(rules.clusterView);
    const p = props();
    const fresh = (): LevelsTabProps => ({
      ...p,
      read: structuredClone(read),
      magnet: structuredClone(p.magnet),
      confluence: structuredClone(p.confluence),
      balanceAreas: structuredClone(p.balanceAreas),
    });
    const view = render(<LevelsTab {...p} />);
    const before = [magnetRowView.mock.calls.length, clusterView.mock.calls.length];
    view.rerender(<LevelsTab {...fresh()} />);
    expect([magnetRowView.mock.calls.length, clusterView.mock.calls.length]).toEqual(before);
    const moved = fresh();
    moved.magnet = {
      ...moved.magnet!,
      map: { ...moved.magnet!.map, above: [{ ...magnet(101, "above"), distance: 2 }] },
    };
    view.rerender(<LevelsTab {...moved} />);
    expect([magnetRowView.mock.calls.length, clusterView.mock.calls.length]).toEqual([before[0]! + 1, before[1]]);
    expect(screen.getByText("+2.00 · 4t")).toBeTruthy();
  });

  it("words the empty states", () => {
    render(<LevelsTab {...props({ read: null, confluence: null, magnet: null, balanceAreas: null })} />);
    expect(screen.getByText("No clusters right now.")).toBeTruthy();
    expect(screen.getByText("Key levels come from one day's read. Switch to the Multi view to see them.")).toBeTruthy();
    expect(screen.queryByText("Balance areas")).toBeNull();
    expect(screen.queryByText("Magnet map · untested levels")).toBeNull();
  });

  it("shows the phase's magnet line and the odds with the history note", () => {
    const p = props({ livePhase: "trend" });
    p.magnet = { ...p.magnet!, odds: [rate("vpoc-touch-3", 12, 9, "Naked VPOC"), rate("gap-filled-3", 0, 0)] };
    render(<LevelsTab {...p} />);
    expect(screen.getByText(/^Trending: magnets are levels on the way/)).toBeTruthy();
    expect(screen.getByText("Naked VPOC: label vpoc-touch-3 75% (9/12)")).toBeTruthy();
    expect(screen.queryByText(/gap-filled-3/)).toBeNull();
    expect(screen.getByText("History, not a signal.")).toBeTruthy();
  });
});

function plan(id: string, state: PlanState, over: Partial<GamePlan> = {}): GamePlan {
  return testPlan({ id, state, ...over });
}

function planData(over: Partial<PlanTabData> = {}): PlanTabData {
  return {
    scenarios: [],
    currentPrice: null,
    makeDraft: vi.fn(() => plan("bp:new", "draft")),
    onSave: vi.fn(),
    onArm: vi.fn(),
    onSaveAndArm: vi.fn(),
    onDisarm: vi.fn(),
    onDuplicate: vi.fn(),
    onRemove: vi.fn(),
    outcomesOn: false,
    onToggleOutcomes: vi.fn(),
    onOutcome: vi.fn(),
    backlog: null,
    onBacklogOutcome: vi.fn(),
    ...over,
  };
}

const editor = () => screen.queryByRole("form", { name: "Scenario editor" });

describe("plan tab", () => {
  it("serves the same edit request once", () => {
    const data = planData();
    const taken = vi.fn();
    const { rerender } = render(<PlanTab data={data} p={2} editAsk={3} onEditTaken={taken} />);
    expect(editor()).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel (Esc)"));
    rerender(<PlanTab data={data} p={2} editAsk={3} onEditTaken={taken} />);
    expect(editor()).toBeNull();
    expect(taken).toHaveBeenCalledTimes(1);
    expect(taken).toHaveBeenCalledWith(3);
    rerender(<PlanTab data={data} p={2} editAsk={4} onEditTaken={taken} />);
    expect(editor()).toBeTruthy();
    expect(data.makeDraft).toHaveBeenCalledTimes(2);
  });

  it("arms on Enter and cancels on Escape", () => {
    const data = planData();
    render(<PlanTab data={data} p={2} editAsk={0} onEditTaken={vi.fn()} />);
    fireEvent.click(screen.getByText("New scenario"));
    const title = screen.getByPlaceholderText("Scenario title");
    expect(document.activeElement).toBe(title);
    fireEvent.change(title, { target: { value: "Fade the VAH" } });
    fireEvent.keyDown(title, { key: "Escape" });
    expect(editor()).toBeNull();
    expect(data.onSaveAndArm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("New scenario"));
    fireEvent.change(screen.getByPlaceholderText("Scenario title"), { target: { value: "Fade the VAH" } });
    fireEvent.submit(editor()!);
    expect(data.onSaveAndArm).toHaveBeenCalledWith(expect.objectContaining({ title: "Fade the VAH" }));
    expect(editor()).toBeNull();
  });

  it.each([
    ["draft", ["Arm", "Edit", "Duplicate", "Delete"]],
    ["armed", ["Disarm", "Duplicate"]],
    ["active", ["Disarm", "Duplicate"]],
    ["expired", ["Duplicate", "Delete"]],
  ] as const)("gives a %s card its actions", (state, labels) => {
    const { container } = render(
      <PlanTab data={planData({ scenarios: [plan("a", state)] })} p={2} editAsk={0} onEditTaken={vi.fn()} />,
    );
    const buttons = container.querySelectorAll(".plan-card-actions button");
    expect([...buttons].map((b) => b.textContent)).toEqual(labels);
  });

  it("lists cards by state, then id, and asks finished ones for an outcome", () => {
    const data = planData({
      outcomesOn: true,
      scenarios: [plan("b", "draft"), plan("z", "achieved"), plan("a", "draft"), plan("c", "active")],
    });
    const { container } = render(<PlanTab data={data} p={2} editAsk={0} onEditTaken={vi.fn()} />);
    expect([...container.querySelectorAll("[data-plan]")].map((e) => e.getAttribute("data-plan"))).toEqual([
      "c",
      "a",
      "b",
      "z",
    ]);
    const done = container.querySelector('[data-plan="z"]') as HTMLElement;
    fireEvent.click(within(done).getByText("Faded it"));
    expect(data.onOutcome).toHaveBeenCalledWith("z", "faded");
    expect(within(done).getByText("Target traded")).toBeTruthy();
  });

  it("lists the backlog's unanswered finished scenarios only while outcomes are on", () => {
    const backlog = {
      day: "2026-01-05",
      scenarios: [
        plan("x", "invalidated", { title: "Short the high" }),
        plan("y", "achieved", { outcome: { call: "took", at: 1 } }),
      ],
    };
    const data = planData({ backlog, outcomesOn: true });
    const { rerender } = render(<PlanTab data={data} p={2} editAsk={0} onEditTaken={vi.fn()} />);
    expect(screen.getByText("Unanswered from 2026-01-05")).toBeTruthy();
    expect(screen.getAllByText("Outcome:")).toHaveLength(1);
    fireEvent.click(screen.getByText("Skipped"));
    expect(data.onBacklogOutcome).toHaveBeenCalledWith("x", "skipped");
    rerender(<PlanTab data={{ ...data, outcomesOn: false }} p={2} editAsk={0} onEditTaken={vi.fn()} />);
    expect(screen.queryByText(/Unanswered from/)).toBeNull();
  });
});

describe("scenario editor fields", () => {
  function openEditor(draft: GamePlan) {
    const data = planData({ makeDraft: () => draft });
    render(<PlanTab data={data} p={2} editAsk={1} onEditTaken={vi.fn()} />);
    return data;
  }
  const armed = (data: PlanTabData) => {
    fireEvent.submit(editor()!);
    return (data.onSaveAndArm as ReturnType<typeof vi.fn>).mock.calls[0][0] as GamePlan;
  };

  it.each([
    ["0", 1],
    ["ten", 1],
    ["500", 240],
    ["45", 45],
  ])("clamps hold minutes typed as %s to %i", (typed, minutes) => {
    const data = openEditor(
      plan("h", "draft", {
        trigger: [{ kind: "hold", dir: "above", level: { kind: "handle", handle: "vah" }, minutes: 10 }],
      }),
    );
    fireEvent.change(screen.getByLabelText("Minutes"), { target: { value: typed } });
    expect(armed(data).trigger[0]).toMatchObject({ minutes });
  });

  it("keeps the minutes text as typed while editing, then shows the clamped number", () => {
    const data = openEditor(
      plan("h", "draft", {
        trigger: [{ kind: "hold", dir: "above", level: { kind: "handle", handle: "vah" }, minutes: 10 }],
      }),
    );
    const field = screen.getByLabelText("Minutes") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "" } });
    expect(field.value).toBe("");
    fireEvent.change(field, { target: { value: "3" } });
    fireEvent.change(field, { target: { value: "30" } });
    expect(field.value).toBe("30");
    fireEvent.change(field, { target: { value: "300" } });
    fireEvent.blur(field);
    expect(field.value).toBe("240");
    expect(armed(data).trigger[0]).toMatchObject({ minutes: 240 });
  });

  it.each([
    ["9:5", 630],
    ["9:05", 545],
    [" 25:00 ", 1439],
    ["noon", 630],
  ])("reads the by-time text %j as minute %i", (typed, minute) => {
    const data = openEditor(plan("t", "draft", { trigger: [{ kind: "by-time", minuteEt: 630 }] }));
    const field = screen.getByLabelText("Time") as HTMLInputElement;
    expect(field.value).toBe("10:30");
    fireEvent.change(field, { target: { value: typed } });
    expect(armed(data).trigger[0]).toEqual({ kind: "by-time", minuteEt: minute });
  });

  it("gives a chosen kind its default, following the direction for trend cessation", () => {
    const data = openEditor(plan("k", "draft", { direction: "short" }));
    fireEvent.change(screen.getByLabelText("Condition"), { target: { value: "trend-cessation" } });
    expect(armed(data).trigger[0]).toEqual({ kind: "trend-cessation", trend: "down" });
  });

  it("adds and removes conditions and targets with their defaults", () => {
    const data = openEditor(plan("a", "draft", { trigger: [] }));
    const [addTrigger, addOut] = screen.getAllByText("+ condition");
    fireEvent.click(addTrigger);
    fireEvent.click(addOut);
    fireEvent.click(screen.getByText("+ target"));
    fireEvent.click(screen.getByText("+ target"));
    fireEvent.click(screen.getAllByLabelText("Remove target")[0]);
    const p = armed(data);
    expect(p.trigger).toEqual([{ kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } }]);
    expect(p.invalidation).toEqual([{ kind: "cross", dir: "below", level: { kind: "handle", handle: "val" } }]);
    expect(p.targets).toEqual([{ kind: "handle", handle: "tpoc" }]);
  });

  it("turns a level into a price, empty at 0, and reads letters as 0", () => {
    const data = openEditor(plan("p", "draft"));
    fireEvent.change(screen.getByLabelText("Level"), { target: { value: "price" } });
    const price = screen.getByLabelText("Price") as HTMLInputElement;
    expect(price.value).toBe("");
    expect(price.placeholder).toBe("7500.00");
    fireEvent.change(price, { target: { value: "7512.5" } });
    expect(price.value).toBe("7512.5");
    fireEvent.change(price, { target: { value: "abc" } });
    expect(armed(data).trigger[0]).toMatchObject({ level: { kind: "price", price: 0 } });
  });

  it("replaces its copy when a new draft is handed in", () => {
    const first = plan("one", "draft", { title: "First" });
    const second = plan("two", "draft", { title: "Second" });
    const data = planData({ makeDraft: vi.fn().mockReturnValueOnce(first).mockReturnValueOnce(second) });
    const { rerender } = render(<PlanTab data={data} p={2} editAsk={1} onEditTaken={vi.fn()} />);
    fireEvent.change(screen.getByPlaceholderText("Scenario title"), { target: { value: "edited" } });
    rerender(<PlanTab data={data} p={2} editAsk={2} onEditTaken={vi.fn()} />);
    expect((screen.getByPlaceholderText("Scenario title") as HTMLInputElement).value).toBe("Second");
  });
});

describe("session figures", () => {
  // Periods ranging 4, 2 and 6 points: mean 4, population spread sqrt(8/3).
  const profile = testSession([
    [100, 104, 100, 103],
    [103, 104, 102, 103],
    [103, 108, 102, 107],
  ]);

  it("lists the auction, value, balance and periods of a session", () => {
    const { container } = render(<SessionStats profile={profile} p={2} metric="tpo" />);
    const value = (k: string) =>
      [...container.querySelectorAll(".nest-kv")].find((r) => r.firstElementChild?.textContent === k)?.lastElementChild
        ?.textContent;
    expect(screen.getByText("Current session")).toBeTruthy();
    expect(value("Mean period")).toBe("4.00");
    expect(value("Std period")).toBe(Math.sqrt(8 / 3).toFixed(2));
    expect(value("Periods")).toBe("3");
    expect(value("Range")).toBe("8.00");
    expect(value("VA capture")).toMatch(/^\d+\.\d%$/);
    expect(container.querySelectorAll(".nest-periods tbody tr")).toHaveLength(3);
  });

  it("leaves the balance out of the composite", () => {
    render(<SessionStats profile={profile} p={2} metric="volume" isComposite />);
    expect(screen.getByText("Composite")).toBeTruthy();
    expect(screen.queryByText("Balance")).toBeNull();
    expect(screen.getByText("Auction")).toBeTruthy();
  });
});
