// The layer check over a small front end of its own: a tree that keeps the order
// passes, and the same tree with breaches added fails and names each one.
//
//   node --test scripts/check-layers.test.mjs

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

const checker = join(dirname(fileURLToPath(import.meta.url)), "check-layers.mjs");
const root = mkdtempSync(join(tmpdir(), "layers-"));
after(() => rmSync(root, { recursive: true, force: true }));

function write(files) {
  for (const [path, text] of Object.entries(files)) {
    const file = join(root, "frontend", path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
  }
}

function check() {
  const run = spawnSync(process.execPath, [checker, "--root", root], { encoding: "utf8" });
  return { status: run.status, output: run.stdout + run.stderr };
}

// One module per top folder, each importing the folder below it; the tests and
// test support reach anywhere.
const inOrder = {
  "analytics/sum.ts": "export const sum = (a: number, b: number): number => a + b;\n",
  "market/tick.ts": 'import { sum } from "../analytics/sum";\nexport const nextTick = (p: number) => sum(p, 0.25);\n',
  "core/bridge.ts": 'import type { nextTick } from "../market/tick";\nexport type Tick = typeof nextTick;\n',
  "store/records.ts": 'import type { Tick } from "../core/bridge";\nexport type Records = { tick: Tick };\n',
  "feeds/client.ts": 'import type { Records } from "../store/records";\nexport type Client = { records: Records };\n',
  "chart/layout.ts":
    'import { nextTick } from "../market/tick";\nexport const rowAbove = (p: number) => nextTick(p);\n',
  "chart/layout.test.ts": 'import "../app/main";\n',
  "chart/testing/fixture.ts": 'export * from "../../chart-window/window";\n',
  "shell/kit.ts": 'import { rowAbove } from "../chart/layout";\nexport const kit = rowAbove;\n',
  "chart-window/window.ts": 'import { kit } from "../shell/kit";\nexport const w = kit;\n',
  "grid/cell.ts": 'import { kit } from "../shell/kit";\nexport const cell = kit;\n',
  "app/main.ts":
    'import { w } from "../chart-window/window";\nimport { cell } from "../grid/cell";\nexport const all = [w, cell];\n',
};

test("a front end whose imports point down the order passes", () => {
  write(inOrder);
  const { status, output } = check();
  assert.equal(status, 0, output);
});

test("each climbing or sideways import, a component in chart/ and a folder in no layer is named", () => {
  write(inOrder);
  write({
    "chart/climb.ts": 'import { w } from "../chart-window/window";\nexport const up = w;\n',
    "store/typeClimb.ts": 'import type { Client } from "../feeds/client";\nexport type Up = Client;\n',
    "grid/side.ts": 'export { w } from "../chart-window/window";\n',
    "chart/Widget.tsx": "export const Widget = () => null;\n",
    "extras/loose.ts": "export const loose = 1;\n",
  });
  const { status, output } = check();
  assert.equal(status, 1, output);
  for (const breach of [
    'frontend/chart/climb.ts imports "../chart-window/window": chart -> chart-window climbs the order',
    'frontend/store/typeClimb.ts imports "../feeds/client": store -> feeds climbs the order',
    'frontend/grid/side.ts imports "../chart-window/window": grid -> chart-window goes sideways within one rank',
    "frontend/chart/Widget.tsx is a component in frontend/chart/",
    "frontend/chart-window/window.ts is outside the pure folders and imported by a pure module",
    "frontend/extras/ is in no layer",
  ])
    assert.ok(output.includes(breach), `missing: ${breach}\n${output}`);
  assert.ok(!output.includes("layout.test.ts") && !output.includes("testing/fixture.ts"), output);
});
