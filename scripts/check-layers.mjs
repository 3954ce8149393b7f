#!/usr/bin/env node
// The front end's layers, checked on its import graph.
//
// 1. One order of the top folders of frontend/, highest first (ORDER below; the
//    README's layout table shows the same). A module imports from its own folder
//    and from folders below it. An import that climbs, or that goes sideways to
//    another folder of its rank, is a breach: folders share a rank only where
//    neither uses the other, and no import goes sideways. Type-only imports,
//    re-exports and import() count like any import. Files outside the top folders
//    (the package's manifest, the project's config/) are data any layer may read.
// 2. The pure folders (PURE below) import no React and touch neither the DOM nor
//    Node (no window, document, timers or process). Every module such a module
//    imports (transitively, inside frontend/) lies in a pure folder too.
// 3. frontend/chart/ holds no component (.tsx) at all: the chart's UI lives in
//    chart-window/canvas/.
//
// Test files (*.test.ts, *.test.tsx) and test support (testing/ folders) are not
// part of the program: 1 and 2 do not hold them.
//
//   node scripts/check-layers.mjs [--root DIR]   exits 1 and names each breach
//
// --root checks the front end of another checkout (DIR/frontend) with this
// checkout's TypeScript; without it, this checkout.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

/** The top folders of frontend/, highest rank first; folders of one rank side by side. */
const ORDER = [
  ["app"], // the page's start and the tabs shell that composes the windows
  ["chart-window", "grid"], // the two kinds of window
  ["shell"], // what the windows share: UI kit, icons, dialogs, connections, pickers, updates, crash screen
  ["chart"], // the chart's model, derivation and painters
  ["feeds"], // feed clients, guidance and live data
  ["store"], // local records, the history cache, backups, retention, window records
  ["core"], // the bridge to the native core and its facilities
  ["market"], // market rules and formats
  ["analytics"], // profiles, sessions and the other analyses
];
const PURE = ["analytics", "market", "chart", "grid/series", "grid/indicators", "grid/cell/plot"];
const UI_PACKAGES = /^(react|react-dom|@testing-library)(\/|$)/;

const scriptRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const rootArg = process.argv.indexOf("--root");
const root = rootArg >= 0 ? resolve(process.argv[rootArg + 1] ?? ".") : scriptRoot;
const frontend = join(root, "frontend");
const ts = createRequire(join(scriptRoot, "frontend", "package.json"))("typescript");

const rankOf = new Map(ORDER.flatMap((folders, rank) => folders.map((f) => [f, rank])));
const rel = (file) => relative(root, file).split(sep).join("/");
const inFrontend = (file) => file.startsWith(frontend + sep) && !file.includes(`${sep}node_modules${sep}`);
/** The top folder of a file under frontend/, or null for a file directly in it. */
const topOf = (file) => {
  const parts = relative(frontend, file).split(sep);
  return parts.length > 1 ? parts[0] : null;
};
const isTest = (file) => /\.test\.tsx?$/.test(file) || file.includes(`${sep}testing${sep}`);
const isModule = (file) => /\.tsx?$/.test(file) && !file.endsWith(".d.ts");
const inPureFolder = (file) => PURE.some((f) => file.startsWith(join(frontend, f) + sep));

function walk(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((name) => {
    if (name === "node_modules") return [];
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

const breaches = [];
const everyFile = walk(frontend);
const programFiles = everyFile.filter((f) => isModule(f) && !isTest(f) && topOf(f) !== null);

// --- 1. the order of the top folders

for (const top of new Set(programFiles.map(topOf)))
  if (!rankOf.has(top)) breaches.push(`frontend/${top}/ is in no layer (add it to the order)`);

/** Every module specifier a file names: imports and re-exports (type-only too), import() and import types. */
function specifiersOf(file) {
  const sf = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true);
  const out = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier)
      out.push(node.moduleSpecifier.text);
    else if (ts.isImportEqualsDeclaration(node) && ts.isExternalModuleReference(node.moduleReference))
      out.push(node.moduleReference.expression.text);
    else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [arg] = node.arguments;
      if (arg && ts.isStringLiteralLike(arg)) out.push(arg.text);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) out.push(node.argument.literal.text);
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return out;
}

const suffixes = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];
function resolveSpecifier(from, spec) {
  const base = resolve(dirname(from), spec.replace(/\?.*$/, ""));
  for (const s of suffixes) {
    const p = base + s;
    if (existsSync(p) && statSync(p).isFile()) return p;
  }
  return null;
}

let imports = 0;
for (const file of programFiles) {
  const from = topOf(file);
  if (!rankOf.has(from)) continue;
  for (const spec of specifiersOf(file)) {
    if (!spec.startsWith(".")) continue;
    const target = resolveSpecifier(file, spec);
    if (target === null) {
      breaches.push(`${rel(file)} imports "${spec}", which names no file`);
      continue;
    }
    const to = inFrontend(target) ? topOf(target) : null;
    if (to === null || to === from) continue;
    imports++;
    if (!rankOf.has(to)) continue; // named once above
    const [a, b] = [rankOf.get(from), rankOf.get(to)];
    if (b < a) breaches.push(`${rel(file)} imports "${spec}": ${from} -> ${to} climbs the order`);
    else if (b === a) breaches.push(`${rel(file)} imports "${spec}": ${from} -> ${to} goes sideways within one rank`);
  }
}

// --- 2. the pure folders

const roots = PURE.flatMap((f) => walk(join(frontend, f))).filter((f) => f.endsWith(".ts") && !isTest(f));
const tsconfig = join(frontend, "tsconfig.json");
const options = existsSync(tsconfig)
  ? ts.parseJsonConfigFileContent(ts.readConfigFile(tsconfig, ts.sys.readFile).config, ts.sys, frontend).options
  : { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler, strict: true };
const program = ts.createProgram(roots, { ...options, noEmit: true });
let pureChecked = 0;

for (const sf of program.getSourceFiles()) {
  const file = resolve(sf.fileName);
  if (!inFrontend(file)) continue;
  pureChecked++;
  if (file.endsWith(".tsx")) breaches.push(`${rel(file)} is a component imported by a pure module`);
  else if (!inPureFolder(file) && !file.endsWith(".json"))
    breaches.push(`${rel(file)} is outside the pure folders and imported by a pure module`);
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      const spec = node.moduleSpecifier.text;
      if (UI_PACKAGES.test(spec)) breaches.push(`${rel(file)} imports ${spec}`);
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
}

// Compiled without the DOM library and without Node's types: a pure module that
// names window, document, setTimeout or process is a "Cannot find name" error here.
const pureProgram = ts.createProgram(roots, { ...options, noEmit: true, lib: ["lib.es2023.d.ts"], types: [] });
for (const d of ts.getPreEmitDiagnostics(pureProgram)) {
  if (!d.file || !inFrontend(resolve(d.file.fileName))) continue;
  const { line } = d.file.getLineAndCharacterOfPosition(d.start ?? 0);
  const text = ts.flattenDiagnosticMessageText(d.messageText, " ");
  breaches.push(
    `${rel(resolve(d.file.fileName))}:${line + 1} ${text} (the DOM and Node are not available to pure code)`,
  );
}

// --- 3. no component in the chart folder

for (const file of walk(join(frontend, "chart")))
  if (file.endsWith(".tsx"))
    breaches.push(`${rel(file)} is a component in frontend/chart/ (the chart's UI is chart-window/canvas/)`);

if (breaches.length > 0) {
  console.error(`Front-end layer breaches (order: ${ORDER.map((r) => r.join(", ")).join(" > ")}):`);
  for (const b of breaches) console.error(`  ${b}`);
  process.exit(1);
}
console.log(
  `layer check: ${imports} imports between top folders point down the order; ` +
    `${pureChecked} pure modules import no React and use neither the DOM nor Node`,
);
