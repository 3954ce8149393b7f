import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  generateDays,
  generateFullDay,
  generateOvernight,
  generateSession,
  mulberry32,
  sampleHistory,
  sampleSessions,
} from "./sample";
import type { Bar } from "./types";

const THURSDAY = Date.UTC(2026, 5, 18, 15);
const digest = (value: unknown) => createHash("sha256").update(JSON.stringify(value)).digest("hex");

function expectWellFormed(bars: readonly Bar[], tick: number) {
  for (const b of bars) {
    for (const p of [b.open, b.high, b.low, b.close])
      expect(Math.abs(p / tick - Math.round(p / tick))).toBeLessThan(1e-9);
    expect(b.high).toBeGreaterThanOrEqual(Math.max(b.open, b.close));
    expect(b.low).toBeLessThanOrEqual(Math.min(b.open, b.close));
    expect(Number.isInteger(b.volume) && b.volume >= 1).toBe(true);
  }
}

describe("random source", () => {
  it("is Mulberry32 seeded with the unsigned 32-bit seed", () => {
    const r = mulberry32(0);
    expect(r()).toBe(0.26642920868471265);
    expect(r()).toBe(0.0003297457005828619);
    expect(mulberry32(1)()).toBe(0.6270739405881613);
    expect(mulberry32(2 ** 32 + 1)()).toBe(mulberry32(1)());
    expect(mulberry32(-1)()).toBe(mulberry32(2 ** 32 - 1)());
  });
});

describe("sample sessions", () => {
  const sessions = sampleSessions(42, THURSDAY);

  it("seed 42 gives the same history bar for bar", () => {
    expect(digest(sessions)).toBe("465aa8d1b1f6767be1bdc4ed46133d33153a0b4754e6df7260d5b02ee59829b2");
    expect(digest(sampleSessions(42, THURSDAY))).toBe(digest(sessions));
    expect(digest(sampleSessions(43, THURSDAY))).not.toBe(digest(sessions));
  });

  it("holds 26 weekday sessions of 1440 bars, each with a 420-bar overnight series", () => {
    expect(sessions.length).toBe(26);
    expect(sessions[0].key).toBe("2026-05-14");
    expect(sessions[25].key).toBe("2026-06-18");
    for (const s of sessions) {
      expect([0, 6]).not.toContain(new Date(`${s.key}T00:00:00Z`).getUTCDay());
      expect(s.bars.length).toBe(1440);
      expect(s.overnight?.length).toBe(420);
    }
    expect(sessions[0].bars[0].open).toBe(5300);
    expect(sessions[3].overnight![0].time).toBe(Date.UTC(2026, 5, 18));
    expectWellFormed(sessions[3].bars, 0.25);
    expectWellFormed(sessions[3].overnight!, 0.25);
  });

  it.each([
    ["a Sunday ends with the previous Friday", Date.UTC(2026, 5, 21, 12), "2026-06-19"],
    ["a Saturday ends with the previous Friday", Date.UTC(2026, 5, 20, 1), "2026-06-19"],
    ["a Wednesday ends with that Wednesday", Date.UTC(2026, 5, 17, 23, 59), "2026-06-17"],
  ])("%s", (_name, now, last) => {
    const s = sampleSessions(7, now);
    expect(s[s.length - 1].key).toBe(last);
    expect(s.length).toBe(26);
  });

  it("in two steps makes the newest days first and the same whole history, each day once", () => {
    const history = sampleHistory(42, THURSDAY, 6);
    expect(history.recent.map((s) => s.key)).toEqual(sessions.slice(-6).map((s) => s.key));
    expect(history.count).toBe(26);
    const all = history.all();
    expect(digest(all)).toBe(digest(sessions));
    // The recent sessions are the whole history's own: nothing built from them is built again.
    expect(all.slice(-6).every((s, i) => s === history.recent[i])).toBe(true);
    expect(history.all()).toBe(all);
    expect(digest(sampleHistory(42, THURSDAY, 0).all())).toBe(digest(sessions));
  });

  it("each day opens near the previous day's close", () => {
    const bars = generateDays({ days: 3, seed: 5 });
    const first = bars.slice(0, 1440);
    const second = bars.slice(1440, 2880);
    expect(second[0].time - first[0].time).toBe(86_400_000); // 2026-06-15 and 16 are weekdays
    expect(Math.abs(second[0].open - first[first.length - 1].close)).toBeLessThanOrEqual(1);
    expect(
      generateDays({ days: 6, startDate: "2026-06-19" })
        .map((b) => new Date(b.time).getUTCDay())
        .filter((d, i, a) => a.indexOf(d) === i),
    ).toEqual([5, 1, 2, 3, 4]);
  });
});

describe("generators", () => {
  it("a full day covers the UTC day and is busiest in the regular session", () => {
    const day = generateFullDay({ seed: 3, date: "2026-06-18" });
    expect(day.length).toBe(1440);
    expect(day[0].time).toBe(Date.UTC(2026, 5, 18));
    const mean = (from: number, to: number) => day.slice(from, to).reduce((s, b) => s + b.volume, 0) / (to - from);
    expect(mean(810, 1200)).toBeGreaterThan(1.8 * mean(0, 360));
    expectWellFormed(day, 0.25);
  });

  it("the overnight series is a quieter 420-minute session from midnight", () => {
    const night = generateOvernight({ seed: 9, basePrice: 5000 });
    expect(night.length).toBe(420);
    expect(night[0].time).toBe(Date.UTC(2026, 5, 18));
    expect(night[0].open).toBe(5000);
    const session = generateSession({ seed: 9 });
    expect(session.length).toBe(390);
    expect(session[0].time).toBe(Date.UTC(2026, 5, 18, 13, 30));
    const avg = (bars: Bar[]) => bars.reduce((s, b) => s + b.volume, 0) / bars.length;
    expect(avg(night)).toBeLessThan(avg(session));
  });
});
