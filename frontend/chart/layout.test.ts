import { describe, expect, it } from "vitest";
import {
  anchorAtCentre,
  autoCenterShift,
  axisScaleFor,
  cameraUpdateMode,
  columnSegments,
  fitAll,
  fitDay,
  fitRecent,
  layoutCounter,
  layoutProfileGroups,
  letterAdvance,
  nearestDatedSpan,
  normalizeObjectOrder,
  plotMargins,
  reanchorCamera,
  rightAnchorTx,
  volumeColumnWidth,
  type GroupSpan,
  type ProfileGroup,
} from "./layout";
import { profileRecordCounter, type Profile } from "../analytics/profile";
import { defaultDisplayOptions, type ProfileStyle } from "./style";
import { profileOf } from "./testing/nodeCanvas";

describe("column parts", () => {
  it.each([
    [
      ["tpo", "tpo", "bogus", "data"],
      ["tpo", "data", "volume", "footprint", "cp", "cpdata", "expanded"],
    ],
    [[], ["data", "volume", "footprint", "tpo", "cp", "cpdata", "expanded"]],
    [undefined, ["data", "volume", "footprint", "tpo", "cp", "cpdata", "expanded"]],
    [
      ["expanded", "cp"],
      ["expanded", "cp", "data", "volume", "footprint", "tpo", "cpdata"],
    ],
  ])("order %o normalises to %o", (order, want) => {
    expect(normalizeObjectOrder(order)).toEqual(want);
  });

  it.each([
    [{}, 6],
    [{ letterScale: 1.2, letterSpacing: 1.4 }, 10.08],
    [{ letterScale: 0, letterSpacing: 2 }, 12],
  ])("letter advance of %o is %s", (style, want) => {
    expect(letterAdvance(style)).toBeCloseTo(want);
  });

  it("gives a profile with one row of one letter a letter part two advances wide", () => {
    const seg = columnSegments(100, { showTpo: true }, 1, 1, 30);
    expect(seg.parts.tpo).toEqual([100, 112]);
    expect(seg.width).toBe(12);
  });

  it("makes a 5-minute split over 390 minutes with gap 1 78 x 28 + 77 x 3 = 2415 px wide", () => {
    expect(volumeColumnWidth({ split: "5m", splitGap: 1, width: 1 }, 390)).toBe(2415);
    expect(volumeColumnWidth({ split: "session", width: 2 }, 390)).toBe(56);
    expect(volumeColumnWidth({ split: "30m" }, 0)).toBe(28);
  });

  it("walks the shown parts in order with a part gap between them", () => {
    const style: ProfileStyle = {
      objectOrder: ["data", "volume", "tpo", "cp", "expanded"],
      objectGap: 2,
      showData: true,
      showVolume: true,
      showTpo: true,
      showCurrentVol: true,
      showExpanded: true,
      dataMode: "bidask",
      letterScale: 1,
      volumes: [{ width: 1 }, { width: 0.5 }],
    };
    const { parts, width } = columnSegments(0, style, 5, 13, 390);
    expect(parts.data).toEqual([0, 49.4]);
    // two volume columns 28 and 14 wide with one part gap (6) between them
    expect(parts.volume).toEqual([55.4, 55.4 + 48]);
    expect(parts.tpo![1] - parts.tpo![0]).toBe(30);
    expect(parts.cp![1] - parts.cp![0]).toBe(16);
    expect(parts.expanded![1] - parts.expanded![0]).toBe(78);
    expect(parts.footprint).toBeUndefined();
    expect(width).toBeCloseTo(49.4 + 6 + 48 + 6 + 30 + 6 + 16 + 6 + 78);
  });

  it("is 0 wide with nothing shown", () => {
    expect(columnSegments(10, { showTpo: false, showVolume: false }, 3, 3, 60).width).toBe(0);
  });
});

function groupsOf(dates: readonly (string | undefined)[], composite: readonly boolean[] = []): ProfileGroup[] {
  const p = profileOf([
    [100, 101],
    [100.5, 102],
  ]);
  return dates.map((date, i) => ({
    label: date ?? "Composite",
    date,
    composite: composite[i] ?? false,
    cols: [
      { profile: p, style: { showTpo: true } },
      { profile: p, style: { showTpo: true } },
    ],
  }));
}

describe("layoutProfileGroups", () => {
  it("places groups 20 apart (44 before a composite), columns 4 apart, and answers the same layout for the same groups", () => {
    const groups = groupsOf(["3/2/26", "3/3/26", undefined], [false, false, true]);
    const before = layoutCounter.computed;
    const layout = layoutProfileGroups(groups, defaultDisplayOptions);
    const w = layout.cols[0].w;
    expect(layout.cols.map((c) => c.x)).toEqual([0, w + 4, 2 * w + 24, 3 * w + 28, 4 * w + 72, 5 * w + 76]);
    expect(layout.groupSpans.map((s) => [s.x0, s.x1, s.comp])).toEqual([
      [0, 2 * w + 4, false],
      [2 * w + 24, 4 * w + 28, false],
      [4 * w + 72, 6 * w + 76, true],
    ]);
    expect(layout.totalW).toBe(6 * w + 76);
    expect([layout.priceMin, layout.priceMax]).toEqual([100, 102]);
    expect(layoutProfileGroups(groups, defaultDisplayOptions)).toBe(layout);
    expect(layoutCounter.computed).toBe(before + 1);
  });

  it("lays out built profiles without making their row or period records, as their plain copies", () => {
    const shapes: (readonly [number, number])[][] = [
      [[100, 101]],
      [
        [100, 101],
        [100.5, 102],
        [99, 100.75],
      ],
      [
        [100, 100.25],
        [105, 105.25],
      ],
    ];
    const built = shapes.map((periods) => profileOf(periods));
    const style: ProfileStyle = { showTpo: true, showExpanded: true, showVolume: true };
    const groupsWith = (profiles: readonly Profile[]): ProfileGroup[] => [
      { label: "3/2/26", date: "3/2/26", composite: false, cols: profiles.map((profile) => ({ profile, style })) },
    ];
    const before = { ...profileRecordCounter };
    const layout = layoutProfileGroups(groupsWith(built), defaultDisplayOptions);
    expect(profileRecordCounter).toEqual(before);
    const plain = layoutProfileGroups(groupsWith(built.map((p) => ({ ...p }))), defaultDisplayOptions);
    expect(layout.cols.map((c) => [c.x, c.w, c.maxTpo])).toEqual(plain.cols.map((c) => [c.x, c.w, c.maxTpo]));
    expect(layout.cols.map((c) => c.maxTpo)).toEqual([1, 3, 1]);
    expect(layout.totalW).toBe(plain.totalW);
  });

  it("has an infinite price range without columns", () => {
    const layout = layoutProfileGroups([], defaultDisplayOptions);
    expect(layout.cols).toHaveLength(0);
    expect(layout.priceMin).toBe(Infinity);
  });
});

describe("fits", () => {
  const margins = plotMargins("top");
  const input = (groups: ProfileGroup[]) => ({
    layout: layoutProfileGroups(groups, defaultDisplayOptions),
    width: 1000,
    height: 600,
    pricePx: 40,
    margins,
  });

  it("centres everything in the fit-all camera", () => {
    const i = input(groupsOf(["1/5/26", "1/6/26"]));
    const cam = fitAll(i);
    const W = 1000 - 60 - 8;
    const H = 600 - 16 - 30;
    const Lw = i.layout.totalW;
    const Ph = 2 * 40;
    expect(cam.scale).toBeCloseTo(0.96 * Math.min(W / Lw, H / Ph));
    // both axes centred in the plot
    expect(cam.tx + (Lw * cam.scale) / 2).toBeCloseTo(8 + W / 2);
    expect(cam.ty - 102 * 40 * cam.scale + (Ph * cam.scale) / 2).toBeCloseTo(30 + H / 2);
  });

  it("fits five or fewer day groups like fit all", () => {
    const i = input(groupsOf(["1/5/26", "1/6/26", "1/7/26", "1/8/26", "1/9/26"]));
    expect(fitRecent(i)).toEqual(fitAll(i));
  });

  it("ends the newest of the recent days at the plot's right edge", () => {
    const i = input(groupsOf(["1/1/26", "1/2/26", "1/5/26", "1/6/26", "1/7/26", "1/8/26", "1/9/26"]));
    const cam = fitRecent(i);
    const last = i.layout.groupSpans[6];
    expect(last.x1 * cam.scale + cam.tx).toBeCloseTo(1000 - 60);
    const first = i.layout.groupSpans[2];
    expect(first.x0 * cam.scale + cam.tx).toBeGreaterThan(8);
  });

  it("frames one day, and falls back to the recent fit for a day not laid out", () => {
    const i = input(groupsOf(["1/5/26", "1/6/26", "1/7/26"]));
    const cam = fitDay(i, "1/6/26");
    const span = i.layout.groupSpans[1];
    const mid = ((span.x0 + span.x1) / 2) * cam.scale + cam.tx;
    expect(mid).toBeCloseTo(8 + (1000 - 68) / 2);
    expect(fitDay(i, "2/1/26")).toEqual(fitRecent(i));
  });
});

describe("auto-centre and anchors", () => {
  const cam = { scale: 1, tx: 0, ty: 0 };
  it.each([
    // plot 100..700 (600 high), target at 0.5 -> y 400; a sixth of the plot is 100
    ["exactly a sixth away", -300 / 40, null],
    ["inside the band", -350 / 40, null],
    ["beyond the band", -600 / 40, -200],
  ])("a price %s: %s", (_name, price, want) => {
    const r = autoCenterShift({ price, pricePx: 40, camera: cam, top: 100, bottom: 700, bias: 0.5, band: 1 / 6 });
    if (want === null) expect(r).toBeNull();
    else expect(r).toBeCloseTo(want);
  });

  it("answers none for a plot of 1 px, a missing price or a camera without scale", () => {
    const base = { pricePx: 40, camera: cam, top: 0, bottom: 600, bias: 0.5, band: 1 / 6 };
    expect(autoCenterShift({ ...base, price: 1, bottom: 1 })).toBeNull();
    expect(autoCenterShift({ ...base, price: NaN })).toBeNull();
    expect(autoCenterShift({ ...base, price: 1, camera: { scale: 0, tx: 0, ty: 0 } })).toBeNull();
  });

  it("anchors the right end of the layout a share of the plot width left of the plot's edge", () => {
    expect(rightAnchorTx(8, 1008, 0.12, 500, 2)).toBe(1008 - 120 - 1000);
    expect(rightAnchorTx(8, 1008, 5, 0, 1)).toBe(1008 - 900);
  });

  const span = (date: string | undefined, x0: number, x1: number, comp = false): GroupSpan => ({
    label: "",
    date,
    x0,
    x1,
    comp,
  });
  const layoutWith = (groupSpans: GroupSpan[]) => ({ cols: [], groupSpans, totalW: 0, priceMin: 0, priceMax: 0 });

  it("takes the dated day under the plot centre, else the nearest", () => {
    const spans = [span("1/5/26", 0, 100), span("1/6/26", 120, 220), span(undefined, 264, 300, true)];
    // centre at (8 + 940) / 2 = 474 screen = world 474 with tx 0
    expect(anchorAtCentre(layoutWith(spans), { scale: 1, tx: 0, ty: 0 }, 1000)).toEqual({ date: "1/6/26", x0: 120 });
    expect(anchorAtCentre(layoutWith(spans), { scale: 1, tx: 424, ty: 0 }, 1000)).toEqual({ date: "1/5/26", x0: 0 });
    expect(anchorAtCentre(layoutWith([span(undefined, 0, 10, true)]), { scale: 1, tx: 0, ty: 0 }, 1000)).toBeNull();
  });

  it("re-anchors on the same date, else the latest earlier, else the earliest later date", () => {
    const spans = [span("12/30/25", 0, 50), span("1/2/2026", 70, 120), span("1/9/26", 140, 190)];
    expect(nearestDatedSpan(spans, "1/2/26")?.x0).toBe(70);
    expect(nearestDatedSpan(spans, "1/5/26")?.x0).toBe(70);
    expect(nearestDatedSpan(spans, "12/1/25")?.x0).toBe(0);
    const cam = { scale: 2, tx: 10, ty: 5 };
    expect(reanchorCamera(cam, layoutWith(spans), { date: "1/5/26", x0: 60 })).toEqual({ scale: 2, tx: -10, ty: 5 });
    expect(reanchorCamera(cam, layoutWith(spans), { date: "1/2/26", x0: 70 })).toBe(cam);
    expect(reanchorCamera(cam, layoutWith([]), { date: "1/2/26", x0: 70 })).toBe(cam);
  });

  it.each([
    [true, true, "refit"],
    [true, false, "refit"],
    [false, true, "reanchor"],
    [false, false, "keep"],
  ] as const)("camera update with autoFit %s, anchor %s: %s", (auto, anchor, want) => {
    expect(cameraUpdateMode(auto, anchor)).toBe(want);
  });
});

describe("axisScaleFor and margins", () => {
  it.each([
    [0.5, 7, 1, 1, 60],
    [1.5, 7, 1, 1.5, 77],
    [3, 7, 1, 2, 98],
    [1, 7, 2, 2, 98],
    [1, 7, 9, 4, 182],
  ])("scale %s, %s characters, axis scale %s: k %s, width %s", (scale, chars, pas, k, width) => {
    const a = axisScaleFor(scale, chars, 60, pas);
    expect(a.k).toBe(k);
    expect(a.font).toBe(10 * k);
    expect(a.width).toBe(width);
  });

  it.each([
    ["top", 16],
    [undefined, 16],
    ["bottom", 30],
    ["both", 30],
  ] as const)("dates %s give a bottom margin of %s", (axis, bottom) => {
    expect(plotMargins(axis)).toEqual({ top: 30, bottom, axisW: 60, left: 8 });
  });
});
