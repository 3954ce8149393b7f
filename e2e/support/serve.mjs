#!/usr/bin/env node
// The browser tests' web server: builds the front end into ../dist (unless
// VM_E2E_SKIP_BUILD=1 and a build is there), the fake core's init script and the
// fixture pages, then serves them on 127.0.0.1:VM_E2E_PORT until it is stopped.
//   /            the program's own page (dist/)
//   /__fixtures/ small pages that mount front-end modules on their own
//   /__e2e/fake-core.js, /__e2e/ready
//   /__e2e/sql   (POST) the SQL facility of the fake core's sessions

import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startStaticServer } from "./server.mjs";
import { createSqlService } from "./sqlService.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const e2e = path.resolve(here, "..");
const root = path.resolve(e2e, "..");
const frontend = path.join(root, "frontend");
const dist = path.join(root, "dist");
const out = path.join(root, ".cache/e2e/site");
const port = Number(process.env.VM_E2E_PORT ?? 41731);

const requireFront = createRequire(path.join(frontend, "package.json"));
const importFront = (name) => import(pathToFileURL(requireFront.resolve(name)).href);

async function build() {
  const vite = await importFront("vite");
  const { default: reactPlugin } = await importFront("@vitejs/plugin-react");
  if (process.env.VM_E2E_SKIP_BUILD !== "1" || !existsSync(path.join(dist, "index.html"))) {
    await vite.build({ root: frontend, configFile: path.join(frontend, "vite.config.ts"), logLevel: "warn" });
  }
  rmSync(out, { recursive: true, force: true });
  mkdirSync(path.join(out, "__e2e"), { recursive: true });
  const fake = await vite.build({
    configFile: false,
    logLevel: "warn",
    build: {
      write: false,
      minify: false,
      emptyOutDir: false,
      lib: {
        entry: path.join(here, "fake-core-entry.ts"),
        formats: ["iife"],
        name: "VmFakeCoreInit",
        fileName: "fake-core",
      },
    },
  });
  const fakeOut = Array.isArray(fake) ? fake[0] : fake;
  writeFileSync(path.join(out, "__e2e/fake-core.js"), fakeOut.output.find((o) => o.type === "chunk").code);
  writeFileSync(path.join(out, "__e2e/ready"), "ready\n");

  const alias = Object.fromEntries(
    ["react", "react-dom"].map((n) => [n, path.dirname(requireFront.resolve(`${n}/package.json`))]),
  );
  await vite.build({
    configFile: false,
    root: path.join(e2e, "fixtures"),
    base: "/__fixtures/",
    logLevel: "warn",
    plugins: [reactPlugin()],
    resolve: { alias, dedupe: ["react", "react-dom"] },
    build: { outDir: path.join(out, "__fixtures"), emptyOutDir: true, minify: false, target: "es2022" },
  });
}

await build();
const sql = createSqlService();
const server = await startStaticServer(
  [
    ["/__fixtures/", path.join(out, "__fixtures")],
    ["/__e2e/", path.join(out, "__e2e")],
    ["/", dist],
  ],
  port,
  { "/__e2e/sql": (body) => sql.handle(body) },
);
console.log(`serving the browser-test pages at ${server.origin}`);
const stop = () =>
  server.close().then(() => {
    sql.close();
    process.exit(0);
  });
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
