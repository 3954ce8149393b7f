import { describe, expect, it } from "vitest";
import { splitSessions, type Bar, type Session } from "../../analytics";
import { normalizeLevelKeys, sessionRefLevels } from "./sessionLevels";

const MIN = 60_000;
/** New York wall time in summer (EDT). */
const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const all = ["pdh", "pdl", "pdc", "onh", "onl", "open", "ibh", "ibl"];

/** Minute bars over [from, to), each one point wide, rising by 0.25 a minute from `base`. */
function minutes(from: string, to: string, base: number): Bar[] {
  const out: Bar[] = [];
  for (let t = edt(from), i = 0; t < edt(to); t += MIN, i++) {
    const p = base + i * 0.25;
    out.push({ time: t, open: p, high: p + 0.5, low: p - 0.5, close: p + 0.25, volume: 1 });
  }
  return out;
}

const priced = (levels: { key: string; price: number }[]) => Object.fromEntries(levels.map((l) => [l.key, l.price]));

const rth = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: "America/New_York" };

describe("sessionRefLevels", () => {
  it("one session only: no prior-day levels; OPEN and IB still appear", () => {
    const s: Session = {
      key: "2026-06-16",
      label: "Jun 16",
      bars: minutes("2026-06-16T09:30", "2026-06-16T11:00", 100),
    };
    expect(sessionRefLevels([s], rth, all).map((l) => l.key)).toEqual(["open", "ibh", "ibl"]);
    expect(sessionRefLevels([], rth, all)).toEqual([]);
  });

  it("a sample dataset: OPEN at the 09:30 open, IB over 09:30 to 10:29, overnight from its own list", () => {
    const prior: Session = {
      key: "2026-06-15",
      label: "Jun 15",
      bars: minutes("2026-06-15T09:00", "2026-06-15T16:30", 50),
    };
    const today: Session = {
      key: "2026-06-16",
      label: "Jun 16",
      bars: minutes("2026-06-16T09:00", "2026-06-16T12:00", 100),
      overnight: minutes("2026-06-15T18:00", "2026-06-16T09:30", 80),
    };
    const levels = sessionRefLevels([prior, today], rth, all);
    expect(levels.map((l) => l.key)).toEqual(all);
    const p = priced(levels);
    // Prior day inside the window: 09:30 (bar 30) to 15:59 (bar 419).
    expect(p.pdh).toBe(50 + 419 * 0.25 + 0.5);
    expect(p.pdl).toBe(50 + 30 * 0.25 - 0.5);
    expect(p.pdc).toBe(50 + 419 * 0.25 + 0.25);
    expect(p.onh).toBe(80 + (15 * 60 + 29) * 0.25 + 0.5);
    expect(p.onl).toBe(80 - 0.5);
    expect(p.open).toBe(100 + 30 * 0.25);
    expect(p.ibh).toBe(100 + 89 * 0.25 + 0.5); // 10:29
    expect(p.ibl).toBe(100 + 30 * 0.25 - 0.5);
    expect(levels.find((l) => l.key === "open")).toMatchObject({ label: "OPEN", color: "#e8b04b" });
  });

  it("a prior session whose bars all lie outside the window gives no prior-day levels", () => {
    const prior: Session = {
      key: "2026-06-15",
      label: "Jun 15",
      bars: minutes("2026-06-15T17:00", "2026-06-15T18:00", 1),
    };
    const today: Session = {
      key: "2026-06-16",
      label: "Jun 16",
      bars: minutes("2026-06-16T09:30", "2026-06-16T10:00", 2),
    };
    expect(sessionRefLevels([prior, today], rth, all).map((l) => l.key)).toEqual(["open", "ibh", "ibl"]);
  });

  it("live trading days: the open is the first traded minute, 16:00 when 16:xx bars exist, else 18:00 on a Sunday", () => {
    // Thursday 16:00 to Friday 17:00: Friday's 16:00-17:00 hour starts the next trading day (Monday's key).
    const live = splitSessions(minutes("2026-06-18T16:00", "2026-06-19T17:00", 200), {}, 960);
    const friday = sessionRefLevels(live.slice(0, 1), null, ["open", "ibh", "ibl"]);
    expect(priced(friday).open).toBe(200);
    // A Sunday-open trading day: its first bar is 18:00; IB over 18:00 to 18:59.
    const sunday = splitSessions(minutes("2026-06-21T18:00", "2026-06-21T20:00", 300), {}, 960);
    const p = priced(sessionRefLevels(sunday, null, all));
    expect(p.open).toBe(300);
    expect(p.ibh).toBe(300 + 59 * 0.25 + 0.5);
    expect(p.ibl).toBe(300 - 0.5);
  });

  it("keeps only chosen keys, in table order", () => {
    const s: Session = { key: "2026-06-16", label: "Jun 16", bars: minutes("2026-06-16T09:30", "2026-06-16T10:00", 1) };
    expect(sessionRefLevels([s], null, ["ibl", "open"]).map((l) => l.key)).toEqual(["open", "ibl"]);
  });
});

describe("normalizeLevelKeys", () => {
  it("keeps known keys once each in table order; a non-list gives the defaults", () => {
    expect(normalizeLevelKeys(["ibl", "pdh", "mystery", "pdh"])).toEqual(["pdh", "ibl"]);
    expect(normalizeLevelKeys(undefined)).toEqual(["pdh", "pdl", "pdc", "open"]);
    expect(normalizeLevelKeys([])).toEqual([]);
  });
});
