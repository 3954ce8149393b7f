// Datasets a grid cell loads once: the sample session (rescaled to the cell's
// symbol) and CSV files loaded in this window. Cached per "<feed>:<SYMBOL>" for
// the life of the window; a second request while a load runs shares it.

import type { Session } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import { roundToTick } from "../../market/contracts";
import type { DataSource, LoadResult } from "../../feeds/sources";

export interface GridDataset {
  readonly name: string;
  readonly sessions: readonly Session[];
  readonly window?: LoadResult["window"];
  readonly warnings: readonly string[];
}

export interface GridCsvEntry {
  name: string;
  rows: number;
  warnings: string[];
}

export interface GridCsvAnswer extends GridCsvEntry {
  ok: boolean;
  error?: string;
}

/** Base price and tick of the sample for each symbol. */
export const sampleInstruments: Readonly<Record<string, { base: number; tick: number }>> = Object.freeze({
  ES: { base: 5300, tick: 0.25 },
  NQ: { base: 18500, tick: 0.25 },
  YM: { base: 40000, tick: 1 },
  RTY: { base: 2100, tick: 0.1 },
  CL: { base: 78, tick: 0.01 },
  GC: { base: 2400, tick: 0.1 },
  SI: { base: 30, tick: 0.005 },
  ZB: { base: 118, tick: 1 / 32 },
  ZN: { base: 110, tick: 1 / 64 },
});
const sampleBase = 5300;

export function feedDatasetKey(feed: string, symbol: string): string {
  return `${feed}:${String(symbol ?? "").toUpperCase()}`;
}

/** 32-bit FNV-1a over the UTF-16 code units of the upper-cased symbol, unsigned. */
export function symbolSeed(symbol: string): number {
  const text = String(symbol ?? "").toUpperCase();
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

function rescaleBar(b: Bar, ratio: number, tick: number): Bar {
  const o = roundToTick(b.open * ratio, tick);
  const h = roundToTick(b.high * ratio, tick);
  const l = roundToTick(b.low * ratio, tick);
  const c = roundToTick(b.close * ratio, tick);
  return { time: b.time, open: o, high: Math.max(o, h, l, c), low: Math.min(o, h, l, c), close: c, volume: b.volume };
}

/** The sample's prices moved to the symbol's level and tick; ES and unknown symbols stay as generated. */
export function rescaleSampleSessions(sessions: readonly Session[], symbol: string): readonly Session[] {
  const inst = sampleInstruments[String(symbol ?? "").toUpperCase()] ?? { base: sampleBase, tick: 0.25 };
  const ratio = inst.base / sampleBase;
  if (ratio === 1 && inst.tick === 0.25) return sessions;
  return sessions.map((s) => ({
    ...s,
    bars: s.bars.map((b) => rescaleBar(b, ratio, inst.tick)),
    ...(s.overnight ? { overnight: s.overnight.map((b) => rescaleBar(b, ratio, inst.tick)) } : {}),
  }));
}

function barCount(sessions: readonly Session[]): number {
  let n = 0;
  for (const s of sessions) n += s.bars.length;
  return n;
}

export interface OneTimeFeedDeps {
  dataSourceById(id: string): DataSource | undefined;
}

export function createOneTimeFeeds(deps: OneTimeFeedDeps) {
  const datasets = new Map<string, GridDataset>();
  const loading = new Map<string, Promise<GridDataset>>();
  const csvFiles = new Map<string, GridCsvEntry>();
  const csvListeners = new Set<() => void>();

  function tellCsv(): void {
    for (const l of [...csvListeners]) {
      try {
        l();
      } catch {
        // one broken cell must not keep the others from hearing of the file
      }
    }
  }

  function loadOneTimeFeed(feed: string, symbol: string): Promise<GridDataset> {
    const key = feedDatasetKey(feed, symbol);
    const cached = datasets.get(key);
    if (cached !== undefined) return Promise.resolve(cached);
    const pending = loading.get(key);
    if (pending !== undefined) return pending;
    const run = (async () => {
      const source = deps.dataSourceById(feed);
      if (source === undefined) throw new Error(`Unknown feed: ${feed}`);
      const loaded = await source.load({ seed: symbolSeed(symbol), symbol });
      const sessions = feed === "sample" ? rescaleSampleSessions(loaded.sessions, symbol) : loaded.sessions;
      const dataset: GridDataset = { ...loaded, sessions };
      // A file loaded while this ran wins: it is what the user gave.
      if (!datasets.has(key)) datasets.set(key, dataset);
      return datasets.get(key)!;
    })();
    loading.set(key, run);
    run.then(
      () => loading.delete(key),
      () => loading.delete(key),
    );
    return run;
  }

  async function gridCsvFeed(fileName: string, text: string): Promise<GridCsvAnswer> {
    const name = String(fileName ?? "");
    const source = deps.dataSourceById("csv");
    if (source === undefined) return { ok: false, name, rows: 0, warnings: [], error: "CSV feed unavailable." };
    let loaded: LoadResult;
    try {
      loaded = await source.load({ text, fileName: name });
    } catch {
      return { ok: false, name, rows: 0, warnings: [], error: "Could not read the file." };
    }
    const warnings = [...loaded.warnings];
    const rows = barCount(loaded.sessions);
    if (rows === 0) return { ok: false, name, rows: 0, warnings, error: warnings[0] ?? "No rows parsed." };
    csvFiles.set(name, { name, rows, warnings });
    datasets.set(feedDatasetKey("csv", name), { ...loaded, name: loaded.name });
    tellCsv();
    return { ok: true, name, rows, warnings };
  }

  function removeGridCsv(name: string): boolean {
    if (!csvFiles.delete(name)) return false;
    datasets.delete(feedDatasetKey("csv", name));
    tellCsv();
    return true;
  }

  return {
    loadOneTimeFeed,
    /** The cached dataset of a one-time feed, or null before it loaded. */
    oneTimeDataset: (feed: string, symbol: string) => datasets.get(feedDatasetKey(feed, symbol)) ?? null,
    gridCsvFeed,
    removeGridCsv,
    gridCsvList: (): GridCsvEntry[] => [...csvFiles.values()].sort((a, b) => a.name.localeCompare(b.name)),
    onGridCsvChange(listener: () => void): () => void {
      const l = () => listener();
      csvListeners.add(l);
      return () => csvListeners.delete(l);
    },
  };
}

export type OneTimeFeeds = ReturnType<typeof createOneTimeFeeds>;
