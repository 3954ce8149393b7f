import { describe, expect, it } from "vitest";
import type { CompleteDaySource } from "../../feeds/backfill";
import type { FeedId } from "../../market/contracts";
import { createChartPicker, loadHistoryReason, type ChartPick } from "./chart-picker-model";

const NOW = Date.UTC(2026, 2, 17, 15, 0);

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** A picker over a store with nothing in it and a Databento that answers each price when told. */
function picker(feeds: FeedId[], o: { stored?: boolean; store?: () => Promise<CompleteDaySource | null> } = {}) {
  const opened: ChartPick[] = [];
  const costCalls: ((body: string) => void)[] = [];
  const store: CompleteDaySource = {
    getDaySummaries: async () => (o.stored ? [{ complete: true, barCount: 390 }] : []),
  };
  const model = createChartPicker(
    feeds,
    {
      now: () => NOW,
      openStore: o.store ?? (async () => store),
      db: {
        key: () => "db-key",
        call: async (_m, path) => {
          if (path === "metadata.get_dataset_range") return JSON.stringify({ end: new Date(NOW).toISOString() });
          const d = deferred<string>();
          costCalls.push(d.resolve);
          return d.promise;
        },
      },
    },
    (pick) => opened.push(pick),
  );
  return { model, opened, costCalls };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

/** Answers every pending cost call (trades, then ohlcv-1m per run) until the price of `days` is known. */
async function answerPrices(p: ReturnType<typeof picker>, usd: string, until: () => boolean) {
  for (let i = 0; i < 200 && !until(); i++) {
    await settle();
    const pending = p.costCalls.splice(0);
    pending.forEach((resolve) => resolve(usd));
  }
}

describe("chart picker", () => {
  it("keeps a refused ticker out and clears one the new feed refuses", () => {
    const { model } = picker(["ib", "databento"]);
    model.chooseTicker("es");
    expect(model.getState()).toMatchObject({ ticker: "ES", refusal: null, feed: "ib" });
    model.chooseTicker("ESM6");
    // IB takes a dated code; Databento does not.
    expect(model.getState().ticker).toBe("ESM6");
    model.chooseFeed("databento");
    expect(model.getState().ticker).toBe("");
    expect(model.getState().refusal).toBe(
      "ESM6 is a dated contract. Databento charts take the root (ES) and follow the front month.",
    );
    model.chooseTicker("ZZZ");
    expect(model.getState().ticker).toBe("");
    expect(model.getState().refusal).toContain("ZZZ is not on the ticker list yet.");
    model.chooseTicker("NQ");
    model.chooseTicker("ZZZ");
    expect(model.getState().ticker).toBe("NQ");
  });

  it("opens at once when history is stored, and also when the look fails", async () => {
    const stored = picker(["ib"], { stored: true });
    stored.model.chooseTicker("ES");
    await stored.model.openChart();
    expect(stored.opened).toEqual([{ root: "ES", feed: "ib", fillDays: null }]);
    const failing = picker(["databento"], {
      store: async () => {
        throw new Error("locked");
      },
    });
    failing.model.chooseTicker("NQ");
    await failing.model.openChart();
    expect(failing.opened).toEqual([{ root: "NQ", feed: "databento", fillDays: null }]);
  });

  it.each<[string, string, number, boolean]>([
    ["0", "0", 21, false],
    ["letters", "", 21, false],
    ["999", "999", 400, true],
    ["12d", "12", 12, true],
  ])("custom days %j", async (typed, text, days, on) => {
    const { model } = picker(["ib"]);
    model.chooseTicker("ES");
    await model.openChart();
    expect(model.getState().stage).toBe("history");
    model.setCustomText(typed === "letters" ? "abc" : typed);
    expect(model.getState()).toMatchObject({ customText: text, days, customOn: on });
  });

  it("Not now gives null on IB and 0 on Databento; IB loads the chosen length", async () => {
    const ib = picker(["ib"]);
    ib.model.chooseTicker("ES");
    await ib.model.openChart();
    ib.model.notNow();
    ib.model.chooseSpan(63);
    expect(ib.model.loadHistory()).toBe(true);
    expect(ib.opened).toEqual([
      { root: "ES", feed: "ib", fillDays: null },
      { root: "ES", feed: "ib", fillDays: 63 },
    ]);
    const db = picker(["databento"]);
    db.model.chooseTicker("ES");
    await db.model.openChart();
    db.model.notNow();
    expect(db.opened).toEqual([{ root: "ES", feed: "databento", fillDays: 0 }]);
  });

  it("prices Databento spans in turn and blocks Load history until the chosen one is priced", async () => {
    const p = picker(["databento"]);
    p.model.chooseTicker("ES");
    await p.model.openChart();
    await settle();
    const s = () => p.model.getState();
    expect(Object.keys(s().prices)).toEqual(["5"]); // one at a time
    expect(loadHistoryReason(s())).toBe("Checking the price. One moment.");
    expect(p.model.loadHistory()).toBe(false);
    await answerPrices(p, "1.25", () => s().prices[21]?.state === "priced");
    expect(s().prices[5]).toMatchObject({ state: "priced" });
    expect(loadHistoryReason(s())).toBeNull();
    expect(p.model.loadHistory()).toBe(true);
    expect(p.opened).toEqual([{ root: "ES", feed: "databento", fillDays: 21 }]);
  });

  it("ignores a price that arrives after the picker closed", async () => {
    const p = picker(["databento"]);
    p.model.chooseTicker("ES");
    await p.model.openChart();
    await settle();
    p.model.close();
    await answerPrices(p, "3", () => false);
    expect(p.model.getState().prices[5]).toEqual({ state: "checking" });
    expect(p.model.getState().prices[21]).toBeUndefined();
  });
});
