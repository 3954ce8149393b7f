// The watchboard on the program's page: rows wait while no feed is live, then an
// IB chart refreshes one watched root every 5 s in turn, so a root still asked
// shows "loading", one the feed refuses shows the feed's words and one answered
// shows its price.
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { inRegularSession } from "../support/liveFeeds";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1440, height: 900 } });

const MIN = 60_000;

const board = (page: Page) => page.getByRole("region", { name: "Watchboard" });
const row = (page: Page, sym: string) => board(page).getByRole("listitem", { name: sym, exact: true });

async function watch(page: Page, sym: string) {
  await board(page).getByRole("button", { name: "Add symbol" }).click();
  const field = board(page).getByRole("textbox", { name: "Symbol to watch" });
  await field.fill(sym);
  await field.press("Enter");
  await expect(row(page, sym)).toBeVisible();
}

test("rows wait for the feed, then load, fill or show the feed's error in turn", async ({ h, context }) => {
  test.setTimeout(120_000);
  await straightToCharts(context);
  const now = await inRegularSession(context);
  const page = await h.open("/", {
    fake: {
      label: "main",
      answers: {
        ib_direct_status: { connected: true, port: 4002 },
        ib_direct_connect: null,
        ib_feed_status: { feeds: [] },
        ib_ticks: null,
        db_live_status: { running: false },
        rth_live_status: { running: false },
      },
    },
  });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  // Minute bars of the last half hour at a root's own price; NQ's answer never comes,
  // YM is refused.
  await page.evaluate(
    (minute) => {
      const prices: Record<string, number> = { ES: 6790, RTY: 2400 };
      window.__vmFake.answer("ib_bars", (args: Record<string, unknown>) => {
        const symbol = String(args.symbol);
        if (symbol === "NQ") return new Promise(() => undefined);
        if (symbol === "YM") return { status: "error", error: "No security definition has been found for the request" };
        const base = prices[symbol] ?? 100;
        const bars = Array.from({ length: 30 }, (_, i) => ({
          time: minute - (30 - i) * 60_000,
          open: base + i,
          high: base + i + 1,
          low: base + i - 1,
          close: base + i + 0.5,
          volume: 20,
        }));
        return { status: "ok", bars };
      });
    },
    Math.floor(now / MIN) * MIN,
  );

  await page.getByRole("button", { name: "Show watchlist board" }).click();
  for (const sym of ["NQ", "YM", "RTY"]) await watch(page, sym);
  for (const sym of ["NQ", "YM", "RTY"]) await expect(row(page, sym)).toContainText("Waiting for the feed");
  await expect(board(page)).toContainText("Rows beyond the chart fill when the live feed is connected.");
  await h.shot(page, "watchboard-waiting");

  await page.locator(".vm-pill:visible").first().click();
  await page.getByRole("menuitemradio", { name: /IB Gateway/ }).click();
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6819.50", { timeout: 15_000 });
  // The first round asks NQ, whose answer is still out; the others have none yet.
  await expect
    .poll(() =>
      page.evaluate(() => window.__vmFake.callsOf("ib_bars").map((c: { args: { symbol: string } }) => c.args.symbol)),
    )
    .toContain("NQ");
  for (const sym of ["NQ", "YM", "RTY"]) await expect(row(page, sym)).toContainText("Loading…");
  await h.shot(page, "watchboard-loading");

  // 5 s later YM's turn: refused; 5 s after that RTY's: its last price.
  await expect(row(page, "YM")).toContainText("Feed error", { timeout: 15_000 });
  await expect(row(page, "YM")).toContainText("No security definition has been found for the request");
  await expect(row(page, "RTY")).toContainText("2429.50", { timeout: 15_000 });
  await expect(row(page, "NQ")).toContainText("Loading…");
  await h.shot(page, "watchboard-rows");
});
