// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke, isDesktop } from "../core/core";
import { installFakeCore, type FakeCore } from "../core/testing/fakeCore";
import { feedsKey, readFeeds } from "./feeds-record";
import {
  createFeedStatus,
  feedLight,
  feedStatusPollMs,
  presenceOf,
  trackFeedOrder,
  type FeedConnState,
  type FeedPresence,
} from "./presence";

const off: FeedPresence = { ib: false, databento: false, rithmic: false };

describe("presence of one poll", () => {
  it.each<[string, unknown, unknown, unknown, FeedPresence]>([
    [
      "a failed Rithmic call",
      { connected: true },
      { running: true },
      null,
      { ib: true, databento: true, rithmic: false },
    ],
    ["connected must be exactly true", { connected: "true" }, { running: 1 }, "running", off],
    [
      "a running paper system",
      null,
      null,
      { running: true, systemName: "  Rithmic Paper Trading " },
      { ib: false, databento: false, rithmic: true, rithmicPractice: true },
    ],
    ["a system name of blanks", null, null, { running: true, systemName: "   " }, { ...off, rithmic: true }],
    ["a stopped test system", null, null, { running: false, systemName: "Rithmic Test" }, off],
  ])("%s", (_name, ib, db, rth, presence) => {
    expect(presenceOf(ib, db, rth)).toEqual(presence);
  });

  it.each<[string, FeedConnState, FeedPresence, string]>([
    ["connecting wins over presence", { phase: "connecting" }, { ...off, ib: true }, "connecting"],
    ["failed", { phase: "failed" }, off, "failed"],
    ["present", { phase: "off" }, { ...off, ib: true }, "on"],
    ["absent", { phase: "on" }, off, "off"],
  ])("IB light: %s", (_name, state, presence, light) => {
    expect(feedLight("ib", state, presence)).toBe(light);
  });

  it("lights Databento once its key was checked, without a live session", () => {
    expect(feedLight("databento", { phase: "off", ready: true }, off)).toBe("on");
    expect(feedLight("rithmic", { phase: "off", ready: true }, off)).toBe("off");
  });
});

describe("status poll", () => {
  let core: FakeCore;
  let timers: { fn: () => void; ms: number }[];
  let warnings: unknown[][];

  const status = (desktop = isDesktop) =>
    createFeedStatus({
      invoke,
      isDesktop: desktop,
      setInterval: (fn, ms) => timers.push({ fn, ms }),
      log: { warn: (...a: unknown[]) => warnings.push(a) },
    });

  beforeEach(() => {
    timers = [];
    warnings = [];
    localStorage.clear();
    core = installFakeCore(window);
    core.answer("ib_direct_status", { connected: true, feeds: ["ES:202606", " NQ :202606", "ES:202609"] });
    core.answer("db_live_status", { running: true, subs: [{ symbol: "ESM6" }, { symbol: "" }, { symbol: "ESM6" }] });
    core.fail("rth_live_status", "No running Rithmic session.");
  });
  afterEach(() => core.uninstall());

  const statusCalls = () =>
    core.calls.filter((c) => ["ib_direct_status", "db_live_status", "rth_live_status"].includes(c.cmd)).length;

  it("makes one round of three calls for two refreshes asked at the same moment", async () => {
    const s = status();
    const a = s.refreshFeedPresence();
    const b = s.refreshFeedPresence();
    expect(b).toBe(a);
    await Promise.all([a, b]);
    expect(statusCalls()).toBe(3);
    expect(s.getFeedPresence()).toEqual({ ib: true, databento: true, rithmic: false });
    await s.refreshFeedPresence();
    expect(statusCalls()).toBe(6);
  });

  it("publishes only a real change, to every listener even when one of them throws", async () => {
    const s = status();
    const seen: string[] = [];
    s.onFeedPresence(() => {
      throw new Error("a broken view");
    });
    s.onFeedPresence((prev, next) => seen.push(`${prev.ib}->${next.ib}`));
    await s.refreshFeedPresence();
    await s.refreshFeedPresence();
    expect(seen).toEqual(["false->true"]);
    expect(warnings).toHaveLength(1);
  });

  it("publishes nothing from a poll whose raw-status listener throws, but hands the answers to the others", async () => {
    const s = status();
    const raw: unknown[][] = [];
    s.onRawFeedStatus(() => {
      throw new Error("bad");
    });
    s.onRawFeedStatus((ib, db, rth) => raw.push([ib !== null, db !== null, rth]));
    const published: FeedPresence[] = [];
    s.onFeedPresence((_p, n) => published.push(n));
    await s.refreshFeedPresence();
    expect(raw).toEqual([[true, true, null]]);
    expect(published).toEqual([]);
    expect(s.getFeedPresence()).toEqual(off);
  });

  it("polls only inside the program, once per window, every 5 s", async () => {
    const outside = status(() => false);
    outside.startFeedStatusPoll();
    expect(timers).toEqual([]);
    expect(statusCalls()).toBe(0);
    const s = status();
    s.startFeedStatusPoll();
    s.startFeedStatusPoll();
    expect(timers.map((t) => t.ms)).toEqual([feedStatusPollMs]);
    await s.refreshFeedPresence();
    timers[0].fn();
    await s.refreshFeedPresence();
    expect(statusCalls()).toBe(6);
  });

  it("keeps the streaming lists, and notifies, only when they change", async () => {
    const s = status();
    let notified = 0;
    s.subscribeConn(() => (notified += 1));
    s.onRawFeedStatus(s.syncFeedStreaming);
    await s.refreshFeedPresence();
    expect(s.getFeedConn().ib.streaming).toEqual(["ES", "NQ"]);
    expect(s.getFeedConn().databento.streaming).toEqual(["ESM6"]);
    expect(s.getFeedConn().rithmic.streaming).toEqual([]);
    const after = notified;
    const conn = s.getFeedConn();
    await s.refreshFeedPresence();
    expect(notified).toBe(after);
    expect(s.getFeedConn()).toBe(conn);
  });

  it("ends the old-key note when the Databento session has stopped", () => {
    const s = status();
    s.setFeedConn("databento", { oldKeyStreaming: true, ready: true });
    s.syncFeedStreaming(null, { running: true }, null);
    expect(s.getFeedConn().databento.oldKeyStreaming).toBe(true);
    s.syncFeedStreaming(null, { running: false }, null);
    expect(s.getFeedConn().databento).toMatchObject({ oldKeyStreaming: false, ready: true });
  });
});

describe("feed order", () => {
  beforeEach(() => localStorage.clear());

  it("appends feeds as they first come up and never twice", () => {
    trackFeedOrder(off, { ...off, ib: true, databento: true });
    expect(readFeeds().order).toEqual(["ib", "databento"]);
    trackFeedOrder({ ...off, ib: true }, off);
    trackFeedOrder(off, { ...off, ib: true, rithmic: true });
    expect(readFeeds().order).toEqual(["ib", "databento", "rithmic"]);
    expect(JSON.parse(localStorage.getItem(feedsKey)!)).toEqual({
      v: 1,
      data: { order: ["ib", "databento", "rithmic"] },
    });
  });
});
