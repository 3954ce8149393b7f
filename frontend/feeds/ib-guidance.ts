// Plain-words guidance for the Interactive Brokers feed: a feed state and its
// last error become a record with a title and numbered steps; the connection
// doctor's probe becomes a verdict of the same form; and the plain-text
// connection report the user copies for support.

import { coreAppVersion } from "../core/facilities";
import { invoke as coreInvoke, isDesktop as coreIsDesktop, type InvokeFn } from "../core/core";
import { ibContractChecked } from "../market/contracts";
import {
  classifyIbConnectError,
  currentIbClientId,
  ibDoctorClientIdOffset,
  ibEndpointCandidates,
  isLoopbackHost,
} from "./ib-requests";
import { marketClosure } from "../analytics/holidays";
import { productSettings as settings } from "../core/productSettings";

export interface GuidanceRecord {
  id: string;
  title: string;
  steps: string[];
  raw?: string;
  /** A sentence the user can read to Interactive Brokers support. */
  ibSupportLine?: string;
}

export type IbHealth = "live" | "idle" | "down" | "off" | "connecting";

export interface IbFeedState {
  health: IbHealth;
  lastError: string | null;
  nowMs: number;
  delayed?: boolean;
}

export type ProbeTcp = "accepted" | "refused" | "timeout" | "error";
export type ProbeHandshake = "ok" | "timeout" | "id-in-use" | "rejected" | "refused" | "reset" | "error";

export interface ProbePort {
  port: number;
  tcp: ProbeTcp;
  handshake?: ProbeHandshake;
  raw?: string;
}

export interface DoctorProbe {
  host: string;
  ports: ProbePort[];
  barCheck?: { ok: boolean; raw?: string };
  appVersion?: string;
  os?: string;
  atMs?: number;
  localAddress?: string;
  liveError?: string;
}

export interface MarketPhase {
  phase: "open" | "weekend" | "daily-pause" | "holiday";
  line: string;
  title: string;
}

export const connectGuideLine = `The full guide is at ${settings.connectGuideUrl}.`;
export const ibSupportStepLine = `Still stuck? Press Copy report and email it to ${settings.supportAddress}.`;

export function marketPhase(nowMs: number): MarketPhase {
  const c = marketClosure(nowMs);
  if (c === null) return { phase: "open", line: "", title: "" };
  const phase = c.reason === "weekend" ? "weekend" : c.reason === "break" ? "daily-pause" : "holiday";
  return { phase, line: c.line, title: c.title };
}

export function isTimezoneError(text: string | null | undefined): boolean {
  const t = String(text ?? "").toLowerCase();
  return (
    t.includes("timezone") &&
    (t.includes("unrecognized") || t.includes("register_timezone_alias") || t.includes("ibapi_timezone_aliases"))
  );
}

function hasWholeNumber(text: string, numbers: readonly string[]): boolean {
  return numbers.some((n) => new RegExp(`(?<![0-9])${n}(?![0-9])`).test(text));
}

function tzOf(text: string): string {
  const m = /\btimezone\b\s*[:=]?\s*"([^"]+)"/i.exec(text);
  return m ? ` ("${m[1]}")` : "";
}

// ---------------------------------------------------------------------------
// Records

const G = () => connectGuideLine;
const K = () => ibSupportStepLine;

function withRaw(rec: GuidanceRecord, raw: string | null | undefined): GuidanceRecord {
  return raw !== undefined && raw !== null ? { ...rec, raw } : rec;
}

function noSubscription(): GuidanceRecord {
  return {
    id: "no-subscription",
    title: "Your IB login has no live data subscription for this market",
    steps: [
      "Log in to IB Account Management (the website), open Settings, then Market Data Subscriptions.",
      "Add a CME real-time bundle (CME Real-Time NP is the usual one for ES).",
      "Log OUT of IB Gateway and back in; subscriptions load at login.",
      G(),
    ],
  };
}

function symbolNotResolved(error: string): GuidanceRecord {
  return {
    id: "bad-contract",
    title: "That symbol did not resolve",
    steps: [
      error !== "" ? error : "The symbol could not be resolved.",
      "Nothing was dialed; IB Gateway is not involved. Pick the symbol again with the ticker button at the top of the chart.",
      "A root like ES or NQ loads the front quarter automatically; a dated code (ESU6, ESU26) picks the month.",
    ],
  };
}

function contractNotRecognized(): GuidanceRecord {
  return {
    id: "bad-contract",
    title: "IB does not recognize this contract",
    steps: [
      "Check the symbol: a root like ES or NQ loads the front quarter automatically; a dated code needs a month that has not expired.",
      "The front month rolls every quarter; an expired month returns nothing.",
      "Pick the symbol again from the symbol search.",
    ],
  };
}

function gatewayTimezone(error: string, port: number | null): GuidanceRecord {
  const tz = tzOf(error);
  const first =
    port !== null
      ? `Gateway answered on port ${port} and the API handshake started, so your API settings are fine. The block is IB Gateway's timezone${tz}: Vellamont could not match it to a known zone.`
      : `IB Gateway connected but reported a timezone${tz} Vellamont could not match to a known zone. This is not an API-settings problem.`;
  return {
    id: "gateway-timezone",
    title: "IB Gateway's timezone is not one Vellamont recognizes",
    steps: [
      first,
      "Fix it in IB Gateway: on the login screen open the settings gear and set the timezone to a full Region/City name (for example Australia/Sydney or America/New_York), not a short code. Then Vellamont connects by itself within a few seconds.",
      `If it still will not connect, press Copy report and email it to ${settings.supportAddress} and we will add your timezone to the app.`,
    ],
  };
}

const gatewayUnreachable = (): GuidanceRecord => ({
  id: "gateway-unreachable",
  title: "IB Gateway is not reachable",
  steps: [
    "Is IB Gateway (or TWS) running and logged in?",
    'Port: leave "Gateway on another computer or port?" in Connections empty; Vellamont tries all four standard ports for you (Gateway 4001/4002, TWS 7496/7497).',
    'IB Gateway: open Configure, then Settings, then API, then Settings, and add 127.0.0.1 to Trusted IPs. There is no ActiveX checkbox in Gateway. If you use TWS instead, also tick "Enable ActiveX and Socket Clients".',
    "IB allows ONE login per username at a time; close other sessions (another machine, the mobile app, a website login).",
    G(),
  ],
});

const engineDown = (): GuidanceRecord => ({
  id: "engine-down",
  title: "The engine is not running (dev path)",
  steps: ["Start the engine, then press Connect again. Packaged builds talk to Gateway directly and never need it."],
});

const notConnected = (): GuidanceRecord => ({
  id: "not-connected",
  title: "Not connected yet",
  steps: ["Open Connections and press Connect on IB Gateway. If it fails, the reason shows in that row."],
});

const streamQuiet = (): GuidanceRecord => ({
  id: "stream-quiet",
  title: "The bar stream went quiet",
  steps: [
    "The app resubscribes on its own; give it a minute.",
    "IB Gateway restarts itself once a day (the restart time is in its settings); the feed drops briefly then.",
    "If it stays quiet, check Gateway is still logged in.",
  ],
});

const marketClosed = (phase: MarketPhase): GuidanceRecord => ({
  id: "market-closed",
  title: phase.title,
  steps: [phase.line, "Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart."],
});

const delayedData = (): GuidanceRecord => ({
  id: "delayed-data",
  title: "Connected, but IB is sending delayed data (about 15 minutes behind)",
  steps: [
    "You are connected and data is arriving, but IB flagged it as delayed, about 15 minutes behind. The chart works; it is just late.",
    'On a paper trading login, turn on real-time data: go to the Interactive Brokers website, open Account Settings, under Account Configuration, click on Paper Trading Account, and set "Share real-time market data subscriptions with paper trading account" to Yes. Give it a while to switch on.',
    "IB streams your market data to one login at a time. Close any other IB session on the same account, especially the IBKR app on your phone or a second Trader Workstation, then Vellamont connects by itself within a few seconds.",
    G(),
  ],
});

const allWell = (): GuidanceRecord => ({
  id: "all-well",
  title: "Connected and receiving bars",
  steps: ["Nothing to fix."],
});

const unknownQuiet = (): GuidanceRecord => ({
  id: "unknown",
  title: "Feed is quiet and no error was reported",
  steps: [
    "Check IB Gateway is running and logged in. Vellamont keeps trying every 5 seconds and connects by itself.",
    "If it keeps happening, use the feedback button and describe what you see; the report carries the connection state.",
    G(),
  ],
});

const contractMessages = [
  "charts futures only",
  "rolls monthly",
  "could not resolve contract",
  "unknown contract symbol",
  "invalid contract string",
  "unknown month code",
  "invalid year",
];

/** The guidance for a feed state and its last error. */
export function classifyIbError(state: IbFeedState): GuidanceRecord {
  const error = state.lastError ?? "";
  const t = error.toLowerCase();
  const raw = state.lastError ?? undefined;
  if (
    t.includes("not subscribed") ||
    t.includes("market data permissions") ||
    hasWholeNumber(t, ["354", "10167", "10168"])
  ) {
    return withRaw(noSubscription(), raw);
  }
  if (contractMessages.some((m) => t.includes(m))) return withRaw(symbolNotResolved(error), raw);
  if (t.includes("no security definition") || hasWholeNumber(t, ["200"]) || t.includes("invalid contract")) {
    return withRaw(contractNotRecognized(), raw);
  }
  if (isTimezoneError(error)) return withRaw(gatewayTimezone(error, null), raw);
  if (
    t.includes("could not connect to") ||
    t.includes("refused") ||
    t.includes("timed out") ||
    t.includes("os error")
  ) {
    return withRaw(gatewayUnreachable(), raw);
  }
  if (t.includes("could not reach the engine")) return withRaw(engineDown(), raw);
  if (t.includes("not connected to ib gateway")) return withRaw(notConnected(), raw);
  if (t.includes("went quiet") || t.includes("stream closed")) return withRaw(streamQuiet(), raw);
  const phase = marketPhase(state.nowMs);
  if (phase.phase !== "open" && (state.health === "idle" || state.health === "down" || state.health === "off")) {
    return marketClosed(phase);
  }
  if (state.health === "live" && state.delayed) return delayedData();
  if (state.health === "live") return allWell();
  return withRaw(unknownQuiet(), error !== "" ? error : undefined);
}

// ---------------------------------------------------------------------------
// The doctor's verdict

function trustStep(kind: "rejected" | "stalled", probe: DoctorProbe): string {
  const loopback = isLoopbackHost(probe.host);
  const local = probe.localAddress;
  if (kind === "rejected") {
    if (loopback) {
      return 'IB Gateway: open Configure, then Settings, then API, then Settings, and add 127.0.0.1 to Trusted IPs. There is no ActiveX checkbox in Gateway. On TWS, also tick "Enable ActiveX and Socket Clients".';
    }
    return local
      ? `On the other computer, in IB Gateway, open Configure, then Settings, then API, then Settings. Untick "Allow connections from localhost only" and add this computer's network address, ${local}, to Trusted IPs.`
      : 'On the other computer, in IB Gateway, open Configure, then Settings, then API, then Settings. Untick "Allow connections from localhost only" and add this computer\'s network address to Trusted IPs. Use the network address (like 10.0.0.25), not the MAC address.';
  }
  if (loopback) {
    return "Look at the Gateway window: it may be showing a popup asking to accept an incoming connection. Click Accept, and add 127.0.0.1 to Trusted IPs so it stops asking.";
  }
  return local
    ? `Look at the Gateway window on the other computer: it may be asking to accept an incoming connection. Click Accept, and add this computer's network address, ${local}, to Trusted IPs so it stops asking.`
    : "Look at the Gateway window on the other computer: it may be asking to accept an incoming connection. Click Accept, and add this computer's network address to Trusted IPs so it stops asking.";
}

function firstWith(ports: readonly ProbePort[], test: (p: ProbePort) => boolean): ProbePort | undefined {
  return ports.find(test);
}

/** The verdict of a connection-doctor probe. */
export function diagnoseIbProbe(probe: DoctorProbe): GuidanceRecord {
  const ports = probe.ports ?? [];
  const ok = firstWith(ports, (p) => p.handshake === "ok");
  if (ok !== undefined) {
    if (probe.liveError) {
      return {
        id: "live-connect-blocked",
        title: "IB Gateway is already in use by Vellamont",
        steps: [
          "IB Gateway is working, but Vellamont on another computer, or another copy on this one, is already connected to it. Vellamont uses IB Gateway from one place at a time: disconnect it there to chart here.",
          "If this computer was connected a moment ago (after sleep or a crash), IB Gateway may still be holding the old connection. Wait a minute or restart IB Gateway, then Vellamont connects by itself.",
          K(),
        ],
        raw: probe.liveError,
      };
    }
    if (probe.barCheck && !probe.barCheck.ok) {
      const rec = classifyIbError({
        health: "down",
        lastError: probe.barCheck.raw || "IB returned no data.",
        nowMs: probe.atMs || 0,
      });
      if (rec.id !== "no-subscription") return rec;
      return {
        ...rec,
        ibSupportLine: `If you call IB, read them this: "My API connection works on port ${ok.port}, but a market data request returns: ${probe.barCheck.raw || "no data"}."`,
      };
    }
    return {
      id: "probe-ok",
      title: `Connected: Gateway answered on port ${ok.port} and served data`,
      steps: ["Nothing to fix: Gateway, the port, and your data all answered."],
    };
  }

  const busy = firstWith(ports, (p) => p.handshake === "id-in-use");
  if (busy !== undefined) {
    return withRaw(
      {
        id: "client-id-busy",
        title: "Gateway is holding an old Vellamont session",
        steps: [
          `Gateway answered on port ${busy.port}, but it thinks Vellamont is still connected from before, so it refused a second copy.`,
          "Vellamont normally fixes this by itself in a few seconds. If this message stays, restart IB Gateway and log in fully; Vellamont connects by itself.",
          K(),
        ],
        ibSupportLine: `If you call IB, read them this: "Gateway on port ${busy.port} rejects my API client id as already in use: ${busy.raw || "error 326"}."`,
      },
      busy.raw,
    );
  }

  const refusedHandshake =
    firstWith(ports, (p) => p.handshake === "rejected") ??
    firstWith(ports, (p) => p.handshake === "reset") ??
    firstWith(ports, (p) => p.handshake === "error");
  if (refusedHandshake !== undefined) {
    const raw = refusedHandshake.raw ?? "";
    if (isTimezoneError(raw)) return withRaw(gatewayTimezone(raw, refusedHandshake.port), refusedHandshake.raw);
    return withRaw(
      {
        id: "api-rejected",
        title: "Gateway answered but refused the connection",
        steps: [
          `Something is listening on port ${refusedHandshake.port}, but it closed the door during the handshake. This is almost always the API settings.`,
          trustStep("rejected", probe),
          "Then Vellamont connects by itself within a few seconds.",
          K(),
        ],
        ibSupportLine: `If you call IB, read them this: "Gateway accepts the TCP connection on port ${refusedHandshake.port} but rejects the API handshake: ${refusedHandshake.raw || "no reason given"}."`,
      },
      refusedHandshake.raw,
    );
  }

  const stalled = firstWith(ports, (p) => p.handshake === "timeout") ?? firstWith(ports, (p) => p.tcp === "accepted");
  if (stalled !== undefined) {
    return withRaw(
      {
        id: "api-stalled",
        title: "Gateway answered but never finished the handshake",
        steps: [
          `Something is listening on port ${stalled.port}, but the handshake hung.`,
          trustStep("stalled", probe),
          "If there is no popup, restart Gateway and log in fully; Vellamont connects by itself.",
          K(),
        ],
        ibSupportLine: `If you call IB, read them this: "Gateway accepts the TCP connection on port ${stalled.port} but the API handshake never completes."`,
      },
      stalled.raw,
    );
  }

  const loopback = isLoopbackHost(probe.host);
  const liveRefused = probe.liveError ? classifyIbConnectError(probe.liveError) === "refused" : false;
  if (loopback && !liveRefused && ports.length > 0 && ports.every((p) => p.tcp === "timeout")) {
    return {
      id: "ports-filtered",
      title: "Something on this PC is blocking the local connection",
      steps: [
        "The app tried every IB port and each one timed out instead of answering. On this computer a closed port answers instantly, so a timeout means something is quietly dropping the connection.",
        "First, make sure IB Gateway or TWS is actually open and logged all the way in. If it is not, open it and finish the login; Vellamont connects by itself.",
        "If Gateway is already running, the usual cause is antivirus or firewall software (or a VPN) filtering local connections. Allow Vellamont and IB Gateway through it, or pause it briefly to test; Vellamont keeps trying and connects by itself.",
        G(),
        K(),
      ],
    };
  }

  if (!loopback) {
    const first = ports[0];
    const allRefused = ports.length > 0 && ports.every((p) => p.tcp === "refused");
    return {
      id: "remote-unreachable",
      title: `Could not reach IB Gateway at ${probe.host}${first !== undefined ? `:${first.port}` : ""}`,
      steps: [
        allRefused
          ? `That computer answered, but nothing is listening on port ${first.port}. Make sure IB Gateway is running and logged in there, and that ${first.port} is the Socket port in its API settings.`
          : `Nothing came back from ${probe.host}. Check that the other computer is on and awake and that the address is right. If it is, its firewall is likely blocking IB Gateway: allow IB Gateway through the firewall on private networks.`,
        G(),
        K(),
      ],
    };
  }

  return {
    id: "gateway-not-listening",
    title: "IB Gateway is not running or is not logged in",
    steps: [
      "Nothing answered on any IB port, so no Gateway or TWS is listening on this computer right now.",
      "Gateway signs itself out once a day. Open IB Gateway, log in all the way, and this connects by itself.",
      G(),
      K(),
    ],
  };
}

// ---------------------------------------------------------------------------
// The report

export function ibPortLine(p: ProbePort): string {
  if (p.tcp === "refused") return `Port ${p.port}: nothing listening (connection refused)`;
  if (p.tcp === "timeout") return `Port ${p.port}: no answer (timed out)`;
  if (p.tcp === "error") return `Port ${p.port}: dial failed (${p.raw || "unknown error"})`;
  const h = p.handshake ?? "error";
  const n = p.raw ? `: ${p.raw}` : "";
  if (h === "ok") return `Port ${p.port}: answered; IB handshake OK`;
  if (h === "id-in-use") return `Port ${p.port}: answered; handshake rejected, client id in use${n}`;
  if (h === "timeout") return `Port ${p.port}: answered; handshake hung${n}`;
  return `Port ${p.port}: answered; handshake ${h}${n}`;
}

/** The plain-text report the user copies for support. */
export function ibConnectionReport(probe: DoctorProbe, verdict: GuidanceRecord): string {
  const at = typeof probe.atMs === "number" && Number.isFinite(probe.atMs) ? probe.atMs : null;
  const lines = [
    "Vellamont connection report" + (at !== null ? ` (${new Date(at).toISOString()})` : ""),
    `App ${probe.appVersion || "unknown"} on ${probe.os || "unknown"}`,
    `Checked ${probe.host}`,
  ];
  if (!isLoopbackHost(probe.host) && probe.localAddress) {
    lines.push(`This computer, as the Gateway sees it: ${probe.localAddress}`);
  }
  lines.push(`Verdict: ${verdict.title}`, "");
  for (const p of probe.ports ?? []) lines.push(ibPortLine(p));
  if (probe.barCheck) {
    lines.push(
      probe.barCheck.ok
        ? "Bar check: OK, data served"
        : "Bar check: failed" + (probe.barCheck.raw ? `: ${probe.barCheck.raw}` : ""),
    );
  }
  if (probe.liveError) lines.push(`Live connect error: ${probe.liveError}`);
  if (verdict.ibSupportLine) lines.push("", verdict.ibSupportLine);
  return lines.join("\n");
}

/** The banner text: the doctor's verdict when the feed is down and a probe exists, else the notice. */
export function ibBannerNotice(notice: string, feedDown: boolean, probe: DoctorProbe | null): string {
  return feedDown && probe ? `${diagnoseIbProbe(probe).title}.` : notice;
}

// ---------------------------------------------------------------------------
// Running the doctor

export interface DoctorDeps {
  invoke: InvokeFn;
  isDesktop: () => boolean;
  now: () => number;
  clientId: () => number;
  appVersion: () => Promise<string>;
}

interface NativePort {
  port?: unknown;
  tcp?: unknown;
  handshake?: unknown;
  raw?: unknown;
}

interface NativeReport {
  ports?: NativePort[];
  barCheck?: { ok?: unknown; raw?: unknown };
  os?: unknown;
  localAddress?: unknown;
}

function text(v: unknown): string | undefined {
  return typeof v === "string" ? v : undefined;
}

/** Probes the endpoint's ports through the core; null outside the program or on any failure. */
export async function runIbDoctorWith(
  deps: DoctorDeps,
  endpoint: string | null | undefined,
  symbol?: string | null,
): Promise<DoctorProbe | null> {
  if (!deps.isDesktop()) return null;
  try {
    const candidates = ibEndpointCandidates(endpoint);
    const host = candidates[0].host;
    let contract = null;
    if (symbol) {
      try {
        contract = ibContractChecked(symbol, deps.now());
      } catch {
        contract = null;
      }
    }
    const report = await deps.invoke<NativeReport>("ib_doctor_check", {
      host,
      ports: candidates.map((c) => c.port),
      clientId: deps.clientId() + ibDoctorClientIdOffset,
      symbol: contract?.symbol ?? null,
      exchange: contract?.exchange ?? null,
      contractMonth: contract?.contractMonth ?? null,
    });
    const ports: ProbePort[] = (Array.isArray(report?.ports) ? report.ports : []).map((p) => {
      const raw = text(p.raw);
      const hs = text(p.handshake);
      const out: ProbePort = { port: Number(p.port), tcp: (text(p.tcp) ?? "error") as ProbeTcp };
      if (hs !== undefined)
        out.handshake = (hs === "failed" ? classifyIbConnectError(raw ?? "") : hs) as ProbeHandshake;
      if (raw !== undefined) out.raw = raw;
      return out;
    });
    const probe: DoctorProbe = { host, ports };
    if (report?.barCheck && typeof report.barCheck === "object") {
      probe.barCheck = { ok: report.barCheck.ok === true };
      const raw = text(report.barCheck.raw);
      if (raw !== undefined) probe.barCheck.raw = raw;
    }
    try {
      probe.appVersion = await deps.appVersion();
    } catch {
      // the report says "unknown"
    }
    const os = text(report?.os);
    if (os !== undefined) probe.os = os;
    probe.atMs = deps.now();
    const local = text(report?.localAddress);
    if (local && !isLoopbackHost(host)) probe.localAddress = local;
    return probe;
  } catch {
    return null;
  }
}

/** `runIbDoctorWith` over this window's core and client id. */
export function runIbDoctor(endpoint: string | null | undefined, symbol?: string | null): Promise<DoctorProbe | null> {
  return runIbDoctorWith(
    {
      invoke: coreInvoke,
      isDesktop: coreIsDesktop,
      now: () => Date.now(),
      clientId: currentIbClientId,
      appVersion: coreAppVersion,
    },
    endpoint,
    symbol,
  );
}
