// IB Gateway's minute bars for the browser tests' fake core.
import type { Page } from "@playwright/test";

/** IB Gateway's answers: two days of minutes per root, a seeded walk from the root's price. */
export async function answerIbBars(page: Page) {
  await page.evaluate(() => {
    const base: Record<string, number> = { ES: 5000, NQ: 18000, YM: 39000, RTY: 2000, CL: 80, GC: 2300 };
    const minute = 60_000;
    const end = Math.floor(Date.now() / minute) * minute;
    window.__vmFake.answer("ib_bars", (args: { symbol: string; sinceMs: number }) => {
      const b = base[args.symbol] ?? 100;
      const step = b / 5000;
      let seed = args.symbol.charCodeAt(0) * 7919 + args.symbol.length;
      const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648 - 0.5;
      const bars = [];
      let p = b;
      for (let i = 2 * 24 * 60; i >= 0; i--) {
        const time = end - i * minute;
        const o = p;
        p = o + rand() * step * 2;
        if (time <= args.sinceMs) continue;
        const hi = Math.max(o, p) + Math.abs(rand()) * step;
        const lo = Math.min(o, p) - Math.abs(rand()) * step;
        bars.push({ time, open: o, high: hi, low: lo, close: p, volume: 100 + Math.round(Math.abs(rand()) * 400) });
      }
      return { status: "ok", bars };
    });
  });
}
