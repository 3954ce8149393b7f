// Per-ticker stores kept in step across windows: two pages of one browser context
// share local storage and see each other's writes through the storage event.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { test, type Helpers } from "../support/fixtures";

const storesPage = "/__fixtures/?case=stores";

async function openStores(h: Helpers) {
  const page = await h.open(storesPage, { fake: { label: "main" } });
  await page.getByTestId("ready").waitFor();
  return page;
}

interface Reload {
  watcher: string;
  kind: string;
  key: string;
  text: string;
}
const reloads = (page: Page): Promise<Reload[]> => page.evaluate(() => window.__harness.reloads.slice());

test("a ticker write reaches the other instance of its window and both instances of the other window", async ({
  h,
}) => {
  const a = await openStores(h);
  const b = await openStores(h);
  const text = JSON.stringify({ lines: [{ price: 5012.25 }], zones: [] });
  const first = await a.evaluate((t) => window.__harness.writeTickerStore("refs:ES", t, "a"), text);
  const second = await a.evaluate((t) => window.__harness.writeTickerStore("refs:ES", t, "a"), text);
  assert.deepEqual([first, second], [true, false]);

  // Same window: only the other instance reloads, and only once.
  assert.deepEqual(await reloads(a), [{ watcher: "b", kind: "refs", key: "refs:ES", text }]);

  // Other window: the storage event reaches both of its instances.
  await b.waitForFunction(() => window.__harness.reloads.length >= 2);
  const got = await reloads(b);
  assert.deepEqual(got.map((r) => [r.watcher, r.kind, r.text]).sort(), [
    ["a", "refs", text],
    ["b", "refs", text],
  ]);

  // A removal, and a write for another root, reload nothing.
  await a.evaluate(() => {
    localStorage.removeItem("refs:ES");
    window.__harness.writeTickerStore("refs:NQ", "[]", "a");
    window.__harness.writeTickerStore("alerts:ES", "[1]", "a");
  });
  await b.waitForFunction(() => window.__harness.reloads.some((r: Reload) => r.kind === "alerts"));
  const after = await reloads(b);
  assert.deepEqual(
    after.slice(2).map((r) => r.key),
    ["alerts:ES", "alerts:ES"],
  );
});

test("an enveloped value written in one window reads back in another", async ({ h }) => {
  const a = await openStores(h);
  const b = await openStores(h);
  const ok = await a.evaluate(() => window.__harness.writeStore("tp:prefs:main", { zoom: 1.25, theme: "Calm" }));
  assert.deepEqual(ok, { ok: true });
  assert.equal(
    await b.evaluate(() => localStorage.getItem("tp:prefs:main")),
    '{"v":1,"data":{"zoom":1.25,"theme":"Calm"}}',
  );
  assert.deepEqual(await b.evaluate(() => window.__harness.readStore("tp:prefs:main")), { zoom: 1.25, theme: "Calm" });
});
