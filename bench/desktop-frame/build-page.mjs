// Builds a benchmark page (a folder with its index.html) into a folder, to be opened
// as a file by the bare WebKitGTK window. Usage: node build-page.mjs <page folder> <out folder>

import path from "node:path";
import { buildBenchPage } from "../lib/browser.mjs";

const [dir, out] = process.argv.slice(2);
await buildBenchPage({ dir: path.resolve(dir), out: path.resolve(out), base: "./" });
