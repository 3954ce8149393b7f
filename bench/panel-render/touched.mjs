#!/usr/bin/env node
// What one live update touches in the read panel: the components that rendered
// and the DOM nodes whose props changed, per update, averaged over one pass of the
// panel-render page after a warm-up pass. Read through a React DevTools hook that
// the page installs before React loads; no timing, so it needs no pinning.
//
//   node bench/panel-render/touched.mjs      TOP=30 rows by default

import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, printRows } from "../lib/browser.mjs";
import { profilingAlias } from "./profiling.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const top = Math.max(1, Number(process.env.TOP ?? 30) || 30);
const { page, origin, close } = await openBenchPage({
  dir: here,
  viewport: { width: 400, height: 960 },
  background: "#0a0e17",
  alias: profilingAlias(),
});

// Runs in the page before its scripts. A fiber's subtree is walked only when its
// children changed (a bailed-out subtree keeps its child); a component counts when
// it performed work this commit, a DOM node when its props changed, a fiber without
// an alternate as a mount.
function installHook() {
  const counts = {};
  const name = (f) => {
    if (typeof f.type === "string") return `<${f.type}>`;
    const t = f.type?.type ?? f.type;
    return t ? t.displayName || t.name || "?" : "#text";
  };
  const walk = (f) => {
    for (let c = f.child; c; c = c.sibling) {
      const alt = c.alternate;
      let key = null;
      if (!alt) key = `mount ${name(c)}`;
      // A memo with its own compare (14) renders through a child fiber of its own: that one counts.
      else if ([0, 11, 15].includes(c.tag) && c.flags & 1) key = name(c);
      else if ((c.tag === 5 || c.tag === 6) && alt.memoizedProps !== c.memoizedProps) key = name(c);
      if (key) counts[key] = (counts[key] ?? 0) + 1;
      if (!alt || c.child !== alt.child) walk(c);
    }
  };
  window.__touched = { on: false, counts };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onCommitFiberRoot(_id, root) {
      if (window.__touched.on) walk(root.current);
    },
  };
}

try {
  await page.addInitScript(installHook);
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bench && document.querySelector('[role="tablist"]'));
  await page.evaluate(() => window.__bench.run("live", 1));
  const { counts, updates } = await page.evaluate(() => {
    window.__touched.on = true;
    const r = window.__bench.run("live", 1);
    window.__touched.on = false;
    return { counts: window.__touched.counts, updates: r.commit.length };
  });
  const list = Object.entries(counts).sort((a, b) => b[1] - a[1]);
  const total = list.reduce((a, [, n]) => a + n, 0);
  printRows(
    `read panel, nodes touched per live update over ${updates} updates: ${(total / updates).toFixed(1)} in all`,
    [["per update", "node"], ...list.slice(0, top).map(([k, n]) => [(n / updates).toFixed(2), k])],
  );
} finally {
  await close();
}
