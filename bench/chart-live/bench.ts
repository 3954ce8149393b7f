// One case of the chart live benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <sets> <batch trades> <fillText|atlas>
//
// The chart's live road as the program runs it, without React: 20 stored tick days
// of minute bars and volume rows in a real SQLite history cache, a Databento start
// of the chart feeds module (stored days read, the live tape on top), then batches
// of <batch trades> trades through the window's intake -> the fold into the tape
// and the chart's dataset -> the chart pipeline (profiles of <sets> sets) -> a
// repaint of the fitted 5-day view on a 1600 x 900 Node canvas, read back one
// pixel so that the time includes the pixels. Prints one JSON line.

import { createRequire } from "node:module";
import { join } from "node:path";
import { tradingDayKey } from "../../frontend/analytics/exchangeTime";
import { profileBuildCounter } from "../../frontend/analytics/profile";
import type { VapSource } from "../../frontend/analytics/profileConfig";
import type { Bar, Trade, VapRow } from "../../frontend/analytics/types";
import type { ChartDataset } from "../../frontend/chart/chartDefaults";
import { createChartPipeline, type LivePrice } from "../../frontend/chart/derive/pipeline";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView } from "../../frontend/chart/tpoView";
import { createChartFeeds, type ChartFeedsDeps } from "../../frontend/chart-window/chartFeeds";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { patchedPrefs, readChartPrefs } from "../../frontend/chart-window/prefs/viewPrefs";
import type { TickFeed, TradeBatch } from "../../frontend/feeds/live-intake";
import { rollSchedule, storeKeyOf } from "../../frontend/market/contracts";
import { HistoryCache, tickStoreTf, type SqlPort } from "../../frontend/store/historyCache";
import { nativeMigrations } from "../../frontend/store/testing/nativeMigrations.mjs";
import { makeDataset } from "../lib/minuteBars";
import { GlyphAtlasPainter } from "../tpo-paint/atlas";
import { canvasModule } from "../tpo-paint/canvas";

const setCount = Number(process.argv[2] ?? 1);
const batchSize = Number(process.argv[3] ?? 200);
const textKind = process.argv[4] ?? "fillText";
const BATCHES = 200;
const W = 1600;
const H = 900;
const MIN = 60_000;

const frontend = process.env.VM_FRONTEND;
if (!frontend) throw new Error("VM_FRONTEND is not set: run the benchmark through run.mjs.");
type Db = {
  exec(sql: string): void;
  prepare(sql: string): { run(...a: unknown[]): unknown; all(...a: unknown[]): unknown[] };
  transaction<T extends (...a: never[]) => void>(fn: T): T;
};
const Database = createRequire(join(frontend, "package.json"))("better-sqlite3") as new (file: string) => Db;

// -- The history cache on real SQLite, with the program's migrations.
const db = new Database(":memory:");
for (const m of nativeMigrations(join(frontend, "..", "src", "facilities", "cache_migrations.cpp"))) db.exec(m);
const bind = (query: string, values: readonly unknown[]) =>
  /\$\d/.test(query) ? [Object.fromEntries(values.map((v, i) => [String(i + 1), v]))] : values;
const port: SqlPort = {
  async execute(query, values = []) {
    db.prepare(query).run(...bind(query, values));
    return null;
  },
  async select<T>(query: string, values: readonly unknown[] = []) {
    return db.prepare(query).all(...bind(query, values)) as T[];
  },
};
const cache = new HistoryCache(port);

// 21 weekdays of minute bars with volume rows ending Friday 2026-06-19 (the last
// hour after 16:00 New York belongs to Monday's trading day and is left out). The
// first 20 days are stored whole; of the developing 21st, the minutes before the
// clock (14:30 New York) are stored too, as the live tape's earlier flushes left
// them, and the batches extend it.
const data = makeDataset(21, true);
const lastDay = "2026-06-19";
const inRange = data.bars.filter((b) => tradingDayKey(b.time) <= lastDay);
const today = inRange.filter((b) => tradingDayKey(b.time) === lastDay);
const liveFrom = today[930 + 300].time;
const stored = inRange.filter((b) => b.time < liveFrom);
let clock = liveFrom;

interface StoredSeries {
  bars: Bar[];
  rows: VapRow[];
  days: Map<string, Bar[]>;
}
const byKey = new Map<string, StoredSeries>();
for (const b of stored) {
  const day = tradingDayKey(b.time);
  const seg = rollSchedule("ES", day, day).segments[0];
  const key = storeKeyOf("ES", seg.contract);
  const entry: StoredSeries = byKey.get(key) ?? { bars: [], rows: [], days: new Map() };
  entry.bars.push(b);
  for (const r of data.vap?.at(b.time) ?? []) entry.rows.push(r);
  if (day !== lastDay) entry.days.set(day, [...(entry.days.get(day) ?? []), b]);
  byKey.set(key, entry);
}
for (const [key, e] of byKey) {
  await cache.upsertBars(key, tickStoreTf, e.bars);
  await cache.upsertVap(key, e.rows);
  await cache.upsertDaySummaries(
    [...e.days].map(([day, bars]) => ({
      contract: key,
      tf: tickStoreTf,
      day,
      barCount: bars.length,
      volume: bars.reduce((s, b) => s + b.volume, 0),
      firstT: bars[0].time,
      lastT: bars[bars.length - 1].time,
      complete: true,
    })),
  );
}

// -- The chart feeds module with the window's parts faked: the clock, the core, the intake.
const intake: { take: ((b: TradeBatch, f: TickFeed) => void) | null } = { take: null };
let started: { storeKey: string; generation: number } | null = null;
let dataset: ChartDataset | null = null;
let vap: VapSource | undefined;
const deps: ChartFeedsDeps = {
  now: () => clock,
  setTimeout: (fn) => {
    queueMicrotask(fn);
    return 0;
  },
  clearTimeout: () => undefined,
  setInterval: () => 0,
  clearInterval: () => undefined,
  invoke: (async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === "db_live_start") started = { storeKey: String(args.storeKey), generation: Number(args.generation) };
    if (cmd === "db_live_status") return { running: true, connected: true, subs: [] };
    return null;
  }) as ChartFeedsDeps["invoke"],
  isDesktop: () => true,
  openHistoryCache: async () => cache,
  journalMode: () => "wal",
  readDatabentoKey: async () => "bench-key",
  callDatabento: async () => {
    throw new Error("no historical service in the benchmark");
  },
  intake: {
    onTrades: (h) => {
      intake.take = h;
      return () => undefined;
    },
  },
  log: { warn: () => undefined },
  supportAddress: "",
  databentoSiteUrl: "",
};
const feeds = createChartFeeds(deps, () => ({
  owner: "main/main",
  feed: "databento",
  setFeed: () => undefined,
  ibContract: "ES",
  setIbContract: () => undefined,
  setDataset: (d) => {
    dataset = d;
  },
  setVap: (v) => {
    vap = v;
  },
  selectLast: () => undefined,
  toast: () => undefined,
  ibLive: () => false,
  ibArmed: () => false,
  connectIB: () => undefined,
  disconnectIB: () => undefined,
  sweepIngestedSpan: () => undefined,
  prevSweepCloseRef: { current: null },
}));
feeds.start();
feeds.setDatabentoDays("20");
const startedAt = performance.now();
await feeds.switchTicker("ES");
const startMs = performance.now() - startedAt;
if (started === null || dataset === null) throw new Error(`no live start: ${feeds.getView().statusLine}`);
const live: { storeKey: string; generation: number } = started;

// -- The chart: the first-start sets (ON, RTH, RTH Current Session); one set is RTH
// alone, the set the live batches of the regular session change.
const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const first = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;
const sets = setCount === 1 ? first.profileSets.filter((p) => p.id === "rth") : first.profileSets.slice(0, setCount);
const prefs = patchedPrefs(first, { profileSets: sets });
const pipeline = createChartPipeline();
const font = (file: string, family: string) =>
  canvasModule.GlobalFonts.registerFromPath(`/usr/share/fonts/truetype/dejavu/${file}`, family);
font("DejaVuSans.ttf", "BenchSans");
font("DejaVuSans-Bold.ttf", "BenchSans");
font("DejaVuSansMono.ttf", "BenchMono");
const canvas = canvasModule.createCanvas(W, H);
const ctx = canvas.getContext("2d");
const painter: TextPainter = textKind === "atlas" ? new GlyphAtlasPainter(1) : new FillTextPainter();
const view = new TpoView(painter);
const fonts = { sans: "BenchSans", mono: "BenchMono" };

function frame(livePrice: LivePrice | null): number {
  const d = pipeline({ dataset: dataset as ChartDataset, prefs, livePrice, vap, now: () => clock });
  view.paint(
    ctx,
    { groups: d.groups, options: d.options, theme: d.theme, fonts },
    { width: W, height: H, dpr: 1 },
    clock,
  );
  void ctx.getImageData(W - 1, H - 1, 1, 1);
  return d.groups.length;
}

// The first frame builds every profile of the 5 days in view and more.
const t = performance.now();
const b0 = profileBuildCounter.built;
const groups = frame(null);
const coldMs = performance.now() - t;
const coldBuilds = profileBuildCounter.built - b0;

// -- The batches: a random walk on the tick from the last stored price, spread over the minute.
let seed = 20260619;
const rand = () => {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
};
let price = stored[stored.length - 1].close;
const fold: number[] = [];
const rebuild: number[] = [];
const repaint: number[] = [];
const total: number[] = [];
let builds = 0;
for (let i = 0; i < BATCHES; i++) {
  const trades: Trade[] = [];
  for (let k = 0; k < batchSize; k++) {
    price += Math.round((rand() - 0.5) * 2.2) * 0.25;
    clock += Math.max(1, Math.floor(MIN / batchSize / 4));
    trades.push({ tMs: clock, price, size: 1 + Math.floor(rand() * 5), s: rand() < 0.5 ? 1 : -1 });
  }
  const built = profileBuildCounter.built;
  const t0 = performance.now();
  intake.take?.({ storeKey: live.storeKey, generation: live.generation, trades }, "databento");
  const t1 = performance.now();
  const d = pipeline({
    dataset: dataset as ChartDataset,
    prefs,
    livePrice: { price, atMs: clock },
    vap,
    now: () => clock,
  });
  const t2 = performance.now();
  view.paint(
    ctx,
    { groups: d.groups, options: d.options, theme: d.theme, fonts },
    { width: W, height: H, dpr: 1 },
    clock,
  );
  void ctx.getImageData(W - 1, H - 1, 1, 1);
  const t3 = performance.now();
  fold.push(t1 - t0);
  rebuild.push(t2 - t1);
  repaint.push(t3 - t2);
  total.push(t3 - t0);
  builds += profileBuildCounter.built - built;
}

const q = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};
const sessions = (dataset as ChartDataset).sessions.length;
console.log(
  JSON.stringify({
    sets: setCount,
    batch: batchSize,
    text: textKind,
    sessions,
    groups,
    startMs,
    coldMs,
    coldBuilds,
    foldP50: q(fold, 0.5),
    foldP99: q(fold, 0.99),
    rebuildP50: q(rebuild, 0.5),
    rebuildP99: q(rebuild, 0.99),
    repaintP50: q(repaint, 0.5),
    repaintP99: q(repaint, 0.99),
    totalP50: q(total, 0.5),
    totalP99: q(total, 0.99),
    buildsPerBatch: builds / BATCHES,
    trades: feeds.liveState().tape?.trades ?? 0,
  }),
);
feeds.dispose();
