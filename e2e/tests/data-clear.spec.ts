// Clearing stored history from the Data tab on the program's page, over a real
// SQLite cache behind the fake core: the preview's question, one confirmation at a
// time, the deletion of what is older than the chosen age only, and the tick
// ticker list falling back to all when a ticker's last day goes.
import assert from "node:assert/strict";
import type { APIRequestContext, Page } from "@playwright/test";
import { storeKeyOf } from "../../frontend/market/contracts";
import { expect, test } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1440, height: 900 } });

const MIN = 60_000;

function sqlOf(request: APIRequestContext, session: string) {
  const call = async (cmd: string, query: string, values: unknown[] = []) => {
    const r = await request.post("/__e2e/sql", { data: { session, cmd, args: { db: "x", query, values } } });
    const body = (await r.json()) as { ok: boolean; value?: unknown; error?: string };
    assert.ok(body.ok, body.error);
    return body.value;
  };
  return {
    execute: (query: string, values: unknown[] = []) => call("plugin:sql|execute", query, values),
    select: (query: string, values: unknown[] = []) =>
      call("plugin:sql|select", query, values) as Promise<Record<string, unknown>[]>,
  };
}

/** A stored day of a series: three minutes from 14:30 UTC and its day summary. */
async function storeDay(sql: ReturnType<typeof sqlOf>, contract: string, tf: string, day: string) {
  const t0 = Date.parse(`${day}T14:30:00Z`);
  for (let i = 0; i < 3; i++) {
    await sql.execute("INSERT INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)", [
      contract,
      tf,
      t0 + i * MIN,
      100,
      101,
      99,
      100.5,
      10,
    ]);
  }
  await sql.execute(
    "INSERT INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ($1, $2, $3, $4, $5, $6, $7, 1)",
    [contract, tf, day, 3, 30, t0, t0 + 2 * MIN],
  );
}

/** "YYYY-MM-DD" of a day `back` days before now. */
const daysAgo = (back: number) => new Date(Date.now() - back * 86_400_000).toISOString().slice(0, 10);

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });
const section = (page: Page, title: string) =>
  rail(page)
    .locator("section")
    .filter({ has: page.getByRole("button", { name: title, exact: true }) });

async function unfold(page: Page, title: string) {
  const b = rail(page).getByRole("button", { name: title, exact: true });
  if ((await b.getAttribute("aria-expanded")) !== "true") await b.click();
  await expect(b).toHaveAttribute("aria-expanded", "true");
}

test("old IB bars and one ticker's tick days are cleared by age from the Data tab", async ({ h, context, request }) => {
  // No feed is joined on its own: nothing reads the chart while it clears.
  await context.addInitScript(() => {
    localStorage.setItem("tp:feeds", JSON.stringify({ v: 1, data: { onboarded: true, auto: {} } }));
  });
  await straightToCharts(context);
  const session = `clear-${test.info().workerIndex}-${Date.now()}`;
  const sql = sqlOf(request, session);
  const esOld = storeKeyOf("ES", "202403");
  const esNow = storeKeyOf("ES", "202606");
  const nqOld = storeKeyOf("NQ", "202412");
  await storeDay(sql, esOld, "1m", daysAgo(800));
  await storeDay(sql, esOld, "1m", daysAgo(799));
  await storeDay(sql, esNow, "1m", daysAgo(3));
  await storeDay(sql, esOld, "1d", daysAgo(800));
  await storeDay(sql, nqOld, "tick-1m", daysAgo(500));
  await storeDay(sql, esNow, "tick-1m", daysAgo(2));

  const page = await h.open("/", { fake: { label: "main", sql: session } });
  await page.getByRole("button", { name: "Open my charts without connecting" }).click();
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  await rail(page).getByRole("button", { name: "Data", exact: true }).click();
  await unfold(page, "IB Gateway (bar data)");
  await unfold(page, "Tick history");
  const ib = section(page, "IB Gateway (bar data)");
  const ticks = section(page, "Tick history");
  await expect(ticks.getByRole("list", { name: "Stored tick days" })).toContainText("NQ: 1 day (NQZ4)");
  await expect(ticks.getByRole("list", { name: "Stored tick days" })).toContainText("ES: 1 day (ESM6)");

  // The 1-minute history older than a year: two days of March 2024's contract.
  await expect(ib.getByRole("combobox", { name: "Clear history age" })).toHaveValue(/.+/);
  await ib.getByRole("button", { name: "Clear", exact: true }).first().click();
  const question = "Delete 2 cached days across 1 contract, older than 1 year? This cannot be undone.";
  await expect(ib.getByText(question)).toBeVisible();
  await ib.getByText(question).scrollIntoViewIfNeeded();
  await h.shot(page, "data-clear-confirm");
  // One confirmation at a time: the tick clear says why it waits.
  await ticks.getByRole("button", { name: "Clear", exact: true }).click();
  await expect(ticks.getByText("Finish the other clear first: press Delete or Cancel there.")).toBeVisible();
  await h.shot(page, "data-clear-blocked");
  await ib.getByRole("button", { name: "Delete", exact: true }).click();
  await expect(page.getByText("Deleted 2 cached days across 1 contract.")).toBeVisible();
  await expect(ticks.getByText("Finish the other clear first: press Delete or Cancel there.")).toHaveCount(0);
  const minutes = await sql.select("SELECT contract, COUNT(*) AS n FROM bars WHERE tf = '1m' GROUP BY contract");
  assert.deepEqual(minutes, [{ contract: esNow, n: 3 }]);
  // Daily history and tick days are not the minute clear's.
  assert.equal((await sql.select("SELECT COUNT(*) AS n FROM bars WHERE tf = '1d'"))[0].n, 3);
  assert.equal((await sql.select("SELECT COUNT(*) AS n FROM bars WHERE tf = 'tick-1m'"))[0].n, 6);

  // Every NQ tick day: the list falls back to all tickers.
  await ticks.getByRole("combobox", { name: "Clear tick history ticker" }).selectOption({ label: "NQ" });
  await ticks.getByRole("combobox", { name: "Clear tick history age" }).selectOption({ label: "All days" });
  await ticks.getByRole("button", { name: "Clear", exact: true }).click();
  await expect(
    ticks.getByText("Delete 1 stored NQ tick day across 1 contract, every day before today? This cannot be undone."),
  ).toBeVisible();
  await ticks.getByRole("button", { name: "Delete", exact: true }).click();
  await expect(page.getByText("Deleted 1 stored NQ tick day across 1 contract.")).toBeVisible();
  await expect(ticks.getByRole("list", { name: "Stored tick days" })).not.toContainText("NQ");
  const ticker = ticks.getByRole("combobox", { name: "Clear tick history ticker" });
  await expect(ticker.locator("option")).toHaveText(["All tickers", "ES"]);
  await expect(ticker.locator("option:checked")).toHaveText("All tickers");
  const left = await sql.select("SELECT DISTINCT contract FROM day_summary WHERE tf = 'tick-1m'");
  assert.deepEqual(left, [{ contract: esNow }]);
  await h.shot(page, "data-clear-done");
});
