// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { patchFeeds, readFeeds } from "../../feeds/feeds-record";
import type { LaunchDecision } from "../../feeds/launch";
import { refreshFeedPresence, setFeedConn } from "../../feeds/presence";
import { bootKey } from "../../store/windowRecords";
import { ConnectGate } from "./ConnectGate";
import { gateScreenOf, raceLaunchDecision, type GateScreen } from "./gate-decision";
import { lastUsedLines } from "./last-used";

const decision = (kind: LaunchDecision["kind"]): LaunchDecision => ({ kind, feeds: [], line: kind });

describe("the gate's race", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("opens the charts at 3 s and ignores a decision that comes at 3.2 s", async () => {
    const settled: GateScreen[] = [];
    raceLaunchDecision(
      () => new Promise((r) => setTimeout(() => r(decision("returning")), 3_200)),
      (s) => settled.push(s),
    );
    await vi.advanceTimersByTimeAsync(3_000);
    expect(settled).toEqual(["open"]);
    await vi.advanceTimersByTimeAsync(500);
    expect(settled).toEqual(["open"]);
  });

  it("settles on the decision when it comes first, and clears the timer", async () => {
    const settled: GateScreen[] = [];
    raceLaunchDecision(
      async () => decision("first-run"),
      (s) => settled.push(s),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual(["first"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each<[string, () => Promise<LaunchDecision>, GateScreen]>([
    ["a failed decision", async () => Promise.reject(new Error("x")), "open"],
    [
      "a throwing decision",
      () => {
        throw new Error("x");
      },
      "open",
    ],
    ["pass-through", async () => decision("pass-through"), "open"],
    ["returning", async () => decision("returning"), "screen"],
  ])("%s", async (_name, decide, screenName) => {
    const settled: GateScreen[] = [];
    raceLaunchDecision(decide, (s) => settled.push(s));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual([screenName]);
  });

  it("a cancelled race settles nothing", async () => {
    const settled: GateScreen[] = [];
    const cancel = raceLaunchDecision(
      () => new Promise((r) => setTimeout(() => r(decision("first-run")), 100)),
      (s) => settled.push(s),
    );
    cancel();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(settled).toEqual([]);
    expect(gateScreenOf(null)).toBe("open");
  });
});

describe("under-lines of the returning screen", () => {
  const inputs = { tabs: [{ root: "NQ", source: "databento" }], gridFeeds: ["ib"], prefs: null };

  it("names what each feed was used for and whether the key is saved", () => {
    expect(lastUsedLines(inputs, null, true)).toEqual({
      ib: "Last used for the grid",
      databento: "Last used for NQ · key saved",
      rithmic: null,
    });
    expect(lastUsedLines({ tabs: [], gridFeeds: [], prefs: null }, null, true).databento).toBe(
      "Key saved on this computer",
    );
    expect(lastUsedLines({ tabs: [], gridFeeds: [], prefs: null }, null, null).databento).toBeNull();
  });
});

describe("connect gate", () => {
  let core: FakeCore | null = null;
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    core?.uninstall();
    core = null;
  });

  const charts = <p>the charts</p>;

  it.each<[string, () => void]>([
    ["a plain browser", () => undefined],
    ["an extra window", () => (core = installFakeCore(window, { label: "chart-2" }))],
  ])("in %s renders the charts at once and never decides", (_name, arrange) => {
    arrange();
    const decide = vi.fn(async () => decision("first-run"));
    render(<ConnectGate decide={decide}>{charts}</ConnectGate>);
    expect(screen.getByText("the charts")).toBeTruthy();
    expect(decide).not.toHaveBeenCalled();
  });

  it("first run with no connected feed offers only the sample-data link, which onboards and opens", async () => {
    core = installFakeCore(window, { label: "main" });
    render(
      <ConnectGate applies decide={async () => decision("first-run")}>
        {charts}
      </ConnectGate>,
    );
    await screen.findByText("Connect your market data");
    expect(screen.getByText("You can connect more than one.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Continue" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Skip, look around with sample data" }));
    expect(screen.getByText("the charts")).toBeTruthy();
    expect(readFeeds().onboarded).toBe(true);
  });

  it("the returning screen blocks Continue until a feed is connected", async () => {
    core = installFakeCore(window, { label: "main" });
    render(
      <ConnectGate applies decide={async () => decision("returning")}>
        {charts}
      </ConnectGate>,
    );
    const cont = await screen.findByRole("button", { name: "Continue" });
    expect(cont.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(cont);
    expect(screen.getByRole("status").textContent).toBe(
      "Connect a feed first: press Connect on one of the rows above.",
    );
    expect(screen.queryByText("the charts")).toBeNull();
    act(() => setFeedConn("databento", { phase: "on", ready: true }));
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(screen.getByText("the charts")).toBeTruthy();
    expect(readFeeds().onboarded).toBeUndefined(); // only the first-run screens mark it
    act(() => setFeedConn("databento", { phase: "off", ready: false }));
  });

  it("first run with both feeds connected offers them in the saved order and boots the main chart", async () => {
    core = installFakeCore(window, { label: "main" });
    core.answer("ib_direct_status", { connected: true });
    core.answer("db_live_status", { running: false });
    core.answer("rth_live_status", null);
    patchFeeds({ order: ["databento", "ib"] });
    await refreshFeedPresence();
    setFeedConn("databento", { phase: "on", ready: true });
    const openStore = async () => null;
    render(
      <ConnectGate
        applies
        decide={async () => decision("first-run")}
        now={() => 1_000}
        pickerDeps={{ openStore, db: { key: () => "", call: async () => "" } }}
      >
        {charts}
      </ConnectGate>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Continue" }));
    const feeds = within(await screen.findByRole("radiogroup", { name: "Read it from" })).getAllByRole("radio");
    expect(feeds.map((f) => f.textContent)).toEqual(["DatabentoTick data", "IB Gateway1-minute bars"]);
    fireEvent.click(screen.getByRole("button", { name: "ES" }));
    fireEvent.click(screen.getByRole("button", { name: "Open chart" }));
    await screen.findByText("the charts");
    expect(JSON.parse(localStorage.getItem(bootKey("main"))!)).toEqual({
      root: "ES",
      fillDays: null,
      at: 1_000,
      source: "databento",
    });
    expect(readFeeds().onboarded).toBe(true);
    act(() => setFeedConn("databento", { phase: "off", ready: false }));
  });
});
