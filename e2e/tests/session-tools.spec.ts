// The chart window's small session tools in a real browser: the crosshair shared
// between pages over the real BroadcastChannel, the cumulative profiles' settings
// panels driven by keyboard and mouse, and the loading notice at its stages.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";

const chart = (h: Helpers, query: string) => h.open(`/__fixtures/?case=crosshair&${query}`, { fake: false });

/** Moves the pointer to a fraction of the strip's height from its top (the strip's high). */
async function pointAt(page: Page, fromTop: number) {
  const box = (await page.getByTestId("strip").boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height * fromTop);
}

test("two charts share the crosshair: the same symbol at its price, another at its place in range, cleared after 4 s", async ({
  h,
}) => {
  const es = await chart(h, "ticker=ES&low=5000&high=5100");
  // NQ's strip reaches 10 % above its latest range.
  const nq = await chart(h, "ticker=NQ&low=18000&high=18200&top=18220");
  const es2 = await chart(h, "ticker=ES&low=4900&high=5200");
  await pointAt(es, 0.4); // 5060: 60 % of ES's range
  await expect(nq.getByTestId("line")).toHaveText("ES at 60% of its range");
  await expect(nq.getByTestId("line")).toHaveAttribute("data-price", "18120");
  await expect(es2.getByTestId("line")).toHaveText("ES 5060.00");
  // The sender draws no line of its own.
  await expect(es.getByTestId("line")).toHaveCount(0);

  // A price above the sender's range.
  await nq.bringToFront();
  await pointAt(nq, 0.01);
  await expect(es.getByTestId("line")).toHaveText("NQ above its range");
  await expect(es2.getByTestId("line")).toHaveText("NQ above its range");
  await nq.mouse.move(600, 600);
  await expect(es.getByTestId("line")).toHaveCount(0);
  await es.bringToFront();

  // The pointer leaving the sender clears the line everywhere.
  await pointAt(es, 0.5);
  await expect(nq.getByTestId("line")).toHaveText("ES at 50% of its range");
  await es.mouse.move(600, 600);
  await expect(nq.getByTestId("line")).toHaveCount(0);
  await expect(es2.getByTestId("line")).toHaveCount(0);

  // A crosshair nobody moves any more is cleared 4 s after it was sent (checked every second): still
  // shown well inside those 4 s, gone within the next few.
  await pointAt(es, 0.25);
  await nq.getByTestId("line").filter({ hasText: "ES at 75% of its range" }).waitFor();
  const seen = Date.now();
  await nq.waitForTimeout(2500);
  await expect(nq.getByTestId("line")).toHaveCount(1);
  await expect(nq.getByTestId("line")).toHaveCount(0, { timeout: 5000 });
  assert.ok(Date.now() - seen >= 2500);
});

const state = async (page: Page) => JSON.parse((await page.getByTestId("state").textContent()) ?? "{}");

test("the composite settings panels by keyboard and mouse", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=composite-settings", { fake: false });
  const first = page.getByRole("region", { name: "Cumulative", exact: true });
  const second = page.getByRole("region", { name: "Second cumulative" });

  // Days: entries are floored and at least 1; the field shows the kept number once left.
  const days = first.getByLabel("Days to load");
  await days.focus();
  await page.keyboard.press("ControlOrMeta+a");
  await page.keyboard.type("2.7");
  assert.equal((await state(page)).first.days, 2);
  await page.keyboard.press("Tab");
  await expect(days).toHaveValue("2");
  await days.fill("0");
  assert.equal((await state(page)).first.days, 1);

  // Sliders step by keyboard in percent and store fractions.
  const width = page.getByRole("slider", { name: "Cumulative width percent", exact: true });
  await expect(width).toHaveValue("13");
  await width.focus();
  await page.keyboard.press("ArrowRight");
  assert.equal((await state(page)).first.widthPct, 0.14);
  await page.keyboard.press("End");
  assert.equal((await state(page)).first.widthPct, 0.4);
  const opacity = page.getByRole("slider", { name: "Cumulative opacity percent", exact: true });
  await opacity.focus();
  await page.keyboard.press("ArrowLeft");
  assert.equal((await state(page)).first.opacity, 0.95);
  await page.keyboard.press("Home");
  assert.equal((await state(page)).first.opacity, 0.1);

  // The date range by keyboard: its fields show the loaded days' ends until a date is chosen.
  await first.getByRole("switch", { name: "Use date range" }).focus();
  await page.keyboard.press("Space");
  await expect(first.getByLabel("Days to load")).toHaveCount(0);
  const start = page.getByLabel("Cumulative start date", { exact: true });
  const end = page.getByLabel("Cumulative end date", { exact: true });
  await expect(start).toHaveValue("2025-06-02");
  await expect(end).toHaveValue("2026-01-06");
  await expect(start).toHaveAttribute("min", "2025-06-02");
  await expect(end).toHaveAttribute("max", "2026-01-06");
  await start.fill("2025-09-01");
  assert.equal((await state(page)).first.startDate, "2025-09-01");
  assert.equal((await state(page)).first.rangeMode, true);

  // The colours by mouse, through the chart's colour picker.
  await first.getByRole("button", { name: "Choose far color (bar tips)" }).click();
  await page.getByRole("dialog", { name: "Colors" }).getByRole("button", { name: "#808080" }).first().click();
  await expect.poll(async () => (await state(page)).first.farColor).toBe("#808080");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "Colors" })).toHaveCount(0);
  assert.deepEqual([(await state(page)).first.nearColor, (await state(page)).first.farColor], ["#e8b04b", "#808080"]);

  // Volume from sets by mouse: only enabled sets are listed; the first untick starts from all of them.
  await expect(first.getByRole("checkbox")).toHaveCount(2);
  await expect(first.getByText("European")).toHaveCount(0);
  await first.getByText("Overnight", { exact: true }).click();
  assert.deepEqual((await state(page)).first.fromSets, ["rth"]);
  await expect(first.getByRole("checkbox", { name: "Overnight" })).not.toBeChecked();
  await expect(first.getByRole("checkbox", { name: "RTH" })).toBeChecked();
  await first.getByRole("checkbox", { name: "Overnight" }).click();
  assert.deepEqual((await state(page)).first.fromSets, ["rth", "on"]);

  // The value area and the low-volume filter open their own fields.
  await expect(first.getByText("VA coverage")).toHaveCount(0);
  await first.getByRole("switch", { name: "Show value area" }).click();
  const coverage = page.getByRole("slider", { name: "Cumulative value area percent", exact: true });
  await expect(coverage).toHaveValue("70");
  const box = (await coverage.boundingBox())!;
  await page.mouse.click(box.x + 1, box.y + box.height / 2);
  assert.equal((await state(page)).first.vaPercent, 0.3);
  await first.getByRole("switch", { name: "Filter low volume" }).click();
  await first.getByLabel("Threshold").fill("12.6");
  assert.equal((await state(page)).first.volThreshold, 13);

  // The second panel docks opposite the first and carries no notes.
  await expect(second.getByText("Right (opposite of first)")).toBeVisible();
  await first.getByRole("button", { name: "Right" }).click();
  await expect(second.getByText("Left (opposite of first)")).toBeVisible();
  await expect(first.getByText("All checked = full 24-hour volume.", { exact: false })).toBeVisible();
  await expect(first.getByText("Sums the volume you have loaded", { exact: false })).toBeVisible();
  await expect(second.getByText("All checked", { exact: false })).toHaveCount(0);
  await expect(second.getByText("Sums the volume", { exact: false })).toHaveCount(0);
  // Nothing the first panel did reached the second.
  assert.equal((await state(page)).second.days, 390);
  await h.shot(page, "composite-settings");

  const none = await h.open("/__fixtures/?case=composite-settings&sets=none", { fake: false });
  await expect(none.getByText("No profile sets enabled.")).toHaveCount(2);
  await expect(none.getByText("All checked", { exact: false })).toHaveCount(0);
});

const toast = (page: Page) => page.getByRole("status");

test("the loading notice at its stages, letting the chart under it take the pointer", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=loading-toast", { fake: false });
  await expect(toast(page)).toHaveAttribute("aria-live", "polite");
  const stages: [string, string][] = [
    ["check", "Checking for new days (free)..."],
    ["update", "Updating stored days: 4 of 9..."],
    ["load", "Loading your stored days..."],
    ["catchup", "Catching up to live..."],
    ["ib", "Connecting to IB Gateway and loading the last 10 days..."],
    ["history", "ES history: 12 of 40 days, about 4 min left"],
  ];
  for (const [stage, text] of stages) {
    await page.getByRole("button", { name: `stage ${stage}` }).click();
    await expect(toast(page)).toContainText("Loading the skiff before ye set sail...");
    await expect(toast(page)).toContainText(text);
    await expect(toast(page).getByRole("button", { name: "Stop" })).toHaveCount(stage === "history" ? 1 : 0);
  }
  await expect(page.getByRole("button", { name: "Hide loading banner" })).toHaveAttribute(
    "title",
    "Hide this and use your charts",
  );

  // A click on the banner's text reaches the chart; its buttons keep theirs.
  const text = (await toast(page).getByText("ES history", { exact: false }).boundingBox())!;
  await page.mouse.click(text.x + text.width / 2, text.y + text.height / 2);
  await toast(page).getByRole("button", { name: "Stop" }).click();
  await expect(page.getByTestId("events")).toHaveText("chart,stop");

  // The hourglass: 3.3 s a cycle; sand drains for 78 % of it, the stream shows between, then half a turn.
  const frames = await page.evaluate(() => {
    const svg = document.querySelector(".vm-hourglass")!;
    const anims = [svg, ...svg.querySelectorAll("*")].flatMap((el) => el.getAnimations());
    const at = (q: number) => {
      for (const a of anims) {
        a.pause();
        a.currentTime = q * 3300;
      }
      const top = getComputedStyle(svg.querySelector(".vm-hourglass-top")!).transform;
      const bottom = getComputedStyle(svg.querySelector(".vm-hourglass-bottom")!).transform;
      const stream = Number(getComputedStyle(svg.querySelector(".vm-hourglass-stream")!).opacity);
      const turn = new DOMMatrix(getComputedStyle(svg).transform);
      const scale = (t: string) => new DOMMatrix(t).d;
      return {
        top: scale(top),
        bottom: scale(bottom),
        stream,
        degrees: Math.round((Math.atan2(turn.b, turn.a) * 180) / Math.PI),
      };
    };
    const out = {
      durations: [...new Set(anims.map((a) => (a.effect as KeyframeEffect).getTiming().duration))],
      iterations: [...new Set(anims.map((a) => (a.effect as KeyframeEffect).getTiming().iterations))],
      count: anims.length,
      start: at(0),
      early: at(0.05),
      mid: at(0.39),
      flowing: at(0.5),
      drained: at(0.78),
      turning: at(0.89),
    };
    at(0.45); // the still left for the screenshot: sand running
    return out;
  });
  assert.deepEqual(frames.durations, [3300]);
  assert.deepEqual(frames.iterations, [Infinity]);
  assert.equal(frames.count, 4);
  const near = (a: number, b: number) => assert.ok(Math.abs(a - b) < 0.02, `${a} vs ${b}`);
  near(frames.start.top, 1);
  near(frames.start.bottom, 0.02);
  assert.equal(frames.early.stream, 0);
  near(frames.mid.top, 0.51);
  near(frames.mid.bottom, 0.51);
  near(frames.flowing.stream, 0.9);
  near(frames.drained.top, 0.02);
  near(frames.drained.bottom, 1);
  assert.equal(frames.drained.stream, 0);
  assert.equal(frames.flowing.degrees, 0);
  assert.equal(frames.turning.degrees, 90);
  await h.shot(page, "loading-notice");

  // The IB Gateway notice: a gold dot instead of the hourglass, its own action and dismiss label.
  await page.getByRole("button", { name: "stage notice" }).click();
  await expect(toast(page)).toContainText("IB Gateway");
  await expect(toast(page)).toContainText("IB Gateway did not answer on 127.0.0.1:4002. Is it running?");
  await expect(page.locator(".vm-hourglass")).toHaveCount(0);
  await toast(page).getByRole("button", { name: "Retry" }).click();
  await h.shot(page, "loading-notice-ib");
  await page.getByRole("button", { name: "Hide connection banner" }).click();
  await expect(toast(page)).toHaveCount(0);
  await expect(page.getByTestId("events")).toHaveText("chart,stop,retry,dismiss");
});
