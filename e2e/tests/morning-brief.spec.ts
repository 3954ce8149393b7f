// The Morning Brief in the program's page: the header button opens it over the
// sample sessions, Copy puts its text on the clipboard, Save PDF saves one PDF per
// press (a second press while it builds does nothing), and the PDF reads back as
// laid out. jsPDF stays out of the start: it is fetched on the first PDF.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { root } from "../support/env";
import { darkest, pdfPageCount, pdfRaster, pdfText, savePdfPages } from "../support/pdf";
import { straightToCharts } from "../support/profiles";

/** Counts the PDFs the page hands to the browser (the anchor clicks of its downloads). */
async function countPdfDownloads(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __pdfs: number };
    w.__pdfs = 0;
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
      if (this.download.endsWith(".pdf")) w.__pdfs++;
      return click.call(this);
    };
  });
  return () => page.evaluate(() => (window as unknown as { __pdfs: number }).__pdfs);
}

test("the header's Morning Brief opens the brief, copies it and saves its PDF", async ({ h, context }) => {
  await straightToCharts(context);
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const fetched: string[] = [];
  context.on("request", (r) => fetched.push(r.url()));
  const page = await h.open("/", { fake: { label: "main" } });
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.locator("[data-header-stats]").first().waitFor();
  const jsPdfFetched = () => fetched.some((u) => /\/assets\/jspdf[^/]*\.js$/.test(u));

  await page.getByRole("button", { name: "Morning Brief" }).click();
  const dialog = page.getByRole("dialog", { name: "Morning Brief" });
  await dialog.getByRole("heading", { name: "ES (sample) · Morning Brief" }).waitFor();
  await expect(dialog.getByText(/^Reads [A-Z][a-z]{2} \d{1,2} · generated /)).toBeVisible();
  for (const title of ["Yesterday's auction", "Balance area", "Untested levels (magnets)", "What history says"]) {
    await expect(dialog.locator(".vm-brief-section-title", { hasText: title })).toBeVisible();
  }
  // The if/then rows can be armed as the chart's next plan.
  assert.ok((await dialog.getByRole("button", { name: "Arm" }).count()) > 0, "no row carries an Arm button");
  await h.shot(page, "morning-brief");

  await dialog.getByRole("button", { name: "Copy brief" }).click();
  await dialog.getByRole("button", { name: "Copied" }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /^MORNING BRIEF · ES \(sample\) · .+\n\nYESTERDAY'S AUCTION \(/);
  assert.match(copied, /\nCharted with Vellamont · Tolvane Traders$/);

  assert.equal(jsPdfFetched(), false, "jsPDF was loaded before the first PDF");
  const pdfs = await countPdfDownloads(page);
  const download = page.waitForEvent("download");
  // Two presses in one go: the second comes while the first is building.
  await dialog.getByRole("button", { name: "Save PDF" }).evaluate((b: HTMLButtonElement) => {
    b.click();
    b.click();
  });
  await dialog.getByRole("button", { name: "Saved" }).waitFor();
  const file = await download;
  assert.match(file.suggestedFilename(), /^Morning Brief ES \(sample\) [A-Z][a-z]{2} \d{1,2}\.pdf$/);
  assert.ok(jsPdfFetched(), "jsPDF was fetched for the PDF");

  const pdf = await file.path();
  const text = pdfText(pdf);
  assert.match(text, /Morning Brief/);
  assert.match(text, /YESTERDAY'S|Yesterday's auction/);
  assert.match(text, / -> /, "the arrows of the if/then rows are written ->");
  assert.ok(!text.includes("→"));
  assert.ok(!/Page \d+ of \d+/.test(text), "the brief has no page footer");
  const page1 = pdfRaster(pdf, 1);
  assert.deepEqual([page1.width, page1.height], [612, 792]);
  // The title's glyphs (18 pt, grey 20) sit just above the baseline at 48 pt.
  assert.ok(darkest(page1, { x: 48, y: 34, w: 120, h: 14 }) < 60, "the title is dark");
  assert.ok(darkest(page1, { x: 0, y: 0, w: 612, h: 30 }) > 250, "nothing is drawn above the title");
  const pages = savePdfPages(pdf, "morning-brief-pdf");
  assert.equal(pages.length, pdfPageCount(pdf));

  // A second save after closing and opening again: one more PDF, so the double press made one.
  await dialog.getByRole("button", { name: "Close" }).click();
  await page.getByRole("button", { name: "Morning Brief" }).click();
  await dialog.getByRole("button", { name: "Save PDF" }).click();
  await dialog.getByRole("button", { name: "Saved" }).waitFor();
  assert.equal(await pdfs(), 2);

  // Arming a row closes the brief and opens the chart's panel for the plan.
  await dialog.getByRole("button", { name: "Close" }).click();
  await page.getByRole("button", { name: /^Hide Zare’v Udiv/ }).click();
  await expect(page.getByRole("button", { name: /^Show Zare’v Udiv/ })).toBeVisible();
  await page.getByRole("button", { name: "Morning Brief" }).click();
  await dialog.getByRole("button", { name: "Arm" }).first().click();
  await expect(dialog).toBeHidden();
  await expect(page.getByRole("button", { name: /^Hide Zare’v Udiv/ })).toBeVisible();
});

test("jsPDF is a chunk of its own, outside the start scripts", async ({ h }) => {
  const html = readFileSync(path.join(root, "dist/index.html"), "utf8");
  const start = [...html.matchAll(/(?:src|href)="\/assets\/([^"]+\.js)"/g)].map((m) => m[1]);
  assert.ok(start.length > 0, "the page names its start scripts");
  for (const name of start) {
    const text = readFileSync(path.join(root, "dist/assets", name), "utf8");
    assert.ok(!text.includes("WinAnsiEncoding"), `${name} holds jsPDF`);
  }
  assert.equal(h.programScripts().filter((t) => t.includes("WinAnsiEncoding")).length, 1);
});
