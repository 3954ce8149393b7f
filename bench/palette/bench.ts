// One case of the palette benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <copies>
//
// The chart window's palette entries (`chartPaletteCommands`), <copies> times over
// (ids made unique), filtered as the palette filters them on every keystroke
// (`paletteRows`, which runs `paletteMatches` over every entry): each query typed
// one character at a time, then erased, as a user types and corrects. The first
// keystroke after the list is built reads each entry's text once ("cold"); the
// others reuse it. Prints one JSON line.

import { chartPaletteCommands, type ChartPaletteDeps } from "../../frontend/chart-window/commands/chartPaletteCommands";
import { paletteRows, type PaletteCommand } from "../../frontend/chart-window/commands/palette";

const copies = Math.max(1, Number(process.argv[2] ?? 1));
const ROUNDS = 200;
const queries = ["ib conn", "feeds", "toggle replay", "theme cb", "add line poc", "zzz", "reading zoom"];

const nothing = () => undefined;
const deps: ChartPaletteDeps = {
  mod: "Ctrl+",
  ibLive: false,
  replay: true,
  action: nothing,
  setView: nothing,
  setTheme: nothing,
  toggleWatchboard: nothing,
  toggleSyncCrosshair: nothing,
  openConnections: nothing,
  connectIb: nothing,
  disconnectIb: nothing,
  newChartWindow: nothing,
  addOvernight: nothing,
  nest: nothing,
  addLineAtPoc: nothing,
  addVaZone: nothing,
  chooseCsv: nothing,
  loadSample: nothing,
  exportPng: nothing,
  openMorningBrief: nothing,
  openSettings: nothing,
  openFeedback: nothing,
  openWhatsNew: nothing,
  openAbout: nothing,
  startTour: nothing,
  startDebrief: nothing,
  openShortcuts: nothing,
  openReading: nothing,
};

function entries(): PaletteCommand[] {
  const out: PaletteCommand[] = [];
  for (let c = 0; c < copies; c++) for (const e of chartPaletteCommands(deps)) out.push({ ...e, id: `${e.id}:${c}` });
  return out;
}

// Every prefix of each query, then the query erased back to one character.
const keystrokes: string[] = [];
for (const q of queries) {
  for (let i = 1; i <= q.length; i++) keystrokes.push(q.slice(0, i));
  for (let i = q.length - 1; i >= 1; i--) keystrokes.push(q.slice(0, i));
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

let shown = 0;
const colds: number[] = [];
const times: number[] = [];
for (let r = 0; r < ROUNDS; r++) {
  // A rebuilt list (the IB feed went live, an entry came): its texts are read afresh.
  const list = entries();
  const s = performance.now();
  shown += paletteRows(list, keystrokes[0]).length;
  colds.push(performance.now() - s);
  for (const k of keystrokes) {
    const t = performance.now();
    shown += paletteRows(list, k).length;
    times.push(performance.now() - t);
  }
}
colds.sort((a, b) => a - b);
times.sort((a, b) => a - b);
if (shown === 0) throw new Error("no query found anything");

console.log(
  JSON.stringify({
    entries: entries().length,
    keystrokes: times.length,
    coldMs: percentile(colds, 0.5),
    coldP99Ms: percentile(colds, 0.99),
    p50Ms: percentile(times, 0.5),
    p99Ms: percentile(times, 0.99),
    maxMs: times[times.length - 1],
  }),
);
