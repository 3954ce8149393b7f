// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DAY_MS } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";
import { rollSchedule, tradingDayStartMs } from "../market/contracts";
import {
  buildLiveSpine,
  ibBackfillStart,
  lastBarAtEstimate,
  liveOrIdle,
  updateLiveSpine,
  type LiveSpineInput,
} from "./live-spine";

const MIN = 60_000;
// New York wall-clock time in June 2026 (EDT, four hours behind UTC).
const et = (day: number, h: number, m = 0) => Date.UTC(2026, 5, day, h + 4, m);
const bar = (time: number, close = 100, volume = 1): Bar => ({
  time,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});

/** Ten bars from 10:00 on each of the given June days. */
function liveOf(days: number[]): Map<number, Bar> {
  const m = new Map<number, Bar>();
  for (const d of days) for (let i = 0; i < 10; i++) m.set(et(d, 10, i), bar(et(d, 10, i), 100 + i));
  return m;
}

const input = (live: Map<number, Bar>, extra: Partial<LiveSpineInput> = {}): LiveSpineInput => ({
  live,
  depthBars: null,
  reignStartMs: 0,
  boundaryMinEt: 960,
  ...extra,
});

describe("live spine", () => {
  it("groups by trading day with the 16:00 roll; the last day develops", () => {
    const live = liveOf([15, 16]);
    live.set(et(16, 16, 5), bar(et(16, 16, 5)));
    const spine = buildLiveSpine(input(live));
    expect(spine.sessions.map((s) => [s.key, s.bars.length])).toEqual([
      ["2026-06-15", 10],
      ["2026-06-16", 10],
      ["2026-06-17", 1],
    ]);
    expect(spine.devKey).toBe("2026-06-17");
    expect(spine.devLabel).toBe("Jun 17");
    expect([...spine.devByTime.keys()]).toEqual([et(16, 16, 5)]);
    expect(buildLiveSpine(input(new Map()))).toMatchObject({ sessions: [], devKey: null, devLabel: "" });
  });

  it("updates the developing session in place and keeps every other session object", () => {
    const live = liveOf([15, 16, 17]);
    const spine = buildLiveSpine(input(live));
    const before = spine.sessions;
    const changed = [bar(et(17, 10, 9), 200, 5), bar(et(17, 10, 30)), bar(et(17, 10, 4), 150)];
    for (const b of changed) live.set(b.time, b);
    // A bar between two known minutes goes into its place too.
    const between = bar(et(17, 10, 3) + 30_000);
    live.set(between.time, between);
    const next = updateLiveSpine(spine, input(live), [...changed, between]);
    expect(next).toBe(spine);
    expect(next.sessions).not.toBe(before);
    expect(next.sessions[0]).toBe(before[0]);
    expect(next.sessions[1]).toBe(before[1]);
    const dev = next.sessions[2].bars;
    expect(dev).not.toBe(before[2].bars);
    expect(before[2].bars).toHaveLength(10); // the old list is never changed in place
    expect(dev.map((b) => b.time)).toEqual([...live.keys()].filter((t) => t >= et(17, 0)).sort((a, b) => a - b));
    expect(dev.find((b) => b.time === et(17, 10, 9))!.close).toBe(200);
    expect(next.devByTime.size).toBe(12);
  });

  it("a bar of a new trading day rebuilds and keeps the objects of all earlier sessions", () => {
    const live = liveOf([15, 16, 17]);
    const spine = buildLiveSpine(input(live));
    const before = spine.sessions;
    const b = bar(et(17, 16, 1));
    live.set(b.time, b);
    const next = updateLiveSpine(spine, input(live), [b]);
    expect(next.devKey).toBe("2026-06-18");
    expect(next.sessions.slice(0, 3)).toEqual(before);
    before.forEach((s, i) => expect(next.sessions[i]).toBe(s));
  });

  it("a late bar of an earlier day rebuilds that day only", () => {
    const live = liveOf([15, 16, 17]);
    const spine = buildLiveSpine(input(live));
    const before = spine.sessions;
    const late = bar(et(16, 10, 9), 100 + 9, 7);
    live.set(late.time, late);
    const next = updateLiveSpine(spine, input(live), [late]);
    expect(next.sessions[0]).toBe(before[0]);
    expect(next.sessions[1]).not.toBe(before[1]);
    expect(next.sessions[1].bars.at(-1)!.volume).toBe(7);
    expect(next.sessions[2].bars).toEqual(before[2].bars);
  });

  it.each<[string, (depth: Bar[]) => Partial<LiveSpineInput> | null]>([
    ["no previous spine", () => null],
    ["other depth bars", () => ({ depthBars: [bar(et(12, 10))] })],
    ["another reign start", (depth) => ({ depthBars: depth, reignStartMs: et(16, 10) })],
    ["another boundary", (depth) => ({ depthBars: depth, boundaryMinEt: 1020 })],
  ])("builds anew with %s", (_name, change) => {
    const depth = [bar(et(12, 10)), bar(et(12, 10, 1))];
    const live = liveOf([15, 16]);
    const spine = buildLiveSpine(input(live, { depthBars: depth, reignStartMs: et(16, 0) }));
    const patch = change(depth);
    const nextInput = input(live, patch ?? { depthBars: depth, reignStartMs: et(16, 0) });
    const next = updateLiveSpine(patch === null ? null : spine, nextInput, [bar(et(16, 10, 3), 300)]);
    expect(next).not.toBe(spine);
    expect(next).toEqual(buildLiveSpine(nextInput));
  });

  it("with depth bars leaves out live bars before the reign and puts the depth first", () => {
    const depth = [bar(et(12, 10), 50), bar(et(12, 10, 1), 51)];
    const live = liveOf([15, 16]);
    const spine = buildLiveSpine(input(live, { depthBars: depth, reignStartMs: et(16, 0) }));
    expect(spine.sessions.map((s) => [s.key, s.bars.length])).toEqual([
      ["2026-06-12", 2],
      ["2026-06-16", 10],
    ]);
    // A changed live bar before the reign changes nothing.
    expect(updateLiveSpine(spine, input(live, { depthBars: depth, reignStartMs: et(16, 0) }), [bar(et(15, 10))])).toBe(
      spine,
    );
  });
});

describe("IB history window and liveness", () => {
  const segment = rollSchedule("ES", "2026-01-01", "2026-12-31").segments.find((s) => s.contract === "202609")!;
  const frontFrom = tradingDayStartMs(segment.fromDay);

  it.each<[string, string, string, number, (now: number) => number]>([
    [
      "front for 45 days: from its first front day",
      "ES",
      "202609",
      frontFrom + 45 * DAY_MS + 3_600_000,
      () => frontFrom,
    ],
    ["front for 10 days: 30 days back", "ES", "202609", frontFrom + 10 * DAY_MS, (now) => now - 30 * DAY_MS],
    ["a month not in the schedule", "ES", "209912", frontFrom + 45 * DAY_MS, (now) => now - 30 * DAY_MS],
    ["a root without a schedule", "ZC", "202609", frontFrom + 45 * DAY_MS, (now) => now - 30 * DAY_MS],
    ["an unknown symbol", "QQ", "202609", frontFrom + 45 * DAY_MS, (now) => now - 30 * DAY_MS],
  ])("ibBackfillStart: %s", (_name, symbol, month, now, expected) => {
    expect(ibBackfillStart(symbol, month, now)).toBe(expected(now));
  });

  it("estimates the last bar change and tells live from idle at 90 s", () => {
    expect(lastBarAtEstimate(1_000_000, 1_030_000)).toBe(1_030_000);
    expect(lastBarAtEstimate(1_000_000, 2_000_000)).toBe(1_060_000);
    expect(liveOrIdle(null, 5)).toBe("idle");
    expect(liveOrIdle(10 * MIN, 10 * MIN + 90_000)).toBe("live");
    expect(liveOrIdle(10 * MIN, 10 * MIN + 90_001)).toBe("idle");
  });
});
