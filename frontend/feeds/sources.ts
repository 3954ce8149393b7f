// The registry of history sources a chart can load from: the built-in sample
// session, a CSV file, IQFeed and Interactive Brokers, plus the IQFeed history
// request and the bar path of a browser build through the local engine service.

import { invoke as coreInvoke, isDesktop as coreIsDesktop, type InvokeFn } from "../core/core";
import { fetchIbBars, type BarsAnswer, type IbBarsOptions } from "./ib-requests";
import { dayKeyBoundaryMinute } from "../analytics/exchangeTime";
import { parseCsvBars, type CsvZone } from "../analytics/csv";
import { sampleSessions } from "../analytics/sample";
import { splitSessions, type Session, type SessionWindowConfig } from "../analytics/sessions";
import type { Bar } from "../analytics/types";

export type DataSourceId = "sample" | "csv" | "iqfeed" | "ib";
export type DataSourceKind = "sample" | "file" | "historical" | "live";

export interface DataSourceCapabilities {
  bars: boolean;
  tick: boolean;
  bidAsk: boolean;
  depth: boolean;
  fullBook: boolean;
  historicalTick: boolean;
  live: boolean;
}

export interface LoadOptions extends IbBarsOptions {
  seed?: number;
  text?: string;
  csvZone?: CsvZone | string;
  fileName?: string;
}

export interface LoadResult {
  name: string;
  sessions: readonly Session[];
  window?: SessionWindowConfig;
  warnings: string[];
}

export type BarPath = (options: LoadOptions, sinceMs: number) => Promise<BarsAnswer>;

export interface DataSource {
  id: DataSourceId;
  label: string;
  kind: DataSourceKind;
  desktopOnly?: boolean;
  capabilities: DataSourceCapabilities;
  blurb: string;
  load(options?: LoadOptions): Promise<LoadResult>;
  /** Live source only: the bars of its path since a time. */
  pollSince?: BarPath;
  /** Live source only: the bar path itself. */
  bars?: BarPath;
}

export interface IqfeedRequest {
  symbol: string;
  intervalSeconds: number;
  days: number;
}

/** The regular session, 09:30 to 16:00 exchange time. */
export const regularSessionWindow: SessionWindowConfig = Object.freeze({
  sessionStartMinuteUtc: 570,
  sessionEndMinuteUtc: 960,
  sessionZone: "America/New_York",
});

/** The local engine service a browser build reads its bars from. */
export const engineBaseUrl = "http://127.0.0.1:3000";

function caps(on: readonly (keyof DataSourceCapabilities)[]): DataSourceCapabilities {
  const c: DataSourceCapabilities = {
    bars: false,
    tick: false,
    bidAsk: false,
    depth: false,
    fullBook: false,
    historicalTick: false,
    live: false,
  };
  for (const k of on) c[k] = true;
  return Object.freeze(c);
}

function byTradingDay(bars: readonly Bar[]): readonly Session[] {
  return splitSessions(bars, {}, dayKeyBoundaryMinute);
}

function copyBars(list: unknown): Bar[] {
  if (!Array.isArray(list)) return [];
  return list.map((b: Bar) => ({
    time: b.time,
    open: b.open,
    high: b.high,
    low: b.low,
    close: b.close,
    volume: b.volume,
  }));
}

export interface SourceDeps {
  invoke: InvokeFn;
  isDesktop: () => boolean;
  now: () => number;
  fetch: (url: string) => Promise<{ ok: boolean; status: number; text(): Promise<string> }>;
  /** The desktop bar path of Interactive Brokers. */
  ibBars: BarPath;
}

export function createSources(deps: SourceDeps) {
  async function fetchIqfeedHistory(req: IqfeedRequest): Promise<Bar[]> {
    if (!deps.isDesktop()) {
      throw new Error(
        "Live IQFeed is only available in the Vellamont desktop app. In the browser, export a CSV from IQFeed and drag it in.",
      );
    }
    return copyBars(await deps.invoke<unknown>("iqfeed_history", { req }));
  }

  function engineUrl(path: string): string {
    if (!deps.isDesktop() || !path.startsWith("/engine")) return path;
    return engineBaseUrl + path.slice("/engine".length);
  }

  async function fetchEngineBars(options: LoadOptions, sinceMs: number): Promise<BarsAnswer> {
    let url =
      "/engine/api/chart/bars?contract=" + encodeURIComponent(options.symbol || "ES") + "&days=" + (options.days || 10);
    if (sinceMs > 0) url += "&since=" + sinceMs;
    let res;
    try {
      res = await deps.fetch(engineUrl(url));
    } catch {
      return { bars: [], error: "Could not reach the engine. Start it, then Connect." };
    }
    if (res.status === 404) {
      return { bars: [], error: "Chart feed not found. Restart the engine so it includes /api/chart/bars." };
    }
    if (!res.ok) return { bars: [], error: `Engine returned ${res.status}.` };
    let body: { status?: string; error?: string; bars?: Bar[] } | null;
    try {
      body = JSON.parse(await res.text());
    } catch {
      return { bars: [], error: "Engine sent an unexpected response. Restart the engine and try again." };
    }
    if (body?.status === "error") return { bars: [], error: body.error || "IB feed error." };
    return { bars: Array.isArray(body?.bars) ? body.bars : [], status: body?.status };
  }

  const ibPath: BarPath = (options, sinceMs) =>
    deps.isDesktop() ? deps.ibBars(options, sinceMs) : fetchEngineBars(options, sinceMs);

  const dataSources: readonly DataSource[] = Object.freeze([
    {
      id: "sample",
      label: "Sample session",
      kind: "sample",
      capabilities: caps(["bars"]),
      blurb: "Deterministic synthetic ES data for trying the app offline.",
      async load(o: LoadOptions = {}) {
        const sessions = sampleSessions(o.seed ?? 42, deps.now());
        return {
          name: `Sample · ${sessions.length} sessions`,
          sessions,
          window: regularSessionWindow,
          warnings: [],
        };
      },
    },
    {
      id: "csv",
      label: "CSV import",
      kind: "file",
      capabilities: caps(["bars"]),
      blurb: "Drop a CSV (time, OHLC, volume) exported from any feed.",
      async load(o: LoadOptions = {}) {
        const parsed = parseCsvBars(o.text ?? "", { zone: o.csvZone ?? "local" });
        const name = o.fileName || "CSV";
        if (parsed.bars.length === 0) {
          return { name, sessions: [], warnings: parsed.warnings.length > 0 ? parsed.warnings : ["No rows parsed."] };
        }
        return { name, sessions: byTradingDay(parsed.bars), warnings: parsed.warnings };
      },
    },
    {
      id: "iqfeed",
      label: "IQFeed",
      kind: "historical",
      desktopOnly: true,
      capabilities: caps(["bars", "tick", "bidAsk", "depth", "historicalTick", "live"]),
      blurb: "DTN IQFeed via the desktop shell. Rich tick + depth. Needs IQConnect running.",
      async load(o: LoadOptions = {}) {
        const symbol = o.symbol || "@ES#";
        const bars = await fetchIqfeedHistory({ symbol, intervalSeconds: 60, days: o.days || 6 });
        const sessions = splitSessions(bars, regularSessionWindow);
        return {
          name: `${symbol} · IQFeed`,
          sessions,
          warnings: sessions.length === 0 ? ["IQFeed returned no bars."] : [],
        };
      },
    },
    {
      id: "ib",
      label: "IB Gateway (bar data)",
      kind: "live",
      capabilities: caps(["bars", "tick", "bidAsk", "depth", "live"]),
      blurb: "Live futures bars from your IB Gateway. Needs Gateway or TWS running with the API enabled.",
      async load(o: LoadOptions = {}) {
        const name = `${(o.symbol || "ES").toUpperCase()} · IB`;
        const answer = await ibPath(o, 0);
        if (answer.error !== undefined) return { name, sessions: [], warnings: [answer.error] };
        return { name, sessions: byTradingDay(answer.bars), warnings: [] };
      },
      pollSince: (o, sinceMs) => ibPath(o, sinceMs),
      bars: ibPath,
    },
  ]);

  return {
    dataSources,
    dataSourceById: (id: string): DataSource | undefined => dataSources.find((s) => s.id === id),
    fetchIqfeedHistory,
    fetchEngineBars,
    engineUrl,
  };
}

const windowSources = createSources({
  invoke: coreInvoke,
  isDesktop: coreIsDesktop,
  now: () => Date.now(),
  fetch: (url) => fetch(url),
  ibBars: fetchIbBars,
});

export const { dataSources, dataSourceById, fetchIqfeedHistory, fetchEngineBars, engineUrl } = windowSources;
