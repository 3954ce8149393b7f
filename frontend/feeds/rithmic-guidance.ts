// The Rithmic connection doctor of a chart window: a verdict with numbered steps
// from the live status, the front-month check against our own contract choice,
// the plain-text report, and the gateway and system-name choices of the
// chart's Rithmic block. Pure functions; the chart window reads the status.

import { normalizeSymbol, parseContractCode } from "../market/contracts";
import type { GuidanceRecord } from "./ib-guidance";
import { marketClosure } from "../analytics/holidays";
import { productSettings as settings, type RithmicServer } from "../core/productSettings";

export type { RithmicServer };

export interface RithmicSubView {
  symbol: string;
  subscribed: boolean;
  rejected?: string | null;
  lastTradeMs: number;
}

export interface RithmicStatusView {
  running: boolean;
  connected: boolean;
  loggedIn: boolean;
  systemName: string;
  forcedLogout: boolean;
  lastError?: string | null;
  sub: RithmicSubView | null;
  lastTradeMs: number;
  nowMs: number;
}

export type RithmicGuide = Omit<GuidanceRecord, "ibSupportLine">;

export interface SavedRithmicLogin {
  url: string;
  systemName: string;
}

export const rithmicServers: readonly RithmicServer[] = settings.rithmicServers;
export const rithmicDefaultUrl: string = rithmicServers[0]?.url ?? "";
export const rithmicTestUrl: string = rithmicServers.find((s) => s.label === "Rithmic Test")?.url ?? "";
export const rithmicTestSystem = "Rithmic Test";

export const rithmicSupportLine = `If it keeps happening, press Copy report and email it to ${settings.supportAddress}.`;

const historyRejected = "Rithmic rejected the history login";
const loginRejected = "Rithmic rejected the login";
const unreachableWords = ["timed out", "connection failed", "connection closed", "did not answer"];

function said(x: string): string {
  return x !== "" ? `Rithmic said: ${x}` : "Rithmic gave no reason.";
}

function detailAfter(t: string, prefix: string): string {
  let d = t.startsWith(prefix) ? t.slice(prefix.length) : t;
  d = d.replace(/^[:\s]+/, "");
  if (d === ".") d = "";
  return d.trim();
}

function loginSteps(detail: string): string[] {
  return [
    said(detail),
    "Check your username, password and system.",
    "If they are right, two things are common: your broker or prop firm may need to allow the Vellamont app for your login, or the login may be a demo or trial (Vellamont needs a paid market data subscription).",
    "To check the first, log in with the same details in R|Trader Pro. If that works, ask your firm to enable Vellamont.",
    rithmicSupportLine,
  ];
}

function guide(id: string, title: string, steps: string[], raw?: string): RithmicGuide {
  return raw !== undefined && raw !== "" ? { id, title, steps, raw } : { id, title, steps };
}

/** The verdict on a Rithmic session: the first rule that applies. */
export function diagnoseRithmic(view: RithmicStatusView): RithmicGuide {
  const t = String(view.lastError ?? "").trim();
  const lower = t.toLowerCase();
  const sub = view.sub;
  const lastTrade = Math.max(view.lastTradeMs || 0, sub?.lastTradeMs || 0);
  const quietMs = lastTrade > 0 ? view.nowMs - lastTrade : Infinity;

  if (view.forcedLogout) {
    return guide(
      "forced-logout",
      "Your Rithmic login opened a data session somewhere else.",
      [
        "Rithmic allows one data session per login. Another app (Bookmap, Jigsaw, R|Trader Pro) or another computer took it, and Rithmic ended this one; Vellamont does not reconnect on its own so the two do not fight.",
        "Close the other session, then press Connect.",
        "To run both at once, ask your broker to set your login to 2 data sessions; the exchange charges its data fee per session.",
      ],
      t,
    );
  }
  if (t.startsWith(historyRejected)) {
    return guide(
      "history-login-rejected",
      "Rithmic refused the history login.",
      [
        "Live trades still stream; today's earlier trades and stored days wait on the history plant.",
        ...loginSteps(detailAfter(t, historyRejected)),
      ],
      t,
    );
  }
  if (t.startsWith(loginRejected)) {
    return guide("login-rejected", "Rithmic did not accept this login.", loginSteps(detailAfter(t, loginRejected)), t);
  }
  const rejected = String(sub?.rejected ?? "").trim();
  if (sub && rejected !== "") {
    return guide(
      "symbol-refused",
      `Rithmic refused ${sub.symbol}.`,
      [said(rejected), "Check with your broker for the correct symbol."],
      rejected,
    );
  }
  if (!view.running && unreachableWords.some((w) => lower.includes(w))) {
    return guide(
      "unreachable",
      "Rithmic's gateway did not answer.",
      [
        said(t),
        "Check the internet connection. The gateway address is wss on port 443, so a work firewall can block it.",
        "Rithmic posts outages on its status page.",
        "Press Connect to try again.",
      ],
      t,
    );
  }
  if (!view.running && t !== "") {
    return guide(
      "stopped",
      "The Rithmic stream stopped.",
      [said(t), "Disconnect and reconnect to try again.", rithmicSupportLine],
      t,
    );
  }
  if (!view.running) {
    return guide("not-connected", "Not connected yet.", [
      "Press Connect in the Data rail. If it fails, come back here for the reason.",
    ]);
  }
  if (!view.connected) {
    return guide(
      "reconnecting",
      "The Rithmic connection dropped; reconnecting.",
      [
        said(t),
        "The app keeps retrying on its own, 1 second doubling to 30. Today's trades re-load when it reconnects.",
        "If it stays down, check the internet connection; Rithmic posts outages on its status page.",
      ],
      t,
    );
  }
  if (!view.loggedIn) return guide("connecting", "Connecting to Rithmic.", ["Logging in; give it a moment."]);
  const closure = marketClosure(view.nowMs);
  if (closure !== null && quietMs > 90_000) {
    return guide("market-closed", closure.title, [
      closure.line,
      "Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.",
    ]);
  }
  if (sub && !sub.subscribed) {
    return guide("subscribing", `Subscribing ${sub.symbol}.`, [
      "Waiting for Rithmic to acknowledge the symbol; give it a moment.",
    ]);
  }
  if (
    String(view.systemName ?? "")
      .toLowerCase()
      .includes("test") &&
    quietMs > 120_000
  ) {
    return guide("test-system-quiet", "Rithmic Test has gone quiet.", [
      "Rithmic Test serves a simulated tape that pauses at times; nothing is wrong, and nothing from it is stored.",
      "For live data, connect through your broker's system (Rithmic 01 or your prop firm's).",
    ]);
  }
  if (quietMs > 90_000) {
    return guide("stream-quiet", "The trade stream went quiet.", [
      "Rithmic is still answering heartbeats, so the line is up; the tape may simply be slow.",
      "If it stays quiet through active hours, disconnect and reconnect.",
      rithmicSupportLine,
    ]);
  }
  return guide("all-well", "Connected and receiving trades.", ["Nothing to fix."]);
}

// ---------------------------------------------------------------------------
// Front-month check

// Only a dated code is reduced (root, month code, one year digit); the year
// digit does not depend on the clock, so none is needed.
function reducedCode(code: string): string {
  const s = normalizeSymbol(code);
  try {
    const p = parseContractCode(s, 0);
    return p.symbol + p.monthCode + p.yearDigit;
  } catch {
    return String(code ?? "")
      .trim()
      .toUpperCase();
  }
}

export function frontMonthCheckText(o: { root: string; ours: string; theirs?: string | null; error?: string }): {
  text: string;
  agrees: boolean | null;
} {
  if (o.error !== undefined) {
    return { text: `Rithmic did not answer the front-month check: ${o.error}`, agrees: null };
  }
  const theirs = String(o.theirs ?? "").trim();
  if (theirs === "") return { text: `Rithmic's front-month check for ${o.root} returned no symbol.`, agrees: null };
  const their = reducedCode(theirs);
  const our = reducedCode(o.ours);
  if (their === our) return { text: `Front month for ${o.root}: Rithmic says ${their}, matches ours.`, agrees: true };
  return {
    text: `Front month for ${o.root}: Rithmic says ${their}; ours is ${our} and the chart uses ours.`,
    agrees: false,
  };
}

// ---------------------------------------------------------------------------
// Report

function age(ms: number, nowMs: number): string {
  if (!(ms > 0)) return "never";
  return `${Math.max(0, Math.round((nowMs - ms) / 1000))}s ago`;
}

export function rithmicReport(
  view: RithmicStatusView,
  g: RithmicGuide,
  appVersion: string,
  os: string,
  extra: readonly string[] = [],
): string {
  const system = String(view.systemName ?? "").trim();
  const lines = [
    `Vellamont Rithmic report (${new Date(view.nowMs).toISOString()})`,
    `App ${appVersion} on ${os}`,
    `System: ${system !== "" ? system : "none"}`,
    `Session: ${view.running ? "running" : "stopped"}, ${view.connected ? "connected" : "not connected"}, ${
      view.loggedIn ? "logged in" : "not logged in"
    }${view.forcedLogout ? ", forced logout" : ""}`,
    `Last trade: ${age(view.lastTradeMs, view.nowMs)}`,
  ];
  const sub = view.sub;
  if (sub) {
    const rejected = String(sub.rejected ?? "").trim();
    const state = rejected !== "" ? `refused (${rejected})` : sub.subscribed ? "subscribed" : "not yet subscribed";
    lines.push(`Symbol ${sub.symbol}: ${state}, last trade ${age(sub.lastTradeMs, view.nowMs)}`);
  }
  if (view.lastError) lines.push(`Last error: ${view.lastError}`);
  for (const line of extra) lines.push(line);
  lines.push(`Verdict: ${g.title}`, "");
  g.steps.forEach((s, i) => lines.push(`${i + 1}. ${s}`));
  return lines.join("\n");
}

// ---------------------------------------------------------------------------
// Gateways and system names

function lowerTrimmed(url: string | null | undefined): string {
  return String(url ?? "")
    .trim()
    .toLowerCase()
    .replace(/\/+$/, "");
}

/** Trimmed, lower-cased, without trailing "/"; an empty address is the test gateway. */
export function normalizeServerUrl(url: string | null | undefined): string {
  const n = lowerTrimmed(url);
  return n !== "" ? n : lowerTrimmed(rithmicTestUrl);
}

export function sameServer(a: string | null | undefined, b: string | null | undefined): boolean {
  return normalizeServerUrl(a) === normalizeServerUrl(b);
}

export function isTestServer(url: string | null | undefined): boolean {
  return sameServer(url, rithmicTestUrl);
}

export function serverFor(url: string | null | undefined): RithmicServer | null {
  return rithmicServers.find((s) => sameServer(s.url, url)) ?? null;
}

/** The host of a ws:// or wss:// address, else the trimmed text. */
export function serverLabelOf(url: string): string {
  const t = String(url ?? "").trim();
  const m = /^wss?:\/\/([^/:]*)/i.exec(t);
  return m && m[1] !== "" ? m[1] : t;
}

/** The listed gateways, then each further address not already listed. */
export function serverChoices(...extra: (string | null | undefined)[]): RithmicServer[] {
  const out: RithmicServer[] = [...rithmicServers];
  for (const e of extra) {
    const url = String(e ?? "").trim();
    if (url === "" || out.some((s) => sameServer(s.url, url))) continue;
    out.push({ label: serverLabelOf(url), url });
  }
  return out;
}

export function gatewayForSavedLogin(saved: SavedRithmicLogin | null | undefined): string {
  if (!saved) return rithmicDefaultUrl;
  return serverFor(saved.url)?.url ?? normalizeServerUrl(saved.url);
}

export function systemNameFor(url: string, saved: SavedRithmicLogin | null | undefined): string {
  const name = String(saved?.systemName ?? "").trim();
  if (saved && name !== "" && sameServer(saved.url, url)) return name;
  if (isTestServer(url)) return rithmicTestSystem;
  return "";
}

export function systemNameChoices(o: {
  gatewayUrl: string;
  saved?: SavedRithmicLogin | null;
  current?: string | null;
  wire?: readonly string[] | null;
}): string[] {
  const names: string[] = [];
  const add = (n: string | null | undefined) => {
    const t = String(n ?? "").trim();
    if (t !== "" && !names.includes(t)) names.push(t);
  };
  if (isTestServer(o.gatewayUrl)) add(rithmicTestSystem);
  if (o.saved && sameServer(o.saved.url, o.gatewayUrl)) add(o.saved.systemName);
  add(o.current);
  for (const n of o.wire ?? []) add(n);
  return names;
}
