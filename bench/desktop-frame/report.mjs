// Prints the desktop-frame benchmark's tables from its runs' files: the start of the
// program and of the bare WebKitGTK page by turns, then each run's frames.
// Usage: node report.mjs <folder> <runs>   (run.sh calls it)

import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { printRows } from "../lib/browser.mjs";

const [dir, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const read = (name) => JSON.parse(readFileSync(path.join(dir, name), "utf8"));
const f = (x, d = 1) => (typeof x === "number" && Number.isFinite(x) ? x.toFixed(d) : "-");
const goals = { wheel: 16, drag: 16, live: 8 };

const start = [
  [
    "run",
    "first chart ms",
    "page started ms",
    "page to chart ms",
    "bare page painted ms",
    "bare page started ms",
    "chart / bare",
    "goal ms",
    "goal",
  ],
];
const frames = [
  [
    "run",
    "input",
    "frames",
    "frame p50",
    "frame p99",
    "work p50",
    "work p99",
    "work max",
    "slowest input",
    "goal p99 ms",
    "goal",
  ],
];
let cpus = "";
let load = [];
for (let k = 1; k <= runs; k++) {
  const bench = read(`bench-${k}.json`);
  const bare = read(`bare-${k}.json`);
  cpus = bench.cpus ?? cpus;
  load.push(`${bench.loadAverageBefore?.split(" ")[0]} -> ${bench.loadAverageAfter?.split(" ")[0]}`);
  const first = bench.firstChartMs;
  start.push([
    String(k),
    String(first),
    String(bench.pageStartedMs ?? "-"),
    String(bench.pageToChartMs ?? "-"),
    String(bare.firstPaintMs),
    String(bare.pageStartedMs),
    f(first / bare.firstPaintMs, 2),
    "1500",
    first <= 1500 ? "met" : "missed",
  ]);
  const fr = bench.frames;
  for (const input of ["wheel", "drag", "live"]) {
    const e = fr[input];
    frames.push([
      String(k),
      input,
      String(e.frame.n),
      f(e.frame.p50),
      f(e.frame.p99),
      f(e.work.p50),
      f(e.work.p99),
      f(e.work.max),
      e.work.maxAt === undefined || e.work.maxAt === null ? "-" : `#${e.work.maxAt + 1} of ${e.work.n}`,
      String(goals[input]),
      e.work.p99 <= goals[input] ? "met" : "missed",
    ]);
  }
  frames.push([
    String(k),
    "rest",
    String(fr.rest.n),
    "-",
    "-",
    f(fr.rest.p50),
    f(fr.rest.p99),
    f(fr.rest.max),
    fr.rest.maxAt === undefined || fr.rest.maxAt === null ? "-" : `#${fr.rest.maxAt + 1} of ${fr.rest.n}`,
    "-",
    "-",
  ]);
}
const ua = read("bench-1.json").frames.userAgent ?? "";
const engine = /AppleWebKit\/[\d.]+/.exec(ua)?.[0] ?? "WebKitGTK";
printRows(`start to the first painted chart, by turns with a bare WebKitGTK page (${engine}, cores ${cpus})`, start);
console.log("");
printRows(`the main window's chart frames, ms (load average ${load.join(", ")})`, frames);
const pace = [];
for (let k = 1; k <= runs; k++) pace.push(f(read(`bench-${k}.json`).frames.idleFrameMs?.p50));
console.log(`animation frames while idle, median ms by run: ${pace.join(", ")}`);
// A short text changed in an animation frame, to the next frame: the engine's own cost
// of showing a changed page, in the program's window and in the bare one.
const change = [];
for (let k = 1; k <= runs; k++)
  change.push(
    `${f(read(`bench-${k}.json`).frames.changeToFrameMs?.p50)} / ${f(read(`bare-${k}.json`).changeToFrameMs)}`,
  );
console.log(`a change to the next frame, median ms by run (program / bare page): ${change.join(", ")}`);

// The letters page in the bare window: each way's paints of every layer afresh, by turns.
if (existsSync(path.join(dir, "letters.json"))) {
  const letters = read("letters.json");
  const rows = [["text", "dpr", "layers", "p50 ms", "p99 ms", "max ms", "pixels unlike fillText's"]];
  for (const r of letters.results) {
    const s = [...r.times].sort((a, b) => a - b);
    const at = (p) => s[Math.min(s.length - 1, Math.max(0, Math.ceil(p * s.length) - 1))];
    rows.push([
      r.kind,
      String(r.dpr),
      String(r.layers),
      f(at(0.5)),
      f(at(0.99)),
      f(at(1)),
      String(r.differFromFillText),
    ]);
  }
  console.log("");
  printRows(
    `TPO letters in the bare WebKitGTK window, every layer of the recent view painted afresh, ${
      letters.results[0].times.length
    } rounds by turns (letterSpacing ${letters.letterSpacing ? "supported" : "missing"}; the page's clock ticks in ms)`,
    rows,
  );
}
