// Opening extra windows through the shell (the fake core's window list).
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

test("extra windows take the free labels, leave their boot record first, and stop at four", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=windows", { fake: { label: "main", windows: ["chart-2", "chart-4"] } });
  await page.getByText("windows").waitFor();
  const results = await page.evaluate(async () => {
    const seen: [string, string | null][] = [];
    window.__vmFake.answer("plugin:webview|create_webview_window", (args: { options: { label: string } }) => {
      const label = args.options.label;
      seen.push([label, localStorage.getItem(`tp:boot:${label}`)]);
      window.__vmFake.windows.add(label);
      return null;
    });
    const open = window.__harness.openChartWindow;
    const labels = [
      await open(undefined, { root: "es", fillDays: 5, source: "ib" }),
      await open("chart-4"),
      await open(),
      await open(),
      await open("chart-9"),
    ];
    return { labels, seen };
  });
  assert.deepEqual(results.labels, ["chart-3", "chart-4", "chart-5", null, null]);
  assert.equal(results.seen.length, 2);
  assert.equal(results.seen[0][0], "chart-3");
  assert.deepEqual(JSON.parse(results.seen[0][1]!), {
    root: "ES",
    fillDays: 5,
    at: JSON.parse(results.seen[0][1]!).at,
    source: "ib",
  });
  assert.deepEqual(results.seen[1], ["chart-5", null]);
});
