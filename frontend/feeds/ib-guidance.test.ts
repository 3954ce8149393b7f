import { describe, expect, it } from "vitest";
import {
  classifyIbError,
  connectGuideLine,
  diagnoseIbProbe,
  ibBannerNotice,
  ibConnectionReport,
  ibPortLine,
  ibSupportStepLine,
  isTimezoneError,
  marketPhase,
  runIbDoctorWith,
  type DoctorDeps,
  type DoctorProbe,
  type IbFeedState,
  type ProbePort,
} from "./ib-guidance";
import { productSettings as settings } from "../core/productSettings";

const OPEN = Date.UTC(2026, 2, 16, 15, 0); // Monday 11:00 New York
const SATURDAY = Date.UTC(2026, 2, 14, 16, 0);

const down = (lastError: string | null, nowMs = OPEN): IbFeedState => ({ health: "down", lastError, nowMs });

describe("closing lines", () => {
  it("point at the guide page and the support mailbox from the settings", () => {
    expect(connectGuideLine).toBe(`The full guide is at ${settings.connectGuideUrl}.`);
    expect(settings.connectGuideUrl.endsWith("/learn-connect-a-data-feed")).toBe(true);
    expect(ibSupportStepLine).toBe(`Still stuck? Press Copy report and email it to ${settings.supportAddress}.`);
  });
});

describe("classifyIbError", () => {
  it.each<[string, IbFeedState, string, string]>([
    [
      "code 354",
      down("Error 354: Requested market data is not subscribed."),
      "no-subscription",
      "Your IB login has no live data subscription for this market",
    ],
    [
      "code 10168",
      down("code 10168 delayed data not enabled"),
      "no-subscription",
      "Your IB login has no live data subscription for this market",
    ],
    [
      "market data permissions",
      down("No market data permissions for CME FUT"),
      "no-subscription",
      "Your IB login has no live data subscription for this market",
    ],
    ["2000 is not 200", down("Error 2000 happened"), "unknown", "Feed is quiet and no error was reported"],
    [
      "code 200",
      down("Error 200: No security definition has been found"),
      "bad-contract",
      "IB does not recognize this contract",
    ],
    ["invalid contract alone", down("invalid contract"), "bad-contract", "IB does not recognize this contract"],
    [
      'Invalid contract string "ESQ"',
      down('Invalid contract string "ESQ". After symbol "ES", ...'),
      "bad-contract",
      "That symbol did not resolve",
    ],
    [
      "a timezone error",
      down('Unrecognized timezone "AEST" from Gateway'),
      "gateway-timezone",
      "IB Gateway's timezone is not one Vellamont recognizes",
    ],
    [
      "refused",
      down("Could not connect to 127.0.0.1:4002: Connection refused"),
      "gateway-unreachable",
      "IB Gateway is not reachable",
    ],
    [
      "engine",
      down("Could not reach the engine. Start it, then Connect."),
      "engine-down",
      "The engine is not running (dev path)",
    ],
    ["not connected", down("Not connected to IB Gateway."), "not-connected", "Not connected yet"],
    ["stream closed", down("Bar stream closed."), "stream-quiet", "The bar stream went quiet"],
    [
      "idle on a Saturday",
      { health: "idle", lastError: null, nowMs: SATURDAY },
      "market-closed",
      "Market closed (weekend)",
    ],
    [
      "live and delayed on a Saturday",
      { health: "live", lastError: null, nowMs: SATURDAY, delayed: true },
      "delayed-data",
      "Connected, but IB is sending delayed data (about 15 minutes behind)",
    ],
    ["live", { health: "live", lastError: null, nowMs: OPEN }, "all-well", "Connected and receiving bars"],
    [
      "connecting, no error",
      { health: "connecting", lastError: null, nowMs: SATURDAY },
      "unknown",
      "Feed is quiet and no error was reported",
    ],
  ])("%s", (_name, state, id, title) => {
    const r = classifyIbError(state);
    expect([r.id, r.title]).toEqual([id, title]);
  });

  it("carries the error text as raw for every record made from an error, and never for the quiet ones", () => {
    expect(classifyIbError(down("Error 354")).raw).toBe("Error 354");
    expect(classifyIbError(down("Error 2000 happened")).raw).toBe("Error 2000 happened");
    expect(classifyIbError({ health: "live", lastError: null, nowMs: OPEN }).raw).toBeUndefined();
    expect(classifyIbError({ health: "idle", lastError: "whatever", nowMs: SATURDAY }).raw).toBeUndefined();
  });

  it("shows a contract message itself as its first step", () => {
    const text = 'Invalid contract string "ESQ". After symbol "ES", expected a month code and a year.';
    expect(classifyIbError(down(text)).steps).toEqual([
      text,
      "Nothing was dialed; IB Gateway is not involved. Pick the symbol again with the ticker button at the top of the chart.",
      "A root like ES or NQ loads the front quarter automatically; a dated code (ESU6, ESU26) picks the month.",
    ]);
  });

  it("names a quoted zone in the timezone step", () => {
    const r = classifyIbError(down('IB Gateway timezone "Foo/Bar" unrecognized'));
    expect(r.steps[0]).toBe(
      'IB Gateway connected but reported a timezone ("Foo/Bar") Vellamont could not match to a known zone. This is not an API-settings problem.',
    );
    expect(r.steps[2]).toBe(
      `If it still will not connect, press Copy report and email it to ${settings.supportAddress} and we will add your timezone to the app.`,
    );
    expect(isTimezoneError("timezone without the magic words")).toBe(false);
  });

  it("gives the closure's weekend line on a Saturday", () => {
    expect(marketPhase(SATURDAY).phase).toBe("weekend");
    expect(marketPhase(OPEN)).toEqual({ phase: "open", line: "", title: "" });
    expect(classifyIbError({ health: "idle", lastError: null, nowMs: SATURDAY }).steps).toEqual([
      "Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.",
      "Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.",
    ]);
  });
});

const port = (p: number, tcp: ProbePort["tcp"], handshake?: ProbePort["handshake"], raw?: string): ProbePort => {
  const out: ProbePort = { port: p, tcp };
  if (handshake !== undefined) out.handshake = handshake;
  if (raw !== undefined) out.raw = raw;
  return out;
};
const loopback = (ports: ProbePort[], extra: Partial<DoctorProbe> = {}): DoctorProbe => ({
  host: "127.0.0.1",
  ports,
  atMs: OPEN,
  ...extra,
});
const allTimedOut = [4002, 7497, 4001, 7496].map((p) => port(p, "timeout"));

describe("diagnoseIbProbe", () => {
  it.each<[string, DoctorProbe, string, string]>([
    [
      "handshake and data",
      loopback([port(4002, "accepted", "ok")], { barCheck: { ok: true } }),
      "probe-ok",
      "Connected: Gateway answered on port 4002 and served data",
    ],
    [
      "working Gateway held elsewhere",
      loopback([port(4002, "accepted", "ok")], { liveError: "Error 326" }),
      "live-connect-blocked",
      "IB Gateway is already in use by Vellamont",
    ],
    [
      "client id busy",
      loopback([port(4002, "refused"), port(7497, "accepted", "id-in-use", "Error 326")]),
      "client-id-busy",
      "Gateway is holding an old Vellamont session",
    ],
    [
      "handshake reset",
      loopback([port(4002, "accepted", "reset", "reset by peer")]),
      "api-rejected",
      "Gateway answered but refused the connection",
    ],
    [
      "handshake timezone",
      loopback([port(4002, "accepted", "error", 'unrecognized timezone "XYZ"')]),
      "gateway-timezone",
      "IB Gateway's timezone is not one Vellamont recognizes",
    ],
    [
      "handshake hung",
      loopback([port(4002, "accepted", "timeout")]),
      "api-stalled",
      "Gateway answered but never finished the handshake",
    ],
    [
      "all four timed out on loopback",
      loopback(allTimedOut),
      "ports-filtered",
      "Something on this PC is blocking the local connection",
    ],
    [
      "all timed out, live error refused",
      loopback(allTimedOut, { liveError: "Could not connect to 127.0.0.1:4002: Connection refused" }),
      "gateway-not-listening",
      "IB Gateway is not running or is not logged in",
    ],
    [
      "all refused on loopback",
      loopback([port(4002, "refused"), port(7497, "refused")]),
      "gateway-not-listening",
      "IB Gateway is not running or is not logged in",
    ],
    [
      "remote, every port refused",
      { host: "gw.lan", ports: [port(4001, "refused"), port(4002, "refused")] },
      "remote-unreachable",
      "Could not reach IB Gateway at gw.lan:4001",
    ],
    ["remote, no ports", { host: "gw.lan", ports: [] }, "remote-unreachable", "Could not reach IB Gateway at gw.lan"],
  ])("%s", (_name, probe, id, title) => {
    const r = diagnoseIbProbe(probe);
    expect([r.id, r.title]).toEqual([id, title]);
  });

  it("reads a failed bar check naming 354 as a missing subscription with the sentence for IB", () => {
    const r = diagnoseIbProbe(
      loopback([port(4002, "accepted", "ok")], { barCheck: { ok: false, raw: "Error 354: not subscribed" } }),
    );
    expect(r.id).toBe("no-subscription");
    expect(r.raw).toBe("Error 354: not subscribed");
    expect(r.ibSupportLine).toBe(
      'If you call IB, read them this: "My API connection works on port 4002, but a market data request returns: Error 354: not subscribed."',
    );
    expect(diagnoseIbProbe(loopback([port(4002, "accepted", "ok")], { barCheck: { ok: false } })).id).toBe("unknown");
  });

  it("words remote steps by whether every port was refused", () => {
    expect(diagnoseIbProbe({ host: "gw.lan", ports: [port(4001, "refused")] }).steps).toEqual([
      "That computer answered, but nothing is listening on port 4001. Make sure IB Gateway is running and logged in there, and that 4001 is the Socket port in its API settings.",
      connectGuideLine,
      ibSupportStepLine,
    ]);
    expect(diagnoseIbProbe({ host: "gw.lan", ports: [port(4001, "timeout")] }).steps[0]).toBe(
      "Nothing came back from gw.lan. Check that the other computer is on and awake and that the address is right. If it is, its firewall is likely blocking IB Gateway: allow IB Gateway through the firewall on private networks.",
    );
  });

  it("names this computer's address in the trust step of a remote Gateway, when it is known", () => {
    const remote = (localAddress?: string): DoctorProbe => ({
      host: "10.0.0.9",
      ports: [port(4001, "accepted", "rejected", "Connection rejected")],
      ...(localAddress ? { localAddress } : {}),
    });
    const withAddress = diagnoseIbProbe(remote("10.0.0.25"));
    expect(withAddress.steps[1]).toBe(
      'On the other computer, in IB Gateway, open Configure, then Settings, then API, then Settings. Untick "Allow connections from localhost only" and add this computer\'s network address, 10.0.0.25, to Trusted IPs.',
    );
    expect(withAddress.ibSupportLine).toBe(
      'If you call IB, read them this: "Gateway accepts the TCP connection on port 4001 but rejects the API handshake: Connection rejected."',
    );
    expect(diagnoseIbProbe(remote()).steps[1]).toContain(
      "Use the network address (like 10.0.0.25), not the MAC address.",
    );
  });
});

describe("report", () => {
  it.each<[ProbePort, string]>([
    [port(4002, "refused"), "Port 4002: nothing listening (connection refused)"],
    [port(4002, "timeout"), "Port 4002: no answer (timed out)"],
    [port(4002, "error"), "Port 4002: dial failed (unknown error)"],
    [port(4002, "accepted", "ok"), "Port 4002: answered; IB handshake OK"],
    [
      port(4002, "accepted", "id-in-use", "Error 326"),
      "Port 4002: answered; handshake rejected, client id in use: Error 326",
    ],
    [port(4002, "accepted", "timeout"), "Port 4002: answered; handshake hung"],
    [port(4002, "accepted", "reset", "reset by peer"), "Port 4002: answered; handshake reset: reset by peer"],
    [port(4002, "accepted"), "Port 4002: answered; handshake error"],
  ])("%j", (p, line) => {
    expect(ibPortLine(p)).toBe(line);
  });

  it("writes the lines in order, without this computer's address for a loopback host", () => {
    const probe = loopback([port(4002, "accepted", "id-in-use", "Error 326"), port(7497, "refused")], {
      appVersion: "0.2.9",
      os: "linux",
      localAddress: "192.168.1.20",
      liveError: "Error 326",
      barCheck: { ok: false, raw: "The data request timed out." },
    });
    const verdict = diagnoseIbProbe(probe);
    expect(ibConnectionReport(probe, verdict).split("\n")).toEqual([
      `Vellamont connection report (${new Date(OPEN).toISOString()})`,
      "App 0.2.9 on linux",
      "Checked 127.0.0.1",
      "Verdict: Gateway is holding an old Vellamont session",
      "",
      "Port 4002: answered; handshake rejected, client id in use: Error 326",
      "Port 7497: nothing listening (connection refused)",
      "Bar check: failed: The data request timed out.",
      "Live connect error: Error 326",
      "",
      'If you call IB, read them this: "Gateway on port 4002 rejects my API client id as already in use: Error 326."',
    ]);
    const remote: DoctorProbe = { host: "gw.lan", ports: [], localAddress: "10.0.0.25" };
    expect(ibConnectionReport(remote, diagnoseIbProbe(remote)).split("\n").slice(0, 4)).toEqual([
      "Vellamont connection report",
      "App unknown on unknown",
      "Checked gw.lan",
      "This computer, as the Gateway sees it: 10.0.0.25",
    ]);
  });

  it("puts the verdict in the banner only when the feed is down and a probe exists", () => {
    const probe = loopback(allTimedOut);
    expect(ibBannerNotice("Still connecting", true, probe)).toBe(
      "Something on this PC is blocking the local connection.",
    );
    expect(ibBannerNotice("Still connecting", false, probe)).toBe("Still connecting");
    expect(ibBannerNotice("Still connecting", true, null)).toBe("Still connecting");
  });
});

describe("runIbDoctor", () => {
  function deps(answer: unknown, over: Partial<DoctorDeps> = {}) {
    const sent: Record<string, unknown>[] = [];
    const d: DoctorDeps = {
      invoke: async <T>(_cmd: string, args?: Record<string, unknown>) => {
        sent.push(args ?? {});
        if (answer instanceof Error) throw answer;
        return answer as T;
      },
      isDesktop: () => true,
      now: () => OPEN,
      clientId: () => 8,
      appVersion: async () => "0.2.9",
      ...over,
    };
    return { d, sent };
  }

  it("probes the four ports with the window's client id + 900 and reclassifies a failed handshake", async () => {
    const { d, sent } = deps({
      ports: [
        {
          port: 4002,
          tcp: "accepted",
          handshake: "failed",
          raw: "Unable to connect as the client id is already in use.",
        },
        { port: 7497, tcp: "refused", raw: "" },
      ],
      os: "linux",
      localAddress: "127.0.0.1",
    });
    const probe = await runIbDoctorWith(d, "", "ES");
    expect(sent).toEqual([
      {
        host: "127.0.0.1",
        ports: [4002, 7497, 4001, 7496],
        clientId: 908,
        symbol: "ES",
        exchange: "CME",
        contractMonth: "202606",
      },
    ]);
    expect(probe).toEqual({
      host: "127.0.0.1",
      ports: [
        {
          port: 4002,
          tcp: "accepted",
          handshake: "id-in-use",
          raw: "Unable to connect as the client id is already in use.",
        },
        { port: 7497, tcp: "refused", raw: "" },
      ],
      appVersion: "0.2.9",
      os: "linux",
      atMs: OPEN,
    });
    expect(diagnoseIbProbe(probe!).id).toBe("client-id-busy");
  });

  it("sends no contract for a bad symbol and answers null outside the program or on a failure", async () => {
    const { d, sent } = deps({ ports: [] }, { appVersion: async () => Promise.reject(new Error("no")) });
    const probe = await runIbDoctorWith(d, "gw.lan:4001", "AAPL");
    expect(sent[0]).toMatchObject({ host: "gw.lan", ports: [4001], symbol: null, exchange: null, contractMonth: null });
    expect(probe?.appVersion).toBeUndefined();
    expect(await runIbDoctorWith(deps({}, { isDesktop: () => false }).d, "")).toBeNull();
    expect(await runIbDoctorWith(deps(new Error("Command failed")).d, "")).toBeNull();
  });
});
