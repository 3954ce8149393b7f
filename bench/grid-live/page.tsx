// The grid-live benchmark's page: the real grid window, 8 × 8 cells over 16
// roots (four cells each, on 1-minute, 5-minute, 15-minute and 1-hour bars in
// four chart types), each root holding 124,200 stored minutes, read through the
// Databento lane of a fake core. `__bench.startTrades()` then emits a
// "vm-db-trades" batch for every root every 250 ms, as the core does.
import { fake, storedMinutes, subscribed } from "./fake";
import { createRoot } from "react-dom/client";
import { mulberry32 } from "../../frontend/analytics/sample";
import type { Bar } from "../../frontend/analytics/types";
import { GridWindow } from "../../frontend/grid/GridWindow";
import { gridStoreKeyOf } from "../../frontend/grid/feeds/gridContracts";
import "../../frontend/shell/theme.css";
import { makeMinutes } from "../lib/gridMinutes";

const roots: readonly [string, number][] = [
  ["ES", 5300],
  ["MES", 5300],
  ["NQ", 18500],
  ["MNQ", 18500],
  ["RTY", 2100],
  ["M2K", 2100],
  ["YM", 39000],
  ["MYM", 39000],
  ["CL", 78],
  ["MCL", 78],
  ["GC", 2350],
  ["MGC", 2350],
  ["SI", 29],
  ["HG", 4.4],
  ["ZB", 118],
  ["ZN", 110],
];
const timeframes = ["1m", "5m", "15m", "1h"];
const types = ["candles", "bars", "line", "heikin"];

const DAY = 86_400_000;
/** The weekday before today: the 90 stored days are all over, today's trades start a session. */
function lastStoredDay(now: number): number {
  let day = Math.floor(now / DAY) - 1;
  for (;;) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) return day * DAY;
    day -= 1;
  }
}

const t0 = performance.now();
const lastDay = lastStoredDay(Date.now());
const base = makeMinutes(mulberry32(20261217), lastDay);
const scaled = (factor: number): Bar[] =>
  base.map((b) => ({
    time: b.time,
    open: b.open * factor,
    high: b.high * factor,
    low: b.low * factor,
    close: b.close * factor,
    volume: b.volume,
  }));
for (const [root, price] of roots) storedMinutes.set(gridStoreKeyOf(root, Date.now())!, scaled(price / 5300));
const buildMs = performance.now() - t0;

const cells = Array.from({ length: 64 }, (_, i) => ({
  symbol: roots[i % 16][0],
  timeframe: timeframes[Math.floor(i / 16)],
  type: types[(i + Math.floor(i / 16)) % 4],
  feedId: "ib",
  syncGroup: 0,
  indicators: [],
}));
const ones = Array.from({ length: 8 }, () => 1);
localStorage.clear();
localStorage.setItem("tp:grid:main", JSON.stringify({ rows: 8, cols: 8, rowFr: ones, colFr: ones, cells }));
localStorage.setItem("tp:grid-feed:main", "databento");

// Each root's trades walk from its last stored close; every batch holds five.
const last = new Map(roots.map(([root, price]) => [root, base[base.length - 1].close * (price / 5300)]));
const rand = mulberry32(7);
let timer: ReturnType<typeof setInterval> | null = null;
let batches = 0;

function tradeBatch() {
  const now = Date.now();
  for (const [root, price] of roots) {
    const key = gridStoreKeyOf(root, now)!;
    const generation = subscribed.get(key);
    if (generation === undefined) continue;
    let p = last.get(root)!;
    const step = price / 20_000;
    const trades = [];
    for (let k = 0; k < 5; k++) {
      p += (rand() - 0.5) * step * 4;
      trades.push({ tMs: now - 4 + k, price: p, size: 1 + Math.floor(rand() * 5), s: rand() < 0.5 ? 1 : -1 });
    }
    last.set(root, p);
    if (fake.emit("vm-db-trades", { storeKey: key, generation, trades })) batches += 1;
  }
}

declare global {
  interface Window {
    __bench: {
      buildMs: number;
      minutesPerRoot: number;
      subscribed(): number;
      startTrades(): void;
      stopTrades(): number;
    };
  }
}
window.__bench = {
  buildMs,
  minutesPerRoot: base.length,
  subscribed: () => subscribed.size,
  startTrades: () => {
    timer ??= setInterval(tradeBatch, 250);
  },
  stopTrades: () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
    return batches;
  },
};

createRoot(document.getElementById("root")!).render(
  <div style={{ position: "relative", width: "100vw", height: "100vh" }}>
    <GridWindow instanceLabel="main" />
  </div>,
);
