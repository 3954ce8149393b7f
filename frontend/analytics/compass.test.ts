import { describe, expect, it } from "vitest";
import type { BalancePosition } from "./balanceAreas";
import { compassVeto, computeCompass, valuePositionFactors, type CompassInput } from "./compass";

const base: CompassInput = {
  price: 100,
  developingVa: { vah: 104, val: 96 },
  priorVa: null,
  overnight: false,
  bracket: { kind: "none" },
  ib: null,
  cone: null,
  dayRange: null,
  clusters: [],
  magnets: [],
  otfDir: null,
  elongationDir: null,
  minuteEt: 720,
};

const balance = (position: "lower" | "middle" | "upper" | "poking-below" | "poking-above"): BalancePosition => ({
  kind: "balance",
  bracketId: "A",
  days: 3,
  daysWithToday: 4,
  priceLow: 90,
  priceHigh: 110,
  valueLow: 95,
  valueHigh: 105,
  position,
  price: 100,
  topTests: 0,
  bottomTests: 0,
  lastLook: null,
  unconfirmedShift: false,
});

const byId = (input: CompassInput) => Object.fromEntries(valuePositionFactors(input).map((f) => [f.id, f]));

describe("compass factors", () => {
  it("lists every factor in its fixed order", () => {
    expect(valuePositionFactors(base).map((f) => f.id)).toEqual([
      "value-position",
      "prior-value-position",
      "bracket",
      "ib-extension",
      "confluence",
      "magnets",
      "otf",
      "phase",
    ]);
  });

  it("reads 0 at today's value mid", () => {
    expect(byId(base)["value-position"]).toEqual({
      id: "value-position",
      text: "Today's value: at the value mid",
      contribution: 0,
    });
  });

  it.each([
    [80, "below value", 1],
    [95, "below value", 1],
    [97, "lower half of value", 0.75],
    [103, "upper half of value", -0.75],
    [104, "upper half of value", -1],
    [120, "above value", -1],
  ])("price %d is %s", (price, words, contribution) => {
    const f = byId({ ...base, price })["value-position"];
    expect(f.text).toBe(`Today's value: ${words}`);
    expect(f.contribution).toBeCloseTo(contribution, 12);
  });

  it("weighs the prior value at half and names both for the overnight", () => {
    const input = { ...base, price: 80, priorVa: { vah: 104, val: 96 } };
    expect(byId(input)["prior-value-position"]).toEqual({
      id: "prior-value-position",
      text: "Prior session's value: below value",
      contribution: 0.5,
    });
    const night = byId({ ...input, overnight: true });
    expect(night["value-position"].text).toBe("Prior RTH value: below value");
    expect(night["prior-value-position"].text).toBe("Value two sessions back: below value");
    expect(byId(base)["prior-value-position"]).toMatchObject({
      text: "Prior session's value: no value area to read",
      contribution: 0,
    });
  });

  it.each([
    [balance("lower"), "Balance map: lower third of the balance", 1.25],
    [balance("middle"), "Balance map: middle of the balance", 0],
    [balance("upper"), "Balance map: upper third of the balance", -1.25],
    [balance("poking-below"), "Balance map: poking below the balance, unaccepted", 1.5625],
    [balance("poking-above"), "Balance map: poking above the balance, unaccepted", -1.5625],
    [{ kind: "none" } as const, "Balance map: no bracket to read", 0],
    [
      {
        kind: "initiative",
        side: "above",
        daysOutWithToday: 2,
        ref: { priceLow: 0, priceHigh: 0, valueLow: 0, valueHigh: 0, days: 2 },
      } as const,
      "Balance map: initiative trade above the prior balance",
      0,
    ],
  ])("balance map %#", (bracket, text, contribution) => {
    expect(byId({ ...base, bracket }).bracket).toEqual({ id: "bracket", text, contribution });
  });

  it.each([
    [115, "IB extension: 0.50x above the IB (stretch 0.50x)", -0.75],
    [112.5, "IB extension: 0.25x above the IB (stretch 0.50x)", -0.375],
    [130, "IB extension: 2.00x above the IB (stretch 0.50x)", -0.75],
    [98, "IB extension: 0.20x below the IB (stretch 0.40x)", 0.375],
    [105, "IB extension: inside the initial balance", 0],
  ])("IB 100-110, price %d", (price, text, contribution) => {
    const input = {
      ...base,
      price,
      ib: { high: 110, low: 100, complete: true },
      cone: { upStretch: 0.5, downStretch: 0.4 },
    };
    const f = byId(input)["ib-extension"];
    expect(f.text).toBe(text);
    expect(f.contribution).toBeCloseTo(contribution, 12);
  });

  it("gives no IB read without a completed IB and history", () => {
    const none = "IB extension: no read (needs a completed IB and history)";
    const ib = { high: 110, low: 100, complete: true };
    const cone = { upStretch: 0.5, downStretch: 0.5 };
    for (const input of [
      { ...base, price: 115, ib, cone: null },
      { ...base, price: 115, ib: { ...ib, complete: false }, cone },
      { ...base, price: 115, ib: { ...ib, low: 110 }, cone },
      { ...base, price: 115, ib: null, cone },
    ]) {
      expect(byId(input)["ib-extension"]).toEqual({ id: "ib-extension", text: none, contribution: 0 });
    }
    // A stretch of 0 reads the extension but weighs nothing.
    expect(byId({ ...base, price: 115, ib, cone: { upStretch: 0, downStretch: 0 } })["ib-extension"].contribution).toBe(
      0,
    );
  });

  it("reads shelves and magnets within 0.35 of the day's range", () => {
    // Range 90-110: reach 7. A cluster 3.5 above is half close; a magnet 3.5 below too.
    const input = {
      ...base,
      dayRange: { high: 110, low: 90 },
      clusters: [{ price: 103.5 }],
      magnets: [{ price: 96.5 }],
    };
    const f = byId(input);
    expect(f.confluence).toEqual({
      id: "confluence",
      text: "Confluence: nearest shelf sits overhead",
      contribution: -0.375,
    });
    expect(f.magnets).toEqual({ id: "magnets", text: "Magnets: nearest untested level is below", contribution: -0.25 });
    const flipped = byId({
      ...input,
      clusters: [{ price: 98 }, { price: 120 }],
      magnets: [{ price: 101 }, { price: 100 }],
    });
    expect(flipped.confluence.text).toBe("Confluence: nearest shelf sits below");
    expect(flipped.confluence.contribution).toBeCloseTo(0.75 * (1 - 2 / 7), 12);
    expect(flipped.magnets.text).toBe("Magnets: nearest untested level is above"); // one at the price is neither side
    const far = byId({ ...input, clusters: [{ price: 120 }], magnets: [{ price: 80 }] });
    expect(far.confluence).toMatchObject({ text: "Confluence: no shelf nearby", contribution: 0 });
    expect(far.magnets).toMatchObject({ text: "Magnets: none nearby", contribution: 0 });
  });

  it("contributes 0 with the none texts without clusters, magnets or a day range", () => {
    const f = byId(base);
    expect(f.confluence).toEqual({ id: "confluence", text: "Confluence: no clusters to read", contribution: 0 });
    expect(f.magnets).toEqual({ id: "magnets", text: "Magnets: none to read", contribution: 0 });
    const noRange = byId({ ...base, clusters: [{ price: 101 }], magnets: [{ price: 99 }] });
    expect(noRange.confluence.text).toBe("Confluence: no clusters to read");
    expect(noRange.magnets.text).toBe("Magnets: none to read");
  });

  it.each([
    [null, "Session phase: unknown", 0],
    [0, "Pre-open: structure not formed yet", -0.25],
    [569, "Pre-open: structure not formed yet", -0.25],
    [570, "Initial balance still forming", -0.25],
    [629, "Initial balance still forming", -0.25],
    [630, "Midday: structure established", 0],
    [899, "Midday: structure established", 0],
    [900, "Last hour: location decays fast", -0.25],
    [959, "Last hour: location decays fast", -0.25],
    [960, "Overnight session: reading against the prior RTH structure", -0.25],
  ])("minute %s: %s", (minuteEt, text, contribution) => {
    expect(byId({ ...base, minuteEt }).phase).toEqual({ id: "phase", text, contribution });
  });

  it.each([
    ["up", "Trend up is active", 0.5],
    ["down", "Trend down is active", -0.5],
    [null, "No trend active", 0],
  ] as const)("trend %s", (otfDir, text, contribution) => {
    expect(byId({ ...base, otfDir }).otf).toEqual({ id: "otf", text, contribution });
  });
});

describe("computeCompass", () => {
  it("mirrors every factor for the short side except the phase penalty", () => {
    const read = computeCompass({ ...base, price: 80, minuteEt: 500 });
    expect(read.long.score).toBeCloseTo(0.75, 12);
    expect(read.short.score).toBeCloseTo(-1.25, 12);
    expect(read.long.factors.find((f) => f.id === "phase")!.contribution).toBe(-0.25);
    expect(read.short.factors.find((f) => f.id === "phase")!.contribution).toBe(-0.25);
    expect(read.short.factors.find((f) => f.id === "value-position")!.contribution).toBe(-1);
    expect(read.long.class).toBe("neutral");
    expect(read.short.class).toBe("extended");
  });

  it("puts the IB stretch at -0.75 long and +0.75 short", () => {
    const read = computeCompass({
      ...base,
      developingVa: null,
      price: 115,
      ib: { high: 110, low: 100, complete: true },
      cone: { upStretch: 0.5, downStretch: 0.5 },
    });
    expect(read.long.score).toBeCloseTo(-0.75, 12);
    expect(read.short.score).toBeCloseTo(0.75, 12);
  });

  it.each([
    [1, "edge"],
    [0.99, "neutral"],
    [-1, "extended"],
  ])("classes a score of %d as %s", (score, klass) => {
    // Today's value only: price below value gives +1, scaled through the value half-width.
    const price = 100 - 4 * score;
    const read = computeCompass({ ...base, price });
    expect(read.long.score).toBeCloseTo(score, 12);
    expect(read.long.class).toBe(klass);
  });

  it("withholds a long edge while a trend down runs, keeping the score", () => {
    const read = computeCompass(longEdge());
    expect(read.long.score).toBeCloseTo(1.2, 12);
    expect(read.long.class).toBe("neutral");
    expect(read.long.factors[read.long.factors.length - 1]).toEqual({
      id: "trend-veto",
      text: "Trend down in force: counter-trend edge withheld until cessation",
      contribution: 0,
    });
    expect(computeCompass({ ...longEdge(), otfDir: null }).long.class).toBe("edge");
  });

  it("withholds a short edge on an elongated day up, and one veto per side", () => {
    const shortEdge: CompassInput = { ...base, price: 120, bracket: balance("upper") };
    const read = computeCompass({ ...shortEdge, elongationDir: "up" });
    expect(read.short.class).toBe("neutral");
    expect(read.short.score).toBeCloseTo(2.25, 12);
    expect(read.short.factors.map((f) => f.id).slice(-1)).toEqual(["elongation-veto"]);
    expect(read.short.factors[read.short.factors.length - 1].text).toBe(
      "Elongated day up: counter-trend edge withheld while it reads Range-Extension",
    );
    // The trend veto comes first; the elongation veto then finds no edge left.
    const both = computeCompass({ ...shortEdge, otfDir: "up", elongationDir: "up" });
    expect(both.short.factors.filter((f) => f.id.endsWith("-veto")).map((f) => f.id)).toEqual(["trend-veto"]);
    expect(computeCompass({ ...shortEdge, elongationDir: "down" }).short.class).toBe("edge");
    const longDown = computeCompass({ ...longEdge(), otfDir: null, elongationDir: "down" });
    expect(longDown.long.class).toBe("neutral");
    expect(longDown.long.factors.map((f) => f.id).slice(-1)).toEqual(["elongation-veto"]);
  });
});

describe("compassVeto", () => {
  it("keeps the strongest long factor and the veto", () => {
    expect(compassVeto(computeCompass(longEdge()))).toEqual({
      long: "neutral",
      short: "extended",
      factors: [
        "Balance map: lower third of the balance",
        "Trend down in force: counter-trend edge withheld until cessation",
      ],
    });
  });

  it("keeps the two strongest long factors without a veto", () => {
    const snap = compassVeto(computeCompass({ ...longEdge(), otfDir: null }));
    expect(snap).toEqual({
      long: "edge",
      short: "extended",
      factors: ["Balance map: lower third of the balance", "Today's value: lower half of value"],
    });
    expect(compassVeto(computeCompass(base)).factors).toEqual([]);
  });
});

/** Long 1.2: 0.45 from today's value, 1.25 from the lower third, -0.5 from the trend down. */
function longEdge(): CompassInput {
  return { ...base, developingVa: { vah: 110, val: 90 }, price: 95.5, bracket: balance("lower"), otfDir: "down" };
}
