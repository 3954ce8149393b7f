// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { hubRedrawMs } from "./feedHub";
import { endWorld, world, type World } from "./testWorld";
import { useDailyHistoryOf } from "./useDailyHistory";
import { useDatabentoDailyOf } from "./useDatabentoDaily";
import { useFeedBarsOf } from "./useFeedBars";

// Tuesday 2026-06-16, 10:00:30 New York.
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const MIN = 60_000;
const U6 = "ES:202609";
const c0 = Math.floor(NOW / MIN) * MIN;
const bar = (t: number, close = 5000): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 5,
});

let w: World;

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  w = world();
});

afterEach(() => {
  endWorld(w);
  vi.useRealTimers();
});

describe("useFeedBars", () => {
  it("a live cell shows its lane's dataset, follows live trades and lets go of its entry when it goes", async () => {
    await w.cache.upsertBars(U6, "tick-1m", [bar(c0 - MIN)]);
    w.core.answer("db_live_subscribe", {
      created: true,
      status: { subs: [{ symbol: "ESU6", storeKey: U6, generation: 9 }] },
    });
    w.core.answer("databento_fetch", { status: 500, body: "busy" });
    w.setPresence({ databento: true });
    const { result, unmount } = renderHook(() => useFeedBarsOf(w.feeds, "ib", "es", true, "databento"));
    expect(result.current).toBeNull();
    await settle();
    expect(result.current?.name).toBe("ES · Databento");
    act(
      () =>
        void w.core.emit("vm-db-trades", {
          storeKey: U6,
          generation: 9,
          trades: [{ tMs: c0 + 1_000, price: 5004, size: 1, s: 1 }],
        }),
    );
    await act(() => vi.advanceTimersByTimeAsync(hubRedrawMs));
    expect(result.current!.sessions.at(-1)!.bars.map((b) => b.close)).toEqual([5000, 5004]);
    unmount();
    expect(w.feeds.databentoHub.symbols()).toEqual([]);
  });

  it("a cell that is not enabled holds no entry", () => {
    const { result } = renderHook(() => useFeedBarsOf(w.feeds, "ib", "ES", false, "ib"));
    expect(result.current).toBeNull();
    expect(w.feeds.ibHub.symbols()).toEqual([]);
  });

  it("a CSV cell is empty until the file is loaded in this window, then shows it", async () => {
    const { result } = renderHook(() => useFeedBarsOf(w.feeds, "csv", "es.csv", true, "ib"));
    await settle();
    expect(result.current?.sessions).toEqual([]);
    await act(() =>
      w.feeds.oneTime.gridCsvFeed(
        "es.csv",
        "time,open,high,low,close,volume\n2026-06-15 10:00,5000,5001,4999,5000.5,12",
      ),
    );
    expect(result.current?.sessions[0].bars).toHaveLength(1);
  });
});

describe("the daily hooks", () => {
  it("load from disk now and ask IB when presence turns it on", async () => {
    w.core.answer("ib_bars_daily", []);
    w.core.answer("ib_bars_contfut", []);
    const { result } = renderHook(() => useDailyHistoryOf(w.feeds, "ib", "ES", "day", true));
    await settle();
    expect(w.core.callsOf("ib_bars_daily")).toEqual([]);
    expect(result.current).toBeNull();
    w.setPresence({ ib: true });
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(w.core.callsOf("ib_bars_daily").length).toBeGreaterThan(0);
    expect(w.feeds.ibDaily.dailyHistoryStatus("ib", "ES", "day")).toBe("failed");
  });

  it("ask Databento when presence turns it on, and not for an intraday cell", async () => {
    w.core.answer("databento_fetch", { status: 401, body: "" });
    renderHook(() => useDatabentoDailyOf(w.feeds, "ib", "NQ", "intraday", true));
    const { result } = renderHook(() => useDatabentoDailyOf(w.feeds, "ib", "ES", "week", true));
    await settle();
    expect(w.core.callsOf("databento_fetch")).toEqual([]);
    w.setPresence({ databento: true });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(w.core.callsOf("databento_fetch").length).toBeGreaterThan(0);
    expect(w.feeds.databentoDaily.databentoDailyNote("ib", "ES")).toBe(
      "daily bars: Databento did not accept that API key. Check the key in your Databento account and paste it again.",
    );
    expect(w.feeds.databentoDaily.databentoDailyNote("ib", "NQ")).toBeNull();
    expect(result.current).toBeNull();
  });
});
