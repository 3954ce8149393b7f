// The crash screen of a page that throws while rendering.
import assert from "node:assert/strict";
import type { Page, Request } from "@playwright/test";
import { expect, test } from "../support/fixtures";

interface Posted {
  fields: string[];
  token: string | undefined;
  body: string;
}

async function catchReports(page: Page, status = 200): Promise<Posted[]> {
  const posted: Posted[] = [];
  await page.route("**/__e2e/feedback", async (route) => {
    const req: Request = route.request();
    const body = req.postDataBuffer()?.toString("utf8") ?? "";
    const fields = [...body.matchAll(/; name="([^"]+)"/g)].map((m) => m[1]);
    posted.push({ fields, token: (await req.allHeaders())["x-vm-beta"], body });
    await route.fulfill({ status, body: "" });
  });
  return posted;
}

test("the crash screen copies diagnostics and sends a report", async ({ h, context }) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await h.open("/__fixtures/?case=crash", { fake: { label: "main" } });
  const posted = await catchReports(page);
  await page.getByText("Something broke on this screen.").waitFor();
  await page.getByText("TypeError: Cannot read properties of undefined (reading 'rows')").waitFor();
  assert.equal(await page.getByText("This keeps happening. Your settings may be the cause.").count(), 0);
  await h.shot(page, "crash-screen");

  await page.getByRole("button", { name: "Copy diagnostics" }).click();
  await page.getByRole("button", { name: "Copied" }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /^Vellamont diagnostics\ntime: .*\nkind: render crash \(crash screen shown\)\n/);
  assert.match(copied, /\ndesktop: yes\n/);

  await page.getByRole("button", { name: "Send to Tolvane Traders" }).click();
  await expect(page.getByRole("button", { name: "Sent" })).toBeDisabled();
  assert.equal(posted.length, 1);
  assert.deepEqual(posted[0].fields, ["category", "note", "context", "file"]);
  assert.equal(posted[0].token, undefined);
  assert.match(posted[0].body, /filename="crash.txt"/);
  assert.match(posted[0].body, /v0\.2\.9 · desktop · sent from crash screen/);
});

test("the token header goes with a report when it is set; a failed send can be retried", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=crash&token=0123456789abcdef0123456789abcdef", {
    fake: { label: "main" },
  });
  const posted = await catchReports(page, 503);
  await page.getByRole("button", { name: "Send to Tolvane Traders" }).click();
  await page.getByText("Send failed (offline?). Copy diagnostics still works.").waitFor();
  await page.getByRole("button", { name: "Retry send" }).click();
  await page.getByText("Send failed (offline?). Copy diagnostics still works.").waitFor();
  assert.deepEqual(
    posted.map((p) => p.token),
    ["0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"],
  );
});

test("a second crash in a row shows the streak block", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=crash", { fake: { label: "main" } });
  await page.getByText("Something broke on this screen.").waitFor();
  await page.getByRole("button", { name: "Reload" }).click();
  await page.getByText("This keeps happening. Your settings may be the cause.").waitFor();
  // No backup older than the streak: only the reset is offered.
  assert.equal(await page.getByRole("button", { name: "Restore last backup" }).count(), 0);
  await page.getByRole("button", { name: "Reset settings" }).click();
  await page.getByRole("button", { name: "Confirm reset" }).waitFor();
  await h.shot(page, "crash-streak");
  await page.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("button", { name: "Reset settings" }).waitFor();
});

test("after crashes in a row the crash screen restores the last backup and resets settings", async ({ h }) => {
  // Four page loads: the first crash, the second, the restore's reload and the reset's.
  test.slow();
  const page = await h.open("/__fixtures/?case=crash&backups=1", { fake: { label: "main" } });
  await page.getByText("Something broke on this screen.").waitFor();
  // The settings as a start before the crashes kept them, and the settings now.
  await page.evaluate(() => {
    const wrap = (data: unknown) => JSON.stringify({ v: 1, data });
    const first = JSON.parse(localStorage.getItem("tp:crashStreak")!).first as number;
    const earlier = {
      "tp:prefs": wrap({ themeName: "calm", showVwap: true, readingZoom: 1.25 }),
      "tp:workspaces": wrap([{ name: "Morning", state: {} }]),
    };
    window.__harness.backups.add(first - 3_600_000, JSON.stringify(earlier));
    window.__harness.backups.add(first + 1, JSON.stringify({ "tp:prefs": wrap({ themeName: "after" }) }));
    localStorage.setItem("tp:prefs", wrap({ themeName: "broken", showVwap: true, readingZoom: 1.5 }));
    localStorage.setItem("tp:prefs:chart-2", wrap({ lvnOn: true, readingZoom: 0.9 }));
    localStorage.setItem("tp:crashReports", wrap(false));
  });

  await page.getByRole("button", { name: "Reload" }).click();
  await page.getByText("This keeps happening. Your settings may be the cause.").waitFor();
  await page.getByRole("button", { name: "Restore last backup" }).waitFor();
  await page.getByRole("button", { name: "Reset settings" }).waitFor();
  await h.shot(page, "crash-restore-offer");

  await page.getByRole("button", { name: "Restore last backup" }).click();
  // The restore reloads the page, which breaks again: a third crash in a row.
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("tp:crashStreak")!).n === 3);
  await page.getByRole("button", { name: "Restore last backup" }).waitFor();
  const restored = await page.evaluate(() => ({
    prefs: JSON.parse(localStorage.getItem("tp:prefs")!).data,
    workspaces: JSON.parse(localStorage.getItem("tp:workspaces")!).data,
    other: localStorage.getItem("tp:prefs:chart-2"),
    rows: window.__harness.backups.rows().length,
  }));
  assert.deepEqual(restored.prefs, { themeName: "calm", showVwap: true, readingZoom: 1.25 });
  assert.deepEqual(restored.workspaces, [{ name: "Morning", state: {} }]);
  // A key the copy did not hold is left as it was; the present settings were copied first.
  assert.match(restored.other!, /"lvnOn":true/);
  assert.equal(restored.rows, 3);

  await page.getByRole("button", { name: "Reset settings" }).click();
  await page.getByRole("button", { name: "Confirm reset" }).click();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("tp:crashStreak")!).n === 4);
  await page.getByText("This keeps happening. Your settings may be the cause.").waitFor();
  const reset = await page.evaluate(() => ({
    main: JSON.parse(localStorage.getItem("tp:prefs")!).data,
    other: JSON.parse(localStorage.getItem("tp:prefs:chart-2")!).data,
    crashReports: localStorage.getItem("tp:crashReports"),
  }));
  for (const r of [reset.main, reset.other]) {
    assert.equal(r.showVwap, false);
    assert.equal(r.lvnOn, false);
    assert.equal(r.themeName, "dark");
  }
  assert.deepEqual([reset.main.readingZoom, reset.other.readingZoom], [1.25, 0.9]);
  assert.equal(reset.crashReports, null);
  await h.shot(page, "crash-after-reset");
});
