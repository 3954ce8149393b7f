import { describe, expect, it } from "vitest";
import { anomalyRatioTip, anomalyZTip, sessionAnomalies } from "./anomalies";
import type { Profile } from "./profile";

interface Stats {
  range?: number;
  volume?: number;
  vaw?: number;
  ibw?: number;
  /** Periods so far (3: the IB of 2 periods is complete). */
  periods?: number;
}

/** A profile with just the fields the anomaly rules read. */
function session({ range = 10, volume = 1000, vaw = 5, ibw = 4, periods = 3 }: Stats = {}): Profile {
  return {
    levels: [{}],
    periods: Array.from({ length: periods }, () => ({})),
    rangeLow: 100,
    rangeHigh: 100 + range,
    totalVolume: volume,
    val: 100,
    vah: 100 + vaw,
    ibLow: 100,
    ibHigh: 100 + ibw,
    config: { initialBalancePeriods: 2 },
  } as unknown as Profile;
}

// Eight trailing sessions: range 10, volume 1000, value-area widths with mean 5 and sample deviation 0.7559.
const vaws = [4, 5, 6, 5, 4, 5, 6, 5];
const trailing = vaws.map((vaw) => session({ vaw, ibw: vaw - 1 }));
const ids = (list: ReturnType<typeof sessionAnomalies>) => list.map((a) => a.id);

describe("sessionAnomalies", () => {
  it("needs eight trailing sessions with levels", () => {
    const wide = session({ range: 40 });
    expect(sessionAnomalies([...trailing.slice(1), wide])).toEqual([]);
    const empty = { ...session(), levels: [] } as Profile;
    expect(sessionAnomalies([...trailing.slice(1), empty, wide])).toEqual([]);
    expect(ids(sessionAnomalies([...trailing, wide]))).toEqual(["anom-range"]);
    expect(sessionAnomalies([...trailing, empty])).toEqual([]);
  });

  it.each([
    ["2.5 x the range", { range: 25 }, false, "Range 250% of the 8-session average", 1],
    ["2.4 x the range", { range: 24 }, false, null, 0],
    ["0.4 of the range, finished", { range: 4 }, false, "Range 40% of the 8-session average", 1],
    ["0.4 of the range, developing", { range: 4 }, true, null, 0],
    ["half the range, developing", { range: 5 }, true, null, 0],
    ["3 x the volume, developing", { volume: 3000 }, true, "Volume 300% of the 8-session average", 1.2],
  ])("%s", (_name, stats, developing, text, severity) => {
    const list = sessionAnomalies([...trailing, session(stats)], { lastIsDeveloping: developing });
    const ratio = list.filter((a) => a.id === "anom-range" || a.id === "anom-volume");
    if (text === null) expect(ratio).toEqual([]);
    else {
      expect(ratio).toHaveLength(1);
      expect(ratio[0]).toMatchObject({ text, tone: "warn", tip: anomalyRatioTip });
      expect(ratio[0].severity).toBeCloseTo(severity, 12);
    }
  });

  it.each([
    ["a wide value area", { vaw: 7 }, false, "anom-vaw", "Value area 2.6σ wider than the 8-session norm"],
    [
      "a narrow value area, finished",
      { vaw: 3.4 },
      false,
      "anom-vaw",
      "Value area 2.1σ narrower than the 8-session norm",
    ],
    ["a narrow value area, developing", { vaw: 3.4 }, true, null, null],
    ["a value area 1.98σ narrow", { vaw: 3.5 }, false, null, null],
    ["a narrow IB, developing", { ibw: 2.4 }, true, "anom-ibw", "IB 2.1σ narrower than the 8-session norm"],
    ["a wide IB not yet complete", { ibw: 9, periods: 2 }, false, null, null],
  ])("%s", (_name, stats, developing, id, text) => {
    const list = sessionAnomalies([...trailing, session(stats)], { lastIsDeveloping: developing });
    const z = list.filter((a) => a.id === "anom-vaw" || a.id === "anom-ibw");
    if (id === null) expect(z).toEqual([]);
    else expect(z).toEqual([{ id, text, tone: "warn", tip: anomalyZTip, severity: expect.any(Number) }]);
  });

  it("skips a z rule when the trailing widths do not vary", () => {
    const same = Array.from({ length: 8 }, () => session());
    expect(sessionAnomalies([...same, session({ vaw: 50, ibw: 50 })])).toEqual([]);
  });

  it("keeps the two most severe, and reads at most the 20 trailing sessions", () => {
    const list = sessionAnomalies([...trailing, session({ range: 40, volume: 3000, vaw: 9, ibw: 9 })]);
    // range 4.0 / 2.5 = 1.6; volume 1.2; value area z 5.3 / 2 = 2.6; IB z 6.6 / 2 = 3.3
    expect(ids(list)).toEqual(["anom-ibw", "anom-vaw"]);
    const many = [...Array.from({ length: 30 }, () => session({ range: 1 })), ...trailing, ...trailing, ...trailing];
    expect(sessionAnomalies([...many, session({ range: 30 })])[0].text).toBe("Range 300% of the 20-session average");
  });
});
