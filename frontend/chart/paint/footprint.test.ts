import { describe, expect, it } from "vitest";
import { layoutProfileGroups, type ProfileGroup, type TpoCamera } from "../layout";
import { defaultDisplayOptions, footprintVolumeStyle, profileStyleDefaults, type VolumeColumnStyle } from "../style";
import { darkTheme } from "../themes";
import { minuteData, minuteProfile } from "../testing/footprintData";
import { T0, testFonts, testSurface } from "../testing/nodeCanvas";
import { cvdSteps, periodCvd } from "./cvdStrip";
import {
  cellFontSize,
  footerLayout,
  cellText,
  footerRowsOf,
  imbalanceFlags,
  splitBucketCounter,
  splitVolumeBuckets,
  type VolumeBucket,
} from "./footprint";
import { Frame } from "./frame";
import { paintProfiles } from "./paintProfiles";
import { FillTextPainter, type TextAlign } from "./text";
import type { PaintContext } from "./context";
import { resolveColumn } from "./testColumns";

const fonts = testFonts();
const MIN = 60_000;

function bucket(rows: [number, number, number][]): VolumeBucket {
  const r = rows.map(([price, bv, av]) => ({ price, v: bv + av, bv, av }));
  const maxV = Math.max(...r.map((x) => x.v));
  return {
    rows: r,
    maxV,
    maxVol: maxV,
    maxNet: 0,
    maxSide: 0,
    sortedVolumes: [],
    sumV: 0,
    sumNet: 0,
  };
}

describe("imbalanceFlags", () => {
  it.each([
    // [rows (price, bv, av) ascending, ratio %, floor, selling flags, buying flags]
    [
      "sell 60 under a buy of 20 at 300 %",
      [
        [100, 0, 60],
        [100.25, 20, 0],
      ],
      300,
      20,
      [true, false],
      [false, false],
    ],
    [
      "the same at 301 % is not flagged",
      [
        [100, 0, 60],
        [100.25, 20, 0],
      ],
      301,
      20,
      [false, false],
      [false, false],
    ],
    [
      "sell 15 under a buy of 5: both under the floor",
      [
        [100, 0, 15],
        [100.25, 5, 0],
      ],
      300,
      20,
      [false, false],
      [false, false],
    ],
    [
      "sell 15 under a buy of 5 at floor 0",
      [
        [100, 0, 15],
        [100.25, 5, 0],
      ],
      300,
      0,
      [true, false],
      [false, false],
    ],
    [
      "buy 90 over a sell of 30",
      [
        [100, 0, 30],
        [100.25, 90, 0],
      ],
      300,
      20,
      [false, false],
      [false, true],
    ],
    [
      "no buy above: nothing to divide by",
      [
        [100, 0, 60],
        [100.25, 0, 10],
      ],
      300,
      20,
      [false, false],
      [false, false],
    ],
    [
      "a gap of one row: no neighbour",
      [
        [100, 0, 60],
        [100.5, 20, 0],
      ],
      300,
      20,
      [false, false],
      [false, false],
    ],
  ] as const)("%s", (_name, rows, ratio, floor, bid, ask) => {
    const f = imbalanceFlags(bucket(rows.map((r) => [...r] as [number, number, number])), ratio, floor, 0.25);
    expect(f.bid).toEqual(bid);
    expect(f.ask).toEqual(ask);
  });

  it("has no flags without rows or with a row size that is not positive, and reuses an answer", () => {
    expect(imbalanceFlags(bucket([]), 300, 20, 0.25).bid).toEqual([]);
    const b = bucket([
      [100, 0, 60],
      [100.25, 20, 0],
    ]);
    expect(imbalanceFlags(b, 300, 20, 0).bid).toEqual([]);
    const once = imbalanceFlags(b, 300, 20, 0.25);
    expect(imbalanceFlags(b, 300, 20, 0.25)).toBe(once);
    expect(imbalanceFlags(b, 200, 20, 0.25)).not.toBe(once);
  });
});

describe("splitVolumeBuckets", () => {
  it("sums each minute's rows into its bucket by the engine's row rule, once per profile and size", () => {
    const data = minuteData(T0, 60);
    const profile = minuteProfile(data, { ticksPerLevel: 4 });
    const before = splitBucketCounter.computed;
    const s = splitVolumeBuckets(profile, 5)!;
    expect(splitVolumeBuckets(profile, 5)).toBe(s);
    expect(splitBucketCounter.computed).toBe(before + 1);
    expect(s.buckets).toHaveLength(12);
    expect(s.bucketMs).toBe(5 * MIN);
    // Bucket 2 by hand: rows of minutes 10..14, each tick's row floor((2t + 4) / 8).
    const want = new Map<number, number>();
    for (let m = 10; m < 15; m++)
      for (const r of data.vap.at(T0 + m * MIN)!) {
        const row = Math.floor((2 * r.p + 4) / 8);
        want.set(row, (want.get(row) ?? 0) + r.v);
      }
    const b = s.buckets[2]!;
    expect(b.rows.map((r) => [Math.round(r.price), r.v])).toEqual(
      [...want.entries()].sort((a, z) => a[0] - z[0]).map(([row, v]) => [row, v]),
    );
    expect(b.maxV).toBe(Math.max(...want.values()));
    expect(b.sumV).toBe([...want.values()].reduce((a, v) => a + v, 0));
  });

  it("builds nothing without minute rows, or for more than 2000 buckets", () => {
    const data = minuteData(T0, 30);
    expect(splitVolumeBuckets(minuteProfile(data, { vap: undefined }), 5)).toBeNull();
    // Two bars 10,000 minutes apart: 2001 five-minute buckets.
    const far = { ...data.bars[29], time: T0 + 10_000 * MIN };
    const long = minuteProfile({ bars: [...data.bars, far], vap: data.vap });
    expect(splitVolumeBuckets(long, 5)).toBeNull();
    expect(splitVolumeBuckets(long, 60)).not.toBeNull();
  });
});

describe("periodCvd and the CVD strip's steps", () => {
  it("sums each period's buy minus sell volume, and continues from one day to the next", () => {
    const day1 = minuteData(T0, 90, 3);
    const day2 = minuteData(T0 + 86_400_000, 90, 4);
    const p1 = minuteProfile(day1);
    const p2 = minuteProfile(day2);
    const c1 = periodCvd(p1)!;
    expect(c1).toHaveLength(3);
    let sum = 0;
    for (let m = 0; m < 30; m++) for (const r of day1.vap.at(T0 + m * MIN)!) sum += r.bv - r.av;
    expect(c1[0].periodDelta).toBe(sum);
    expect(c1[2].cvd).toBe(c1[0].periodDelta + c1[1].periodDelta + c1[2].periodDelta);
    const groups: ProfileGroup[] = [
      { label: "a", date: "6/17/26", composite: false, cols: [{ profile: p1 }] },
      { label: "b", date: "6/18/26", composite: false, cols: [{ profile: p2 }] },
    ];
    const steps = cvdSteps(layoutProfileGroups(groups, defaultDisplayOptions))!.columns.flatMap((c) => c.steps);
    expect(steps).toHaveLength(6);
    expect(steps[3].value).toBe(c1[2].cvd + periodCvd(p2)![0].cvd);
  });

  it("keeps the steps of columns a new layout leaves in place, and makes the changed day's only", () => {
    const p1 = minuteProfile(minuteData(T0, 90, 3));
    const p2 = minuteProfile(minuteData(T0 + 86_400_000, 90, 4));
    const p2live = minuteProfile(minuteData(T0 + 86_400_000, 120, 4));
    const layoutOf = (newest: typeof p2) =>
      layoutProfileGroups(
        [
          { label: "a", date: "6/17/26", composite: false, cols: [{ profile: p1 }] },
          { label: "b", date: "6/18/26", composite: false, cols: [{ profile: newest }] },
        ],
        defaultDisplayOptions,
      );
    const before = cvdSteps(layoutOf(p2))!;
    const after = cvdSteps(layoutOf(p2live))!;
    expect(after.columns[0]).toBe(before.columns[0]);
    expect(after.columns[1]).not.toBe(before.columns[1]);
    expect(after.columns[1].steps).toHaveLength(periodCvd(p2live)!.length);
    expect(after.columns[1].steps[0].value).toBe(periodCvd(p1)!.at(-1)!.cvd + periodCvd(p2live)![0].cvd);
  });

  it("has no series without sides", () => {
    expect(periodCvd(minuteProfile(minuteData(T0, 60, 5, 5300, false)))).toBeNull();
  });
});

/** A text painter that records what it is asked to write. */
class RecordingText extends FillTextPainter {
  readonly drawn: { text: string; x: number; y: number; size: number; color: string }[] = [];
  override draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign, alpha = 1) {
    this.drawn.push({ text, x, y, size, color });
    super.draw(text, x, y, color, size, align, alpha);
  }
}

/** One day with a footprint column (5m) framed at a scale; the context's own texts recorded too. */
function paintFootprint(col: VolumeColumnStyle, scale: number, sides = true) {
  const profile = minuteProfile(minuteData(T0, 60, 9, 5300, sides));
  const style = { ...profileStyleDefaults, showVolume: false, volumes: [{ ...col, footprint: true }] };
  const groups: ProfileGroup[] = [{ label: "d", date: "6/17/26", composite: false, cols: [{ profile, style }] }];
  const layout = layoutProfileGroups(groups, defaultDisplayOptions);
  const part = layout.cols[0].parts.footprint!;
  const mid = (profile.rangeHigh + profile.rangeLow) / 2;
  const surface = testSurface(1200, 700);
  const camera: TpoCamera = { scale, tx: 20 - part[0] * scale, ty: 350 + mid * 40 * scale };
  const text = new RecordingText();
  const ctxTexts: string[] = [];
  type Method = (...args: unknown[]) => unknown;
  const ctx = new Proxy(surface.ctx as unknown as Record<string, unknown>, {
    get(t, k) {
      if (k === "fillText")
        return (s: string, x: number, y: number) => (ctxTexts.push(s), (t.fillText as Method).call(t, s, x, y));
      const v = t[k as string];
      return typeof v === "function" ? (v as Method).bind(t) : v;
    },
    set(t, k, v) {
      t[k as string] = v;
      return true;
    },
  }) as unknown as PaintContext;
  paintProfiles({
    ctx,
    groups,
    options: defaultDisplayOptions,
    width: 1200,
    height: 700,
    dpr: 1,
    theme: darkTheme,
    camera,
    pricePx: 40,
    v: 1,
    text,
    fonts,
    nowMs: T0,
  });
  return { profile, layout, camera, text, ctxTexts, surface, part };
}

describe("footprint cells", () => {
  const fp = { ...footprintVolumeStyle, footerOn: true };

  it("writes cell numbers only where they are at least 6.5 px", () => {
    // Row 0.25 x 40 = 10 world px; a bid x ask text of about 7 characters in a 56 px cell.
    const size = cellFontSize(10, 56, 7);
    const small = paintFootprint(fp, 6.4 / size);
    const big = paintFootprint(fp, 6.6 / size);
    const cellTexts = (r: { text: RecordingText }) => r.text.drawn.filter((d) => d.text.includes("\u00d7"));
    expect(cellTexts(big).length).toBeGreaterThan(0);
    expect(cellTexts(big).every((d) => d.size >= 6.5)).toBe(true);
    expect(cellTexts(small).every((d) => d.size >= 6.5)).toBe(true);
    expect(cellTexts(small).length).toBeLessThan(cellTexts(big).length);
  });

  it("with bars off shows in each cell only the sell volume, a cross and the buy volume, centred", () => {
    const r = paintFootprint({ ...fp, barsOff: true, cellNumbers: "bidask" }, 3);
    const b = splitVolumeBuckets(r.profile, 5)!.buckets[0]!;
    const mid = (r.profile.rangeHigh + r.profile.rangeLow) / 2;
    const row = b.rows.reduce((a, x) => (Math.abs(x.price - mid) < Math.abs(a.price - mid) ? x : a));
    const want = cellText(resolveColumn({ ...fp, cellNumbers: "bidask" }), row, true)!;
    const y = r.camera.ty - row.price * 40 * 3;
    const drawn = r.text.drawn.find((d) => Math.abs(d.y - y) < 0.01 && d.x < r.camera.tx + (r.part[0] + 56) * 3);
    expect(drawn?.text).toBe(want);
    const C = 56 * 3;
    const left = r.part[0] * 3 + r.camera.tx;
    expect(drawn!.x).toBeCloseTo(left + (C - want.length * 0.6 * drawn!.size) / 2);
    // No bar: the cell's right edge on that row is background (the stacked bars grow from there).
    expect(r.surface.pixel(left + C - 2, y)).toEqual([0, 0, 0]);
  });

  it('captions the footer "Volume" alone for a profile without sides', () => {
    const withSides = paintFootprint(fp, 3);
    expect(withSides.ctxTexts).toEqual(expect.arrayContaining(["Delta", "Volume", "Day delta"]));
    const without = paintFootprint({ ...fp, mode: "total", cellNumbers: "total" }, 3, false);
    expect(without.ctxTexts).toContain("Volume");
    expect(without.ctxTexts).not.toContain("Delta");
    expect(without.ctxTexts).not.toContain("Day delta");
    expect(footerRowsOf(resolveColumn({ footerOn: true }), false)).toEqual(["vol"]);
  });
});

describe("footer captions", () => {
  // One footer row "Volume" (caption about 0.6 x 9 x 6 = 32 px wide from the plot's
  // left edge + 4): cells 40 px wide from the plot's left edge, each with "1.2K".
  const plot = { left: 100, right: 700, top: 0, bottom: 500 };
  const frame = new Frame({ scale: 1, tx: 0, ty: 0 }, 40, plot, 1);
  const cellAt = (x0: number) => ({ x0, x1: x0 + 40, texts: { vol: { text: "1.2K", color: "#fff" } } });
  const footer = { rows: ["vol" as const], cells: [0, 1, 2, 3].map((i) => cellAt(100 + i * 40)) };
  const lay = footerLayout({ frame, theme: darkTheme, footer })!;

  it("leaves out the cell texts that would run under a row's caption, and keeps the rest", () => {
    const captionEnd = plot.left + 4 + 0.6 * Math.min(9, lay.fontMax) * "Volume".length;
    expect(lay.cells).toHaveLength(4);
    for (const c of lay.cells) {
      const left = (c.x0 + c.x1) / 2 - (0.6 * c.size * 4) / 2;
      expect(c.shown.includes("vol")).toBe(left > captionEnd);
    }
    expect(lay.cells[0].shown).toEqual([]);
    expect(lay.cells[3].shown).toEqual(["vol"]);
  });

  it("keeps a row whose caption is short where a longer one hides the text", () => {
    const both = {
      rows: ["delta" as const, "cum" as const],
      cells: [
        { x0: 136, x1: 176, texts: { delta: { text: "+12", color: "#fff" }, cum: { text: "+12", color: "#fff" } } },
      ],
    };
    const l = footerLayout({ frame, theme: darkTheme, footer: both })!;
    // "Delta" ends near 134 px, "Day delta" near 156 px (with the gap): the same text starts near 143 px.
    expect(l.cells[0].shown).toEqual(["delta"]);
  });
});
