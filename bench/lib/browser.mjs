// Shared by the benchmarks that measure a page in Chromium: pinning to two cores, bundling
// the bench folder's page with the front end's own Vite and React, serving it on 127.0.0.1,
// and opening it in Debian's Chromium through Playwright.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const requireFront = createRequire(path.join(root, "frontend", "package.json"));
const importFront = (name) => import(pathToFileURL(requireFront.resolve(name)).href);

/** The folder of a front-end package, for aliases. */
export const frontPackageDir = (name) => path.dirname(requireFront.resolve(`${name}/package.json`));

/** Runs the calling script again pinned to cores 0 and 1 (when taskset exists) and exits with its status. */
export function pinToTwoCores(scriptUrl) {
  if (process.env.VM_BENCH_PINNED === "1" || spawnSync("taskset", ["-V"]).status !== 0) return;
  const run = spawnSync(
    "taskset",
    ["-c", "0,1", process.execPath, fileURLToPath(scriptUrl), ...process.argv.slice(2)],
    { stdio: "inherit", env: { ...process.env, VM_BENCH_PINNED: "1" } },
  );
  process.exit(run.status ?? 1);
}

/** A process's allowed cores as the kernel lists them ("0-1", "0-7"), or null without /proc. */
export function allowedCores(pid = "self") {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return /^Cpus_allowed_list:\s*(\S+)/m.exec(status)?.[1] ?? null;
  } catch {
    return null;
  }
}

/** The processes whose parent is `ppid` (from /proc), as { pid, name }. */
function childrenOf(ppid) {
  const out = [];
  let entries = [];
  try {
    entries = readdirSync("/proc");
  } catch {
    return out;
  }
  for (const e of entries) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const status = readFileSync(`/proc/${e}/status`, "utf8");
      if (Number(/^PPid:\s*(\d+)/m.exec(status)?.[1]) === ppid)
        out.push({ pid: e, name: /^Name:\s*(.*)$/m.exec(status)?.[1] ?? "" });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

const pageStart = path.join(path.dirname(fileURLToPath(import.meta.url)), "page");

/** Alias entries as a list, whichever form they were given in. */
const aliasList = (alias) =>
  Array.isArray(alias) ? alias : Object.entries(alias).map(([find, replacement]) => ({ find, replacement }));

/**
 * The cores the run really may use, read from the kernel: this process's list and,
 * when it has started a browser (or any other child), the children's lists when
 * they differ, e.g. "0-1" or "0-1 (chromium 0-7)".
 */
export function pinnedCores() {
  const own = allowedCores() ?? "unknown";
  const others = new Set();
  for (const child of childrenOf(process.pid)) {
    const list = allowedCores(child.pid);
    if (list && list !== own) others.add(`${child.name} ${list}`);
  }
  return others.size === 0 ? own : `${own} (${[...others].join(", ")})`;
}

/**
 * Builds the page of `dir` (its page.tsx, started by the one page of bench/lib/page
 * with `title` and the `background` colour) into `out` with the front end's own Vite
 * and React. `alias` defaults to this checkout's react and react-dom, so the page and
 * the front end share one React; `base` is "/" for a served page and "./" for one
 * opened as a file.
 */
export async function buildBenchPage({ dir, out, alias, base = "/", title = path.basename(dir), background = "#000" }) {
  const vite = await importFront("vite");
  const { default: react } = await importFront("@vitejs/plugin-react");
  const shared = alias ?? Object.fromEntries(["react", "react-dom"].map((n) => [n, frontPackageDir(n)]));
  const pageHead = {
    name: "bench-page-head",
    transformIndexHtml: (html) =>
      html.replace("%BENCH_TITLE%", `${title} benchmark`).replace("%BENCH_BACKGROUND%", background),
  };
  await vite.build({
    configFile: false,
    root: pageStart,
    base,
    logLevel: "warn",
    plugins: [react(), pageHead],
    resolve: {
      alias: [{ find: /^bench-page$/, replacement: path.join(dir, "page.tsx") }, ...aliasList(shared)],
      dedupe: ["react", "react-dom"],
    },
    build: { outDir: out, emptyOutDir: true, target: "es2022", minify: false },
  });
}

/**
 * Builds the page of `dir` (see `buildBenchPage`), serves it and opens it in
 * Chromium. Call `close()` in a finally block.
 */
export async function openBenchPage({ dir, viewport, alias, title = path.basename(dir), background = "#000" }) {
  const out = mkdtempSync(path.join(tmpdir(), "vm-bench-page-"));
  let browser = null;
  let server = null;
  const close = async () => {
    await browser?.close();
    await server?.close();
    rmSync(out, { recursive: true, force: true });
  };
  try {
    await buildBenchPage({ dir, out, alias, title, background });
    const { startStaticServer } = await import(pathToFileURL(path.join(root, "e2e/support/server.mjs")).href);
    server = await startStaticServer([["/", out]]);

    const pw = await importFront("playwright-core");
    const chromium = pw.chromium ?? pw.default.chromium;
    const executablePath = process.env.VM_CHROMIUM ?? "/usr/bin/chromium";
    if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}`);
    browser = await chromium.launch({
      executablePath,
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
    });
    const page = await browser.newPage({ viewport, deviceScaleFactor: 1 });
    page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
    return { page, origin: server.origin, version: browser.version(), close };
  } catch (e) {
    await close();
    throw e;
  }
}

/** Prints a CPU profile's (the DevTools protocol's Profiler.stop) top functions by self time, ms. */
export function printTopSelfTimes(profile, n = 25) {
  const self = new Map();
  const dt = new Map();
  profile.samples.forEach((id, k) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[k] ?? 0)));
  for (const node of profile.nodes) {
    const f = node.callFrame;
    const key = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dt.get(node.id) ?? 0) / 1000);
  }
  const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, n);
  for (const [k, ms] of top) console.log(`${ms.toFixed(1).padStart(9)} ms  ${k}`);
}

/** Prints a heading line and a right-aligned table whose first row is the column headings. */
export function printRows(heading, rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  const line = (r) => r.map((c, i) => String(c).padStart(widths[i])).join("  ");
  console.log(heading);
  console.log(line(rows[0]));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const r of rows.slice(1)) console.log(line(r));
}
