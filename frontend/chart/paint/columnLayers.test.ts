// The columns' cached layers against a direct paint: the same pixels at two
// zooms, after a pan, after a live batch, after a style change, at another device
// pixel ratio and once a wheel gesture has rested; and what each frame painted
// (a pan copies, a live batch repaints only the developing day's columns); the
// shared layer of a view of many columns with the marks it holds, step by step.
// Control cases (the same chart panned by one pixel; the view without its marks)
// must differ, so the comparisons can fail.

import pixelmatch from "pixelmatch";
import { describe, expect, it } from "vitest";
import { createMultiView, type MultiViewPrefs } from "../../chart-window/testing/multiView";
import { allOffPrefs } from "../../chart-window/prefs/chartPrefs";
import { generateDays } from "../../analytics/sample";
import { splitSessions } from "../../analytics/sessions";
import type { ChartDataset } from "../chartDefaults";
import { sampleDataset } from "../chartDefaults";
import type { ProfileGroup } from "../layout";
import {
  defaultDisplayOptions,
  defaultVolumeStyle,
  footprintVolumeStyle,
  pricePxOf,
  profileStyleDefaults,
} from "../style";
import { minuteData, minuteProfile } from "../testing/footprintData";
import { testFonts, testSurface, testSurfaces } from "../testing/nodeCanvas";
import { darkTheme } from "../themes";
import { TpoView, type TpoViewInputs } from "../tpoView";
import { ColumnLayerCache, GROUP_MIN_COLUMNS } from "./columnLayers";
import type { PaintContext } from "./context";
import { liveCloseFor } from "./liveClose";
import type { GapMark, IbExtensionView, LiveTail, VwapView } from "./overlays";
import { RowStringPainter } from "./rowStrings";
import { FillTextPainter, type TextPainter } from "./text";

const W = 900;
const H = 520;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const fonts = testFonts();
const prefs = allOffPrefs as unknown as MultiViewPrefs;
const base = sampleDataset(42, NOW);

interface Pair {
  readonly direct: TpoView;
  readonly layered: TpoView;
  readonly layers: ColumnLayerCache;
  /** Surfaces the layers have asked their factory for. */
  readonly made: () => number;
  /** Paints both at this size and clock: the pixels that differ (see `compare`) and the layered picture. */
  paint(inputs: TpoViewInputs, dpr?: number, now?: number): { differ: number; far: number; image: Uint8ClampedArray };
}

function imageOf(ctx: PaintContext, w: number, h: number): Uint8ClampedArray {
  return (
    ctx as unknown as { getImageData(x: number, y: number, w: number, h: number): { data: Uint8ClampedArray } }
  ).getImageData(0, 0, w, h).data;
}

/**
 * Pixels that differ, anti-aliased edge pixels left out (pixelmatch). A few
 * more are allowed (`ALLOWED`): a rectangle's edge that lands on a sample
 * boundary of the rasteriser rounds either way with the last bit of its
 * coordinate, and a layer's coordinates are the canvas's less a whole number.
 * Painted by one pixel off, the same chart differs in about 4,000 pixels.
 */
function compare(a: Uint8ClampedArray, b: Uint8ClampedArray, w: number, h: number): number {
  return pixelmatch(a, b, undefined, w, h, { threshold: 0.1 });
}
const ALLOWED = Math.round(W * H * 1e-4);

/** A colour channel this far apart is a different colour, not a rounding of one. */
const FAR = 6;
/** Such pixels a layered paint may have: a rasteriser's sample boundary rounds either way (see `compare`). */
const FAR_ALLOWED = 8;

/**
 * Pixels of which a colour channel differs by more than `FAR`, anti-aliased
 * pixels included: the thin lines of the marks are mostly pixels that `compare`
 * leaves out as anti-aliasing.
 */
function farApart(a: Uint8ClampedArray, b: Uint8ClampedArray): number {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) > FAR || Math.abs(a[i + 1] - b[i + 1]) > FAR || Math.abs(a[i + 2] - b[i + 2]) > FAR) n++;
  }
  return n;
}

/**
 * Pixels of a picture that differ from the one before moved by (dx, dy), within
 * a box of the plot that stays clear of what does not move with the camera (the
 * axis, the legend, the footer): a pan must be a copy (the marks, painted on
 * screen every frame, round as a direct paint does).
 */
function movedDiffer(
  before: Uint8ClampedArray,
  after: Uint8ClampedArray,
  dx: number,
  dy: number,
  box: { x0: number; y0: number; x1: number; y1: number },
): number {
  const x0 = Math.max(box.x0, box.x0 + dx);
  const x1 = Math.min(box.x1, box.x1 + dx);
  const y0 = Math.max(box.y0, box.y0 + dy);
  const y1 = Math.min(box.y1, box.y1 + dy);
  const w = x1 - x0;
  const h = y1 - y0;
  const a = new Uint8ClampedArray(w * h * 4);
  const b = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) {
    a.set(before.subarray(((y0 + y - dy) * W + x0 - dx) * 4, ((y0 + y - dy) * W + x1 - dx) * 4), y * w * 4);
    b.set(after.subarray(((y0 + y) * W + x0) * 4, ((y0 + y) * W + x1) * 4), y * w * 4);
  }
  return compare(a, b, w, h);
}

// The layers' clock for their repaint budget: it stands still in these cases.
const clockMs = 0;

function pair(budgetMs = 1000, text: TextPainter = new FillTextPainter()): Pair {
  const memory = () => ({ cameras: new Map(), anchors: new Map() });
  let made = 0;
  const layers = new ColumnLayerCache({
    surfaces: (w, h) => {
      made++;
      return testSurfaces(w, h);
    },
    text,
    clock: () => clockMs,
    budgetMs,
  });
  const direct = new TpoView(new FillTextPainter(), { camKey: "multi", memory: memory() });
  const layered = new TpoView(new FillTextPainter(), { camKey: "multi", memory: memory(), layers });
  return {
    direct,
    layered,
    layers,
    made: () => made,
    paint(inputs, dpr = 1, now = NOW) {
      const size = { width: W, height: H, dpr };
      const a = testSurface(W, H, dpr);
      const b = testSurface(W, H, dpr);
      direct.paint(a.ctx, { ...inputs, fonts }, size, now);
      layered.paint(b.ctx, { ...inputs, fonts }, size, now);
      const w = Math.floor(W * dpr);
      const h = Math.floor(H * dpr);
      const image = imageOf(b.ctx, w, h);
      const painted = imageOf(a.ctx, w, h);
      return { differ: compare(painted, image, w, h), far: farApart(painted, image), image };
    },
  };
}

function multi(dataset: ChartDataset, view = createMultiView()): TpoViewInputs {
  const mv = view(prefs, dataset);
  return { groups: mv.groups, options: mv.options, theme: mv.theme };
}

/** The sample with one more minute on its newest day: what a live batch hands the chart. */
function withLiveMinute(d: ChartDataset): ChartDataset {
  const sessions = [...d.sessions];
  const last = sessions[sessions.length - 1];
  const bars = last.bars;
  const b = bars[bars.length - 1];
  const next = {
    time: b.time + 60_000,
    open: b.close,
    high: b.close + 1,
    low: b.close - 0.5,
    close: b.close + 0.75,
    volume: 40,
  };
  sessions[sessions.length - 1] = { ...last, bars: [...bars, next] };
  return { ...d, sessions };
}

/** Columns of the newest day group. */
const newestColumns = (groups: readonly ProfileGroup[]) => groups[groups.length - 1].cols.length;

describe("cached column layers", () => {
  it("give the pixels of a direct paint at the fit and at a second zoom, and a pan only copies", () => {
    const p = pair();
    const inputs = multi(base);
    expect(p.paint(inputs).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBeGreaterThan(3);
    expect(p.layers.stats.direct).toBe(0);

    for (const v of [p.direct, p.layered]) v.wheel(420, 260, -240);
    const zoomed = p.paint(inputs);
    expect(zoomed.differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBeGreaterThan(0);

    for (const v of [p.direct, p.layered]) v.pan(37, -11);
    const panned = p.paint(inputs);
    // Only a column that comes into view from the left is painted.
    expect(p.layers.stats.painted).toBeLessThanOrEqual(1);
    expect(p.layers.stats.copied).toBeGreaterThan(3);
    for (const v of [p.direct, p.layered]) v.pan(-5, 4);
    p.paint(inputs);
    expect(p.layers.stats.painted).toBe(0);
    expect(movedDiffer(zoomed.image, panned.image, 37, -11, { x0: 8, y0: 90, x1: 820, y1: 500 })).toBeLessThanOrEqual(
      ALLOWED,
    );
  });

  it("with the letters as row strings give the pixels of a direct paint with a letter a draw, at two zooms and ratios", () => {
    for (const dpr of [1, 2]) {
      const text = new RowStringPainter();
      const p = pair(1000, text);
      const inputs = multi(base);
      expect(p.paint(inputs, dpr).differ).toBeLessThanOrEqual(ALLOWED * dpr * dpr);
      expect(p.layers.stats.painted).toBeGreaterThan(3);
      for (const v of [p.direct, p.layered]) v.wheel(420, 260, -240);
      expect(p.paint(inputs, dpr).differ).toBeLessThanOrEqual(ALLOWED * dpr * dpr);
    }
  });

  it("with the letters as row strings fall back to a letter a draw where a context cannot space them", () => {
    const text = new RowStringPainter();
    const calls: string[] = [];
    const ctx = {
      font: "",
      fillStyle: "",
      textAlign: "left",
      textBaseline: "alphabetic",
      globalAlpha: 1,
      fillText: (t: string) => calls.push(t),
      measureText: () => ({ width: 6 }),
    } as unknown as PaintContext;
    text.begin(ctx, "monospace");
    text.letters(["A", "B", "C"], 0, 8, 10, 10, ["#fff", "#fff", "#fff"]);
    text.flush();
    expect(calls).toEqual(["A", "B", "C"]);
  });

  it("a drag by fractions of a pixel moves the camera by whole device pixels: the layers are copied", () => {
    for (const dpr of [1, 2]) {
      const p = pair();
      const inputs = multi(base);
      p.paint(inputs, dpr);
      let copied = 0;
      for (let i = 1; i <= 12; i++) {
        for (const v of [p.direct, p.layered]) v.pan(0.7, Math.sin(i) * 1.3);
        const frame = p.paint(inputs, dpr);
        expect(frame.differ).toBeLessThanOrEqual(ALLOWED * dpr * dpr);
        expect(p.layers.stats.painted).toBeLessThanOrEqual(1);
        copied += p.layers.stats.copied;
      }
      expect(copied).toBeGreaterThan(12 * 3);
    }
  });

  it("can fail: a direct paint panned by one pixel differs from the layered one", () => {
    const p = pair();
    const inputs = multi(base);
    p.paint(inputs);
    p.direct.pan(1, 0);
    expect(p.paint(inputs).differ).toBeGreaterThan(20 * ALLOWED);
  });

  it("repaint only the developing day's columns for a live batch, with the same pixels", () => {
    const p = pair();
    const view = createMultiView();
    // The newest day so far until 11:05 in New York: its next minutes fall inside the
    // regular session and its current period (no new letter, no wider column).
    const sessions = [...base.sessions];
    const newest = sessions[sessions.length - 1];
    sessions[sessions.length - 1] = {
      ...newest,
      bars: newest.bars.filter((b) => b.time < Date.UTC(2026, 5, 18, 15, 5)),
    };
    const trading = { ...base, sessions };
    const before = multi(trading, view);
    expect(p.paint(before).differ).toBeLessThanOrEqual(ALLOWED);
    const held = p.layers.size;
    const pixels = p.layers.heldPixels;
    const live = withLiveMinute(trading);
    const after = multi(live, view);
    const tail: LiveTail = {
      profile: after.groups![after.groups!.length - 1].cols[1].profile,
      read: () => ({
        rows: [
          { price: 5322.5, volume: 14 },
          { price: 5323, volume: 9 },
        ],
        tickSize: 0.25,
        lastAt: NOW - 5_000,
      }),
    };
    expect(p.paint({ ...after, liveTail: tail, currentPrice: 5323 }).differ).toBeLessThanOrEqual(ALLOWED);
    // The regular session's column; the overnight one's window leaves the minute out, so its layer is copied.
    expect(newestColumns(after.groups!)).toBe(2);
    expect(p.layers.stats.painted).toBe(1);
    // The same batch again: nothing to paint.
    expect(p.paint({ ...after, liveTail: tail, currentPrice: 5323.25 }).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(0);
    // The layers of the profiles the batch replaced are gone, not kept until the cap.
    expect(p.layers.size).toBe(held);
    let data = live;
    let painted = 0;
    const made = p.made();
    for (let i = 0; i < 5; i++) {
      data = withLiveMinute(data);
      expect(p.paint(multi(data, view)).differ).toBeLessThanOrEqual(ALLOWED);
      painted += p.layers.stats.painted;
    }
    // The minutes paint on the surfaces of the layers they replace (a live minute
    // seldom changes a layer's size), not on new ones.
    expect(painted).toBeGreaterThan(0);
    expect(p.made() - made).toBeLessThan(painted);
    expect(p.layers.size).toBe(held);
    expect(p.layers.heldPixels).toBeLessThanOrEqual(pixels * 1.1);
  });

  it("follow a style change, the VWAP overlay and another device pixel ratio", () => {
    const p = pair();
    const inputs = multi(base);
    p.paint(inputs);
    const groups = inputs.groups!.map((g, i) =>
      i === inputs.groups!.length - 2
        ? { ...g, cols: g.cols.map((c) => ({ ...c, style: { ...c.style!, cLetter: "#ff00ff", cOut: "#00ffff" } })) }
        : g,
    );
    expect(p.paint({ ...inputs, groups }).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(groups[groups.length - 2].cols.length);

    const today = groups[groups.length - 1].cols[0].profile;
    const vwapView: VwapView = {
      byProfile: new Map([
        [
          today,
          {
            steps: today.periods.map((q, i) => ({ endTime: q.endTime, vwap: today.poc + (i % 3) - 1 })),
            current: today.poc,
            sd: 2,
          },
        ],
      ]),
      color: "#e8b04b",
      width: 1.5,
      bands: [{ mult: 2, color: "#7aa2ff" }],
    };
    expect(p.paint({ ...inputs, groups, vwapView }).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(1);

    expect(p.paint({ ...inputs, groups, vwapView }, 2).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBeGreaterThan(3);
  });

  it("scale the layers during a wheel gesture and paint them again at rest within the budget", () => {
    const p = pair(0);
    const inputs = multi(base);
    p.paint(inputs);
    p.layered.setZooming(true);
    for (const v of [p.direct, p.layered]) v.wheel(500, 200, -120);
    p.paint(inputs);
    expect(p.layers.stats.painted).toBe(0);
    expect(p.layers.stats.scaled).toBeGreaterThan(3);
    expect(p.layered.settled).toBe(false);

    p.layered.setZooming(false);
    let frames = 0;
    let last: { differ: number } = { differ: -1 };
    do {
      last = p.paint(inputs);
      frames++;
      // A budget of 0 ms: one layer a frame.
      expect(p.layers.stats.painted).toBe(1);
    } while (!p.layered.settled && frames < 100);
    expect(frames).toBeGreaterThan(2);
    expect(last.differ).toBeLessThanOrEqual(ALLOWED);
  });

  it("keep the footprint's footer and its cells when copied", () => {
    const T = Date.UTC(2026, 5, 16, 13, 30);
    const days = [0, 1].map((d) => minuteProfile(minuteData(T + d * 86_400_000, 390, 11 + d), { periodMinutes: 30 }));
    const style = {
      ...profileStyleDefaults,
      showValueArea: true,
      showPoc: true,
      volumes: [defaultVolumeStyle, { ...footprintVolumeStyle, split: "30m" as const, footerOn: true }],
    };
    const groups: ProfileGroup[] = days.map((profile, i) => ({
      label: `Jun ${16 + i}`,
      date: `6/${16 + i}/26`,
      composite: false,
      cols: [{ profile, style, setId: "rth", color: "#3a86ff" }],
    }));
    const inputs: TpoViewInputs = {
      groups,
      options: { ...defaultDisplayOptions, tierVolume: true },
      theme: darkTheme,
      frameDay: "6/17/26",
      cvdView: { pos: "#00c853", neg: "#ff1744", width: 1.5, height: 46, opacity: 0.9 },
    };
    const p = pair();
    const first = p.paint(inputs);
    expect(first.differ).toBeLessThanOrEqual(ALLOWED);
    for (const v of [p.direct, p.layered]) v.pan(-120, 30);
    const panned = p.paint(inputs);
    expect(p.layers.stats.painted).toBe(0);
    // The footer and the CVD strip keep their place at the plot's bottom: above them the pan is a copy.
    expect(movedDiffer(first.image, panned.image, -120, 30, { x0: 8, y0: 40, x1: 830, y1: 380 })).toBeLessThanOrEqual(
      ALLOWED,
    );
    // The footer's cells went with the copy: the panned picture's footer matches a direct paint.
    expect(panned.differ).toBeLessThanOrEqual(W * H * 1e-3);
  });

  it("share one layer in a view of many columns: a direct paint's pixels, a pan one copy, a live batch one repaint", () => {
    const sessions = splitSessions(generateDays({ days: 120, startDate: "2026-01-05", seed: 7, basePrice: 5300 }));
    const long: ChartDataset = { source: "sample", name: "Long", sessions, warnings: [], instrument: "@ES#" };
    const view = createMultiView();
    const inputs = { ...multi(long, view), camCmd: { n: 1, dir: "reset-all" as const } };
    const p = pair();
    const first = p.paint(inputs);
    expect(first.differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.grouped).toBeGreaterThanOrEqual(GROUP_MIN_COLUMNS);
    expect(p.layers.stats.painted).toBe(1);

    for (const v of [p.direct, p.layered]) v.pan(-9, 4);
    const panned = p.paint(inputs);
    expect(panned.differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(0);
    expect(p.layers.stats.copied).toBe(1);

    const live = { ...multi(withLiveMinute(long), view), camCmd: inputs.camCmd };
    expect(p.paint(live).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(1);

    // The same batch again: nothing to paint.
    expect(p.paint(live).differ).toBeLessThanOrEqual(ALLOWED);
    expect(p.layers.stats.painted).toBe(0);
  });

  it("stay within their share of pixels", () => {
    const p = pair();
    const inputs = multi(base);
    for (let i = 0; i < 12; i++) {
      for (const v of [p.direct, p.layered]) v.wheel(450, 260, i % 2 === 0 ? -200 : 120);
      p.paint(inputs);
    }
    expect(p.layers.heldPixels).toBeLessThanOrEqual(3 * (W + 64) * (H + 32));
  });
});

/** Every mark of a day column on, and both point-of-control lines. */
const allMarks = {
  showIb: true,
  showOpen: true,
  showClose: true,
  showBuyTail: true,
  showSellTail: true,
  showSingles: true,
  showHalfback: true,
  showPoc: true,
  showTpocLine: true,
};

/** The groups with a style patch on every column (or the columns of `only` groups). */
function restyled(
  groups: readonly ProfileGroup[],
  patch: object,
  only: (gi: number) => boolean = () => true,
): ProfileGroup[] {
  return groups.map((g, gi) =>
    only(gi) ? { ...g, cols: g.cols.map((c) => ({ ...c, style: { ...c.style!, ...patch } })) } : g,
  );
}

describe("a shared layer of many columns with their marks", () => {
  const sessions = splitSessions(generateDays({ days: 120, startDate: "2026-01-05", seed: 7, basePrice: 5300 }));
  const long: ChartDataset = { source: "sample", name: "Long", sessions, warnings: [], instrument: "@ES#" };
  const camCmd = { n: 1, dir: "reset-all" as const };

  it("hold the marks: a direct paint's pixels through pans, edges, live prices, overlays, styles and live batches", () => {
    const view = createMultiView();
    const plain = multi(long, view);
    const groups = restyled(plain.groups!, allMarks);
    const marked: TpoViewInputs = { ...plain, groups, camCmd };
    const profiles = groups.flatMap((g) => g.cols.map((c) => c.profile));
    const newest = groups[groups.length - 1].cols[0].profile;
    const lastEnd = newest.periods[newest.periods.length - 1].endTime;
    // A clock a minute before the newest day's last period ends: its close box follows the live price.
    const liveNow = lastEnd - 60_000;
    expect(liveCloseFor(newest, false, newest.close + 2, liveNow)).toBe(newest.close + 2);
    // Gaps with labels on every tenth day, and IB extension zones reaching past every day's range.
    const gaps: GapMark[] = profiles
      .filter((_, i) => i % 10 === 5)
      .map((p, i) => ({
        originProfile: p,
        top: p.rangeLow + 1.5,
        bottom: p.rangeLow - 4,
        dir: i % 2 === 0 ? "up" : "down",
        label: i % 3 === 0 ? "gap 5.5" : undefined,
      }));
    const span = newest.rangeHigh - newest.rangeLow;
    const ibCone: IbExtensionView = {
      profile: newest,
      up: { mid: newest.rangeHigh + span, stretch: newest.rangeHigh + 3 * span },
      down: { mid: newest.rangeLow - span, stretch: newest.rangeLow - 3 * span },
      label: "IB x2",
    };
    const top = Math.max(...profiles.map((q) => q.rangeHigh));
    const above: IbExtensionView = {
      profile: newest,
      up: { mid: top + 5, stretch: top + 40 },
      down: { mid: newest.rangeLow - 1, stretch: newest.rangeLow - 2 },
      fillOpacity: 0.3,
    };
    const restyledDay = {
      ...marked,
      groups: restyled(groups, { cIb: "#ff00ff", cSingles: "#00ffff" }, (gi) => gi === groups.length - 3),
    };
    const live = { ...multi(withLiveMinute(long), view), camCmd };
    const liveMarked = { ...live, groups: restyled(live.groups!, allMarks) };
    const live2 = { ...multi(withLiveMinute(withLiveMinute(long)), view), camCmd };
    const liveMarked2 = { ...live2, groups: restyled(live2.groups!, allMarks) };

    interface Step {
      readonly what: string;
      readonly inputs: TpoViewInputs;
      readonly move?: (v: TpoView) => void;
      readonly dpr?: number;
      readonly now?: number;
      /** Whether a wheel gesture runs (the layered view's). */
      readonly zooming?: boolean;
      /** Layers painted in the frame. */
      readonly painted: number;
    }
    const steps: Step[] = [
      { what: "the fit of every day", inputs: marked, painted: 1 },
      { what: "a pan by whole pixels", inputs: marked, move: (v) => v.pan(-9, 4), painted: 0 },
      { what: "a pan by fractions of a pixel", inputs: marked, move: (v) => v.pan(0.6, -1.3), painted: 0 },
      // Days move past the plot's right edge: the brackets of those just beyond it reach in.
      { what: "days pushed past the right edge", inputs: marked, move: (v) => v.pan(157, 0), painted: 0 },
      { what: "and one pixel further", inputs: marked, move: (v) => v.pan(1, 0), painted: 0 },
      { what: "and back", inputs: marked, move: (v) => v.pan(-158, 0), painted: 0 },
      // The zones reach above every day's range, where no body would make the layer reach.
      {
        what: "zones above every range, panned into view",
        inputs: { ...marked, ibCone: above },
        move: (v) => v.pan(0, 90),
        painted: 1,
      },
      { what: "the zones gone", inputs: marked, move: (v) => v.pan(0, -90), painted: 1 },
      {
        what: "zoomed in: the layer painted again",
        inputs: marked,
        // About the newest day's close, so that its close box stays in view.
        move: (v) =>
          [0, 1].forEach(() => {
            const cam = v.currentCamera!;
            v.wheel(830, cam.ty - newest.close * pricePxOf(marked.options) * cam.scale, -240);
          }),
        painted: 1,
      },
      {
        what: "a live price: the developing day's marks leave the layer",
        inputs: { ...marked, currentPrice: newest.close + 2 },
        now: liveNow,
        painted: 1,
      },
      {
        what: "the live price moves: nothing painted",
        inputs: { ...marked, currentPrice: newest.close - 3 },
        now: liveNow,
        painted: 0,
      },
      {
        what: "the live price with a pan",
        inputs: { ...marked, currentPrice: newest.close + 1 },
        now: liveNow,
        move: (v) => v.pan(5, -2),
        painted: 0,
      },
      { what: "gaps and IB extension zones (past every range)", inputs: { ...marked, gaps, ibCone }, painted: 1 },
      { what: "the same overlays again", inputs: { ...marked, gaps, ibCone }, move: (v) => v.pan(-3, 0), painted: 0 },
      { what: "the overlays gone", inputs: marked, painted: 1 },
      { what: "one day's marks restyled", inputs: restyledDay, painted: 1 },
      { what: "a live batch to the developing day", inputs: liveMarked, painted: 1 },
      { what: "the same batch again", inputs: liveMarked, painted: 0 },
      { what: "a pan inside the layer's margin", inputs: liveMarked, move: (v) => v.pan(-40, 13), painted: 0 },
      { what: "a pan past the layer's edge", inputs: liveMarked, move: (v) => v.pan(500, -30), painted: 1 },
      // A live batch during a wheel gesture: the layer painted again holds the bodies only, the marks stay on screen.
      {
        what: "a live batch during a wheel gesture",
        inputs: liveMarked2,
        zooming: true,
        move: (v) => v.wheel(450, 260, 120),
        painted: 1,
      },
      { what: "and on: the layer copied", inputs: liveMarked2, zooming: true, move: (v) => v.pan(2, 0), painted: 0 },
      { what: "the gesture at rest: the marks painted in", inputs: liveMarked2, zooming: false, painted: 1 },
      { what: "and a pan: copied", inputs: liveMarked2, move: (v) => v.pan(-7, 3), painted: 0 },
      { what: "another device pixel ratio", inputs: liveMarked2, dpr: 2, painted: 1 },
    ];
    const p = pair();
    for (const step of steps) {
      if (step.zooming !== undefined) p.layered.setZooming(step.zooming);
      for (const v of [p.direct, p.layered]) step.move?.(v);
      const dpr = step.dpr ?? 1;
      const frame = p.paint(step.inputs, dpr, step.now ?? NOW);
      expect(frame.differ, step.what).toBeLessThanOrEqual(ALLOWED * dpr * dpr);
      expect(frame.far, step.what).toBeLessThanOrEqual(FAR_ALLOWED * dpr * dpr);
      expect(p.layers.stats.grouped, step.what).toBeGreaterThanOrEqual(GROUP_MIN_COLUMNS);
      expect(p.layers.stats.painted, step.what).toBe(step.painted);
    }
  });

  it("can fail: the marks show in the view (with them the picture differs from one without)", () => {
    const view = createMultiView();
    const plain = { ...multi(long, view), camCmd };
    const marked = { ...plain, groups: restyled(plain.groups!, allMarks) };
    const p = pair();
    const without = p.paint(plain).image;
    const withMarks = p.paint(marked).image;
    expect(compare(without, withMarks, W, H)).toBeGreaterThan(20 * ALLOWED);
  });
});
