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
