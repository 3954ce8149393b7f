import { describe, expect, it } from "vitest";
import { crosshairLabel, crosshairPriceOn, parseCrosshair } from "./crosshair";

const ok = { src: "iabc12345", symbol: "ES", price: 5000.25, frac: 0.4, at: 1_700_000_000_000 };

describe("parseCrosshair", () => {
  it.each([
    ["a full message", ok, ok],
    ["extra fields are dropped", { ...ok, evil: "<b>" }, ok],
    ["a cleared crosshair", { ...ok, price: null, frac: null }, { ...ok, price: null, frac: null }],
    ["src of 33 characters", { ...ok, src: "x".repeat(33) }, null],
    ["src of 32 characters", { ...ok, src: "x".repeat(32) }, { ...ok, src: "x".repeat(32) }],
    ["an empty src", { ...ok, src: "" }, null],
    ["a symbol of 25 characters", { ...ok, symbol: "S".repeat(25) }, null],
    ["a missing at", { ...ok, at: undefined }, null],
    ["a price given as text", { ...ok, price: "5000" }, null],
    ["an infinite frac", { ...ok, frac: Infinity }, null],
    ["a missing price", { src: ok.src, symbol: "ES", frac: null, at: 1 }, null],
    ["an array", [ok], null],
    ["text", "hello", null],
  ])("%s", (_, value, want) => expect(parseCrosshair(value)).toEqual(want));
});

describe("where another chart's crosshair shows", () => {
  const latest = { high: 110, low: 100 };
  it.each([
    ["same symbol at its price", { symbol: "NQ", price: 17000, frac: 0.5 }, 17000, "NQ 17000.00"],
    ["other symbol 10 % above the range", { symbol: "ES", price: 5011, frac: 1.1 }, 111, "ES above its range"],
    ["other symbol below the range", { symbol: "ES", price: 4990, frac: -0.2 }, 98, "ES below its range"],
    ["other symbol inside", { symbol: "ES", price: 5004, frac: 0.4 }, 104, "ES at 40% of its range"],
    ["a sender without a range", { symbol: "ES", price: 5004, frac: null }, null, "ES"],
    ["a cleared one", { symbol: "ES", price: null, frac: null }, null, ""],
  ])("%s", (_, message, price, label) => {
    const shown = crosshairPriceOn(message, "NQ", latest);
    if (price === null) expect(shown).toBeNull();
    else expect(shown).toBeCloseTo(price, 9);
    expect(crosshairLabel(message, message.symbol === "NQ", 2)).toBe(label);
  });

  it("shows nothing for another symbol when this chart has no range", () => {
    expect(crosshairPriceOn({ symbol: "ES", price: 1, frac: 0.5 }, "NQ", null)).toBeNull();
    expect(crosshairPriceOn({ symbol: "ES", price: 1, frac: 0.5 }, "NQ", { high: 5, low: 5 })).toBeNull();
  });
});
