import { describe, expect, it } from "vitest";
import {
  diagnoseRithmic,
  frontMonthCheckText,
  gatewayForSavedLogin,
  isTestServer,
  normalizeServerUrl,
  rithmicDefaultUrl,
  rithmicReport,
  rithmicServers,
  rithmicSupportLine,
  rithmicTestUrl,
  serverChoices,
  serverFor,
  serverLabelOf,
  systemNameChoices,
  systemNameFor,
  type RithmicStatusView,
} from "./rithmic-guidance";
import { productSettings as settings } from "../core/productSettings";

const OPEN = Date.UTC(2026, 2, 16, 15, 0); // Monday 11:00 New York
const SATURDAY = Date.UTC(2026, 2, 14, 16, 0);

const well = (over: Partial<RithmicStatusView> = {}): RithmicStatusView => ({
  running: true,
  connected: true,
  loggedIn: true,
  systemName: "Rithmic 01",
  forcedLogout: false,
  lastError: null,
  sub: { symbol: "ESM6", subscribed: true, rejected: null, lastTradeMs: OPEN - 1_000 },
  lastTradeMs: OPEN - 1_000,
  nowMs: OPEN,
  ...over,
});
const stopped = (lastError: string) => well({ running: false, connected: false, loggedIn: false, lastError });
const quietOnTest = (ago: number) =>
  well({
    systemName: "Rithmic Test",
    lastTradeMs: OPEN - ago,
    sub: { symbol: "ESM6", subscribed: true, lastTradeMs: 0 },
  });

describe("diagnoseRithmic", () => {
  it.each<[string, RithmicStatusView, string, string]>([
    [
      "a forced logout wins, even over a refused symbol",
      well({
        forcedLogout: true,
        sub: { symbol: "ESM6", subscribed: false, rejected: "no such symbol", lastTradeMs: 0 },
      }),
      "forced-logout",
      "Your Rithmic login opened a data session somewhere else.",
    ],
    [
      "history login",
      stopped("Rithmic rejected the history login: permission denied"),
      "history-login-rejected",
      "Rithmic refused the history login.",
    ],
    ["login", stopped("Rithmic rejected the login: ."), "login-rejected", "Rithmic did not accept this login."],
    [
      "a refused symbol",
      well({ sub: { symbol: "ESM6", subscribed: false, rejected: " bad symbol ", lastTradeMs: 0 } }),
      "symbol-refused",
      "Rithmic refused ESM6.",
    ],
    ["timed out", stopped("Rithmic login timed out after 10 s"), "unreachable", "Rithmic's gateway did not answer."],
    [
      "connection closed",
      stopped("The Rithmic connection closed."),
      "unreachable",
      "Rithmic's gateway did not answer.",
    ],
    ["heartbeats", stopped("Rithmic stopped answering heartbeats."), "stopped", "The Rithmic stream stopped."],
    ["never started", stopped(""), "not-connected", "Not connected yet."],
    [
      "dropped",
      well({ connected: false, lastError: "connection failed: reset" }),
      "reconnecting",
      "The Rithmic connection dropped; reconnecting.",
    ],
    ["logging in", well({ loggedIn: false }), "connecting", "Connecting to Rithmic."],
    [
      "Saturday, no trade at all",
      well({ nowMs: SATURDAY, lastTradeMs: 0, sub: null }),
      "market-closed",
      "Market closed (weekend)",
    ],
    [
      "subscribing",
      well({ sub: { symbol: "NQM6", subscribed: false, lastTradeMs: 0 } }),
      "subscribing",
      "Subscribing NQM6.",
    ],
    ["test system quiet 30 s", quietOnTest(30_000), "all-well", "Connected and receiving trades."],
    ["test system quiet 100 s", quietOnTest(100_000), "stream-quiet", "The trade stream went quiet."],
    ["test system quiet 130 s", quietOnTest(130_000), "test-system-quiet", "Rithmic Test has gone quiet."],
    ["no trade ever while open", well({ lastTradeMs: 0, sub: null }), "stream-quiet", "The trade stream went quiet."],
  ])("%s", (_name, view, id, title) => {
    const g = diagnoseRithmic(view);
    expect([g.id, g.title]).toEqual([id, title]);
  });

  it("says Rithmic gave no reason for a login rejected with a lone full stop", () => {
    const g = diagnoseRithmic(stopped("Rithmic rejected the login: ."));
    expect(g.steps).toEqual([
      "Rithmic gave no reason.",
      "Check your username, password and system.",
      "If they are right, two things are common: your broker or prop firm may need to allow the Vellamont app for your login, or the login may be a demo or trial (Vellamont needs a paid market data subscription).",
      "To check the first, log in with the same details in R|Trader Pro. If that works, ask your firm to enable Vellamont.",
      rithmicSupportLine,
    ]);
    expect(g.raw).toBe("Rithmic rejected the login: .");
  });

  it("quotes the history login's detail in its second step", () => {
    const g = diagnoseRithmic(stopped("Rithmic rejected the history login: permission denied"));
    expect(g.steps.slice(0, 2)).toEqual([
      "Live trades still stream; today's earlier trades and stored days wait on the history plant.",
      "Rithmic said: permission denied",
    ]);
  });

  it("keeps raw for the error rules only", () => {
    expect(
      diagnoseRithmic(well({ sub: { symbol: "X", subscribed: false, rejected: " no ", lastTradeMs: 0 } })).raw,
    ).toBe("no");
    expect(diagnoseRithmic(well({ forcedLogout: true })).raw).toBeUndefined();
    expect(diagnoseRithmic(well({ loggedIn: false, lastError: "old" })).raw).toBeUndefined();
    expect(diagnoseRithmic(well({ connected: false, lastError: "x" })).raw).toBe("x");
  });

  it("uses the closure's line on a weekend", () => {
    expect(diagnoseRithmic(well({ nowMs: SATURDAY, lastTradeMs: 0, sub: null })).steps).toEqual([
      "Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.",
      "Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.",
    ]);
    expect(rithmicSupportLine).toBe(
      `If it keeps happening, press Copy report and email it to ${settings.supportAddress}.`,
    );
  });
});

describe("front month and report", () => {
  it.each<[Parameters<typeof frontMonthCheckText>[0], string, boolean | null]>([
    [{ root: "ES", ours: "ESM6", theirs: "ESM26" }, "Front month for ES: Rithmic says ESM6, matches ours.", true],
    [
      { root: "ES", ours: "ESM6", theirs: "ESU6" },
      "Front month for ES: Rithmic says ESU6; ours is ESM6 and the chart uses ours.",
      false,
    ],
    [{ root: "ES", ours: "ESM6", theirs: "  " }, "Rithmic's front-month check for ES returned no symbol.", null],
    [{ root: "ES", ours: "ESM6", theirs: null }, "Rithmic's front-month check for ES returned no symbol.", null],
    [
      { root: "ES", ours: "ESM6", error: "Rithmic did not answer in 5 s." },
      "Rithmic did not answer the front-month check: Rithmic did not answer in 5 s.",
      null,
    ],
  ])("%j", (args, text, agrees) => {
    expect(frontMonthCheckText(args)).toEqual({ text, agrees });
  });

  it("writes the report lines in order", () => {
    const view = well({
      lastError: "connection failed: reset",
      sub: { symbol: "ESM6", subscribed: false, rejected: "bad", lastTradeMs: 0 },
      lastTradeMs: OPEN - 12_400,
      forcedLogout: true,
    });
    const g = diagnoseRithmic(view);
    expect(
      rithmicReport(view, g, "0.2.9", "unknown", ["Front month for ES: Rithmic says ESM6, matches ours."]).split("\n"),
    ).toEqual([
      `Vellamont Rithmic report (${new Date(OPEN).toISOString()})`,
      "App 0.2.9 on unknown",
      "System: Rithmic 01",
      "Session: running, connected, logged in, forced logout",
      "Last trade: 12s ago",
      "Symbol ESM6: refused (bad), last trade never",
      "Last error: connection failed: reset",
      "Front month for ES: Rithmic says ESM6, matches ours.",
      "Verdict: Your Rithmic login opened a data session somewhere else.",
      "",
      ...g.steps.map((s, i) => `${i + 1}. ${s}`),
    ]);
    const bare = stopped("");
    expect(
      rithmicReport({ ...bare, systemName: " ", sub: null, lastTradeMs: 0 }, diagnoseRithmic(bare), "0.2.9", "x")
        .split("\n")
        .slice(2, 6),
    ).toEqual([
      "System: none",
      "Session: stopped, not connected, not logged in",
      "Last trade: never",
      "Verdict: Not connected yet.",
    ]);
  });
});

describe("gateways and system names", () => {
  it("lists the fourteen gateways, Chicago first and Rithmic Test last, all wss on 443", () => {
    expect(rithmicServers.map((s) => s.label)).toEqual([
      "Chicago",
      "New York",
      "Colo75",
      "Sao Paulo",
      "Ireland",
      "Frankfurt",
      "Cape Town",
      "Mumbai",
      "Singapore",
      "Hong Kong",
      "Seoul",
      "Tokyo",
      "Sydney",
      "Rithmic Test",
    ]);
    expect(rithmicServers.every((s) => /^wss:\/\/[^/:]+:443$/.test(s.url))).toBe(true);
    expect(rithmicDefaultUrl).toBe(rithmicServers[0].url);
    expect(rithmicTestUrl).toBe(rithmicServers[13].url);
  });

  it("treats case, blanks and trailing slashes as the same server; an empty address is the test gateway", () => {
    const shouted = `  ${rithmicDefaultUrl.toUpperCase()}//  `;
    expect(normalizeServerUrl(shouted)).toBe(rithmicDefaultUrl);
    expect(serverChoices(shouted, "wss://gw.broker.example:443/", "", "wss://GW.broker.example:443")).toEqual([
      ...rithmicServers,
      { label: "gw.broker.example", url: "wss://gw.broker.example:443/" },
    ]);
    expect(normalizeServerUrl("")).toBe(rithmicTestUrl);
    expect(isTestServer(" ")).toBe(true);
    expect(serverFor(shouted)?.label).toBe("Chicago");
    expect(serverLabelOf("WS://host.example/path")).toBe("host.example");
    expect(serverLabelOf(" not an address ")).toBe("not an address");
  });

  it("picks the gateway and system name of a saved login", () => {
    const saved = { url: `${rithmicServers[5].url.toUpperCase()}/`, systemName: " Apex " };
    expect(gatewayForSavedLogin(null)).toBe(rithmicDefaultUrl);
    expect(gatewayForSavedLogin(saved)).toBe(rithmicServers[5].url);
    expect(gatewayForSavedLogin({ url: "WSS://Own.Gateway:443/", systemName: "" })).toBe("wss://own.gateway:443");
    expect(systemNameFor(rithmicServers[5].url, saved)).toBe("Apex");
    expect(systemNameFor(rithmicTestUrl, saved)).toBe("Rithmic Test");
    expect(systemNameFor(rithmicDefaultUrl, saved)).toBe("");
  });

  it.each<[string, Parameters<typeof systemNameChoices>[0], string[]]>([
    [
      "the test gateway without a saved login",
      { gatewayUrl: rithmicTestUrl, saved: null, current: "Rithmic Test", wire: ["Rithmic Test", "Rithmic 01"] },
      ["Rithmic Test", "Rithmic 01"],
    ],
    [
      "a saved login on another gateway is not offered",
      {
        gatewayUrl: rithmicDefaultUrl,
        saved: { url: rithmicTestUrl, systemName: "Old" },
        current: " ",
        wire: ["Rithmic 01"],
      },
      ["Rithmic 01"],
    ],
    [
      "the saved name first, then the field, then the wire",
      {
        gatewayUrl: rithmicDefaultUrl,
        saved: { url: rithmicDefaultUrl, systemName: "Apex" },
        current: "Mine",
        wire: ["Apex", "Rithmic 01"],
      },
      ["Apex", "Mine", "Rithmic 01"],
    ],
  ])("system names: %s", (_name, args, names) => {
    expect(systemNameChoices(args)).toEqual(names);
  });
});
