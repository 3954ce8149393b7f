#!/usr/bin/env node
// The front end's pure layers import no React and touch neither the DOM nor Node
// (no window, document, timers or process): the analytics, the market's rules and
// formats, the chart's themes, styles, layout and painters, and the grid's series
// and indicators. Every module such a module imports (transitively, inside
// frontend/) is held to the same rule, and none of them may reach into the app
// root or the window folders (app/, shell/, chart-window/).
// Components (.tsx) may live beside them; the pure modules may not import them.
// Test files are not checked.
//
//   node scripts/check-layers.mjs        exits 1 and names each breach

import { existsSync, readdirSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const frontend = join(root, "frontend");
const ts = createRequire(join(frontend, "package.json"))("typescript");
const pureFolders = ["analytics", "market", "chart", "grid/series", "grid/indicators", "grid/cell/plot"].map((f) =>
  join(frontend, f),
);
const UI_PACKAGES = /^(react|react-dom|@testing-library)(\/|$)/;

function walk(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

// Test files and test support (testing/ folders) are not part of the program.
const roots = pureFolders
  .flatMap(walk)
  .filter((f) => f.endsWith(".ts") && !/\.test\.ts$/.test(f) && !/[\\/]testing[\\/]/.test(f));
const config = ts.readConfigFile(join(frontend, "tsconfig.json"), ts.sys.readFile);
const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, frontend);
const program = ts.createProgram(roots, { ...options, noEmit: true });

const windowFolders = ["app", "shell", "chart-window"].map((f) => join(frontend, f) + "/");
const inFrontend = (file) => file.startsWith(frontend + "/") && !file.includes("/node_modules/");

// Compiled without the DOM library and without Node's types: a pure module that
// names window, document, setTimeout or process is a "Cannot find name" error here.
const pureProgram = ts.createProgram(roots, { ...options, noEmit: true, lib: ["lib.es2023.d.ts"], types: [] });
const breaches = [];
let checked = 0;

for (const sf of program.getSourceFiles()) {
  const file = resolve(sf.fileName);
  if (!inFrontend(file)) continue;
  checked++;
  const rel = relative(root, file);
  if (file.endsWith(".tsx")) breaches.push(`${rel} is a component imported by a pure module`);
  if (windowFolders.some((w) => file.startsWith(w)))
    breaches.push(`${rel} is a window module imported by a pure module`);
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      const spec = node.moduleSpecifier.text;
      if (UI_PACKAGES.test(spec)) breaches.push(`${rel} imports ${spec}`);
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
}

for (const d of ts.getPreEmitDiagnostics(pureProgram)) {
  if (!d.file || !inFrontend(resolve(d.file.fileName))) continue;
  const { line } = d.file.getLineAndCharacterOfPosition(d.start ?? 0);
  const text = ts.flattenDiagnosticMessageText(d.messageText, " ");
  breaches.push(
    `${relative(root, resolve(d.file.fileName))}:${line + 1} ${text} (the DOM and Node are not available to pure code)`,
  );
}

if (breaches.length > 0) {
  console.error("Pure front-end modules must not import React or window modules, nor use the DOM or Node:");
  for (const b of breaches) console.error(`  ${b}`);
  process.exit(1);
}
console.log(`layer check: ${checked} pure modules import no React and use neither the DOM nor Node`);
