#!/usr/bin/env node
// The front end's pure layers import no React and touch no DOM: the analytics,
// the chart's themes, styles, layout and painters, and the grid's series and
// indicators. Every module such a module imports (transitively, inside frontend/)
// is held to the same rule. Components (.tsx) may live beside them; the pure
// modules may not import them. Test files are not checked.
//
// A name counts as the DOM when the TypeScript checker finds it declared only in
// the DOM library (window, document, HTMLCanvasElement, ResizeObserver, ...), so
// a local variable that happens to be called `window` is not one.
//
//   node scripts/check-layers.mjs        exits 1 and names each breach

import { existsSync, readdirSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const frontend = join(root, "frontend");
const ts = createRequire(join(frontend, "package.json"))("typescript");
const pureFolders = ["analytics", "chart", "grid/series", "grid/indicators"].map((f) => join(frontend, f));
const UI_PACKAGES = /^(react|react-dom|@testing-library)(\/|$)/;

function walk(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

const roots = pureFolders.flatMap(walk).filter((f) => f.endsWith(".ts") && !/\.test\.ts$/.test(f));
const config = ts.readConfigFile(join(frontend, "tsconfig.json"), ts.sys.readFile);
const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, frontend);
const program = ts.createProgram(roots, { ...options, noEmit: true });
const checker = program.getTypeChecker();

const isDomLib = (fileName) => /[\\/]lib\.dom(\.[a-z]+)?\.d\.ts$/.test(fileName);
const breaches = [];
let checked = 0;

for (const sf of program.getSourceFiles()) {
  const file = resolve(sf.fileName);
  if (!file.startsWith(frontend + "/") || file.includes("/node_modules/")) continue;
  checked++;
  const rel = relative(root, file);
  if (file.endsWith(".tsx")) breaches.push(`${rel} is a component imported by a pure module`);
  const found = new Set();
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      const spec = node.moduleSpecifier.text;
      if (UI_PACKAGES.test(spec)) breaches.push(`${rel} imports ${spec}`);
    } else if (ts.isIdentifier(node)) {
      const symbol = checker.getSymbolAtLocation(node);
      const decls = symbol?.declarations ?? [];
      if (decls.length > 0 && decls.every((d) => isDomLib(d.getSourceFile().fileName)) && !found.has(node.text)) {
        found.add(node.text);
        const { line } = sf.getLineAndCharacterOfPosition(node.getStart());
        breaches.push(`${rel}:${line + 1} uses ${node.text} (the DOM)`);
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
}

if (breaches.length > 0) {
  console.error("Pure front-end modules must not import React or use the DOM:");
  for (const b of breaches) console.error(`  ${b}`);
  process.exit(1);
}
console.log(`layer check: ${checked} pure modules import no React and use no DOM`);
