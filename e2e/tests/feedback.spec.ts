// The feedback dialog: validation, the upload and its failures, the downloaded report.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import type { Page, Route } from "@playwright/test";
import { expect, test } from "../support/fixtures";

interface Posted {
  fields: Record<string, string>;
  token: string | undefined;
}

// Each multipart part's name and text ("file" holds the report).
function parts(body: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const m of body.matchAll(
    /name="([^"]+)"(?:; filename="[^"]*")?\r\n(?:Content-Type: [^\r]*\r\n)?\r\n([\s\S]*?)\r\n--/g,
  )) {
    out[m[1]] = m[2];
  }
  return out;
}

async function catchReports(page: Page, answer: (route: Route) => Promise<void>): Promise<Posted[]> {
  const posted: Posted[] = [];
  await page.route("**/__e2e/feedback", async (route) => {
    const req = route.request();
    posted.push({
      fields: parts(req.postDataBuffer()?.toString("utf8") ?? ""),
      token: (await req.allHeaders())["x-vm-beta"],
    });
    await answer(route);
  });
  return posted;
}

const ok = (route: Route) => route.fulfill({ status: 200, body: "" });
const send = (page: Page) => page.getByRole("button", { name: "Send to Tolvane Traders" }).click();
const toast = (page: Page, text: string) => page.locator(".vm-toast", { hasText: text });

test("the form validates in order and a Praise without a note is sent", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=feedback", { fake: false });
  const posted = await catchReports(page, ok);
  const dialog = page.getByRole("dialog", { name: "Send feedback" });
  await dialog.waitFor();
  await expect(page.getByAltText("Chart snapshot preview")).toBeVisible();

  await send(page);
  await toast(page, "Please describe the issue before sending.").waitFor();
  await expect(page.getByLabel("Note")).toBeFocused();
  await dialog.getByText("Add a short description so we can act on it.").waitFor();

  await page.getByRole("button", { name: "Question", exact: true }).click();
  await page.getByLabel("Note").fill("Where does the initial balance end on a half day?");
  await page.getByLabel("Reply email").fill("trader@host");
  await send(page);
  await toast(page, "Add a reply email so we can answer your question.").waitFor();
  await expect(page.getByLabel("Reply email")).toBeFocused();
  await dialog.getByText("Add your email so we can reply to your question.").waitFor();
  await page.getByLabel("Reply email").fill("trader@host.example");
  await expect(dialog.getByText("Add your email so we can reply to your question.")).toHaveCount(0);
  await dialog
    .getByText(/^The report is one HTML file: your note, your email, diagnostics, and the chart image\./)
    .waitFor();
  await h.shot(page, "feedback-dialog");
  assert.equal(posted.length, 0);

  await page.getByRole("button", { name: "Praise", exact: true }).click();
  await page.getByLabel("Note").fill("");
  await page.getByLabel("Reply email").fill("");
  await send(page);
  await page.getByRole("dialog", { name: "Feedback sent" }).waitFor();
  await page.getByText("Sent to Tolvane Traders. Thank you.").waitFor();
  await page.getByText(/^Anything urgent, or if you want a reply, email .+\.$/).waitFor();
  await h.shot(page, "feedback-sent");
  assert.equal(posted.length, 1);
  assert.deepEqual(Object.keys(posted[0].fields), ["category", "note", "context", "file"]);
  assert.equal(posted[0].fields.category, "Praise");
  assert.equal(posted[0].fields.note, "");
  assert.equal(posted[0].fields.context, "v0.2.9 · ESZ6 (multi)");
  assert.match(posted[0].fields.file, /<pre>\(none\)<\/pre>/);
  assert.match(posted[0].fields.file, /<img src="data:image\/png;base64,/);
  assert.equal(posted[0].token, undefined);

  // Closing clears the sent state; the next opening takes a new snapshot.
  await page.getByRole("button", { name: "Done" }).click();
  await expect(page.getByTestId("captures")).toHaveText("1");
  await page.getByRole("button", { name: "Open feedback" }).click();
  await page.getByRole("dialog", { name: "Send feedback" }).waitFor();
  await expect(page.getByTestId("captures")).toHaveText("2");
  await expect(page.getByRole("button", { name: "Praise", exact: true })).toHaveAttribute("aria-pressed", "true");
});

test("a long note is uploaded cut while the report keeps it whole; the token goes along", async ({ h }) => {
  const token = "0123456789abcdef0123456789abcdef";
  const page = await h.open(`/__fixtures/?case=feedback&token=${token}`, { fake: false });
  const posted = await catchReports(page, ok);
  const note = "The naked POC line jumps when the session rolls. ".repeat(41).slice(0, 2_000);
  await page.getByLabel("Note").fill(note);
  await page.getByLabel("Reply email").fill("me@host.example");
  await send(page);
  await page.getByRole("dialog", { name: "Feedback sent" }).waitFor();
  await page
    .getByText("If this needs a follow-up, we will reply to me@host.example. Anything urgent: ", { exact: false })
    .waitFor();
  const { fields } = posted[0];
  const expected = `Reply to: me@host.example\n\n${note}`.slice(0, 1_500);
  assert.equal(fields.note.replace(/\r\n/g, "\n"), expected);
  assert.ok(fields.file.includes(`<pre>${note}</pre>`));
  assert.equal(posted[0].token, token);
});

test("a refused or failed upload says why and keeps the note", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=feedback", { fake: false });
  const answers: ((route: Route) => Promise<void>)[] = [
    (r) => r.fulfill({ status: 403, body: "" }),
    (r) => r.fulfill({ status: 500, body: "" }),
    (r) => r.abort("internetdisconnected"),
  ];
  await catchReports(page, (route) => answers.shift()!(route));
  await page.getByLabel("Note").fill("The grid froze after the roll.");
  for (const reason of [
    "the sender could not be verified",
    "the channel returned 500",
    "network blocked or unreachable",
  ]) {
    await send(page);
    await toast(page, `Send failed (${reason}). Use Download and attach the file instead.`).waitFor();
    await expect(page.getByRole("button", { name: "Send to Tolvane Traders" })).toBeEnabled();
  }
  await expect(page.getByLabel("Note")).toHaveValue("The grid froze after the roll.");
});

test("the downloaded report shows markup as text and carries the minute in its name", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=feedback", { fake: false });
  await page.getByLabel("Note").fill("The label shows <b>bold</b> & more");
  await page.getByLabel("Diagnostics").uncheck();
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Download report" }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^vellamont-feedback-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.html$/);
  const html = readFileSync(await download.path(), "utf8");
  assert.ok(html.includes("<pre>The label shows &lt;b&gt;bold&lt;/b&gt; &amp; more</pre>"));
  assert.ok(!html.includes("Diagnostics"));
  await toast(page, "Feedback report downloaded. Send the file to Tolvane Traders.").waitFor();
  await expect(page.getByRole("dialog")).toHaveCount(0);

  // The report opened as a page renders the note as text.
  const report = await h.open("/__fixtures/", { fake: false });
  await report.setContent(html);
  await expect(report.locator("pre").first()).toHaveText("The label shows <b>bold</b> & more");
  assert.equal(await report.locator("b").count(), 0);
});
