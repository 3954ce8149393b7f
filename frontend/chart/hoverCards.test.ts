import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LevelLine } from "../analytics/levelLines";
import {
  BalanceAreaHoverCard,
  chooseHoverCard,
  HoverCardDelay,
  hoverCardPlace,
  IbExtensionHoverCard,
  VwapHoverCard,
  type HoverPointer,
} from "./hoverCards";
import { layoutProfileGroups, type ProfileGroup } from "./layout";
import { defaultDisplayOptions } from "./style";
import { profileOf } from "./testing/nodeCanvas";
import { darkTheme } from "./themes";

const NOW = Date.UTC(2026, 5, 18, 15, 0);
/** One price unit is 10 px; price 100 at y 500. */
const yOf = (p: number) => 500 - (p - 100) * 10;
const at = (y: number, worldX = 0): HoverPointer => ({ worldX, y, yOf, precision: 2 });

const line = (id: string, price: number, extra: Partial<LevelLine> = {}): LevelLine => ({
  id,
  price,
  label: id,
  color: "#35c5d8",
  style: "solid",
  source: "auto",
  kind: "poc",
  ...extra,
});

const profile = profileOf([
  [99, 101],
  [100, 102],
  [98, 100],
]);
const groups: ProfileGroup[] = [{ label: "d", date: "6/17/26", composite: false, cols: [{ profile, setId: "rth" }] }];
const layout = layoutProfileGroups(groups, defaultDisplayOptions);
const col = layout.cols[0];
const base = { layout, theme: darkTheme, nowMs: NOW, newHoverCards: true };

describe("chooseHoverCard", () => {
  it("takes the nearer of two lines 3 px and 5 px away; on a tie the first in the list", () => {
    const refs = [line("a", 100.5), line("b", 99.7)];
    expect(chooseHoverCard(at(500), { ...base, references: refs })?.title).toBe("b · 99.70");
    const tie = [line("a", 100.3), line("b", 99.7)];
    expect(chooseHoverCard(at(500), { ...base, references: tie })?.title).toBe("a · 100.30");
    expect(chooseHoverCard(at(500), { ...base, references: [line("far", 100.8)] })).toBeNull();
  });

  it("gives a reference its card lines and colour, and the VWAP line the key vwapline", () => {
    const c = chooseHoverCard(at(500), { ...base, references: [line("x", 100, { kind: "vah" })] })!;
    expect(c.lines).toEqual(["Prior session value area high."]);
    expect(c.accent).toBe("#35c5d8");
    expect(c.key).toBeUndefined();
    const v = chooseHoverCard(at(500), { ...base, references: [line("auto:vwap", 100, { kind: "vwap" })] })!;
    expect(v.key).toBe("vwapline");
  });

  it("with the switch off gives the VWAP line and the newer cards none, but keeps lines and rays", () => {
    const off = { ...base, newHoverCards: false };
    const vwapLine = line("auto:vwap", 100, { kind: "vwap" });
    expect(chooseHoverCard(at(500), { ...off, references: [vwapLine] })).toBeNull();
    const cone = { profile, up: { mid: 101, stretch: 103 }, down: { mid: 97, stretch: 95 } };
    const x = col.parts.tpo![0] + 1;
    expect(chooseHoverCard(at(yOf(102), x), { ...off, ibCone: cone })).toBeNull();
    expect(chooseHoverCard(at(yOf(102), x), { ...base, ibCone: cone })?.key).toBe("ibzone|up");
    const ray = { price: 100, label: "nVPOC", color: "#ff8c42", cardLines: ["Naked."] };
    expect(chooseHoverCard(at(500), { ...off, virginRays: [ray] })?.title).toBe("nVPOC");
    expect(chooseHoverCard(at(500), { ...off, references: [line("p", 100)] })?.title).toBe("p · 100.00");
  });

  it("keys a VWAP card by the column's date, set and the path's period", () => {
    const steps = profile.periods.map((p, i) => ({ endTime: p.endTime, vwap: 100 + i }));
    const vwapView = { byProfile: new Map([[profile, { steps }]]), color: "#ffa500" };
    const slot = col.w / 3;
    const c = chooseHoverCard(at(yOf(101), col.x + 1.5 * slot), { ...base, vwapView })!;
    expect(c.key).toBe("vwap|6/17/26|rth|path|1");
    expect(c.lines).toEqual(["Volume-weighted average price.", "Through the B period."]);
  });
});

describe("VwapHoverCard", () => {
  const series = { steps: profile.periods.map((p) => ({ endTime: p.endTime, vwap: 100 })), current: 100.2, sd: 1 };
  const view = {
    color: "#ffa500",
    bands: [
      { mult: 1, color: "#aaa" },
      { mult: 2, color: "#bbb" },
    ],
  };
  const last = col.x + col.w - 0.1;

  it.each([
    ["one deviation above, singular", 101.2, "VWAP +1 SD · 101.20", "1 standard deviation above VWAP.", "band|1|1"],
    ["two deviations below, plural", 98.2, "VWAP -2 SD · 98.20", "2 standard deviations below VWAP.", "band|2|-1"],
  ])("%s", (_n, price, title, text, key) => {
    const c = VwapHoverCard(at(yOf(price), last), col, series, view)!;
    expect([c.title, c.lines[0], c.key]).toEqual([title, text, key]);
  });

  it("gives the live value in the last period, and nothing outside the column", () => {
    expect(VwapHoverCard(at(yOf(100.2), last), col, series, view)?.title).toBe("VWAP · 100.20");
    expect(VwapHoverCard(at(yOf(100.2), col.x + col.w + 1), col, series, view)).toBeNull();
  });
});

describe("IbExtensionHoverCard and BalanceAreaHoverCard", () => {
  const cone = { up: { mid: 101, stretch: 105 }, down: { mid: 99, stretch: 95 } };
  const colors = { up: "#0f0", down: "#f00" };

  it("shows the zone's card with the pointer deep inside it, far from both edges", () => {
    const c = IbExtensionHoverCard(at(yOf(103)), { x0: -1, x1: 1 }, cone, colors)!;
    expect(c.title).toBe("IB extension above · 101.00 to 105.00");
    expect(c.lines).toEqual(["History, not a target."]);
    expect(c.distance).toBeLessThan(8);
    expect(IbExtensionHoverCard(at(yOf(103), 5), { x0: -1, x1: 1 }, cone, colors)).toBeNull();
  });

  const area = (dates: string[], active: boolean) => ({
    dates,
    valueLow: 99,
    valueHigh: 101,
    priceLow: 97,
    priceHigh: 103,
    active,
    closedRank: 0,
  });
  const look = { showBox: true, showRange: true, boxColor: "#888", rangeColor: "#999" };

  it("names the range extreme or the value box of the newest area under the pointer", () => {
    const areas = [
      { area: area(["6/16/26"], false), x0: -5, x1: 5 },
      { area: area(["6/17/26"], true), x0: -5, x1: 5 },
    ];
    const upper = BalanceAreaHoverCard(at(yOf(103)), areas, look)!;
    expect([upper.title, upper.lines[0], upper.key]).toEqual([
      "Balance area upper range extreme · 103.00",
      "The current balance area.",
      "balance|6/17/26|upper",
    ]);
    const box = BalanceAreaHoverCard(at(yOf(99.1)), areas, { ...look, showRange: false })!;
    expect([box.title, box.key]).toEqual(["Balance area · 99.00 to 101.00", "balance|6/17/26|box"]);
    expect(BalanceAreaHoverCard(at(yOf(103), 9), areas, look)).toBeNull();
  });
});

describe("hoverCardPlace", () => {
  const plot = { left: 8, right: 940, top: 30, bottom: 684 };
  it("opens below a line in the upper half and above one in the lower half, left-held", () => {
    expect(hoverCardPlace(100, plot, 1000, 60)).toEqual({ x: 1000 - 60 - 284, y: 110, above: false });
    expect(hoverCardPlace(600, plot, 1000, 60)).toEqual({ x: 656, y: 590, above: true });
    expect(hoverCardPlace(600, plot, 200, 60).x).toBe(16);
  });
});

describe("HoverCardDelay", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const timers = {
    set: (fn: () => void, ms: number) => setTimeout(fn, ms),
    clear: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };

  it("shows a card without a key at once and a keyed card after its key stayed 600 ms; a new key restarts", () => {
    const shown = vi.fn();
    const d = new HoverCardDelay(timers, shown);
    expect(d.want(undefined)).toBe(true);
    expect(d.want("path|1")).toBe(false);
    vi.advanceTimersByTime(400);
    expect(d.want("path|2")).toBe(false); // the next period: a new key
    vi.advanceTimersByTime(400);
    expect(shown).not.toHaveBeenCalled();
    expect(d.want("path|2")).toBe(false);
    vi.advanceTimersByTime(200);
    expect(shown).toHaveBeenCalledTimes(1);
    expect(d.want("path|2")).toBe(true);
    expect(d.want(null)).toBe(false); // no card: gone, and the next keyed card waits again
    expect(d.want("path|2")).toBe(false);
    d.want(undefined); // a card without a key cancels the wait
    vi.advanceTimersByTime(1000);
    expect(shown).toHaveBeenCalledTimes(1);
  });
});
