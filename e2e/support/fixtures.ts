// What each browser test gets besides Playwright's own `page` and `context`:
// `h.open(path, { fake })` opens a page with the fake core installed before any page
// script runs (`fake` is its configuration: {label, answers, errors, windows,
// version}; `false` opens a plain browser page without a core). In the page,
// `window.__vmFake` is the fake core (answer, fail, answerOnce, failOnce, calls,
// callsOf, emit, listening, windows). Pages opened in one test share one context
// (one local storage), so cross-window behaviour is tested with two pages.
// An uncaught error on any page fails the test.
import { test as base, type Page } from "@playwright/test";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { FakeCoreConfig } from "../../frontend/core/testing/fakeCore";
import { root, screenshotDir } from "./env";

export interface Helpers {
  open(p: string, options?: { fake?: FakeCoreConfig | false }): Promise<Page>;
  /** The text of every built script of the program. */
  programScripts(): string[];
  /** Saves a screenshot for people to look at under build/screenshots/browser. */
  shot(page: Page, name: string): Promise<string>;
}

let fakeCoreScript: Promise<string> | null = null;

export const test = base.extend<{ h: Helpers }>({
  h: async ({ context, baseURL }, use) => {
    const errors: string[] = [];
    fakeCoreScript ??= fetch(new URL("/__e2e/fake-core.js", baseURL).href).then((r) => r.text());
    const script = await fakeCoreScript;
    const helpers: Helpers = {
      async open(p, { fake = {} } = {}) {
        const page = await context.newPage();
        page.on("pageerror", (e) => errors.push(`${p}: ${e.message}`));
        if (fake !== false) {
          await page.addInitScript({ content: `window.__VM_FAKE_CONFIG__ = ${JSON.stringify(fake)};\n${script}` });
        }
        await page.goto(p);
        return page;
      },
      programScripts() {
        const assets = path.join(root, "dist/assets");
        return readdirSync(assets)
          .filter((f) => f.endsWith(".js"))
          .map((f) => readFileSync(path.join(assets, f), "utf8"));
      },
      async shot(page, name) {
        mkdirSync(screenshotDir, { recursive: true });
        const file = path.join(screenshotDir, `${name}.png`);
        await page.screenshot({ path: file });
        return file;
      },
    };
    await use(helpers);
    if (errors.length > 0) throw new Error(`uncaught page errors:\n${errors.join("\n")}`);
  },
});

export { expect } from "@playwright/test";

declare global {
  interface Window {
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    __vmFake: any;
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    __harness: any;
  }
}
