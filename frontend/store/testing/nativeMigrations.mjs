// Test support: the history cache's migrations exactly as the program registers
// them, read from the native source so that there is one copy of the schema. Plain
// JavaScript so that the browser tests' server (Node, no build step) can use it too.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

/** `source`: the native file, when this module is not read from its own place (a bundle). */
export function nativeMigrations(source) {
  const src = readFileSync(
    source ?? join(dirname(fileURLToPath(import.meta.url)), "../../../src/facilities/cache_migrations.cpp"),
    "utf8",
  );
  const out = [];
  for (const v of [1, 2, 3, 4]) {
    const at = src.indexOf(`kV${v} =`);
    if (at < 0) throw new Error(`migration ${v} not found`);
    let i = at + `kV${v} =`.length;
    let text = "";
    for (;;) {
      while (/\s/.test(src[i])) i += 1;
      if (src[i] === ";") break;
      if (src[i] !== '"') throw new Error(`unexpected ${src[i]} in migration ${v}`);
      i += 1;
      while (src[i] !== '"') {
        if (src[i] === "\\") {
          const e = src[i + 1];
          text += e === "n" ? "\n" : e;
          i += 2;
        } else {
          text += src[i];
          i += 1;
        }
      }
      i += 1;
    }
    out.push(text);
  }
  return out;
}
