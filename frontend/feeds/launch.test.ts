// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { feedsKey, patchFeeds, readFeeds, type FeedId, type FeedsRecord } from "./feeds-record";
import {
  autoConnectSources,
  createLaunch,
  lastUsedText,
  mainChartFeed,
  readLegacyLaunchState,
  tickFeedOf,
  wantsBootFill,
  type BootFillQuery,
  type LegacyLaunchState,
  type LegacyMetaStore,
} from "./launch";

const none: LegacyLaunchState = {
  ibAutoConnect: null,
  tickMode: null,
  tickSource: null,
  rithmicUi: false,
  databentoKeySaved: null,
};

function metaStore(entries: Record<string, string>, failing: string[] = []): LegacyMetaStore {
  return {
    async getMeta(k) {
      if (failing.includes(k)) throw new Error("select failed");
      return k in entries ? entries[k] : null;
    },
    async setMeta() {},
  };
}

describe("reading the old settings", () => {
  it("reads the main chart's auto-connect, the tick mode and whether a key is saved", async () => {
    const state = await readLegacyLaunchState(async () => metaStore({ tick_mode: "ES" }), false, {
      desktop: () => true,
      prefs: () => ({ autoConnect: true }),
      readKey: async () => "db-1",
    });
    expect(state).toEqual({
      ibAutoConnect: true,
      tickMode: "ES",
      tickSource: "",
      rithmicUi: false,
      databentoKeySaved: true,
    });
  });

  it.each<
    [
      string,
      Partial<Parameters<typeof readLegacyLaunchState>[2]>,
      () => Promise<LegacyMetaStore | null>,
      LegacyLaunchState,
    ]
  >([
    [
      "outside the program",
      { desktop: () => false, prefs: () => ({ autoConnect: "yes" }) },
      async () => metaStore({}),
      { ...none, ibAutoConnect: false },
    ],
    [
      "a cache that cannot be opened",
      { prefs: () => null },
      async () => {
        throw new Error("locked");
      },
      none,
    ],
    [
      "failed reads",
      {
        prefs: () => null,
        readKey: async () => {
          throw new Error("no keyring");
        },
      },
      async () => metaStore({ tick_source: "rithmic" }, ["tick_mode"]),
      none,
    ],
  ])("%s gives nulls", async (_name, o, open, expected) => {
    expect(await readLegacyLaunchState(open, false, { desktop: () => true, ...o })).toEqual(expected);
  });
});

describe("launch rules", () => {
  it.each<[string, FeedsRecord, Partial<LegacyLaunchState>, Record<FeedId, [boolean, string]>]>([
    ["nothing anywhere", {}, {}, { ib: [false, "none"], databento: [false, "none"], rithmic: [false, "none"] }],
    [
      "the record wins",
      { auto: { ib: false, databento: true } },
      { ibAutoConnect: true, tickMode: "ES", tickSource: "rithmic" },
      { ib: [false, "tp:feeds"], databento: [true, "tp:feeds"], rithmic: [false, "meta"] },
    ],
    [
      "legacy Databento tick mode",
      {},
      { ibAutoConnect: true, tickMode: "ES", tickSource: "databento" },
      { ib: [true, "tp:prefs"], databento: [true, "meta"], rithmic: [false, "meta"] },
    ],
    [
      "legacy tick mode without a source means Databento",
      {},
      { tickMode: "NQ", tickSource: "" },
      { ib: [false, "none"], databento: [true, "meta"], rithmic: [false, "meta"] },
    ],
    [
      "an empty tick mode",
      {},
      { tickMode: "", tickSource: "" },
      { ib: [false, "none"], databento: [false, "meta"], rithmic: [false, "meta"] },
    ],
  ])("sources: %s", (_name, record, legacy, expected) => {
    const sources = autoConnectSources(record, { ...none, ...legacy });
    for (const id of ["ib", "databento", "rithmic"] as const) {
      expect([sources[id].on, sources[id].from]).toEqual(expected[id]);
    }
  });

  it("notes a legacy Rithmic tick mode that this build ignores", () => {
    const legacy = { ...none, tickMode: "ES", tickSource: "rithmic" };
    expect(autoConnectSources({}, legacy).rithmic).toEqual({
      on: false,
      from: "meta",
      note: "set in the meta, ignored on a public build",
    });
    expect(autoConnectSources({}, { ...legacy, rithmicUi: true }).rithmic).toEqual({ on: true, from: "meta" });
    expect(tickFeedOf(legacy)).toBeNull();
    expect(tickFeedOf({ ...legacy, rithmicUi: true })).toEqual({ ticker: "ES", feed: "rithmic" });
    expect(tickFeedOf({ ...legacy, tickSource: "anything" })).toEqual({ ticker: "ES", feed: "databento" });
    expect(tickFeedOf({ ...legacy, tickMode: "" })).toBeNull();
  });

  it.each<[string, unknown, Partial<LegacyLaunchState>, unknown]>([
    ["no stored preferences", null, { tickMode: "ES" }, null],
    ["the stored feed", { ibContract: " nq ", feed: "databento" }, {}, { ticker: "NQ", feed: "databento" }],
    [
      "the legacy tick mode",
      { ibContract: "NQ" },
      { tickMode: "CL", tickSource: "" },
      { ticker: "CL", feed: "databento" },
    ],
    ["IB otherwise", { feed: "iqfeed" }, {}, { ticker: "", feed: "ib" }],
  ])("main chart feed: %s", (_name, prefs, legacy, expected) => {
    expect(mainChartFeed(prefs, { ...none, ...legacy })).toEqual(expected);
  });

  it.each<[string, Parameters<typeof lastUsedText>[1], string | null]>([
    [
      "two roots and two grids",
      {
        tabs: [
          { root: "NQ", source: "databento" },
          { root: " es ", source: "databento" },
          { root: "NQ", source: "databento" },
          { root: "CL", source: "ib" },
          { root: "GC", source: "databento", kind: "grid" },
          "junk",
        ],
        gridFeeds: ["databento", "ib", "databento"],
      },
      "Last used for NQ, ES and 2 grids",
    ],
    [
      "one name and one grid",
      { tabs: [{ root: "NQ", source: "databento" }], gridFeeds: ["databento"] },
      "Last used for NQ and the grid",
    ],
    [
      "the main chart when no tab names one",
      { tabs: [], main: { ticker: " es", feed: "databento" } },
      "Last used for ES",
    ],
    [
      "a tab wins over the main chart",
      { tabs: [{ root: "NQ", source: "databento" }], main: { ticker: "ES", feed: "databento" } },
      "Last used for NQ",
    ],
    ["nothing on the feed", { tabs: [{ root: "NQ", source: "ib" }], main: { ticker: "ES", feed: "ib" } }, null],
  ])("last used: %s", (_name, info, expected) => {
    expect(lastUsedText("databento", info)).toBe(expected);
  });

  const fill: BootFillQuery = { desktop: true, blank: false, plusNote: false, feed: "ib", up: false, auto: false };
  it.each<[string, Partial<BootFillQuery>, boolean]>([
    ["a plain IB chart", {}, true],
    ["auto not set", { auto: null }, true],
    ["outside the program", { desktop: false }, false],
    ["a blank chart", { blank: true }, false],
    ["opened with a boot record", { plusNote: true }, false],
    ["Rithmic", { feed: "rithmic" }, false],
    ["a feed already up", { up: true }, false],
    ["a feed that connects when the program opens", { auto: true }, false],
  ])("boot fill: %s", (_name, q, expected) => {
    expect(wantsBootFill({ ...fill, ...q })).toBe(expected);
  });
});

describe("the decision of a window", () => {
  let connected: FeedId[];
  beforeEach(() => {
    localStorage.clear();
    connected = [];
  });

  function decider(legacy: Partial<LegacyLaunchState> = {}, o: { main?: boolean; desktop?: boolean } = {}) {
    return createLaunch({
      readLegacy: async () => ({ ...none, ...legacy }),
      connect: (feed) => connected.push(feed),
      isMain: () => o.main ?? true,
      desktop: () => o.desktop ?? true,
      readFeeds,
      patchFeeds,
      storageKeys: () => Object.keys(localStorage),
    });
  }

  it("nothing stored: the first-run screen, nothing connected, nothing written", async () => {
    const launch = decider();
    expect(launch.lastLaunchDecision()).toBeNull();
    const d = await launch.decideLaunch();
    expect(d).toEqual({ kind: "first-run", feeds: [], line: "first run: the feeds screen" });
    expect(connected).toEqual([]);
    expect(localStorage.getItem(feedsKey)).toBeNull();
    expect(launch.lastLegacyLaunchState()).toEqual(none);
  });

  it("a second chart's preferences alone make an onboarded user; auto IB passes through", async () => {
    localStorage.setItem("tp:prefs:chart-2", '{"v":1,"data":{}}');
    patchFeeds({ auto: { ib: true } });
    const d = await decider().decideLaunch();
    expect(d).toEqual({ kind: "pass-through", feeds: ["ib"], line: "pass through: ib connect behind the charts" });
    expect(connected).toEqual(["ib"]);
  });

  it("an onboarded user with nothing set to connect gets the connect screen", async () => {
    patchFeeds({ onboarded: true });
    localStorage.setItem("tp:prefsX", "{}"); // not a chart's preferences
    expect((await decider().decideLaunch()).kind).toBe("returning");
    localStorage.clear();
    patchFeeds({ onboarded: false });
    localStorage.setItem("tp:prefs", '{"v":1,"data":{}}');
    expect((await decider().decideLaunch()).kind).toBe("first-run"); // the record says so
  });

  it.each<[string, Partial<LegacyLaunchState>, Record<string, boolean> | undefined, FeedId[]]>([
    [
      "Databento tick mode",
      { ibAutoConnect: true, tickMode: "ES", tickSource: "databento" },
      { ib: true, databento: true, rithmic: false },
      ["ib", "databento"],
    ],
    [
      "Rithmic tick mode",
      { ibAutoConnect: true, tickMode: "ES", tickSource: "rithmic" },
      { ib: true, databento: false, rithmic: false },
      ["ib"],
    ],
    ["no cache and no preferences", {}, undefined, []],
  ])("migrates the old settings: %s", async (_name, legacy, auto, feeds) => {
    localStorage.setItem("tp:prefs", '{"v":1,"data":{"autoConnect":true}}');
    const d = await decider(legacy).decideLaunch();
    expect(readFeeds().auto).toEqual(auto);
    expect(d.feeds).toEqual(feeds);
    expect(connected).toEqual(feeds);
  });

  it("keeps what the record already says and migrates only the missing entries", async () => {
    patchFeeds({ auto: { ib: false } });
    await decider({ ibAutoConnect: true, tickMode: "ES", tickSource: "" }).decideLaunch();
    expect(readFeeds().auto).toEqual({ ib: false, databento: true, rithmic: false });
  });

  it("lists an old auto Rithmic entry but never connects Rithmic at launch", async () => {
    patchFeeds({ onboarded: true, auto: { rithmic: true } });
    const d = await decider().decideLaunch();
    expect(d.feeds).toEqual(["rithmic"]);
    expect(connected).toEqual([]);
  });

  it("IB connects only in the main window, Databento in every window, nothing outside the program", async () => {
    patchFeeds({ onboarded: true, auto: { ib: true, databento: true } });
    await decider({}, { main: false }).decideLaunch();
    expect(connected).toEqual(["databento"]);
    connected = [];
    await decider({}, { desktop: false }).decideLaunch();
    expect(connected).toEqual([]);
  });

  it("decides once per window", async () => {
    patchFeeds({ onboarded: true, auto: { ib: true } });
    const launch = decider();
    const a = launch.decideLaunch();
    const b = launch.decideLaunch({ isMain: () => false });
    expect(b).toBe(a);
    await a;
    expect(connected).toEqual(["ib"]);
    expect(launch.lastLaunchDecision()?.kind).toBe("pass-through");
  });

  it("still decides when the old settings cannot be read", async () => {
    patchFeeds({ onboarded: true });
    const launch = createLaunch({
      readLegacy: async () => {
        throw new Error("broken");
      },
      connect: () => undefined,
      isMain: () => true,
      desktop: () => true,
      readFeeds,
      patchFeeds,
      storageKeys: () => [],
    });
    expect((await launch.decideLaunch()).kind).toBe("returning");
    expect(readFeeds().auto).toBeUndefined();
  });
});
