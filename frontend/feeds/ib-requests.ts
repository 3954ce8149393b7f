// The Interactive Brokers request layer: endpoint rules (automatic ports, the
// endpoint text, one client id per window), the connection routine with its one
// retry and its summary message, the bar, daily, continuous and price requests,
// the per-window hold counts that release a market-data line when its last user
// lets go, and the freshness test of live feeds.
//
// The core's commands, the pause and the clock are passed in
// (`createIbRequests`); the functions exported by name at the bottom are the
// window's own instance over the real core.

import { currentWindowLabel, invoke as coreInvoke, isDesktop as coreIsDesktop, type InvokeFn } from "../core/core";
import { catalogEntry, ibContractChecked, storeKeyOf } from "../market/contracts";
import { isNoDataAnswer } from "./backfill";
import type { Bar } from "../analytics/types";

export interface IbEndpoint {
  host: string;
  port: number;
}

export const ibAutoPorts: readonly number[] = Object.freeze([4002, 7497, 4001, 7496]);
export const ibDefaultHost = "127.0.0.1";
export const ibDefaultPort = 4002;
export const ibRetryDelayMs = 2_000;
export const feedLivenessMs = 60_000;
/** The connection doctor uses the window's client id plus this. */
export const ibDoctorClientIdOffset = 900;

const mainClientId = 7;

export type IbConnectErrorClass = "id-in-use" | "rejected" | "refused" | "timeout" | "reset" | "error";

export interface IbPortError {
  host: string;
  port: number;
  error: string;
}

export type IbConnectResult =
  { ok: true; host: string; port: number } | { ok: false; error: string; portErrors: IbPortError[] };

export interface IbBarsOptions {
  symbol?: string;
  endpoint?: string | null;
  days?: number;
}

export type BarsAnswer = { bars: Bar[]; status?: string; error?: undefined } | { bars: Bar[]; error: string };

export interface IbBarsSnapshot {
  contract?: string;
  status?: string;
  error?: string;
  count?: number;
  bars?: Bar[];
}

// ---------------------------------------------------------------------------
// Pure rules

/** The endpoint a user typed: a bare port, host:port, or a host; blanks and bad ports fall back to the defaults. */
export function parseIbEndpoint(text: string): IbEndpoint {
  const t = String(text ?? "").trim();
  if (/^\d{1,5}$/.test(t)) {
    const n = Number(t);
    return { host: ibDefaultHost, port: n >= 1 && n <= 65535 ? n : ibDefaultPort };
  }
  let host = t;
  let port: number | null = null;
  const colon = t.lastIndexOf(":");
  // A colon in the first position is part of the host (":4001" stays a host).
  if (colon > 0) {
    host = t.slice(0, colon).trim();
    const m = /^\d+/.exec(t.slice(colon + 1).trim());
    port = m ? Number(m[0]) : null;
  }
  if (host === "") host = ibDefaultHost;
  if (port === null || !(port >= 1 && port <= 65535)) port = ibDefaultPort;
  return { host, port };
}

/** The endpoints a connect tries: the four standard ports on this computer for "auto" or nothing, else the one typed. */
export function ibEndpointCandidates(text?: string | null): IbEndpoint[] {
  const t = String(text ?? "").trim();
  if (t === "" || t.toLowerCase() === "auto") return ibAutoPorts.map((port) => ({ host: ibDefaultHost, port }));
  return [parseIbEndpoint(t)];
}

/** 7 for "main" and its tabs, 7 + (N - 1) for "chart-N". */
export function ibClientIdFor(label: string | null | undefined): number {
  const m = typeof label === "string" ? /^chart-(\d+)$/.exec(label) : null;
  const n = m ? Number(m[1]) : NaN;
  return Number.isSafeInteger(n) && n >= 1 ? mainClientId + (n - 1) : mainClientId;
}

export function classifyIbConnectError(text: string): IbConnectErrorClass {
  const t = String(text ?? "").toLowerCase();
  if (
    /(?<![0-9a-z_])326(?![0-9a-z_])/.test(t) ||
    t.includes("client id is already in use") ||
    t.includes("client id already in use")
  ) {
    return "id-in-use";
  }
  if (t.includes("connection rejected")) return "rejected";
  if (t.includes("refused")) return "refused";
  if (t.includes("timed out") || t.includes("timeout")) return "timeout";
  if (t.includes("reset")) return "reset";
  return "error";
}

/** Loopback hosts: localhost, ::1 and every 127.x address. */
export function isLoopbackHost(host: string): boolean {
  const h = String(host ?? "")
    .trim()
    .toLowerCase();
  return h === "localhost" || h === "::1" || h.startsWith("127.");
}

function isRetryable(text: string): boolean {
  const c = classifyIbConnectError(text);
  if (c === "id-in-use" || c === "rejected" || c === "reset") return true;
  return c === "error" && text.startsWith("Could not connect to ");
}

function reasonOf(e: IbPortError): string {
  const prefix = `Could not connect to ${e.host}:${e.port}: `;
  return e.error.startsWith(prefix) ? e.error.slice(prefix.length) : e.error;
}

const unreachableWords = ["no route", "unreachable", "host is down", "lookup", "nodename", "name or service not known"];

function isUnreachable(text: string): boolean {
  const t = text.toLowerCase();
  if (t.includes("it answered")) return false;
  return classifyIbConnectError(text) === "timeout" || unreachableWords.some((w) => t.includes(w));
}

/** Advice for a remote Gateway that refuses connections from other computers. */
export const ibRemoteTrustAdvice =
  "On that computer, untick \"Allow connections from localhost only\" in IB Gateway's API settings and add this computer's network address to Trusted IPs.";

function failureAdvice(errors: readonly IbPortError[]): string {
  const allRefused = errors.every((e) => classifyIbConnectError(e.error) === "refused");
  if (isLoopbackHost(errors[0].host)) {
    return allRefused
      ? "Make sure IB Gateway is running and logged in. If you use TWS, also turn on API connections and add 127.0.0.1 to its Trusted IPs."
      : "If Gateway or TWS is running, turn on API connections and add 127.0.0.1 to its Trusted IPs.";
  }
  if (allRefused) return "Make sure IB Gateway is running and logged in on that computer.";
  if (errors.every((e) => isUnreachable(e.error))) {
    return "Check the address, and allow IB Gateway through that computer's firewall.";
  }
  return ibRemoteTrustAdvice;
}

/** The one message of a connect in which every candidate failed. */
export function ibConnectFailureText(errors: readonly IbPortError[]): string {
  if (errors.length === 0) return "Could not connect to IB Gateway or TWS.";
  const advice = failureAdvice(errors);
  const host = errors[0].host;
  if (errors.length === 1) {
    return `Could not connect to IB Gateway or TWS on ${host}:${errors[0].port}. ${reasonOf(errors[0])}. ${advice}`;
  }
  const reasons = errors.map(reasonOf);
  if (new Set(reasons).size === 1) {
    const ports = errors.map((e) => e.port).join(", ");
    return `Could not connect to IB Gateway or TWS on ${host} (ports ${ports}). Every port: ${reasons[0]}. ${advice}`;
  }
  const each = errors.map((e, i) => `Port ${e.port}: ${reasons[i]}`).join(". ");
  return `Could not connect to IB Gateway or TWS on ${host}. ${each}. ${advice}`;
}

/** The text of a thrown value: a text as it is, else its message, else the fallback. */
export function errorText(e: unknown, fallback: string): string {
  if (typeof e === "string") return e !== "" ? e : fallback;
  if (e instanceof Error) return e.message !== "" ? e.message : fallback;
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    const m = (e as { message: string }).message;
    return m !== "" ? m : fallback;
  }
  return fallback;
}

// ---------------------------------------------------------------------------
// The window's instance

export interface IbRequestDeps {
  invoke: InvokeFn;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
  isDesktop: () => boolean;
  /** The label of this window, or null when it cannot be read. */
  windowLabel: () => string | null;
}

export function createIbRequests(deps: IbRequestDeps) {
  const holdCounts = new Map<string, number>();
  let heldEndpoint: string | null = null;
  let lastActivityMs = 0;

  function currentIbClientId(): number {
    try {
      return ibClientIdFor(deps.windowLabel());
    } catch {
      return mainClientId;
    }
  }

  async function attempt(c: IbEndpoint, clientId: number): Promise<string | null> {
    try {
      await deps.invoke("ib_direct_connect", { host: c.host, port: c.port, clientId });
      return null;
    } catch (e) {
      return errorText(e, "Could not connect to IB Gateway.");
    }
  }

  async function connectIb(endpoint?: string | null): Promise<IbConnectResult> {
    const candidates = ibEndpointCandidates(endpoint);
    const clientId = currentIbClientId();
    const portErrors: IbPortError[] = [];
    for (const c of candidates) {
      const first = await attempt(c, clientId);
      if (first === null) return { ok: true, host: c.host, port: c.port };
      let recorded = first;
      if (isRetryable(first)) {
        // Gateway may still hold this window's previous session for a moment;
        // the same client id must be used again, or it would count as another app.
        await deps.sleep(ibRetryDelayMs);
        const second = await attempt(c, clientId);
        if (second === null) return { ok: true, host: c.host, port: c.port };
        recorded = `${first} (retried on the same client id after 2 s: ${second || "still could not connect"})`;
      }
      portErrors.push({ host: c.host, port: c.port, error: recorded });
    }
    return { ok: false, error: ibConnectFailureText(portErrors), portErrors };
  }

  async function fetchIbBars(options: IbBarsOptions, sinceMs: number): Promise<BarsAnswer> {
    let contract;
    try {
      contract = ibContractChecked(options.symbol || "ES", deps.now());
    } catch (e) {
      return { bars: [], error: errorText(e, "Invalid contract.") };
    }
    const conn = await connectIb(options.endpoint);
    if (!conn.ok) return { bars: [], error: conn.error };
    try {
      const snap = await deps.invoke<IbBarsSnapshot | null>("ib_bars", {
        symbol: contract.symbol,
        exchange: contract.exchange,
        contractMonth: contract.contractMonth,
        days: options.days || 10,
        sinceMs,
      });
      if (snap?.status === "error") return { bars: [], error: snap.error || "IB feed error." };
      return { bars: Array.isArray(snap?.bars) ? snap.bars : [], status: snap?.status };
    } catch (e) {
      return { bars: [], error: errorText(e, "IB feed error.") };
    }
  }

  async function startIbTicks(symbol?: string): Promise<string | null> {
    if (!deps.isDesktop()) return null;
    try {
      const c = ibContractChecked(symbol || "ES", deps.now());
      await deps.invoke("ib_ticks", { symbol: c.symbol, exchange: c.exchange, contractMonth: c.contractMonth });
      return storeKeyOf(c.symbol, c.contractMonth);
    } catch {
      return null;
    }
  }

  async function releaseIbFeed(key: string): Promise<void> {
    if (!deps.isDesktop()) return;
    const at = String(key ?? "").indexOf(":");
    if (at <= 0) return;
    try {
      await deps.invoke("ib_release", { symbol: key.slice(0, at), contractMonth: key.slice(at + 1) });
    } catch {
      // the streams end with the connection anyway
    }
  }

  function holdIbSubscription(key: string): number {
    const n = (holdCounts.get(key) ?? 0) + 1;
    holdCounts.set(key, n);
    return n;
  }

  function releaseIbSubscription(key: string): number {
    const n = (holdCounts.get(key) ?? 0) - 1;
    if (n > 0) {
      holdCounts.set(key, n);
      return n;
    }
    holdCounts.delete(key);
    void releaseIbFeed(key);
    return 0;
  }

  async function historyRequest(cmd: string, root: string, extra: (symbol: string) => Record<string, unknown>) {
    if (!deps.isDesktop()) return { bars: [] };
    const symbol = String(root ?? "")
      .trim()
      .toUpperCase();
    const entry = catalogEntry(symbol);
    if (entry === undefined) return { bars: [], error: `Unknown contract root "${root}".` };
    try {
      const bars = await deps.invoke<Bar[] | null>(cmd, { symbol, exchange: entry.exchange, ...extra(symbol) });
      return { bars: Array.isArray(bars) ? bars : [] };
    } catch (e) {
      if (isNoDataAnswer(e)) return { bars: [] };
      return { bars: [], error: errorText(e, "IB history error.") };
    }
  }

  function fetchIbDailyBars(
    root: string,
    contractMonth: string,
    years: number,
    endMs: number,
  ): Promise<{ bars: Bar[]; error?: string }> {
    const y = Number.isFinite(years) ? Math.max(1, Math.floor(years)) : 1;
    return historyRequest("ib_bars_daily", root, () => ({ contractMonth, years: y, endMs: Math.floor(endMs) }));
  }

  function fetchIbContinuousBars(root: string): Promise<{ bars: Bar[]; error?: string }> {
    return historyRequest("ib_bars_contfut", root, () => ({}));
  }

  async function disconnectIb(): Promise<void> {
    if (!deps.isDesktop()) return;
    try {
      await deps.invoke("ib_direct_disconnect");
    } catch {
      // nothing to undo
    }
  }

  function markFeedActivity(at: number = deps.now()): void {
    if (Number.isFinite(at) && at > lastActivityMs) lastActivityMs = at;
  }

  function isFeedFresh(now: number, limit: number = feedLivenessMs): boolean {
    return lastActivityMs > 0 && now - lastActivityMs <= limit;
  }

  function isFeedDown(state: string, now: number): boolean {
    return state === "refused" || !isFeedFresh(now);
  }

  return {
    currentIbClientId,
    connectIb,
    fetchIbBars,
    startIbTicks,
    releaseIbFeed,
    holdIbSubscription,
    releaseIbSubscription,
    /** How many holders this window has of a feed key (0 when none). */
    ibHoldCount: (key: string) => holdCounts.get(key) ?? 0,
    fetchIbDailyBars,
    fetchIbContinuousBars,
    disconnectIb,
    heldIbEndpoint: () => heldEndpoint,
    setHeldIbEndpoint: (endpoint: string | null) => {
      heldEndpoint = endpoint;
    },
    markFeedActivity,
    isFeedFresh,
    isFeedDown,
    lastFeedActivityMs: () => lastActivityMs,
  };
}

export type IbRequests = ReturnType<typeof createIbRequests>;

const windowIb = createIbRequests({
  invoke: coreInvoke,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now(),
  isDesktop: coreIsDesktop,
  windowLabel: currentWindowLabel,
});

export const {
  currentIbClientId,
  connectIb,
  fetchIbBars,
  startIbTicks,
  releaseIbFeed,
  holdIbSubscription,
  releaseIbSubscription,
  ibHoldCount,
  fetchIbDailyBars,
  fetchIbContinuousBars,
  disconnectIb,
  heldIbEndpoint,
  setHeldIbEndpoint,
  markFeedActivity,
  isFeedFresh,
  isFeedDown,
  lastFeedActivityMs,
} = windowIb;
