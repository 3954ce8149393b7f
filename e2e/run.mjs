#!/usr/bin/env node
// Browser tests: builds the front end (../dist), the fake core init script and the test
// fixture pages, serves them on 127.0.0.1, and drives Debian's Chromium through
// playwright-core. Prints one line per test and ends with "N passed, N failed"; the
// exit code is non-zero when anything failed.
//
//   node e2e/run.mjs [--skip-build] [--grep TEXT]

import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startStaticServer } from "./support/server.mjs";
import { makeContextHelpers } from "./support/pages.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const frontend = path.join(root, "frontend");
const dist = path.join(root, "dist");
const chromiumPath = process.env.VM_CHROMIUM ?? "/usr/bin/chromium";
const testTimeoutMs = Number(process.env.VM_E2E_TEST_MS ?? 20_000);
const runTimeoutMs = Number(process.env.VM_E2E_RUN_MS ?? 300_000);

const args = process.argv.slice(2);
const skipBuild = args.includes("--skip-build");
const grepAt = args.indexOf("--grep");
const grep = grepAt >= 0 ? args[grepAt + 1] ?? "" : "";

// The tools live in the front end's node_modules; resolve them from there.
const requireFront = createRequire(path.join(frontend, "package.json"));
const importFront = (name) => import(pathToFileURL(requireFront.resolve(name)).href);

const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const guard = setTimeout(() => {
  console.error(`e2e run exceeded ${runTimeoutMs} ms; stopping`);
  process.exit(2);
}, runTimeoutMs);
guard.unref();

async function buildAll(vite, reactPlugin, outFixtures) {
  if (!skipBuild || !existsSync(path.join(dist, "index.html"))) {
    await vite.build({ root: frontend, configFile: path.join(frontend, "vite.config.ts"), logLevel: "warn" });
  }
  const fake = await vite.build({
    configFile: false,
    logLevel: "warn",
    build: {
      write: false,
      minify: false,
      emptyOutDir: false,
      lib: { entry: path.join(here, "support/fake-core-entry.ts"), formats: ["iife"], name: "VmFakeCoreInit", fileName: "fake-core" },
    },
  });
  const fakeOut = Array.isArray(fake) ? fake[0] : fake;
  const fakeCoreScript = fakeOut.output.find((o) => o.type === "chunk").code;

  const alias = Object.fromEntries(["react", "react-dom"].map((n) => [n, path.dirname(requireFront.resolve(`${n}/package.json`))]));
  await vite.build({
    configFile: false,
    root: path.join(here, "fixtures"),
    base: "/__fixtures/",
    logLevel: "warn",
    plugins: [reactPlugin()],
    resolve: { alias, dedupe: ["react", "react-dom"] },
    build: { outDir: outFixtures, emptyOutDir: true, minify: false, target: "es2022" },
  });
  return fakeCoreScript;
}

async function loadTests() {
  const dir = path.join(here, "tests");
  const files = readdirSync(dir).filter((f) => f.endsWith(".test.mjs")).sort();
  const all = [];
  for (const f of files) {
    const mod = await import(pathToFileURL(path.join(dir, f)).href);
    for (const t of mod.default ?? []) all.push({ ...t, name: `${f.replace(/\.test\.mjs$/, "")}: ${t.name}` });
  }
  return grep ? all.filter((t) => t.name.includes(grep)) : all;
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function main() {
  if (!existsSync(chromiumPath)) {
    console.error(`Chromium not found at ${chromiumPath} (install Debian's chromium package).`);
    console.log("0 passed, 1 failed");
    return 1;
  }
  const vite = await importFront("vite");
  const { default: reactPlugin } = await importFront("@vitejs/plugin-react");
  const { chromium } = requireFront("playwright-core");

  const work = mkdtempSync(path.join(os.tmpdir(), "vm-e2e-"));
  const outFixtures = path.join(work, "fixtures");
  let server;
  let browser;
  let passed = 0;
  let failed = 0;
  try {
    const fakeCoreScript = await buildAll(vite, reactPlugin, outFixtures);
    server = await startStaticServer([
      ["/__fixtures/", outFixtures],
      ["/", dist],
    ]);
    // Playwright starts the browser on a fresh temporary profile (its own
    // --user-data-dir) and removes it on close; every test gets a new context.
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
    const tests = await loadTests();
    for (const t of tests) {
      const context = await browser.newContext();
      context.setDefaultTimeout(5_000);
      const helpers = makeContextHelpers({ context, origin: server.origin, fakeCoreScript, dist });
      try {
        await withTimeout(t.run(helpers), testTimeoutMs, t.name);
        helpers.assertNoPageErrors();
        passed++;
        console.log(`ok - ${t.name}`);
      } catch (e) {
        failed++;
        console.log(`not ok - ${t.name}`);
        console.log(`    ${String(e?.stack ?? e).split("\n").join("\n    ")}`);
      } finally {
        await context.close().catch(() => undefined);
      }
    }
    if (tests.length === 0) {
      failed++;
      console.log("not ok - no browser tests were found");
    }
  } catch (e) {
    failed++;
    console.log(`not ok - harness: ${String(e?.stack ?? e)}`);
  } finally {
    await browser?.close().catch(() => undefined);
    await server?.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

main().then(
  (code) => process.exit(code),
  (e) => {
    console.error(e);
    console.log("0 passed, 1 failed");
    process.exit(1);
  },
);
