// The chart's live feeds in browser tests: a stored ES tick day in the fake core's
// cache database, the core's answers for a feed start, the pill's feed pick, and
// trade batches emitted as the core's stream events.
import type { APIRequestContext, BrowserContext, Page } from "@playwright/test";
import { tradingDayKey } from "../../frontend/analytics/exchangeTime";
import { isClosedHoliday } from "../../frontend/analytics/holidays";
import { rollSchedule, storeKeyOf, tradingDayStartMs } from "../../frontend/market/contracts";
import { expect, test, type Helpers } from "./fixtures";

const DAY = 86_400_000;
export const MIN = 60_000;

/** The last weekday before today's trading day. */
function previousDay(now: number): string {
  for (let back = 1; back < 6; back++) {
    const key = tradingDayKey(now - back * DAY);
    const wd = new Date(`${key}T12:00:00Z`).getUTCDay();
    if (wd !== 0 && wd !== 6 && key !== tradingDayKey(now)) return key;
  }
  throw new Error("no weekday found");
}

/** One stored ES tick day in the session's cache database, 30 minutes from 09:30 New York. */
export async function storeEsDay(request: APIRequestContext, session: string, now: number) {
  const day = previousDay(now);
  const seg = rollSchedule("ES", day, day).segments[0];
  const contract = storeKeyOf("ES", seg.contract);
  const open = tradingDayStartMs(day) + 17.5 * 60 * MIN;
  const sql = (query: string, values: unknown[] = []) =>
    request.post("/__e2e/sql", { data: { session, cmd: "plugin:sql|execute", args: { db: "x", query, values } } });
  let price = 6800;
  for (let i = 0; i < 30; i++) {
    const o = price;
    price += i % 3 === 0 ? 1.25 : -0.5;
    await sql("INSERT INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)", [
      contract,
      "tick-1m",
      open + i * MIN,
      o,
      Math.max(o, price) + 0.25,
      Math.min(o, price) - 0.25,
      price,
      100 + i,
    ]);
  }
  await sql(
    "INSERT INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ($1, $2, $3, $4, $5, $6, $7, 1)",
    [contract, "tick-1m", day, 30, 3435, open, open + 29 * MIN],
  );
  return { day, contract };
}

export function answers(extra: Record<string, unknown> = {}) {
  return {
    ib_direct_status: { connected: false },
    ib_feed_status: { feeds: [] },
    db_live_status: { running: true, connected: true, subs: [] },
    rth_live_status: { running: false },
    db_live_start: { running: true, connected: true, subs: [] },
    db_live_release: 1,
    rth_live_release: 0,
    "plugin:secret|get": "db-test-key",
    databento_fetch: { status: 200, body: '{"schema":{}}' },
    ...extra,
  };
}

export type Call = { cmd: string; args: Record<string, unknown> };
export const callsOf = (page: Page, cmd: string): Promise<Call[]> =>
  page.evaluate((c) => window.__vmFake.callsOf(c), cmd);

/** The arguments of the first call of cmd, once it has been made. */
export async function awaitCall(page: Page, cmd: string, index = 0): Promise<Record<string, unknown>> {
  await expect.poll(async () => (await callsOf(page, cmd)).length, { timeout: 15_000 }).toBeGreaterThan(index);
  return (await callsOf(page, cmd))[index].args;
}

export async function pickFeed(page: Page, name: RegExp) {
  await page.locator(".vm-pill:visible").first().click();
  await page.getByRole("menuitemradio", { name }).click();
}

export async function openDatabentoChart(h: Helpers, request: APIRequestContext, now = Date.now()) {
  const session = `db-${test.info().workerIndex}-${Date.now()}`;
  await storeEsDay(request, session, now);
  const page = await h.open("/", { fake: { label: "main", sql: session, answers: answers() } });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  await pickFeed(page, /Databento/);
  const start = await awaitCall(page, "db_live_start");
  await expect(page.locator(".vm-pill:visible").first()).toContainText("Databento");
  return { page, start };
}

export const trade = (tMs: number, price: number, s = 1) => ({ tMs, price, size: 3, s });

export interface Batch {
  storeKey: unknown;
  generation: unknown;
  trades: ReturnType<typeof trade>[];
}
export const emit = (page: Page, event: string, batch: Batch) =>
  page.evaluate(([e, b]) => window.__vmFake.emit(e, b), [event, batch] as const);

/**
 * 15:00 UTC (the regular session, New York time) of the latest weekday whose 15:00
 * has passed and on which the exchange opens.
 */
export function regularSessionTime(now: number): number {
  const day = 86_400_000;
  let t = Math.floor(now / day) * day + 15 * 3_600_000;
  const shut = (at: number) =>
    [0, 6].includes(new Date(at).getUTCDay()) || isClosedHoliday(new Date(at).toISOString().slice(0, 10));
  while (t > now || shut(t)) t -= day;
  return t;
}

/**
 * The page's clock starts at `regularSessionTime` and runs on from there, so bars
 * and trades made at the page's "now" fall in a trading session whatever the hour
 * the test runs (after 16:00 New York they open the next trading day, and from
 * Friday evening the market is shut). Answers the instant the clock starts at.
 */
export async function inRegularSession(context: BrowserContext): Promise<number> {
  const now = regularSessionTime(Date.now());
  await context.clock.install({ time: now });
  return now;
}
