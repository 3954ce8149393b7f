// Local-storage profiles the browser tests start pages with.
import type { BrowserContext } from "@playwright/test";

/**
 * The agreement is accepted on this computer before any page starts, and the user is a
 * returning one whose Databento feed connects at launch (no key is saved with the fake
 * core, so nothing connects): the main window goes straight to its charts.
 */
export async function straightToCharts(context: BrowserContext) {
  await context.addInitScript(() => {
    if (!localStorage.getItem("tp:eula2")) {
      localStorage.setItem("tp:eula2", JSON.stringify({ v: 1, data: { v: "1.0", at: 1 } }));
    }
    if (!localStorage.getItem("tp:feeds")) {
      localStorage.setItem("tp:feeds", JSON.stringify({ v: 1, data: { onboarded: true, auto: { databento: true } } }));
    }
  });
}
