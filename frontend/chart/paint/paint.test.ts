// Pixel probes of the TPO painters on a Node canvas with Debian's DejaVu fonts.

import { describe, expect, it } from "vitest";
import type { Profile } from "../../analytics/profile";
import { layoutProfileGroups, type ProfileGroup, type TpoCamera } from "../layout";
import { defaultDisplayOptions, type DisplayOptions, type ProfileStyle } from "../style";
import { calmTheme, darkTheme, type ChartTheme } from "../themes";
import { colorDistance, hasColor, MIN, overBlack, profileOf, T0, testFonts, testSurface } from "../testing/nodeCanvas";
import { axisTickStep } from "./axes";
import { paintEqualWidthProfiles } from "./equalWidth";
import { liveCloseFor } from "./liveClose";
import type { GapMark, LiveTail } from "./overlays";
import { paintProfiles } from "./paintProfiles";
import { FillTextPainter } from "./text";

const fonts = testFonts();
const W = 600;
const H = 400;

// Rows 100 .. 101.5 (tick 0.25): A 100-101, B 100.5-101.5, C 100.25-100.75.
// TPO counts bottom up 1, 2, 3, 3, 2, 1, 1; the TPO point of control is 100.75,
// the value area 100.25 .. 101.25; a one-row buying tail and a two-row selling tail.
const P1 = profileOf([
  [100, 101],
  [100.5, 101.5],
  [100.25, 100.75],
]);

/** A camera that puts world x 0 at screen x 50 and 101.5 at screen y 100, at `scale`. */
function cameraAt(scale: number, pricePx = 40, topPrice = 101.5): TpoCamera {
  return { scale, tx: 50, ty: 100 + topPrice * pricePx * scale };
}

interface PaintCase {
  groups: ProfileGroup[];
  camera: TpoCamera;
  options?: DisplayOptions;
  theme?: ChartTheme;
  nowMs?: number;
  currentPrice?: number;
  gaps?: readonly GapMark[];
  width?: number;
  height?: number;
}

function paint(c: PaintCase) {
  const surface = testSurface(c.width ?? W, c.height ?? H);
  const options = c.options ?? defaultDisplayOptions;
  const result = paintProfiles({
    ctx: surface.ctx,
    groups: c.groups,
    options,
    width: c.width ?? W,
    height: c.height ?? H,
    dpr: 1,
    theme: c.theme ?? darkTheme,
    camera: c.camera,
    pricePx: 40,
    v: 1,
    text: new FillTextPainter(),
    fonts,
    nowMs: c.nowMs ?? T0 + 10 * 60 * MIN,
    currentPrice: c.currentPrice,
    gaps: c.gaps,
  });
  return { surface, result };
}

const day = (profile: Profile, style: ProfileStyle, over: Partial<ProfileGroup> = {}): ProfileGroup => ({
  label: "Jun 17",
  date: "6/17/26",
  composite: false,
  cols: [{ profile, style }],
  ...over,
});

/** Screen y of a price under a camera (pricePx 40). */
const yOf = (cam: TpoCamera, price: number) => cam.ty - price * 40 * cam.scale;

const letters: ProfileStyle = { showTpo: true, showVolume: false, tpoColorScheme: "tolvane", cLetter: "#ffffff" };

describe("value area", () => {
  it("fills the value-area band across the column in the fill colour at its opacity", () => {
    const cam = cameraAt(1);
    const style: ProfileStyle = {
      ...letters,
      showValueArea: true,
      vaFillColor: "#2f6fdf",
      vaFillOpacity: 0.5,
      vaEdgeWidth: 0,
      showTpoc: false,
    };
    const { surface } = paint({ groups: [day(P1, style)], camera: cam });
    // The third letter cell (x 62..68) of the row 100.25 holds no letter: only the fill.
    const inside = surface.pixel(65, yOf(cam, 100.25));
    expect(colorDistance(inside, overBlack("#2f6fdf", 0.5))).toBeLessThanOrEqual(2);
    // Row 100 lies below the value area.
    expect(colorDistance(surface.pixel(65, yOf(cam, 100)), darkTheme.bg)).toBe(0);
  });

  it("draws no fill at opacity 0 and an outline at the edge width", () => {
    const cam = cameraAt(1);
    const style: ProfileStyle = {
      ...letters,
      showValueArea: true,
      vaFillOpacity: 0,
      vaEdgeWidth: 2,
      vaEdgeColor: "#ff00ff",
    };
    const { surface } = paint({ groups: [day(P1, style)], camera: cam });
    expect(colorDistance(surface.pixel(65, yOf(cam, 100.25)), darkTheme.bg)).toBe(0);
    const edgeY = Math.round(yOf(cam, 101.25) - 5);
    expect(hasColor(surface.box(52, edgeY - 1, 66, edgeY + 1), "#ff00ff", 40)).toBe(true);
  });
});

describe("letters", () => {
  const cam = cameraAt(2);
  const rowBox = (surface: ReturnType<typeof testSurface>, price: number) => {
    const y = yOf(cam, price);
    return surface.box(50, y - 8, 50 + 3 * 12, y + 8);
  };

  it("writes the letters of the TPO point of control's row in the TPOC colour, and no other row", () => {
    const style: ProfileStyle = { ...letters, tpocColor: "#ff00ff", tpocTrailColor: "#ffff00" };
    const { surface } = paint({ groups: [day(P1, style)], camera: cam });
    expect(hasColor(rowBox(surface, 100.75), "#ff00ff")).toBe(true);
    expect(hasColor(rowBox(surface, 100.25), "#ff00ff")).toBe(false);
    expect(hasColor(rowBox(surface, 100.25), "#ffffff")).toBe(true);
  });

  it("keeps the TPOC colour off when `showTpoc` is false", () => {
    const style: ProfileStyle = { ...letters, showTpoc: false, tpocColor: "#ff00ff", tpocTrailColor: "#ffff00" };
    const { surface } = paint({ groups: [day(P1, style)], camera: cam });
    expect(hasColor(surface.box(50, 60, 100, 200), "#ff00ff")).toBe(false);
    expect(hasColor(surface.box(50, 60, 100, 200), "#ffff00")).toBe(false);
  });

  it("colours the classic scheme by single prints, value area and outside", () => {
    const style: ProfileStyle = {
      ...letters,
      showTpoc: false,
      tpoColorScheme: "classic",
      cSingle: "#ffff00",
      cLetter: "#00ffff",
      cOut: "#ff00ff",
    };
    const { surface } = paint({ groups: [day(P1, style)], camera: cam });
    expect(hasColor(rowBox(surface, 101.5), "#ffff00")).toBe(true); // single print
    expect(hasColor(rowBox(surface, 100.75), "#00ffff")).toBe(true); // in the value area
    expect(hasColor(rowBox(surface, 100.75), "#ff00ff")).toBe(false);
  });
});

describe("tiny rows", () => {
  // Rows 10 world px high at scale 0.3 are 3 screen px: below 3.5 they become bars.
  const cam = cameraAt(0.3);
  const style: ProfileStyle = {
    ...letters,
    cLetter: "#ffffff",
    letterSpacing: 5,
    showExpanded: true,
    objectOrder: ["tpo", "expanded"],
    objectGap: 0,
  };

  it("draws each row of letters as one bar, the point of control's row in the theme's POC colour", () => {
    const { surface, result } = paint({ groups: [day(P1, style)], camera: cam });
    const col = result.layout.cols[0];
    const left = 50 + col.parts.tpo![0] * 0.3;
    expect(
      colorDistance(surface.pixel(left + 1, yOf(cam, 100.75)), overBlack(darkTheme.poc, 0.95)),
    ).toBeLessThanOrEqual(3);
    expect(colorDistance(surface.pixel(left + 1, yOf(cam, 100.25)), overBlack("#ffffff", 0.82))).toBeLessThanOrEqual(3);
  });

  it("draws the expanded part as one bar per row, from its first to its last period", () => {
    const { surface, result } = paint({ groups: [day(P1, style)], camera: cam });
    const col = result.layout.cols[0];
    const start = 50 + col.parts.expanded![0] * 0.3;
    const cell = col.advance * 0.3; // 9 px
    const inVa = overBlack("#ffffff", 0.8);
    // Row 100.5 holds A, B, C: one bar over cells 0..2.
    for (const k of [0.5, 1.5, 2.5])
      expect(colorDistance(surface.pixel(start + k * cell, yOf(cam, 100.5)), inVa)).toBeLessThanOrEqual(3);
    // Row 100 holds only A (outside the value area): cell 0 at 0.45, cell 2 empty.
    expect(
      colorDistance(surface.pixel(start + 0.5 * cell, yOf(cam, 100)), overBlack(darkTheme.tpoOut, 0.45)),
    ).toBeLessThanOrEqual(3);
    expect(colorDistance(surface.pixel(start + 2.5 * cell, yOf(cam, 100)), darkTheme.bg)).toBe(0);
  });
});

describe("current period and the live tail", () => {
  // Scale 2: rows 20 px high, letters 18 px, the current-period bars up to 32 px long.
  const cam = cameraAt(2);
  const style: ProfileStyle = { ...letters, showCurrentVol: true, objectOrder: ["cp", "tpo"], cLetter: "#ffffff" };
  const now = T0 + 10 * 60 * MIN;
  // The last period C prints 100.25 .. 100.75; the tail adds trades at 100.75 and on 101.25, a row C never reached.
  const tailOf = (ageMs: number, profile = P1): LiveTail => ({
    profile,
    read: () => ({
      rows: [
        { price: 100.75, volume: 400 },
        { price: 101.25, volume: 400 },
      ],
      tickSize: 0.25,
      lastAt: now - ageMs,
    }),
  });
  const paintTail = (liveTail?: LiveTail) => {
    const surface = testSurface(W, H);
    const result = paintProfiles({
      ctx: surface.ctx,
      groups: [day(P1, style)],
      options: defaultDisplayOptions,
      width: W,
      height: H,
      dpr: 1,
      theme: darkTheme,
      camera: cam,
      pricePx: 40,
      v: 1,
      text: new FillTextPainter(),
      fonts,
      nowMs: now,
      liveTail,
    });
    const col = result.layout.cols[0];
    const right = 50 + col.parts.cp![1] * 2;
    const tpoLeft = 50 + col.parts.tpo![0] * 2;
    /** Lit pixels of a row's current-period bar, counted leftwards from the part's right end. */
    const barLength = (price: number) => {
      let n = 0;
      for (let x = Math.floor(right) - 1; x > right - 40; x--)
        if (colorDistance(surface.pixel(x, yOf(cam, price)), darkTheme.bg) > 8) n++;
      return n;
    };
    const letterCell = (price: number, k: number) => {
      const y = yOf(cam, price);
      return surface.box(tpoLeft + k * col.advance * 2, y - 6, tpoLeft + (k + 0.8) * col.advance * 2, y + 6);
    };
    return { barLength, letterCell };
  };

  it("extends the period's bars by fresh tail trades and writes its letter faintly on a row it has not printed on", () => {
    const none = paintTail();
    const fresh = paintTail(tailOf(59_000));
    expect(none.barLength(101.25)).toBe(0);
    expect(fresh.barLength(101.25)).toBeGreaterThan(4);
    // C's row 100.75 reaches past its neighbour 100.5 (same period volume) by its tail trades.
    expect(fresh.barLength(100.75)).toBeGreaterThan(fresh.barLength(100.5));
    // Row 101.25 holds only B: the faint C stands in the second letter cell.
    expect(hasColor(none.letterCell(101.25, 1), overBlack("#ffffff", 0.4), 40)).toBe(false);
    expect(hasColor(fresh.letterCell(101.25, 1), overBlack("#ffffff", 0.4), 40)).toBe(true);
  });

  it("leaves out tail trades a minute old and a tail of another profile", () => {
    const none = paintTail();
    for (const tail of [tailOf(61_000), tailOf(1_000, profileOf([[100, 101]]))]) {
      const drawn = paintTail(tail);
      for (const price of [100.25, 100.75, 101.25]) expect(drawn.barLength(price)).toBe(none.barLength(price));
      expect(hasColor(drawn.letterCell(101.25, 1), overBlack("#ffffff", 0.4), 40)).toBe(false);
    }
  });
});

describe("marks", () => {
  const cam = cameraAt(1);
  const tails: ProfileStyle = {
    ...letters,
    showBuyTail: true,
    cBuyTail: "#ff00ff",
    showSellTail: true,
    cSellTail: "#00ffff",
  };

  it("draws the buying and selling tails of a profile that has them", () => {
    const { surface } = paint({ groups: [day(P1, tails)], camera: cam });
    const all = surface.box(40, 60, 120, 200);
    expect(hasColor(all, "#ff00ff")).toBe(true);
    expect(hasColor(all, "#00ffff")).toBe(true);
  });

  it("draws neither tail on a profile whose every row is a single print", () => {
    const single = profileOf([
      [100, 100],
      [100.25, 100.25],
      [100.5, 100.5],
    ]);
    expect(single.levels.every((l) => l.tpoCount === 1)).toBe(true);
    const { surface } = paint({ groups: [day(single, tails)], camera: cameraAt(1, 40, 100.5) });
    const all = surface.box(0, 0, W, H);
    expect(hasColor(all, "#ff00ff")).toBe(false);
    expect(hasColor(all, "#00ffff")).toBe(false);
  });

  const marked: ProfileStyle = {
    ...letters,
    showValueArea: true,
    vaFillColor: "#2f6fdf",
    vaFillOpacity: 0.5,
    vaEdgeWidth: 0,
    showPoc: true,
    vpocColor: "#ff00ff",
    vpocStyle: "solid",
    vpocWidth: 2,
    showIb: true,
    cIb: "#00ffff",
    showOpen: true,
    cOpen: "#00ffff",
    showClose: true,
    cClose: "#00ffff",
    showHalfback: true,
    cHalfback: "#00ffff",
    showSingles: true,
    cSingles: "#00ffff",
  };

  it("gives a composite column its value area and point-of-control line but no marks", () => {
    const comp = day(P1, marked, { composite: true, date: undefined, label: "Composite" });
    const { surface } = paint({ groups: [comp], camera: cam });
    const all = surface.box(0, 30, 540, 384);
    expect(hasColor(all, overBlack("#2f6fdf", 0.5), 3)).toBe(true);
    expect(hasColor(all, "#ff00ff", 40)).toBe(true);
    expect(hasColor(all, "#00ffff", 60)).toBe(false);
  });

  it("marks the same column when it is a day", () => {
    const { surface } = paint({ groups: [day(P1, marked)], camera: cam });
    expect(hasColor(surface.box(0, 30, 540, 384), "#00ffff", 60)).toBe(true);
  });

  describe("close box", () => {
    const lastEnd = P1.periods[P1.periods.length - 1].endTime;
    const boxed: ProfileStyle = { ...letters, showClose: true, cClose: "#00ffff", closeSize: 2 };
    const boxAt = (surface: ReturnType<typeof testSurface>, price: number) => {
      const y = yOf(cam, price);
      return hasColor(surface.box(44, y - 6, 50, y + 6), "#00ffff", 60);
    };

    it("stays on the profile's close two minutes after the last period, with a live price elsewhere", () => {
      const { surface } = paint({ groups: [day(P1, boxed)], camera: cam, nowMs: lastEnd + 2 * MIN, currentPrice: 100 });
      expect(P1.close).toBe(100.75);
      expect(boxAt(surface, 100.75)).toBe(true);
      expect(boxAt(surface, 100)).toBe(false);
    });

    it("follows the live price while the last period ended less than 90 s ago", () => {
      const { surface } = paint({ groups: [day(P1, boxed)], camera: cam, nowMs: lastEnd + 30_000, currentPrice: 100 });
      expect(boxAt(surface, 100)).toBe(true);
      expect(boxAt(surface, 100.75)).toBe(false);
    });
  });
});

describe("marks beside the plot", () => {
  // A gap bracket stands 16 px left of the letters: a column just past the plot's
  // right edge (540) still shows it inside the plot.
  const gaps: GapMark[] = [{ originProfile: P1, top: 101, bottom: 100.25, dir: "up" }];
  it.each([
    ["a column inside the plot", 300, 284],
    ["a column 10 px past the plot's right edge", 550, 534],
  ])("%s: its gap bracket is painted", (_name, left, bracketX) => {
    const cam = { ...cameraAt(1), tx: left };
    const { surface } = paint({ groups: [day(P1, letters)], camera: cam, gaps });
    const y = yOf(cam, 100.6);
    expect(hasColor(surface.box(bracketX - 1, y - 2, bracketX + 1, y + 2), darkTheme.up, 40)).toBe(true);
  });
});

describe("liveCloseFor", () => {
  const inWindow = profileOf([[100, 101]], {
    sessionStartMinuteUtc: 570,
    sessionEndMinuteUtc: 960,
    sessionZone: "America/New_York",
  });
  const end = inWindow.periods[0].endTime;
  it.each([
    ["a composite", true, 99, end, 101],
    ["no live price", false, undefined, end, 101],
    ["a live price 2 minutes after the last period", false, 99, end + 2 * MIN, 101],
    ["a live price 90 s after the last period", false, 99, end + 90_000, 99],
    ["a live price inside the session window", false, 99, end + 30_000, 99],
    ["a live price outside the session window", false, 99, Date.UTC(2026, 5, 17, 12, 0), 101],
  ])("%s", (_name, composite, live, now, want) => {
    // The instant before the window opens is still "within 90 s" of a period that has not ended.
    expect(liveCloseFor(inWindow, composite, live, now)).toBe(want);
  });
});

describe("frame", () => {
  it.each([
    [0.1, 1, false, 400],
    [0.1, 1.5, false, 800],
    [0.02, 1, false, 800],
    [10, 1, false, 4],
    [10, 1, true, 2],
    [40, 1, false, 1],
  ])("at %s px a tick and k %s (dense %s) the price axis steps %s ticks", (px, k, dense, want) => {
    expect(axisTickStep(px, k, dense)).toBe(want);
  });

  it("labels the price axis every 800 ticks at 0.1 px a tick", () => {
    const scale = 0.1 / (0.25 * 40);
    const cam = { scale, tx: 50, ty: 200 + 5000 * 40 * scale };
    const theme = { ...darkTheme, grid: "#ff0000" };
    const options = { ...defaultDisplayOptions, priceAxisScale: 1.5 };
    const { surface, result } = paint({ groups: [day(P1, letters)], camera: cam, theme, options });
    const right = result.plot!.right;
    const tickAt = (price: number) =>
      hasColor(surface.box(right + 1, yOf(cam, price) - 1, right + 5, yOf(cam, price) + 1), "#ff0000", 60);
    expect(tickAt(5000)).toBe(true);
    expect(tickAt(4800)).toBe(true);
    expect(tickAt(4900)).toBe(false);
    expect(tickAt(5100)).toBe(false);
  });

  it.each([
    ["both", true, true],
    ["top", true, false],
    ["bottom", false, true],
  ] as const)("puts the date labels %s the plot", (dateAxis, above, below) => {
    const style: ProfileStyle = { ...letters, showVolume: true };
    const { surface, result } = paint({
      groups: [day(P1, style)],
      camera: cameraAt(1),
      options: { ...defaultDisplayOptions, dateAxis },
    });
    const plot = result.plot!;
    const span = result.layout.groupSpans[0];
    const cx = 50 + (span.x0 + span.x1) / 2;
    expect(plot.bottom).toBe(dateAxis === "top" ? H - 16 : H - 30);
    const label = (y: number) => hasColor(surface.box(cx - 20, y - 6, cx + 20, y + 6), darkTheme.textMuted, 30);
    expect(label(plot.top - 16)).toBe(above);
    expect(label(plot.bottom + 15)).toBe(below);
  });

  it("puts the set colour bar 7 px above the plot over the column", () => {
    const group: ProfileGroup = { ...day(P1, letters), cols: [{ profile: P1, style: letters, color: "#00c853" }] };
    const { surface, result } = paint({ groups: [group], camera: cameraAt(1) });
    const plot = result.plot!;
    expect(colorDistance(surface.pixel(55, plot.top - 6), "#00c853")).toBeLessThanOrEqual(1);
    expect(colorDistance(surface.pixel(55, plot.top - 2), darkTheme.bg)).toBe(0);
  });

  it("paints the background only without columns", () => {
    const { surface, result } = paint({ groups: [], camera: cameraAt(1), theme: calmTheme });
    expect(result.plot).toBeNull();
    expect(surface.box(0, 0, W, H).every((p) => colorDistance(p, calmTheme.bg) === 0)).toBe(true);
  });

  it("skips columns outside the visible x range", () => {
    const groups = [day(P1, letters), day(P1, letters, { date: "6/18/26" })];
    const layout = layoutProfileGroups(groups, defaultDisplayOptions);
    const second = layout.cols[1].x;
    // The first column ends more than 4 world px left of the plot.
    const cam = { ...cameraAt(1), tx: 8 - second + 1 };
    expect(paint({ groups, camera: cam }).result.columns).toBe(1);
  });
});

describe("paintEqualWidthProfiles", () => {
  const run = (viewMin?: number, viewMax?: number) => {
    const surface = testSurface(W, H);
    paintEqualWidthProfiles({
      ctx: surface.ctx,
      profiles: [P1, P1],
      options: { ...defaultDisplayOptions, showValueArea: true },
      width: W,
      height: H,
      theme: calmTheme,
      fonts,
      viewMin,
      viewMax,
    });
    return surface;
  };

  it("paints the background only for a range whose top equals its bottom", () => {
    const surface = run(100.5, 100.5);
    expect(surface.box(0, 0, W, H).every((p) => colorDistance(p, calmTheme.bg) === 0)).toBe(true);
  });

  it("paints columns, the value area and the point of control over a range", () => {
    const surface = run();
    const all = surface.box(0, 0, W, H);
    expect(hasColor(all, calmTheme.poc, 30)).toBe(true);
    expect(all.some((p) => colorDistance(p, calmTheme.bg) > 30)).toBe(true);
  });
});
