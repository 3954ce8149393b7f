// One case of the chart live benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <sets> <batch trades> <fillText|atlas> [<days> [refs]]
//
// The chart's live road as the program runs it, without React: 20 stored tick days
// of minute bars and volume rows in a real SQLite history cache, a Databento start
// of the chart feeds module (stored days read, the live tape on top), then batches
// of <batch trades> trades through the window's intake -> the fold into the tape
// and the chart's dataset -> the chart pipeline (profiles of <sets> sets) -> a
// repaint of the fitted 5-day view on a 1600 x 900 Node canvas, read back one
// pixel so that the time includes the pixels. With "refs", every reference family
// is on (naked VPOCs, weak, poor, session high/low, single prints, LVN, gaps, prior
// levels, cessation, held levels, the VWAP with bands, both cumulative profiles and
// the CVD strip), rebuilt after the pipeline and handed to the repaint. Prints one
// JSON line.

import { createRequire } from "node:module";
import { join } from "node:path";
import { tradingDayKey } from "../../frontend/analytics/exchangeTime";
import { profileBuildCounter } from "../../frontend/analytics/profile";
import type { VapSource } from "../../frontend/analytics/profileConfig";
import type { Bar, Trade, VapRow } from "../../frontend/analytics/types";
import type { ChartDataset } from "../../frontend/chart/chartDefaults";
import { createChartPipeline } from "../../frontend/chart/derive/pipeline";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView } from "../../frontend/chart/tpoView";
import { createChartFeeds, type ChartFeedsDeps } from "../../frontend/chart-window/chartFeeds";
import type { HeldReference } from "../../frontend/chart-window/prefs/levelSets";
import { addProfileSet, type ProfileSet } from "../../frontend/chart/profileSets";
import type { PaintContext } from "../../frontend/chart/paint/context";
import { createChartReferences, type ChartReferences } from "../../frontend/chart-window/references/chartReferences";
import { shownReferences } from "../../frontend/chart-window/drawings/shownLevels";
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
const dayCount = Number(process.argv[5] ?? 21);
const withRefs = process.argv[6] === "refs";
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

// <days> weekdays (21 by default) of minute bars with volume rows ending Friday
// 2026-06-19 (the last hour after 16:00 New York belongs to Monday's trading day
// and is left out). The days before the last are stored whole; of the developing
// last day, the minutes before the clock (14:30 New York) are stored too, as the
// live tape's earlier flushes left them, and the batches extend it.
const data = makeDataset(dayCount, true);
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
feeds.setDatabentoDays(String(dayCount - 1));
const startedAt = performance.now();
await feeds.switchTicker("ES");
const startMs = performance.now() - startedAt;
if (started === null || dataset === null) throw new Error(`no live start: ${feeds.getView().statusLine}`);
const live: { storeKey: string; generation: number } = started;

// -- The chart: the first-start sets (ON, RTH, RTH Current Session); one set is RTH
// alone, the set the live batches of the regular session change.
const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const first = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;
// Past the three first-start sets: the other day sessions' presets and a week and a month span of RTH.
const extra: [string, "day" | "week" | "month"][] = [
  ["european", "day"],
  ["asian", "day"],
  ["fullday", "day"],
  ["rth", "week"],
  ["rth", "month"],
];
let sets: readonly ProfileSet[] =
  setCount === 1 ? first.profileSets.filter((p) => p.id === "rth") : first.profileSets.slice(0, setCount);
for (let i = 0; sets.length < setCount && i < extra.length; i++) {
  sets = addProfileSet(sets, extra[i][0], "blue", extra[i][1], clock + i);
}
const ids = sets.map((p) => p.id);
const families = {
  autoRefsOn: true,
  virginGenSets: [],
  weakRefsOn: true,
  weakGenSets: ids,
  poorRefsOn: true,
  poorGenSets: ids,
  sessionHiLoOn: true,
  sessionHiLoGenSets: ids,
  singlePrintsOn: true,
  spGenSets: ids,
  lvnOn: true,
  lvnGenSets: ids,
  gapsOn: true,
  gapGenSets: ids,
  gapMode: "true" as const,
  gapIncludeRay: true,
  priorLevelsOn: true,
  cessationOn: true,
  holdLevels: true,
  showVwap: true,
  vwapBandCount: 2,
  cumOn: true,
  cum2On: true,
  cvdOn: true,
};
const prefs = patchedPrefs(first, { profileSets: sets, ...(withRefs ? families : {}) });
const references = createChartReferences();
let held: readonly HeldReference[] = [];
const noRefs = {};
const pipeline = createChartPipeline();
const font = (file: string, family: string) =>
  canvasModule.GlobalFonts.registerFromPath(`/usr/share/fonts/truetype/dejavu/${file}`, family);
font("DejaVuSans.ttf", "BenchSans");
font("DejaVuSans-Bold.ttf", "BenchSans");
font("DejaVuSansMono.ttf", "BenchMono");
const canvas = canvasModule.createCanvas(W, H);
const ctx = canvas.getContext("2d");
const atlasSurface = (width: number, height: number) => {
  const c = canvasModule.createCanvas(width, height);
  return { image: c, ctx: c.getContext("2d") };
};
const painter: TextPainter = textKind === "atlas" ? new GlyphAtlasPainter(1, atlasSurface) : new FillTextPainter();
const view = new TpoView(painter);
const fonts = { sans: "BenchSans", mono: "BenchMono" };

/** The chart's references over a derivation, the held levels kept as the levels store keeps them. */
function refsOf(d: ReturnType<typeof pipeline>): ChartReferences | null {
  if (!withRefs) return null;
  const r = references({
    derived: d,
    prefs,
    dataset: dataset as ChartDataset,
    held,
    holdLevels: true,
    manualLines: [],
    manualZones: [],
    planLines: [],
    feedLive: true,
    nowMs: clock,
    vwapAnchor: { on: false, period: 1 },
  });
  held = r.held;
  return r;
}

function canvasInputs(d: ReturnType<typeof pipeline>, r: ChartReferences | null) {
  const base = { groups: d.groups, options: d.options, theme: d.theme, fonts };
  if (r === null) return { ...base, ...noRefs };
  return {
    ...base,
    virginRays: r.virginRays,
    weakRays: r.weakRays,
    gaps: r.gaps,
    references: shownReferences(r.levelLines, { allHidden: false, view: "multi" }),
    zones: r.zones,
    cumulative: r.cumulative,
    cumulative2: r.cumulative2,
    vwapView: r.vwapView,
    cvdView: r.cvdView,
    currentPrice: d.currentPrice,
  };
}

// The first frame builds every profile of the 5 days in view and more, and every reference.
const t = performance.now();
const b0 = profileBuildCounter.built;
const d0 = pipeline({ dataset: dataset as ChartDataset, prefs, livePrice: null, vap, now: () => clock });
const tr = performance.now();
const r0 = refsOf(d0);
const coldRefsMs = performance.now() - tr;
view.paint(ctx, canvasInputs(d0, r0), { width: W, height: H, dpr: 1 }, clock);
void ctx.getImageData(W - 1, H - 1, 1, 1);
const groups = d0.groups.length;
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
const refsMs: number[] = [];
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
  const r = refsOf(d);
  const t2r = performance.now();
  view.paint(ctx, canvasInputs(d, r), { width: W, height: H, dpr: 1 }, clock);
  void ctx.getImageData(W - 1, H - 1, 1, 1);
  const t3 = performance.now();
  fold.push(t1 - t0);
  rebuild.push(t2 - t1);
  refsMs.push(t2r - t2);
  repaint.push(t3 - t2r);
  total.push(t3 - t0);
  builds += profileBuildCounter.built - built;
}

const q = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};
const sessions = (dataset as ChartDataset).sessions.length;

// The last frame once more, counting what it drew: the rays handed over and the
// labels written (a ray label is written whole or shortened with "…").
const last = pipeline({
  dataset: dataset as ChartDataset,
  prefs,
  livePrice: { price, atMs: clock },
  vap,
  now: () => clock,
});
const lastRefs = refsOf(last);
const rayLabels = new Set([...(lastRefs?.virginRays ?? []), ...(lastRefs?.weakRays ?? [])].map((x) => x.label));
let labels = 0;
const counting = new Proxy(ctx as unknown as Record<string | symbol, unknown>, {
  get(target, key) {
    const v = target[key];
    if (typeof v !== "function") return v;
    return (...a: unknown[]) => {
      if (key === "fillText") {
        const text = String(a[0]);
        const stem = text.endsWith("\u2026") ? text.slice(0, -1) : null;
        if (rayLabels.has(text) || (stem !== null && [...rayLabels].some((l) => l.startsWith(stem)))) labels++;
      }
      return (v as (...x: unknown[]) => unknown).apply(target, a);
    };
  },
  set(target, key, value) {
    target[key] = value;
    return true;
  },
}) as unknown as PaintContext;
view.paint(counting, canvasInputs(last, lastRefs), { width: W, height: H, dpr: 1 }, clock);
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
    refs: withRefs,
    days: dayCount,
    coldRefsMs,
    refsP50: q(refsMs, 0.5),
    refsP99: q(refsMs, 0.99),
    rays: (lastRefs?.virginRays.length ?? 0) + (lastRefs?.weakRays.length ?? 0),
    gaps: lastRefs?.gaps.length ?? 0,
    levelLines: lastRefs?.levelLines.length ?? 0,
    labels,
    repaintP50: q(repaint, 0.5),
    repaintP99: q(repaint, 0.99),
    totalP50: q(total, 0.5),
    totalP99: q(total, 0.99),
    buildsPerBatch: builds / BATCHES,
    trades: feeds.liveState().tape?.trades ?? 0,
  }),
);
feeds.dispose();
