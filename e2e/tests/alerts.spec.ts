// Alerts in a real browser: a fired price alert's toast, journal entry and unseen
// count; a level file's markup shown as text; and the alert tones rendered offline
// with Chromium's Web Audio, read back window by window.
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

const alertsPage = "/__fixtures/?case=alerts";

test("a price alert swept by the close fires with its toast, journal entry and unseen count", async ({ h }) => {
  const page = await h.open(alertsPage, { fake: { label: "main" } });
  await page.getByLabel("Alert price").fill("4500.1");
  await page.getByText("Add alert", { exact: true }).click();
  await page.getByText("Alert set at 4500.00").waitFor();
  await page.getByText("Sweep 4498–4499, close 4500").click();
  await page.getByText("Alert: ES touched 4500.00").waitFor();
  const entry = page.getByTestId("journal-entry");
  await entry.getByText("Alert fired: ES touched 4500.00").waitFor();
  assert.match((await entry.textContent()) ?? "", /Compass: long edge, short extended/);
  assert.equal(await page.getByTestId("unseen").textContent(), "Unseen fires today: 1");
  assert.equal(await page.getByTestId("alerts").textContent(), "Alert 4500.00 · fired");
  // A second sweep across the same price does not fire again.
  await page.getByText("Sweep 4498–4499, close 4500").click();
  assert.equal(await entry.count(), 1);
  await h.shot(page, "alert-fired");
});

test("a level file's label and note holding markup show as plain text", async ({ h }) => {
  const page = await h.open(alertsPage, { fake: { label: "main" } });
  await page.getByText("Import level file").click();
  await page.getByText("Imported 1 level").waitFor();
  const label = page.getByTestId("level-label");
  assert.equal(await label.textContent(), '<img src=x onerror="window.__markupRan=1">Bold <b>line</b>');
  assert.equal(await page.getByTestId("level-note").textContent(), "<script>window.__markupRan=2</script>");
  assert.equal(await page.locator('[data-testid="level-line"] img, [data-testid="level-line"] b').count(), 0);
  assert.equal(await page.evaluate(() => (window as { __markupRan?: number }).__markupRan), undefined);
});

test("'chime' rendered offline sounds 784, 1047 and 1319 Hz in turn; 'none' is silent", async ({ h }) => {
  const page = await h.open(alertsPage, { fake: { label: "main" } });
  await page.getByText("Add alert", { exact: true }).waitFor();
  const render = (id: string) =>
    page.evaluate(
      (tone) =>
        (window as { __renderTone?: (id: string) => Promise<{ at: number; hz: number; rms: number }[]> }).__renderTone!(
          tone,
        ),
      id,
    );

  const chime = await render("chime");
  const loud = chime.filter((w) => w.rms > 0.02);
  // Collapse successive windows of one note into one entry.
  const notes: number[] = [];
  for (const w of loud) if (notes.length === 0 || Math.abs(notes[notes.length - 1] - w.hz) > 30) notes.push(w.hz);
  assert.equal(notes.length, 3, `notes heard: ${JSON.stringify(loud)}`);
  [784, 1047, 1319].forEach((hz, i) =>
    assert.ok(Math.abs(notes[i] - hz) <= 8, `note ${i + 1}: ${notes[i]} Hz, want ${hz}`),
  );
  // Each note sits in its own slot of 0.12 s plus the 0.04 s gap.
  for (const w of loud) {
    const slot = Math.floor((w.at + 0.02 - 0.005) / 0.16);
    assert.ok(Math.abs(w.hz - [784, 1047, 1319][slot]) <= 8, `window at ${w.at}s: ${w.hz} Hz`);
  }

  const none = await render("none");
  assert.ok(none.length > 0);
  assert.ok(
    none.every((w) => w.rms === 0),
    "'none' made a sound",
  );
});
