import { describe, expect, it } from "vitest";
import { computeBaseRates, newBaseRateCache } from "../../analytics/baseRates";
import { cachedProfile, type Profile } from "../../analytics/profile";
import { sampleSessions } from "../../analytics/sample";
import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { sessionBars } from "../../analytics/sessions";
import { testBox, testSessions } from "../../analytics/testProfiles";
import {
  balanceAreasOf,
  balanceReadsOf,
  balanceStyleOf,
  baseRatesOf,
  bracketPanelOf,
  completedSessions,
  dayReadOf,
  manualLineAt,
  newChips,
  vwapLineOf,
  whatNextOf,
  type DayReadInput,
} from "./chartReads";

const config = {
  tickSize: 0.25,
  pricePrecision: 2,
  ticksPerLevel: 4,
  periodMinutes: 30,
  sessionStartMinuteUtc: 570,
  sessionEndMinuteUtc: 960,
  sessionZone: exchangeTimeZone,
};
const sessions = sampleSessions(42, Date.UTC(2026, 11, 16, 22, 0));
const bars = sessions.map((_, i) => sessionBars(sessions, i, 570, 960, exchangeTimeZone, true));
const profiles = bars.map((b, i) => cachedProfile(b, config, sessions[i].label));
const last = profiles.length - 1;

const readInput = (over: Partial<DayReadInput> = {}): DayReadInput => ({
  composite: false,
  profiles,
  focusIndex: last,
  focusBars: bars[last],
  overnight: undefined,
  precision: 2,
  tickSize: 0.25,
  replayOn: false,
  live: false,
  openFramework: "tolvane",
  readKnobs: {},
  ...over,
});

describe("the day read", () => {
  it("is withheld in the composite view and without a focused profile with levels", () => {
    expect(dayReadOf(readInput())).not.toBeNull();
    expect(dayReadOf(readInput({ composite: true }))).toBeNull();
    expect(dayReadOf(readInput({ focusIndex: profiles.length }))).toBeNull();
  });

  it.each([
    ["a finished newest day", { live: false, replayOn: false, focusIndex: last }, false],
    ["the newest day while live", { live: true, replayOn: false, focusIndex: last }, true],
    ["an earlier day while live", { live: true, replayOn: false, focusIndex: last - 1 }, false],
    ["any day during a replay", { live: false, replayOn: true, focusIndex: last - 3 }, true],
  ])("reads %s as developing: %s", (_, over, developing) => {
    expect(dayReadOf(readInput({ ...over, focusBars: bars[over.focusIndex] }))?.developing).toBe(developing);
  });
});

describe("the composite view withholds the day's reads", () => {
  it("gives no base-rate rows, no VWAP sentence and no balance areas", () => {
    const rates = baseRatesOf(
      profiles,
      bars,
      false,
      { lvnInteriorMax: 200, lvnEdgeMax: 100 },
      undefined,
      newBaseRateCache(),
    );
    const read = dayReadOf(readInput());
    expect(whatNextOf(rates, last, read, false, "traditional")?.rows.length).toBeGreaterThan(0);
    expect(whatNextOf(rates, last, read, true, "traditional")).toBeNull();
    expect(whatNextOf(rates, last, null, false, "traditional")).toBeNull();
    expect(vwapLineOf(profiles[last], false, 2)).toMatch(/^VWAP \d+\.\d\d sits /);
    expect(vwapLineOf(profiles[last], true, 2)).toBeNull();
    const balance = balanceReadsOf(
      completedSessions(
        profiles,
        sessions.map((s) => s.key),
        false,
      ),
      1,
      false,
      5000,
    );
    expect(balanceAreasOf(balance, true)).toBeNull();
    expect(balanceAreasOf(balance, false)).not.toBeNull();
  });

  it("drops the held-open rows under the framework's own open reads", () => {
    const rates = baseRatesOf(
      profiles,
      bars,
      false,
      { lvnInteriorMax: 200, lvnEdgeMax: 100 },
      undefined,
      newBaseRateCache(),
    );
    const read = dayReadOf(readInput());
    const rows = whatNextOf(rates, last, read, false, "tolvane")!.rows;
    expect(rows.some((r) => r.id.endsWith("-held"))).toBe(false);
  });
});

describe("a live feed", () => {
  it("leaves the newest session out of the completed sessions of the balance areas", () => {
    const keys = sessions.map((s) => s.key);
    expect(completedSessions(profiles, keys, false).map((d) => d.day)).toContain(keys[last]);
    expect(completedSessions(profiles, keys, true).map((d) => d.day)).not.toContain(keys[last]);
  });

  it("counts the newest session as developing in the base rates", () => {
    const thresholds = { lvnInteriorMax: 200, lvnEdgeMax: 100 };
    const live = baseRatesOf(profiles, bars, true, thresholds, undefined, newBaseRateCache());
    expect(live).toEqual(
      computeBaseRates(profiles, { bars, lastIsDeveloping: true, lvnThresholds: { interiorMax: 200, edgeMax: 100 } }),
    );
  });

  it("shows the bracket sentence on the newest day, and on the one before while live", () => {
    const balance = balanceReadsOf(
      completedSessions(
        profiles,
        sessions.map((s) => s.key),
        true,
      ),
      1,
      true,
      5000,
    );
    const fmt = (v: number) => v.toFixed(2);
    expect(bracketPanelOf(balance, last, last, true, fmt).bracketStats).not.toBeNull();
    expect(bracketPanelOf(balance, last - 1, last, true, fmt).bracketStats).not.toBeNull();
    expect(bracketPanelOf(balance, last - 1, last, false, fmt).bracketStats).toBeNull();
    expect(bracketPanelOf(balance, last - 2, last, true, fmt)).toEqual({ bracketLine: null, bracketStats: null });
  });
});

describe("the VWAP sentence", () => {
  const day = testSessions([testBox(100, 110)], { tickSize: 0.25 })[0];
  it.each([
    ["on the POC within a level", 0.25, "sits on the POC: two sided, symmetric business so far."],
    ["above", 2, "sits 2.00 above the POC: the day's business paid above the time price."],
    ["below", -1.5, "sits 1.50 below the POC: the day's business paid below the time price."],
  ])("reads VWAP %s", (_, d, tail) => {
    const p = { ...day, vwap: (day.poc + d) as Profile["vwap"] };
    expect(vwapLineOf(p, false, 2)).toBe(`VWAP ${(day.poc + d).toFixed(2)} ${tail}`);
  });
});

describe("chip changes", () => {
  const chip = (id: string) => ({ id, text: id, tone: "neutral" as const, tip: "" });
  it("publishes a chip once per appearance", () => {
    let seen = new Set<string>();
    const step = (ids: string[]) => {
      const fresh = newChips(seen, ids.map(chip)).map((c) => c.id);
      seen = new Set(ids);
      return fresh;
    };
    expect(step(["otf-up"])).toEqual(["otf-up"]);
    expect(step(["otf-up", "data-gap"])).toEqual(["data-gap"]);
    expect(step(["data-gap"])).toEqual([]);
    expect(step(["otf-up", "data-gap"])).toEqual(["otf-up"]);
  });
});

describe("the balance map's look", () => {
  it("gives unset colours the theme's muted text and adapts set ones to the chart mode", () => {
    const prefs = {
      bmFillColor: "",
      bmFillOpacity: 0.09,
      bmEdgeColor: "#ffffff",
      bmEdgeWidth: 0,
      bmRangeColor: "",
      bmRangeWidth: 1,
      bmFade: false,
      chartMode: "dark",
    } as const;
    const s = balanceStyleOf(prefs, { textMuted: "#8a97ab" });
    expect([s.fillColor, s.rangeColor, s.edgeColor]).toEqual(["#8a97ab", "#8a97ab", "#ffffff"]);
  });
});

describe("a line added from the chart", () => {
  it("rounds the price to the tick and takes the manual line's colour", () => {
    expect(manualLineAt(5012.13, 0.25, 1000)).toEqual({
      id: "m:1000",
      price: 5012.25,
      label: "Line",
      color: "#35c5d8",
      style: "solid",
      source: "manual",
      kind: "custom",
      createdAt: 1000,
    });
    expect(manualLineAt(5000.1, 0.25, 1, "VAH", "  watch  ")).toMatchObject({
      label: "VAH",
      scope: "both",
      note: "watch",
    });
    expect(manualLineAt(5000, 0.25, 1, "VAH", "   ")).not.toHaveProperty("note");
    expect(manualLineAt(NaN, 0.25, 1)).toBeNull();
  });
});
