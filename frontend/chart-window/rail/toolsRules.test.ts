import { describe, expect, it } from "vitest";
import { normalizeRefAlertSettings, type PriceAlert } from "../../analytics/alerts";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { readChartPrefs } from "../prefs/viewPrefs";
import {
  alertRowStatus,
  alertsRearmed,
  alertsWithEnabled,
  alertsWithout,
  anchorPeriodOf,
  balanceMapDefaults,
  drawingRowText,
  hasTextField,
  ibZoneLineWidthOf,
  ibZonesStatus,
  offersClearAll,
  programDays,
  recentRefEvents,
  refAlertsEdited,
  vwapSetShown,
  vwapSetsAfter,
} from "./toolsRules";

const hline: TpoDrawing = {
  id: "d1",
  tool: "hline",
  points: [{ xf: 0, price: 5012.25 }],
  color: "#e8b04b",
  text: "pivot",
};

describe("drawing rows", () => {
  it("a level hline reads its label, price and text joined by dots", () => {
    expect(drawingRowText(hline, "level", 2)).toBe("Horizontal line 5012.25 · pivot");
  });

  it("the same tool as a chart drawing puts the view between the price and the text", () => {
    expect(drawingRowText(hline, "chart", 2)).toBe("Horizontal line 5012.25 · multi · pivot");
  });

  it("tools without a price read their name only, and an empty text adds nothing", () => {
    const rect: TpoDrawing = { ...hline, tool: "rect", text: "  " };
    expect(drawingRowText(rect, "level", 2)).toBe("Rectangle");
  });

  it("text tools edit their text in a field", () => {
    expect(hasTextField({ ...hline, tool: "note" })).toBe(true);
    expect(hasTextField(hline)).toBe(false);
  });

  it("Clear all is offered from two drawings on", () => {
    expect(offersClearAll(0)).toBe(false);
    expect(offersClearAll(1)).toBe(false);
    expect(offersClearAll(2)).toBe(true);
  });
});

describe("IB zones", () => {
  it("program days: 3 stores 8, above the available stores the available, empty stores null", () => {
    expect(programDays("3", 40)).toBe(8);
    expect(programDays("55", 40)).toBe(40);
    expect(programDays("", 40)).toBeNull();
    expect(programDays("abc", 40)).toBeNull();
    expect(programDays("12.6", 40)).toBe(13);
  });

  it("with fewer days available than 8 the entry still stores 8", () => {
    expect(programDays("20", 5)).toBe(8);
  });

  it("the line thickness is clamped, a non-number counting as 1", () => {
    expect(ibZoneLineWidthOf(0.1)).toBe(0.5);
    expect(ibZoneLineWidthOf(9)).toBe(4);
    expect(ibZoneLineWidthOf(Number.NaN)).toBe(1);
  });

  it("the status line follows the statistics and the profiles", () => {
    expect(ibZonesStatus(24, true)).toContain("of 24 loaded days");
    expect(ibZonesStatus(null, true)).toMatch(/^Waiting: needs 8\+ completed sessions/);
    expect(ibZonesStatus(null, false)).toBe("No data loaded.");
  });
});

describe("VWAP sets", () => {
  const all = ["rth", "eth", "ovn"];

  it("unchecking one set while the list is empty leaves every other set checked", () => {
    const next = vwapSetsAfter([], all, "eth", false);
    expect(next).toEqual(["rth", "ovn"]);
    expect(all.filter((id) => vwapSetShown(next, id))).toEqual(["rth", "ovn"]);
  });

  it("checking a set adds it once", () => {
    expect(vwapSetsAfter(["rth"], all, "eth", true)).toEqual(["rth", "eth"]);
    expect(vwapSetsAfter(["rth"], all, "rth", true)).toEqual(["rth"]);
  });

  it("the anchor period stays within the session's periods", () => {
    expect(anchorPeriodOf(0, 13)).toBe(1);
    expect(anchorPeriodOf(20, 13)).toBe(13);
    expect(anchorPeriodOf(4, 0)).toBe(1);
  });
});

describe("balance map defaults", () => {
  it("Return to default restores the look and leaves the two switches", () => {
    const before = {
      ...readChartPrefs(
        {},
        {
          isMain: true,
          startsEmpty: false,
          hadOwnRecord: true,
          marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
        },
      ).prefs,
      balanceStripOn: false,
      balanceOverlayOn: false,
      bmShow: "plus1" as const,
    };
    const after = { ...before, ...balanceMapDefaults };
    expect(after.bmShow).toBe("all");
    expect(after.bmFillOpacity).toBe(0.09);
    expect(after.balanceStripOn).toBe(false);
    expect(after.balanceOverlayOn).toBe(false);
  });
});

describe("alerts", () => {
  const a: PriceAlert = { id: "a1", price: 5000, enabled: true, createdAt: 1 };

  it("a row reads armed, off, or hit with its time", () => {
    expect(alertRowStatus(a).text).toBe("armed");
    expect(alertRowStatus({ ...a, enabled: false }).text).toBe("off");
    const hit = alertRowStatus({ ...a, triggeredAt: Date.UTC(2024, 2, 4, 15, 7) });
    expect(hit.fired).toBe(true);
    expect(hit.text).toMatch(/^hit \d{2}:\d{2}/);
    expect(hit.title).toBeDefined();
  });

  it("re-arming drops the hit and arms from the last price", () => {
    const [r] = alertsRearmed([{ ...a, triggeredAt: 5, enabled: false }], "a1", 4990.5);
    expect(r.triggeredAt).toBeUndefined();
    expect(r.enabled).toBe(true);
    expect(r.armedFrom).toBe(4990.5);
  });

  it("the switch and the remove touch only their alert", () => {
    const b = { ...a, id: "b2" };
    expect(alertsWithEnabled([a, b], "b2", false).map((x) => x.enabled)).toEqual([true, false]);
    expect(alertsWithout([a, b], "a1")).toEqual([b]);
  });

  it("editing a kind keeps the others and the switch", () => {
    const cfg = normalizeRefAlertSettings({ enabled: true });
    const next = refAlertsEdited(cfg, { kind: "weak", on: true });
    expect(next.enabled).toBe(true);
    expect(next.kinds.weak).toBe(true);
    expect(next.kinds.virgin).toBe(true);
    expect(refAlertsEdited(next, { enabled: false }).kinds.weak).toBe(true);
  });

  it("the recent list shows the newest eight", () => {
    expect(recentRefEvents([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
  });
});
