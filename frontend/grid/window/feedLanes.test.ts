import { describe, expect, it } from "vitest";
import type { FeedLight, FeedPresence } from "../../feeds/presence";
import { feedLightText } from "../../shell/connections/feed-texts";
import type { FeedHubStatus } from "../feeds/feedHub";
import { cellPlaceholder, firstLoadText, type PlaceholderInput } from "./cellPlaceholder";
import {
  cellStatusText,
  databentoDailyStatusText,
  decideFeedLane,
  elapsedClockText,
  feedMenuLabel,
  feedRows,
  feedTone,
  gridFeedStatusText,
  gridMenuFeeds,
  ibDailyStatusText,
  readableFeeds,
  readFeedChoice,
  sameDecision,
  type FeedLaneDecision,
} from "./feedLanes";

const off: FeedPresence = { ib: false, databento: false, rithmic: false };
const p = (over: Partial<FeedPresence>): FeedPresence => ({ ...off, ...over });

describe("decideFeedLane", () => {
  it("an unpinned grid keeps the lane it read last until that lane is gone", () => {
    const order = ["databento", "ib"] as const;
    let last = null as FeedLaneDecision["reading"];
    const step = (readable: ("ib" | "databento" | "rithmic")[]) => {
      const d = decideFeedLane(null, readable, last, order);
      if (d.reading !== null) last = d.reading;
      return d.lane;
    };
    expect(step(["ib", "databento"])).toBe("databento");
    expect(step(["ib"])).toBe("ib");
    expect(step(["ib", "databento"])).toBe("ib");
    expect(step([])).toBe("none");
    expect(step(["databento"])).toBe("databento");
  });

  it.each<[string, Parameters<typeof decideFeedLane>, Partial<FeedLaneDecision>]>([
    [
      "pinned to Databento while only IB is readable",
      ["databento", ["ib"], null, []],
      { lane: "databento", reading: null, waitingFor: "databento", switchTo: ["ib"] },
    ],
    [
      "pinned to Databento with nothing readable",
      ["databento", [], null, []],
      { lane: "databento", reading: null, waitingFor: null, switchTo: [] },
    ],
    [
      "pinned to a readable feed",
      ["ib", ["ib", "databento"], "databento", []],
      { lane: "ib", reading: "ib", waitingFor: null, switchTo: [] },
    ],
    ["nothing pinned, nothing readable", [null, [], "ib", ["ib"]], { lane: "none", reading: null, waitingFor: null }],
    [
      "nothing pinned, no order: the first readable",
      [null, ["rithmic", "databento"], null, undefined],
      { lane: "databento", readable: ["databento", "rithmic"] },
    ],
  ])("%s", (_, args, want) => {
    expect(decideFeedLane(...args)).toMatchObject(want);
  });

  it("compares decisions by their parts, and reads only the three bare ids as a choice", () => {
    expect(sameDecision(decideFeedLane(null, ["ib"], null, []), decideFeedLane(null, ["ib"], null, []))).toBe(true);
    expect(
      sameDecision(decideFeedLane(null, ["ib"], null, []), decideFeedLane("ib", ["ib", "rithmic"], null, [])),
    ).toBe(false);
    expect(["ib", "databento", "rithmic", "IB", '{"v":1,"data":"ib"}', null, ""].map(readFeedChoice)).toEqual([
      "ib",
      "databento",
      "rithmic",
      null,
      null,
      null,
      null,
    ]);
  });

  it("lists IB when usable, then the running stream feeds", () => {
    expect(readableFeeds(true, p({ rithmic: true }))).toEqual(["ib", "rithmic"]);
    expect(readableFeeds(false, p({ ib: true, databento: true }))).toEqual(["databento"]);
  });
});

describe("the feed menu", () => {
  const lights = (m: Partial<Record<string, FeedLight>>) => (id: string) => m[id] ?? "off";

  it("offers IB and Databento only; a lit feed that is not streaming says so and can still be picked", () => {
    const d = decideFeedLane(null, ["ib"], null, []);
    expect(gridMenuFeeds).toEqual(["ib", "databento"]);
    expect(feedRows(gridMenuFeeds, d, lights({ ib: "on", databento: "on" }), feedLightText)).toEqual([
      { id: "ib", status: "live", pickable: true, current: true },
      { id: "databento", status: "not streaming", pickable: true, current: false },
    ]);
    expect(feedRows(["databento"], d, lights({ databento: "connecting" }), feedLightText)[0]).toMatchObject({
      status: "connecting",
      pickable: false,
    });
  });

  it.each<[string, FeedLaneDecision, FeedLight, string]>([
    ["reading", decideFeedLane(null, ["ib"], null, []), "on", "live"],
    ["no lane", decideFeedLane(null, [], null, []), "off", "off"],
    ["a pinned feed connecting", decideFeedLane("databento", [], null, []), "connecting", "loading"],
    ["a pinned feed failed", decideFeedLane("databento", [], null, []), "failed", "trouble"],
    ["a pinned feed off", decideFeedLane("databento", [], null, []), "off", "off"],
  ])("tone while %s", (_, d, light, tone) => {
    expect(feedTone(d, () => light)).toBe(tone);
  });

  it("names the lane on the button", () => {
    expect(feedMenuLabel(decideFeedLane(null, [], null, []))).toBe("Feed: none connected");
    expect(feedMenuLabel(decideFeedLane("databento", [], null, []))).toBe("Feed: Databento");
  });
});

describe("status line texts", () => {
  const at = Date.UTC(2026, 5, 18, 14, 35); // 10:35 in New York
  const st = (s: Partial<FeedHubStatus>): FeedHubStatus => ({ state: "waiting", lastBarAt: 0, key: "ES:202609", ...s });
  const zone = "America/New_York";

  it.each<[string, FeedHubStatus | null, FeedPresence, "ib" | "databento" | null, string, string]>([
    ["no entry", null, off, null, "", ""],
    ["an IB error", st({ state: "error", error: "IB feed error." }), off, null, "IB: IB feed error.", "IB feed error."],
    ["an error without text", st({ state: "error", feed: "databento" }), off, null, "Databento: error", "error"],
    [
      "waiting for a pinned feed",
      st({}),
      p({ rithmic: true }),
      "databento",
      "Waiting for Databento",
      "Waiting for Databento",
    ],
    [
      "waiting, saved history only",
      st({}),
      p({ databento: true, rithmic: true }),
      null,
      "Databento and Rithmic connected: saved history only for now",
      "Databento and Rithmic connected: saved history only for now",
    ],
    [
      "waiting, nothing connected",
      st({}),
      off,
      null,
      "Waiting for a chart to connect",
      "Waiting for a chart to connect",
    ],
    [
      "joining a stream with a note",
      st({ state: "loading", feed: "databento", historyNote: "loading 3 days" }),
      off,
      null,
      "Databento: joining, history: loading 3 days",
      "joining, history: loading 3 days",
    ],
    ["loading IB days", st({ state: "loading", askDays: 1 }), off, null, "IB: loading 1 day", "loading 1 day"],
    ["loading IB", st({ state: "loading" }), off, null, "IB: loading", "loading"],
    ["live before a bar", st({ state: "live", feed: "rithmic" }), off, null, "Rithmic live", "live"],
    [
      "live with the last bar",
      st({ state: "live", lastBarAt: at, feed: "databento", historyNote: "x" }),
      off,
      null,
      "Databento live 10:35, history: x",
      "live 10:35, history: x",
    ],
    [
      "a practice system always shows its name",
      st({ state: "live", lastBarAt: at, feed: "rithmic" }),
      p({ rithmic: true, rithmicPractice: true }),
      null,
      "Rithmic Test live 10:35",
      "Rithmic Test live 10:35",
    ],
  ])("%s", (_, status, presence, waitingFor, shown, hidden) => {
    expect(gridFeedStatusText(status, zone, presence, waitingFor, true)).toBe(shown);
    expect(gridFeedStatusText(status, zone, presence, waitingFor, false)).toBe(hidden);
  });

  it("daily texts of IB and Databento", () => {
    expect(ibDailyStatusText("waiting", off, true)).toBe("Waiting for a chart to connect");
    expect(ibDailyStatusText("loading", off, true)).toBe("IB: loading");
    expect(ibDailyStatusText("ready", off, true)).toBe("");
    expect(databentoDailyStatusText("loading", off, null, null, true)).toBe("Databento: loading daily bars");
    expect(databentoDailyStatusText("ready", off, null, "daily bars: no Databento key saved", false)).toBe(
      "daily bars: no Databento key saved",
    );
    expect(databentoDailyStatusText("waiting", off, "databento", null, true)).toBe("Waiting for Databento");
  });

  it("composes a cell's line from daily or hub texts", () => {
    const base = { lane: "databento" as const, zone, presence: off, waitingFor: null };
    const live = st({ state: "live", feed: "databento" });
    expect(cellStatusText({ ...base, dailyStatus: "loading", databentoNote: null, hubStatus: live }, true)).toBe(
      "Databento: loading daily bars",
    );
    expect(cellStatusText({ ...base, dailyStatus: "failed", databentoNote: "n", hubStatus: live }, true)).toBe(
      "Databento live, n",
    );
    expect(
      cellStatusText(
        { ...base, lane: "ib", dailyStatus: null, databentoNote: "n", hubStatus: st({ state: "live" }) },
        false,
      ),
    ).toBe("live");
  });

  it.each([
    [0, "0:00"],
    [-5, "0:00"],
    [NaN, "0:00"],
    [59_999, "0:59"],
    [61_000, "1:01"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [3_725_000, "1:02:05"],
  ])("elapsed clock of %d ms is %s", (ms, text) => {
    expect(elapsedClockText(ms)).toBe(text);
  });
});

describe("cell placeholders by priority", () => {
  const base: PlaceholderInput = {
    feedId: "ib",
    symbol: " es ",
    dailyStatus: null,
    dailyFirstLoad: false,
    hubStatus: null,
    presence: off,
    waitingFor: null,
    switchTo: [],
  };
  const st = (s: Partial<FeedHubStatus>): FeedHubStatus => ({ state: "loading", lastBarAt: 0, key: "k", ...s });

  it.each<[string, Partial<PlaceholderInput>, string]>([
    [
      "a CSV cell, before any other case",
      { feedId: "csv", symbol: "my.csv", hubStatus: st({ state: "waiting" }) },
      'Drop the CSV for "my.csv" here',
    ],
    [
      "waiting with switch buttons",
      { hubStatus: st({ state: "waiting" }), waitingFor: "databento", switchTo: ["ib"] },
      "Waiting for Databento",
    ],
    [
      "waiting, nothing connected",
      { hubStatus: st({ state: "waiting" }) },
      "Waiting for a data feed: connect one in Connections",
    ],
    [
      "daily waiting with a stream feed",
      { dailyStatus: "waiting", presence: p({ rithmic: true }) },
      "Rithmic connected: no saved history for this ticker yet",
    ],
    ["a failed entry", { hubStatus: st({ state: "error", error: "Unknown contract: XX" }) }, "Unknown contract: XX"],
    ["a failed entry without text", { hubStatus: st({ state: "error", feed: "rithmic" }) }, "Rithmic feed error"],
    ["a first IB load", { hubStatus: st({ noneStored: true }) }, firstLoadText(" es ")],
    ["a first daily load", { dailyFirstLoad: true, dailyStatus: "loading" }, firstLoadText("es")],
    ["a first load on a stream feed", { hubStatus: st({ noneStored: true, feed: "databento" }) }, "loading…"],
    ["otherwise", {}, "loading…"],
  ])("%s", (_, over, text) => {
    expect(cellPlaceholder({ ...base, ...over }).text).toBe(text);
  });

  it("the first-load text names the trimmed symbol in capitals", () => {
    expect(firstLoadText(" es ")).toBe(
      "First time loading ES: getting its history from IB. This can take a minute. After this it opens instantly.",
    );
  });
});
