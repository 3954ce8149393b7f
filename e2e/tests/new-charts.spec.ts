// New charts from the chart picker on the program's own page: with a feed up, the
// menu's "New chart tab" asks which market and how much history, and the new tab
// opens on it: live on Databento from today's part, the asked days downloading
// behind it, its tab titled with the ticker it reads.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { inRegularSession } from "../support/liveFeeds";
import { straightToCharts } from "../support/profiles";

type Call = { cmd: string; args: Record<string, unknown>; seq: number };
const callsOf = (page: Page, cmd: string): Promise<Call[]> => page.evaluate((c) => window.__vmFake.callsOf(c), cmd);

/** What the historical API was asked, by path, in order. */
async function fetches(page: Page): Promise<{ path: string; start: string; seq: number }[]> {
  return (await callsOf(page, "databento_fetch")).map((c) => {
    const params = Object.fromEntries(c.args.params as [string, string][]);
    return { path: String(c.args.path), start: params.start ?? "", seq: c.seq };
  });
}

test("with Databento up, New chart tab opens the picker and the new tab boots ES with its history", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  await inRegularSession(context);
  const session = `new-charts-${test.info().workerIndex}-${Date.now()}`;
  const page = await h.open("/", {
    fake: {
      label: "main",
      sql: session,
      answers: {
        ib_direct_status: { connected: false },
        ib_feed_status: { feeds: [] },
        db_live_status: { running: true, connected: true, subs: [] },
        rth_live_status: { running: false },
        db_live_start: { running: true, connected: true, subs: [] },
        db_live_release: 1,
        rth_live_release: 0,
        "plugin:secret|get": "db-test-key",
      },
    },
  });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  // A historical API: today's part so far costs nothing, earlier days a little; each
  // day of today has a few trades and minute bars, earlier days are empty.
  await page.evaluate(() => {
    const todayStart = (() => {
      const ny = new Intl.DateTimeFormat("en-US", {
        timeZone: "America/New_York",
        hour: "numeric",
        hourCycle: "h23",
      });
      const now = Date.now();
      const hour = Number(ny.format(new Date(now)));
      // The trading day starts at 16:00 New York: the last 16:00 before now, to the hour.
      const back = ((hour - 16 + 24) % 24) * 3_600_000;
      return Math.floor((now - back) / 3_600_000) * 3_600_000;
    })();
    window.__vmFake.answer("databento_fetch", (args: { path: string; params: [string, string][] }) => {
      const p = Object.fromEntries(args.params);
      const start = Date.parse(p.start ?? "");
      if (args.path === "metadata.get_dataset_range") {
        const end = new Date(Date.now() - 600_000).toISOString();
        return { status: 200, body: JSON.stringify({ schema: { trades: { end }, "ohlcv-1m": { end } } }) };
      }
      if (args.path === "metadata.get_cost")
        return { status: 200, body: start >= todayStart - 3_600_000 ? "0" : "0.42" };
      const ohlcv = String(p.schema).startsWith("ohlcv");
      if (start < todayStart - 3_600_000)
        return { status: 200, body: ohlcv ? "ts_event,open,high,low,close,volume\n" : "ts_event,price,size,side\n" };
      const rows: string[] = [];
      for (let i = 0; i < 20; i++) {
        const t = Date.now() - (25 - i) * 60_000;
        const px = 6800 + (i % 5) * 0.25;
        rows.push(
          ohlcv
            ? `${t}000000,${px},${px + 0.5},${px - 0.25},${px + 0.25},${10 + i}`
            : `${t}000000,${px},3,${i % 2 ? "A" : "B"}`,
        );
      }
      return {
        status: 200,
        body: (ohlcv ? "ts_event,open,high,low,close,volume\n" : "ts_event,price,size,side\n") + rows.join("\n") + "\n",
      };
    });
  });
  // The window's feed poll has seen Databento up.
  await expect.poll(async () => (await callsOf(page, "db_live_status")).length).toBeGreaterThan(0);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);

  await page.evaluate(() => window.__vmFake.emit("vm-menu", "new-chart-tab"));
  const picker = page.getByRole("dialog", { name: "Choose your chart" });
  await picker.waitFor();
  assert.equal(
    await page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").count(),
    0,
    "no tab opens before a market is picked",
  );
  await picker.getByRole("button", { name: "ES", exact: true }).click();
  await picker.getByRole("button", { name: "Open chart" }).click();
  // Nothing of ES is stored: the history step prices the spans through the chart's Databento wiring.
  const history = page.getByRole("dialog", { name: "Add history for ES?" });
  await history.waitFor();
  await expect(history.getByRole("radio", { name: /1 week/ })).toContainText("$");
  await h.shot(page, "new-chart-picker-history");
  await history.getByRole("radio", { name: /1 week/ }).click();
  await history.getByRole("button", { name: "Load history" }).click();
  await expect(history).toHaveCount(0);

  // The new tab is in front, titled with its ticker, and goes live on Databento.
  const tab = page.getByRole("tab", { name: "ES", exact: true }).last();
  await expect(tab).toHaveAttribute("aria-selected", "true");
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab")).toHaveCount(2);
  const start = await expect
    .poll(async () => (await callsOf(page, "db_live_start")).length, { timeout: 20_000 })
    .toBe(1)
    .then(() => callsOf(page, "db_live_start"));
  assert.equal(start[0].args.owner, "main/tab-2");
  assert.match(String(start[0].args.storeKey), /^ES:\d{6}$/);
  const chart = page.locator('[data-chart-label="tab-2"]');
  await expect(chart.locator(".vm-pill")).toContainText("Databento");

  // Behind the stream: the five asked days, trades and minute bars of each.
  await expect
    .poll(
      async () => (await fetches(page)).filter((f) => f.path === "timeseries.get_range" && f.seq > start[0].seq).length,
      {
        timeout: 20_000,
      },
    )
    .toBe(10);
  const after = (await fetches(page)).filter((f) => f.seq > start[0].seq);
  assert.equal(after[0].path, "metadata.get_dataset_range");
  assert.equal(after.filter((f) => f.path === "metadata.get_cost").length, 0, "the picked days are not priced again");
  assert.equal(new Set(after.filter((f) => f.path === "timeseries.get_range").map((f) => f.start)).size, 5);
  assert.equal(
    await page.evaluate(() => localStorage.getItem("tp:boot:tab-2")),
    null,
    "the boot record was removed once acted on",
  );
  await h.shot(page, "new-chart-tab-es");

  // The title follows the ticker the tab reads.
  await chart.locator(".vm-symbol").click();
  await page.getByRole("dialog", { name: "Symbol search" }).getByRole("textbox").fill("NQ");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").last()).toHaveAttribute(
    "aria-label",
    "NQ",
  );
  await h.shot(page, "new-chart-tab-nq");
});
