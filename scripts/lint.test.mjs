// The front end's lint, through ESLint's own API with the project's config: a
// planted stale effect and the other faults it is there for fail, their sound
// forms pass, and the folders of ours are linted while built and fetched files
// are not.
//
//   node --test scripts/lint.test.mjs

import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const { ESLint } = createRequire(join(root, "frontend", "package.json"))("eslint");
// As `npm run lint` runs it: from the repository's root with the config named.
const eslint = new ESLint({ cwd: root, overrideConfigFile: join(root, "frontend", "eslint.config.js") });

/** The findings of a source text linted as if it were the file at `path`, as "rule: message". */
async function findings(path, text) {
  const [result] = await eslint.lintText(text, { filePath: join(root, path) });
  return result.messages.map((m) => `${m.ruleId}: ${m.message}`);
}

const component = (body) => `import { useEffect, useState } from "react";

export function Quote({ symbol, feed }: { symbol: string; feed: { watch(s: string): () => void } }) {
  const [shown, setShown] = useState(false);
${body}
  return shown ? <span>{symbol}</span> : null;
}
`;

// Each fault beside its sound form: [name, path, faulty text, the rule that must name it, sound text].
const cases = [
  [
    "an effect that reads a prop it does not list",
    "frontend/chart-window/PlantedQuote.tsx",
    component(`  useEffect(() => {
    setShown(true);
    return feed.watch(symbol);
  }, [feed]);`),
    "react-hooks/exhaustive-deps",
    component(`  useEffect(() => {
    setShown(true);
    return feed.watch(symbol);
  }, [feed, symbol]);`),
  ],
  [
    "a hook called under a condition",
    "frontend/shell/PlantedQuote.tsx",
    component(`  if (symbol === "") return null;
  useEffect(() => {
    setShown(true);
    return feed.watch(symbol);
  }, [feed, symbol]);`),
    "react-hooks/rules-of-hooks",
    component(`  useEffect(() => {
    if (symbol === "") return;
    setShown(true);
    return feed.watch(symbol);
  }, [feed, symbol]);`),
  ],
  [
    "a dependency left out with a disable comment that no finding needs",
    "frontend/grid/PlantedQuote.tsx",
    component(`  useEffect(() => {
    setShown(true);
    return feed.watch(symbol);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- stays stale on purpose
  }, [feed, symbol]);`),
    null,
    component(`  useEffect(() => {
    setShown(true);
    return feed.watch(symbol);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- watched once, for the symbol the quote opened with
  }, [feed]);`),
  ],
  [
    "an unused binding in a test of ours outside frontend/",
    "e2e/tests/planted.spec.ts",
    `const copy = ({ id, ...rest }: { id: string; n: number }) => rest;\nconst unused = copy;\n`,
    "@typescript-eslint/no-unused-vars",
    `export const copy = ({ id: _id, ...rest }: { id: string; n: number }) => rest;\nexport const first = ([_skip, second]: number[], _why: string) => second;\n`,
  ],
];

for (const [name, path, faulty, rule, sound] of cases) {
  test(`lint: ${name} fails, its sound form passes`, async () => {
    const found = await findings(path, faulty);
    // A rule of null is the report of a disable comment that suppressed nothing.
    assert.ok(
      found.some((f) => f.startsWith(`${rule}: `)),
      `expected a finding of ${rule} in ${path}, got:\n${found.join("\n")}`,
    );
    assert.deepEqual(await findings(path, sound), []);
  });
}

test("lint: the sources of ours in every folder are linted, built and fetched files are not", async () => {
  const linted = [
    "frontend/app/main.tsx",
    "frontend/eslint.config.js",
    "e2e/support/fixtures.ts",
    "e2e/fixtures/main.tsx",
    "bench/lib/harness.mjs",
    "bench/bridge/page.js",
    "scripts/check-layers.mjs",
  ];
  const skipped = [
    "dist/assets/index.js",
    "frontend/node_modules/react/index.js",
    "frontend/shell/notices/notices.ts",
    "build/screenshots/x.js",
    ".cache/e2e/site/main.js",
  ];
  for (const path of linted) assert.equal(await eslint.isPathIgnored(join(root, path)), false, path);
  for (const path of skipped) assert.equal(await eslint.isPathIgnored(join(root, path)), true, path);
});
