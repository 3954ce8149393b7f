// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { currentWindowLabel, invoke, isDesktop } from "../core/core";
import { installFakeCore, type FakeCore } from "../core/testing/fakeCore";
import {
  classifyIbConnectError,
  createIbRequests,
  ibClientIdFor,
  ibConnectFailureText,
  ibEndpointCandidates,
  ibRemoteTrustAdvice,
  parseIbEndpoint,
  type IbPortError,
} from "./ib-requests";

const NOW = Date.UTC(2026, 2, 16, 15, 0); // Monday 2026-03-16, 11:00 New York

describe("endpoint rules", () => {
  it.each([
    ["7497", "127.0.0.1", 7497],
    ["70000", "127.0.0.1", 4002],
    ["gw.local:4001", "gw.local", 4001],
    ["gw.local", "gw.local", 4002],
    [":4001", ":4001", 4002],
    ["  10.0.0.5:7496  ", "10.0.0.5", 7496],
    ["10.0.0.5:99999", "10.0.0.5", 4002],
    [":", ":", 4002],
    ["", "127.0.0.1", 4002],
  ])("parseIbEndpoint(%j) is %s port %d", (text, host, port) => {
    expect(parseIbEndpoint(text)).toEqual({ host, port });
  });

  it("tries the four standard ports for auto or nothing, else the one endpoint", () => {
    const auto = [4002, 7497, 4001, 7496].map((port) => ({ host: "127.0.0.1", port }));
    expect(ibEndpointCandidates("AUTO")).toEqual(auto);
    expect(ibEndpointCandidates("  ")).toEqual(auto);
    expect(ibEndpointCandidates(null)).toEqual(auto);
    expect(ibEndpointCandidates("gw:4001")).toEqual([{ host: "gw", port: 4001 }]);
  });

  it.each([
    ["chart-3", 9],
    ["chart-2", 8],
    ["main", 7],
    ["tab-2", 7],
    [null, 7],
    ["chart-x", 7],
  ])("client id of %j is %d", (label, id) => {
    expect(ibClientIdFor(label)).toBe(id);
  });

  it.each([
    ["Error 326: Unable to connect as the client id is already in use.", "id-in-use"],
    ["client id already in use", "id-in-use"],
    ["code 3260 came back", "error"],
    ["Connection rejected by peer", "rejected"],
    ["Could not connect to 127.0.0.1:4002: Connection refused", "refused"],
    ["Could not connect to h:1: No answer within 3 seconds (timed out)", "timeout"],
    ["read timeout", "timeout"],
    ["Connection reset by peer", "reset"],
    ["Could not connect to h:1: Host is down", "error"],
  ])("classifyIbConnectError(%j) = %s", (text, cls) => {
    expect(classifyIbConnectError(text)).toBe(cls);
  });
});

describe("ibConnectFailureText", () => {
  const refused = (port: number, host = "127.0.0.1"): IbPortError => ({
    host,
    port,
    error: `Could not connect to ${host}:${port}: Connection refused`,
  });
  const loopbackRefusedAdvice =
    "Make sure IB Gateway is running and logged in. If you use TWS, also turn on API connections and add 127.0.0.1 to its Trusted IPs.";

  it.each<[string, IbPortError[], string]>([
    ["no errors", [], "Could not connect to IB Gateway or TWS."],
    [
      "one port",
      [refused(7497)],
      `Could not connect to IB Gateway or TWS on 127.0.0.1:7497. Connection refused. ${loopbackRefusedAdvice}`,
    ],
    [
      "four refused loopback ports",
      [refused(4002), refused(7497), refused(4001), refused(7496)],
      `Could not connect to IB Gateway or TWS on 127.0.0.1 (ports 4002, 7497, 4001, 7496). Every port: Connection refused. ${loopbackRefusedAdvice}`,
    ],
    [
      "mixed reasons on loopback",
      [
        refused(4002),
        {
          host: "127.0.0.1",
          port: 7497,
          error: "Could not connect to 127.0.0.1:7497: It answered, but the IB handshake did not finish (timed out)",
        },
      ],
      "Could not connect to IB Gateway or TWS on 127.0.0.1. Port 4002: Connection refused. Port 7497: It answered, but the IB handshake did not finish (timed out). If Gateway or TWS is running, turn on API connections and add 127.0.0.1 to its Trusted IPs.",
    ],
    [
      "remote host refusing",
      [refused(4001, "gw.lan")],
      "Could not connect to IB Gateway or TWS on gw.lan:4001. Connection refused. Make sure IB Gateway is running and logged in on that computer.",
    ],
    [
      "remote timeouts",
      [
        {
          host: "10.0.0.9",
          port: 4001,
          error: "Could not connect to 10.0.0.9:4001: No answer within 3 seconds (timed out)",
        },
        { host: "10.0.0.9", port: 4002, error: "Could not connect to 10.0.0.9:4002: No route to host" },
      ],
      "Could not connect to IB Gateway or TWS on 10.0.0.9. Port 4001: No answer within 3 seconds (timed out). Port 4002: No route to host. Check the address, and allow IB Gateway through that computer's firewall.",
    ],
    [
      "remote handshake that answered (A1)",
      [
        {
          host: "10.0.0.9",
          port: 4001,
          error: "Could not connect to 10.0.0.9:4001: It answered, but the IB handshake did not finish (timed out)",
        },
      ],
      `Could not connect to IB Gateway or TWS on 10.0.0.9:4001. It answered, but the IB handshake did not finish (timed out). ${ibRemoteTrustAdvice}`,
    ],
  ])("%s", (_name, errors, text) => {
    expect(ibConnectFailureText(errors)).toBe(text);
  });

  it("A1 keeps its own double quotes", () => {
    expect(ibRemoteTrustAdvice).toBe(
      "On that computer, untick \"Allow connections from localhost only\" in IB Gateway's API settings and add this computer's network address to Trusted IPs.",
    );
  });
});

describe("requests through the core", () => {
  let core: FakeCore;
  let clock: number;
  let sleeps: number[];

  const ib = () =>
    createIbRequests({
      invoke,
      isDesktop,
      windowLabel: currentWindowLabel,
      now: () => clock,
      sleep: async (ms) => {
        sleeps.push(ms);
        clock += ms;
      },
    });

  beforeEach(() => {
    clock = NOW;
    sleeps = [];
    core = installFakeCore(window, { label: "chart-2" });
  });
  afterEach(() => core.uninstall());

  it("retries a client id in use once after 2 s with the same id, then moves on to the next port", async () => {
    const seen: { port: unknown; clientId: unknown; at: number }[] = [];
    core.answer("ib_direct_connect", (args) => {
      seen.push({ port: args.port, clientId: args.clientId, at: clock });
      if (args.port === 4002) throw new Error("Error 326: client id is already in use");
      return { connected: true };
    });
    const r = await ib().connectIb("auto");
    expect(r).toEqual({ ok: true, host: "127.0.0.1", port: 7497 });
    expect(seen).toEqual([
      { port: 4002, clientId: 8, at: NOW },
      { port: 4002, clientId: 8, at: NOW + 2_000 },
      { port: 7497, clientId: 8, at: NOW + 2_000 },
    ]);
    expect(sleeps).toEqual([2_000]);
  });

  it("records both texts of a failed retry and does not retry a refused port", async () => {
    core.answer("ib_direct_connect", (args) => {
      if (args.port === 4002) throw new Error("Could not connect to 127.0.0.1:4002: Connection reset by peer");
      throw new Error(`Could not connect to 127.0.0.1:${args.port}: Connection refused`);
    });
    const r = await ib().connectIb("");
    expect(r.ok).toBe(false);
    if (r.ok) return;
    expect(core.callsOf("ib_direct_connect").map((c) => c.args.port)).toEqual([4002, 4002, 7497, 4001, 7496]);
    expect(r.portErrors[0].error).toBe(
      "Could not connect to 127.0.0.1:4002: Connection reset by peer (retried on the same client id after 2 s: Could not connect to 127.0.0.1:4002: Connection reset by peer)",
    );
    expect(r.portErrors.slice(1).map((e) => e.error)).toEqual([
      "Could not connect to 127.0.0.1:7497: Connection refused",
      "Could not connect to 127.0.0.1:4001: Connection refused",
      "Could not connect to 127.0.0.1:7496: Connection refused",
    ]);
    expect(r.error).toBe(ibConnectFailureText(r.portErrors));
  });

  it("fetches bars after connecting and answers a feed error as a value", async () => {
    core.answer("ib_direct_connect", { connected: true });
    core.answerOnce("ib_bars", {
      contract: "ES:202606",
      status: "live",
      count: 1,
      bars: [{ time: 1, open: 1, high: 1, low: 1, close: 1, volume: 1 }],
    });
    core.answerOnce("ib_bars", { status: "error", error: "Bar stream closed." });
    const r = ib();
    expect(await r.fetchIbBars({ symbol: "ES", endpoint: "4002" }, 0)).toEqual({
      bars: [{ time: 1, open: 1, high: 1, low: 1, close: 1, volume: 1 }],
      status: "live",
    });
    // On 2026-03-16 the ES front month is June.
    expect(core.callsOf("ib_bars")[0].args).toEqual({
      symbol: "ES",
      exchange: "CME",
      contractMonth: "202606",
      days: 10,
      sinceMs: 0,
    });
    expect(await r.fetchIbBars({ symbol: "ES" }, 5)).toEqual({ bars: [], error: "Bar stream closed." });
    expect(await r.fetchIbBars({ symbol: "AAPL" }, 0)).toEqual({
      bars: [],
      error:
        'Vellamont charts futures only. "AAPL" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.',
    });
  });

  it("releases a held key only on its last release", async () => {
    core.answer("ib_release", null);
    const r = ib();
    r.holdIbSubscription("ES:202606");
    r.holdIbSubscription("ES:202606");
    expect(r.releaseIbSubscription("ES:202606")).toBe(1);
    expect(core.callsOf("ib_release")).toHaveLength(0);
    expect(r.releaseIbSubscription("ES:202606")).toBe(0);
    await Promise.resolve();
    expect(core.callsOf("ib_release").map((c) => c.args)).toEqual([{ symbol: "ES", contractMonth: "202606" }]);
  });

  it("reads IB's no-data answer of daily history as no bars, and names an unknown root", async () => {
    core.fail("ib_bars_daily", "Historical Market Data Service error message:HMDS query returned no data: ESM6@CME");
    core.fail("ib_bars_contfut", "IB continuous history timed out.");
    const r = ib();
    expect(await r.fetchIbDailyBars("es", "202606", 2.7, 1_000.9)).toEqual({ bars: [] });
    expect(core.callsOf("ib_bars_daily")[0].args).toEqual({
      symbol: "ES",
      exchange: "CME",
      contractMonth: "202606",
      years: 2,
      endMs: 1_000,
    });
    expect(await r.fetchIbContinuousBars("NQ")).toEqual({ bars: [], error: "IB continuous history timed out." });
    expect(await r.fetchIbDailyBars("xx", "202606", 1, 0)).toEqual({ bars: [], error: 'Unknown contract root "xx".' });
  });

  it("counts the feed down before any datum and for a refused state even right after one", () => {
    const r = ib();
    expect(r.isFeedDown("live", NOW)).toBe(true);
    r.markFeedActivity(NOW);
    expect(r.isFeedDown("live", NOW + 60_000)).toBe(false);
    expect(r.isFeedDown("live", NOW + 60_001)).toBe(true);
    expect(r.isFeedDown("refused", NOW)).toBe(true);
    r.markFeedActivity(NOW - 5); // an older datum does not move the mark back
    expect(r.lastFeedActivityMs()).toBe(NOW);
  });
});
