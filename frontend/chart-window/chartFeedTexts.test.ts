import { describe, expect, it } from "vitest";
import {
  feedbackFeedStatus,
  resolveTickerSymbol,
  rithmicStatusOf,
  signalChipTone,
  tickerResolveError,
} from "./chartFeedTexts";

const now = Date.UTC(2026, 5, 17, 18);

describe("the ticker a typed text resolves to", () => {
  it.each([
    ["a root in lower case", " es ", "ES"],
    ["empty text", "  ", ""],
    ["a text that does not resolve", "zzzz", "ZZZZ"],
  ])("%s", (_name, text, symbol) => {
    expect(resolveTickerSymbol(text, now)).toBe(symbol);
  });

  it("tells the resolver's reason for a stock ticker and nothing for a future or empty text", () => {
    expect(tickerResolveError("zzzz", now)).toBe(
      'Vellamont charts futures only. "ZZZZ" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.',
    );
    expect(tickerResolveError("es", now)).toBeNull();
    expect(tickerResolveError("", now)).toBeNull();
  });
});

describe("rithmicStatusOf", () => {
  it("fills every field of an empty or odd answer", () => {
    for (const answer of [null, "x", [], {}]) {
      expect(rithmicStatusOf(answer)).toEqual({
        running: false,
        connected: false,
        loggedIn: false,
        systemName: "",
        forcedLogout: false,
        lastError: null,
        lastTradeMs: 0,
        subs: [],
      });
    }
  });

  it("takes flags only when exactly true, and each subscription with its defaults", () => {
    const status = rithmicStatusOf({
      running: true,
      connected: "yes",
      loggedIn: 1,
      systemName: "Test",
      lastError: "gone",
      lastTradeMs: Number.NaN,
      subs: [{ symbol: "ESM6", subscribed: true, lastTradeMs: 5 }, "junk", { rejected: "no permission" }],
    });
    expect(status).toMatchObject({ running: true, connected: false, loggedIn: false, lastError: "gone" });
    expect(status.lastTradeMs).toBe(0);
    expect(status.subs).toEqual([
      { symbol: "ESM6", storeKey: "", subscribed: true, rejected: null, lastTradeMs: 5 },
      { symbol: "", storeKey: "", subscribed: false, rejected: "no permission", lastTradeMs: 0 },
    ]);
  });
});

describe("signal chips", () => {
  it.each([
    ["up", "var(--color-kelp)", "color-mix(in srgb, var(--color-kelp) 40%, transparent)"],
    ["down", "var(--color-blood)", "color-mix(in srgb, var(--color-blood) 40%, transparent)"],
    ["warn", "var(--color-gold)", "color-mix(in srgb, var(--color-gold) 40%, transparent)"],
    ["live", "var(--color-fog)", "color-mix(in srgb, var(--color-fog) 50%, transparent)"],
    ["neutral", "var(--color-mist)", "var(--color-swell)"],
  ])("%s", (tone, color, borderColor) => {
    expect(signalChipTone(tone)).toEqual({ color, borderColor });
  });
});

describe("the feed line of a feedback report", () => {
  it.each([
    [
      { live: true, health: "stale", lastError: "2104 market data farm lost" },
      "ib",
      "stale (2104 market data farm lost)",
    ],
    [{ live: true, health: "live", lastError: null }, "ib", "live"],
    [{ live: false, health: "down", lastError: "refused" }, "csv", "csv"],
    [{ live: false, health: "down", lastError: null }, null, "none"],
  ] as const)("%o on %s reads %s", (ib, source, text) => {
    expect(feedbackFeedStatus(ib, source)).toBe(text);
  });
});
