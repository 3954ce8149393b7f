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
const goals = { wheel: 16, drag: 16, live: 8, livePaced: 8 };
// How an input is named in the tables.
const inputName = (input) => (input === "livePaced" ? "live at 250 ms" : input);
const slowest = (e) => (e.maxAt === undefined || e.maxAt === null ? "-" : `#${e.maxAt + 1} of ${e.n}`);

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
  // The chart's inputs, then the grid cell's when the run had the grid case.
  const cases = [["", bench.frames, ["wheel", "drag", "live", "livePaced"]]];
  if (bench.grid) cases.push(["grid ", bench.grid, ["wheel", "drag"]]);
  for (const [prefix, fr, inputs] of cases) {
    for (const input of inputs) {
      const e = fr[input];
      if (e === undefined) continue;
      frames.push([
        String(k),
        prefix + inputName(input),
        String(e.frame.n),
        f(e.frame.p50),
        f(e.frame.p99),
        f(e.work.p50),
        f(e.work.p99),
        f(e.work.max),
        slowest(e.work),
        String(goals[input]),
        e.work.p99 <= goals[input] ? "met" : "missed",
      ]);
    }
    frames.push([
      String(k),
      prefix + "rest",
      String(fr.rest.n),
      "-",
      "-",
      f(fr.rest.p50),
      f(fr.rest.p99),
      f(fr.rest.max),
      slowest(fr.rest),
      "-",
      "-",
    ]);
  }
}
// The engine's graphics (its webkit://gpu page: a name line, then its value).
if (existsSync(path.join(dir, "gpu.txt"))) {
  const lines = readFileSync(path.join(dir, "gpu.txt"), "utf8").split("\n");
  const value = (name) => lines[lines.indexOf(name) + 1] ?? "-";
  const names = ["2D canvas", "API", "Renderer", "GL_RENDERER"];
  if (lines.includes("2D canvas"))
    console.log(
      `the engine's graphics: ${names.map((n) => `${n} ${lines.includes(n) ? value(n) : "-"}`).join("; ")}\n`,
    );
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
// The same change in the program's page with its SVG layers over the chart hidden, and
// with nothing shown but the chart's canvas and the text.
const hidden = [];
for (let k = 1; k <= runs; k++) {
  const fr = read(`bench-${k}.json`).frames;
  hidden.push(`${f(fr.changeWithoutSvgLayersMs?.p50)} / ${f(fr.changeCanvasOnlyMs?.p50)}`);
}
console.log(`the same in the program's page, SVG layers hidden / only the chart's canvas shown: ${hidden.join(", ")}`);
// And with the page's parts beside the chart hidden, one ancestor level of its canvas at a time.
for (let k = 1; k <= runs; k++) {
  const levels = read(`bench-${k}.json`).frames.changeHiddenByLevel ?? [];
  if (levels.length === 0) continue;
  console.log(`run ${k}, the change with the parts beside the chart hidden, by level out from its canvas, median ms:`);
  for (const l of levels) console.log(`  level ${l.level}: ${f(l.ms)} (hidden: ${l.hidden.join(", ")})`);
}

// Where a frame's time goes, the medians of its parts (each part's own median: they
// need not add up to the frame's), and what the inputs asked of the canvases; then
// the drag passes with parts left out.
const passNames = {
  livePaced: "live at 250 ms",
  livePacedCanvasOnly: "live at 250 ms, only the canvas shown",
};
const parts = [
  [
    "run",
    "input",
    "frame",
    "wait",
    "to paint",
    "handler",
    "derive",
    "paint",
    "read",
    "tasks after",
    "to next frame",
    "copies",
    "copied px",
    "text on canvas",
    "text in layers",
    "reads",
  ],
];
for (let k = 1; k <= runs; k++) {
  const fr = read(`bench-${k}.json`).frames;
  const grid = read(`bench-${k}.json`).grid;
  const rows = [
    ...["wheel", "drag", "live"].map((input) => [input, fr[input]?.split]),
    ...Object.entries(fr.passes ?? {})
      .filter(([, v]) => typeof v === "object")
      .map(([name, v]) => [`pass: ${passNames[name] ?? name}`, v]),
    ...(grid
      ? [
          ...["wheel", "drag"].map((input) => [`grid ${input}`, grid[input]?.split]),
          ...Object.entries(grid.passes ?? {}).map(([name, v]) => [`grid pass: ${name}`, v]),
        ]
      : []),
  ];
  for (const [name, sp] of rows) {
    if (sp === undefined) continue;
    const c = sp.counts;
    parts.push([
      String(k),
      name,
      ...["frame", "wait", "toPaint", "handler", "derive", "paint", "read", "tasks", "toNextFrame"].map((p) =>
        f(sp[p]),
      ),
      f(c.main.drawImage, 0),
      f(c.copiedPx, 0),
      f(c.main.fillText, 0),
      f(c.layers.fillText, 0),
      f((c.main.getImageData ?? 0) + (c.layers.getImageData ?? 0), 0),
    ]);
  }
}
if (parts.length > 1) {
  console.log("");
  const first = read("bench-1.json").frames;
  printRows(
    `where the frames' time goes, medians ms (canvas ${first.canvas?.join(" x ")} device px at DPR ${first.dpr}; passes: drag moves with parts of the page left out, and live minutes at the feeds' pace)`,
    parts,
  );
}

// The slowest live minutes of each run, with their parts and calls beside the medians'.
for (let k = 1; k <= runs; k++) {
  const fr = read(`bench-${k}.json`).frames;
  for (const input of ["live", "livePaced"]) {
    const e = fr[input];
    if (e?.slowest === undefined) continue;
    const m = e.split;
    const calls = (x) => `${f(x.copies, 0)} copies, ${f(x.text, 0)} text`;
    const median = { copies: m.counts.main.drawImage, text: m.counts.main.fillText + m.counts.layers.fillText };
    const line = (x) =>
      `#${x.input + 1}: work ${f(x.work)} (derive ${f(x.derive)}, paint ${f(x.paint)}, read ${f(x.read)}), ${calls(x)}`;
    console.log(
      `run ${k}, ${inputName(input)}, the slowest minutes: ${e.slowest.map(line).join("; ")}; ` +
        `the medians: paint ${f(m.paint)}, ${calls(median)}`,
    );
  }
}

// The grid case: the cell timed, and the engine's cost of a small change on the grid's page.
for (let k = 1; k <= runs; k++) {
  const grid = read(`bench-${k}.json`).grid;
  if (!grid) continue;
  const c = grid.cell;
  console.log(
    `run ${k}, the grid cell: ${c.symbol} ${c.timeframe} ${c.type} with ${c.indicators.join(", ")} (${c.status}), ` +
      `canvas ${grid.canvas.join(" x ")} device px at DPR ${grid.dpr}; a change to the next frame on the grid's page ` +
      `${f(grid.changeToFrameMs?.p50)} ms, with only the cell's series canvas shown ${f(grid.changeCanvasOnlyMs?.p50)} ms (medians)`,
  );
}

// The layers page in the bare window: pan frames and layer paints with each kind of layer surface.
if (existsSync(path.join(dir, "layers.json"))) {
  const layers = read("layers.json");
  const rows = [["frames", "way", "frames timed", "paint p50", "read p50", "to next frame p50", "bytes unlike"]];
  for (const [section, label] of [
    ["pan", "pan"],
    ["layersPainted", "layers painted"],
    ["engine", "engine alone"],
  ])
    for (const [way, t] of Object.entries(layers[section] ?? {}))
      rows.push([
        label,
        way,
        String(t.n),
        f(t.paint),
        f(t.read),
        f(t.after),
        String(layers.bytesUnlikeCanvas?.[way] ?? "-"),
      ]);
  console.log("");
  printRows(`the layers page in the bare WebKitGTK window (idle frames ${f(layers.idleFrameMs)} ms)`, rows);
}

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
