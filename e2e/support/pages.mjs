// What each browser test is handed: page opening with or without the fake core, the
// origin of the local server, and a record of uncaught page errors (which fail the test).

import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

export function makeContextHelpers({ context, origin, fakeCoreScript, dist }) {
  const pageErrors = [];
  return {
    context,
    origin,
    url: (p) => new URL(p, origin).href,
    /**
     * Opens a page. `fake` is the fake core's configuration ({label, answers, errors,
     * windows, version}), or false for a plain browser page without any core.
     */
    async open(p, { fake = {} } = {}) {
      const page = await context.newPage();
      page.on("pageerror", (e) => pageErrors.push(`${p}: ${e.message}`));
      if (fake !== false) {
        await page.addInitScript({ content: `window.__VM_FAKE_CONFIG__ = ${JSON.stringify(fake)};\n${fakeCoreScript}` });
      }
      await page.goto(new URL(p, origin).href);
      return page;
    },
    /** The text of every built script of the program. */
    programScripts() {
      const assets = path.join(dist, "assets");
      return readdirSync(assets)
        .filter((f) => f.endsWith(".js"))
        .map((f) => readFileSync(path.join(assets, f), "utf8"));
    },
    assertNoPageErrors() {
      if (pageErrors.length > 0) throw new Error(`uncaught page errors:\n${pageErrors.join("\n")}`);
    },
  };
}
