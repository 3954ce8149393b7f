// The Notes tab of the read panel on its fixture page (the panel is not in the
// chart's dock yet): a note keeps a picture of the chart in IndexedDB, the
// picture reads back, a pruned picture leaves its note, and the Notes PDF is laid
// out as the trader expects: pictures in their colours, the "not available" line,
// WinAnsi text, and "Page n of m" under every page.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { darkest, pdfPageCount, pdfRaster, pdfText, pixelsNear, savePdfPages } from "../support/pdf";

const chart = { left: "#2a6fdb", right: "#f08c2a" };
const DAY_MS = 86_400_000;

async function openNotes(h: Helpers, query = "") {
  const page = await h.open(`/__fixtures/?case=crows-nest${query}`, { fake: false });
  await page.setViewportSize({ width: 372, height: 900 });
  await page.getByRole("tab", { name: "Notes" }).click();
  await page.getByRole("heading", { name: /^Notes · / }).waitFor();
  return page;
}

async function addNote(page: Page, text: string) {
  const before = await page.locator(".journal-entry").count();
  await page.getByPlaceholder("What did you see?").fill(text);
  await page.getByRole("button", { name: "Add" }).click();
  await expect(page.locator(".journal-entry")).toHaveCount(before + 1);
}

/** The stored pictures, read back in the page: key, size and the colours of both halves. */
function storedShots(page: Page) {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const r = indexedDB.open("vm-note-shots");
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const rows = await new Promise<{ key: string; symbol: string; at: number; blob: Blob }[]>((resolve) => {
      const r = db.transaction("shots").objectStore("shots").getAll();
      r.onsuccess = () => resolve(r.result);
    });
    db.close();
    return Promise.all(
      rows.map(async (row) => {
        const bitmap = await createImageBitmap(row.blob);
        const c = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = c.getContext("2d")!;
        ctx.drawImage(bitmap, 0, 0);
        const at = (x: number) => [...ctx.getImageData(x, bitmap.height / 2, 1, 1).data.slice(0, 3)];
        return {
          key: row.key,
          symbol: row.symbol,
          type: row.blob.type,
          size: [bitmap.width, bitmap.height],
          left: at(bitmap.width * 0.25),
          right: at(bitmap.width * 0.75),
        };
      }),
    );
  });
}

/** What the fixture page offers the test. */
type NestPage = { __nest: { prune(nowMs: number): Promise<number>; copies: string[] } };

const near = (rgb: number[], hex: string) =>
  [1, 3, 5].every((i, k) => Math.abs(rgb[k] - parseInt(hex.slice(i, i + 2), 16)) <= 24);

test("a note keeps the chart's picture, a pruned one leaves its note, and the PDF shows both", async ({ h }) => {
  const page = await openNotes(h);
  await page.getByLabel("Snapshot chart").check();
  await addNote(page, "Sold the VAH → flat by 10:30\u202fAM");
  const card = page.locator(".journal-entry").first();
  await expect(card.getByTitle("A chart snapshot is saved with this note")).toBeVisible();

  const [first] = await storedShots(page);
  assert.match(first.key, /^s:\d+:\d+$/);
  assert.equal(first.symbol, "ES");
  assert.equal(first.type, "image/jpeg");
  assert.deepEqual(first.size, [800, 300]);
  assert.ok(near(first.left, chart.left) && near(first.right, chart.right), JSON.stringify(first));

  // A chart starting 31 days on clears the picture; the note stays and keeps its mark.
  const pruned = await page.evaluate(
    (at) => (window as unknown as NestPage).__nest.prune(at),
    Date.now() + 31 * DAY_MS,
  );
  assert.equal(pruned, 1);
  assert.deepEqual(await storedShots(page), []);
  await addNote(page, "Held the POC");
  assert.equal((await storedShots(page)).length, 1);
  await h.shot(page, "notes-tab");

  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Download PDF" }).click();
  const file = await download;
  assert.match(file.suggestedFilename(), /^Notes ES \d{1,2}-\d{1,2}-\d\d\.pdf$/);
  await page.getByText("Notes saved to Downloads").waitFor();
  const pdf = await file.path();

  const text = pdfText(pdf);
  assert.match(text, /Sold the VAH -> flat by 10:30 AM/);
  assert.ok(!text.includes("\u202f") && !text.includes("→"));
  assert.equal(text.match(/\(snapshot not available: snapshots are kept for 30 days\)/g)?.length, 1);
  assert.match(text, /Page 1 of 1/);
  assert.match(text, /Vellamont \| Tolvane Traders/);
  // The older note comes first, its missing picture before the newer note's picture.
  assert.ok(text.indexOf("Sold the VAH") < text.indexOf("Held the POC"));

  const raster = pdfRaster(pdf, 1);
  assert.deepEqual([raster.width, raster.height], [792, 612]);
  assert.ok(darkest(raster, { x: 40, y: 26, w: 50, h: 14 }) < 60, "the title is dark");
  // 800 x 300 pixels drawn 712 points wide: each half covers about 356 x 267 points.
  assert.ok(pixelsNear(raster, chart.left) > 50_000, "the picture's blue half");
  assert.ok(pixelsNear(raster, chart.right) > 50_000, "the picture's orange half");
  savePdfPages(pdf, "notes-pdf");
});

test("twelve one-line notes break after the eleventh, the last page reading Page 2 of 2", async ({ h }) => {
  const page = await openNotes(h, "&compass=none");
  for (let i = 1; i <= 12; i++) await addNote(page, `Line ${String(i).padStart(2, "0")}`);
  await expect(page.getByText("12 entries")).toBeVisible();
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Download PDF" }).click();
  const pdf = await (await download).path();
  assert.equal(pdfPageCount(pdf), 2);
  const one = pdfText(pdf, 1);
  const two = pdfText(pdf, 2);
  assert.match(one, /Line 11/);
  assert.ok(!one.includes("Line 12"));
  assert.match(one, /Page 1 of 2/);
  assert.match(two, /Line 12/);
  assert.match(two, /Page 2 of 2/);
  savePdfPages(pdf, "notes-pdf-two-pages");
});

test("Copy day falls back to the copy command without a clipboard", async ({ h }) => {
  const page = await openNotes(h, "&clipboard=none");
  await addNote(page, "Copied by the command");
  await page.getByRole("button", { name: "Copy day" }).click();
  await page.getByText("Notes copied").waitFor();
  const copies = await page.evaluate(() => (window as unknown as NestPage).__nest.copies);
  assert.match(
    copies.at(-1) ?? "",
    /^NOTES · ES · \d+\/\d+\/\d\d\n.* · Copied by the command\n\nVellamont · Tolvane Traders$/,
  );
});
