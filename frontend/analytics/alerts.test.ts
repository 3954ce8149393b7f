import { describe, expect, it } from "vitest";
import {
  alertDuration,
  alertKeepOf,
  armAlert,
  bracketAlerts,
  bracketEdgeTestAlerts,
  firePriceAlerts,
  newPriceAlert,
  normalizeRefAlertSettings,
  referenceAlertsFired,
  sweepLevelKey,
  type AlertRef,
} from "./alerts";
import type { Bracket } from "./balanceAreas";

const fmt2 = (p: number) => p.toFixed(2);

function bracket(over: Partial<Bracket> = {}): Bracket {
  return {
    id: "2026-01-02",
    days: ["2026-01-02", "2026-01-05"],
    valueLow: 100,
    valueHigh: 110,
    priceLow: 95,
    priceHigh: 115,
    tests: [],
    closedBy: null,
    ...over,
  };
}

describe("price alerts", () => {
  it("a new alert has the id shape and the clock it was given", () => {
    const a = newPriceAlert(4500, { label: "x", armedFrom: 4490 }, 1_700_000_000_000, () => 0.5);
    expect(a).toEqual({
      id: `al-${(1_700_000_000_000).toString(36)}-iiiii`,
      price: 4500,
      label: "x",
      armedFrom: 4490,
      enabled: true,
      createdAt: 1_700_000_000_000,
    });
  });

  it("fires at the range's low, once, until re-armed", () => {
    const a = newPriceAlert(4500, {}, 1);
    const r1 = firePriceAlerts([a], { lo: 4500, hi: 4502, at: 9 });
    expect(r1.fired.map((f) => f.triggeredAt)).toEqual([9]);
    const r2 = firePriceAlerts(r1.next, { lo: 4499, hi: 4501, at: 10 });
    expect(r2.fired).toEqual([]);
    expect(r2.next).toBe(r1.next);
    const again = armAlert(r1.next[0], 4495);
    expect(again.triggeredAt).toBeUndefined();
    expect(firePriceAlerts([again], { lo: 4499, hi: 4501, at: 11 }).fired.length).toBe(1);
  });

  it.each([[{ lo: 4502, hi: 4501, at: 1 }], [{ lo: NaN, hi: 4501, at: 1 }]])(
    "an invalid range %j fires nothing",
    (range) => {
      const list = [newPriceAlert(4501, {}, 1)];
      expect(firePriceAlerts(list, range).next).toBe(list);
    },
  );
});

describe("keep and duration", () => {
  it.each([
    ["15", undefined, 15],
    ["0", undefined, 0],
    ["45", undefined, 8],
    ["45", 30, 30],
    [null, 60, 60],
    ["", 7, 8],
  ] as const)("stored %j with fallback %j keeps %i s", (stored, fallback, keep) => {
    expect(alertKeepOf(stored, fallback)).toBe(keep);
  });

  it("price alerts and a keep of 0 persist; others last the keep", () => {
    expect(alertDuration("price", 8)).toEqual({ persist: true });
    expect(alertDuration("reference", 0)).toEqual({ persist: true });
    expect(alertDuration("reference", 15)).toEqual({ ms: 15_000 });
  });

  it("settings overlay stored kinds on the defaults and keep only a valid keep", () => {
    const s = normalizeRefAlertSettings({ enabled: true, kinds: { weak: true, gap: false }, keepSeconds: 45 });
    expect(s.enabled).toBe(true);
    expect(s.kinds).toMatchObject({ weak: true, gap: false, virgin: true, confluence: false });
    expect("keepSeconds" in s).toBe(false);
    expect(normalizeRefAlertSettings(undefined).enabled).toBe(false);
  });
});

describe("reference alerts", () => {
  it("sweep level keys carry the price with four decimals", () => {
    expect(sweepLevelKey("virgin", "set:1", "vpoc", 4500.125)).toBe("virgin|set:1|vpoc|4500.1250");
  });

  const on = normalizeRefAlertSettings({ enabled: true, kinds: { confluence: true } });
  const zone: AlertRef = { key: "z", kind: "confluence", price: 100.25, label: "Zone", span: { lo: 100, hi: 100.5 } };

  it("a zone fires on overlap although its centre is outside; a far zone does not", () => {
    expect(referenceAlertsFired([zone], on, new Set(), { lo: 100.4, hi: 100.6, at: 1 }).map((e) => e.key)).toEqual([
      "z",
    ]);
    const far = { ...zone, key: "f", span: { lo: 101, hi: 102 } };
    expect(referenceAlertsFired([far], on, new Set(), { lo: 99, hi: 100, at: 1 })).toEqual([]);
  });

  it("skips kinds switched off, fired keys, repeated keys and non-finite prices", () => {
    const refs: AlertRef[] = [
      { key: "a", kind: "virgin", price: 10, label: "A" },
      { key: "a", kind: "virgin", price: 10, label: "A again" },
      { key: "b", kind: "weak", price: 10, label: "B" },
      { key: "c", kind: "poor", price: 10, label: "C" },
      { key: "d", kind: "poor", price: NaN, label: "D" },
    ];
    const events = referenceAlertsFired(refs, on, new Set(["c"]), { lo: 9, hi: 11, at: 5 });
    expect(events).toEqual([{ key: "a", kind: "virgin", price: 10, label: "A", at: 5 }]);
    expect(referenceAlertsFired(refs, { ...on, enabled: false }, new Set(), { lo: 9, hi: 11, at: 5 })).toEqual([]);
  });
});

describe("bracket alerts", () => {
  // Edge 110 with two ticks of tolerance: a range ending two ticks below fires, three ticks below does not.
  it.each([
    [0.25, 109.5, true],
    [0.25, 109.25, false],
    [0.01, 109.98, true],
    [0.01, 109.97, false],
    [0.01, 109.5, false],
  ])("tick %s, range up to %s: top edge tested %s", (tick, hi, fires) => {
    const events = bracketEdgeTestAlerts(
      bracket(),
      { lo: 105, hi, at: 1, day: "2026-01-06" },
      tick,
      2,
      new Set(),
      fmt2,
    );
    expect(events.some((e) => e.side === "top")).toBe(fires);
  });

  it("an edge test keys the bracket, side and day, and fires once per key", () => {
    const range = { lo: 99.9, hi: 100.1, at: 1, day: "2026-01-06" };
    const [e] = bracketEdgeTestAlerts(bracket(), range, 0.25, 2, new Set(), fmt2);
    expect(e).toMatchObject({
      key: "bracket-edge-test:2026-01-02:bottom:2026-01-06",
      label: "Balance area bottom edge 100.00 tested",
    });
    expect(bracketEdgeTestAlerts(bracket(), range, 0.25, 2, new Set([e.key]), fmt2)).toEqual([]);
    expect(bracketEdgeTestAlerts(bracket(), range, 0, 2, new Set(), fmt2)).toEqual([]);
    expect(bracketEdgeTestAlerts(null, range, 0.25, 2, new Set(), fmt2)).toEqual([]);
  });

  it("two rejected tests on different days give two look-fails; a closed bracket one acceptance", () => {
    const b = bracket({
      tests: [
        { day: "2026-01-06", side: "top", outcome: "rejected" },
        { day: "2026-01-07", side: "bottom", outcome: "rejected" },
        { day: "2026-01-08", side: "top", outcome: "broke" },
      ],
      closedBy: "acceptance-above",
    });
    const events = bracketAlerts([b], 3, new Set(), fmt2);
    expect(events.map((e) => [e.key, e.label])).toEqual([
      ["bracket-look-fail:2026-01-02:2026-01-06:top", "Look above the balance area 115.00 failed"],
      ["bracket-look-fail:2026-01-02:2026-01-07:bottom", "Look below the balance area 95.00 failed"],
      ["bracket-acceptance:2026-01-02:2026-01-08:top", "Value accepted above the balance area 115.00"],
    ]);
    expect(bracketAlerts([b], 4, new Set(events.map((e) => e.key)), fmt2)).toEqual([]);
  });
});
