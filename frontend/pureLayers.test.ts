// The pure layers stay pure: their modules import no React, no component file and
// nothing from the window folders. (That they touch no DOM or Node global is checked
// by type-checking them without either: tsconfig.pure.json, run by scripts/test.)
// Add a folder here and there when it joins them.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const root = import.meta.dirname;
const pureFolders = ["analytics", "grid/series", "grid/indicators"];
/** Folders the pure layers may import from: themselves and the chart's themes, styles, layout and paint. */
const importable = [...pureFolders, "chart"];

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const specifiers = (text: string) =>
  [...text.matchAll(/\bfrom\s+["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']/g)].map((m) => m[1] ?? m[2]);

describe("pure layers", () => {
  const files = pureFolders.flatMap((f) => sources(join(root, f)));

  it("have modules to check", () => {
    expect(files.length).toBeGreaterThan(10);
  });

  it.each(files.map((f) => [relative(root, f), f]))(
    "%s imports no React, no component and no window folder",
    (_name, file) => {
      const text = readFileSync(file, "utf8");
      expect(file.endsWith(".tsx"), "a component file in a pure folder").toBe(false);
      for (const spec of specifiers(text)) {
        expect(/^react(-dom)?(\/|$)/.test(spec), `imports ${spec}`).toBe(false);
        if (!spec.startsWith(".")) continue;
        const target = relative(root, resolve(dirname(file), spec));
        const pure = importable.some((f) => target === f || target.startsWith(`${f}/`));
        expect(pure, `imports ${spec} (${target}), outside the pure layers`).toBe(true);
        expect(existsSync(join(root, `${target}.tsx`)), `imports the component ${spec}`).toBe(false);
      }
    },
  );
});
