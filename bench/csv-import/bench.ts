// One case of the CSV import benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <layout> [days]
//
// Writes a year (252 trading days by default) of ES 1-minute bars, 23 hours a
// day, as a CSV of the given layout, then times importCsvBars over it: the CSV
// source's parse and the split into sessions, up to the chart's dataset. Prints
// one JSON line.

import { PerformanceObserver } from "node:perf_hooks";
import { getHeapStatistics } from "node:v8";
import { mulberry32 } from "../../frontend/analytics";
import { emptyDataset } from "../../frontend/chart/chartDefaults";
import { importCsvBars } from "../../frontend/chart-window/data/csvImport";

type Layout = "iso" | "datetime" | "epoch";
const layout = (process.argv[2] ?? "iso") as Layout;
const days = Number(process.argv[3] ?? 252);
const TICK = 0.25;
const gc = (globalThis as { gc?: () => void }).gc ?? (() => undefined);

const headers: Record<Layout, string> = {
  iso: "time,open,high,low,close,volume\n",
  datetime: "Date,Time,Open,High,Low,Close,Volume\n",
  epoch: "timestamp,open,high,low,close,volume\n",
};

const pad = (n: number) => String(n).padStart(2, "0");

function timeText(ms: number): string {
  const d = new Date(ms);
  const ymd = `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}`;
  const hms = `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:00`;
  if (layout === "epoch") return String(ms / 1000);
  if (layout === "datetime") return `${ymd},${hms}`;
  return `${ymd.slice(0, 4)}-${ymd.slice(4, 6)}-${ymd.slice(6)}T${hms}Z`;
}

/** The text is made in a Buffer and passed through JSON once, so that it lives on the heap as a read file's does. */
function makeCsv(): { text: string; rows: number } {
  const rand = mulberry32(20250102);
  const buf = Buffer.allocUnsafe(days * 1380 * 64 + 64);
  let at = buf.write(headers[layout], 0, "latin1");
  let rows = 0;
  let ticks = Math.round(5000 / TICK);
  // Weekdays from Thursday 2025-01-02, each trading day 18:00 New York (23:00 UTC in
  // winter; the summer hour is left out, it changes nothing here) for 23 hours.
  let day = Date.UTC(2025, 0, 1, 23);
  for (let d = 0; d < days;) {
    const wd = new Date(day + 3_600_000).getUTCDay();
    if (wd !== 6 && wd !== 0) {
      for (let m = 0; m < 1380; m++) {
        const open = ticks;
        let hi = open;
        let lo = open;
        for (let k = 0; k < 4; k++) {
          ticks += Math.round((rand() - 0.5) * 3);
          hi = Math.max(hi, ticks);
          lo = Math.min(lo, ticks);
        }
        const volume = 20 + Math.floor(rand() * 400);
        at += buf.write(
          `${timeText(day + m * 60_000)},${(open * TICK).toFixed(2)},${(hi * TICK).toFixed(2)},${(lo * TICK).toFixed(2)},${(ticks * TICK).toFixed(2)},${volume}\n`,
          at,
          "latin1",
        );
        rows += 1;
      }
      d += 1;
    }
    day += 86_400_000;
  }
  return { text: JSON.parse(JSON.stringify(buf.toString("latin1", 0, at))) as string, rows };
}

function heap() {
  const s = getHeapStatistics();
  return { used: s.used_heap_size, total: s.total_heap_size };
}

const gcEntries: { start: number; ms: number }[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) gcEntries.push({ start: e.startTime, ms: e.duration });
}).observe({ entryTypes: ["gc"] });

let made = makeCsv();
gc();
const textBytes = made.text.length;
const base = heap();

const cpu0 = process.cpuUsage();
const t0 = performance.now();
const result = await importCsvBars(
  { text: made.text, fileName: "ES_2025.csv", zone: "utc", instrument: "ES" },
  emptyDataset,
);
const t1 = performance.now();
const cpu = process.cpuUsage(cpu0);
const after = heap();

if (!result.imported) throw new Error(`nothing imported: ${result.dataset.warnings.join(" / ")}`);
let bars = 0;
for (const s of result.dataset.sessions) bars += s.bars.length;
if (bars !== made.rows) throw new Error(`imported ${bars} of ${made.rows} bars`);

gc();
const live = heap().used;
await new Promise((resolve) => setTimeout(resolve, 0));
const gcMs = gcEntries.filter((e) => e.start >= t0 && e.start <= t1).reduce((sum, e) => sum + e.ms, 0);
const rows = made.rows;
made = { text: "", rows: 0 };
const coldMs = t1 - t0;
console.log(
  JSON.stringify({
    layout,
    rows,
    csvMb: textBytes / 1e6,
    coldMs,
    gcMs,
    cpuMs: (cpu.user + cpu.system) / 1000,
    rowsPerSec: rows / (coldMs / 1000),
    sessions: result.dataset.sessions.length,
    warnings: result.dataset.warnings.length,
    baseHeapMb: base.used / 1e6,
    peakHeapMb: Math.max(after.total, base.total) / 1e6,
    liveMb: live / 1e6,
    heapRatio: Math.max(after.total, base.total) / textBytes,
  }),
);
