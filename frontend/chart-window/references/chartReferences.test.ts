import { describe, expect, it } from "vitest";
import { profileBuildCounter } from "../../analytics/profile";
import type { Session } from "../../analytics/sessions";
import { sampleDataset, type ChartDataset } from "../../chart/chartDefaults";
import { createChartPipeline } from "../../chart/derive/pipeline";
import type { ReferenceRay } from "../../chart/paint/overlays";
import type { HeldReference } from "../prefs/levelSets";
import { patchedPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { createChartReferences, nearestWeak, type ChartReferencesInput } from "./chartReferences";
import { derive, firstStartPrefs, plainRefsInput, testDataset, testNow, testPrefs } from "./testing/refFixtures";

const now = Date.UTC(2026, 5, 17, 18);
const sample = sampleDataset(42, now);
const ids = firstStartPrefs.profileSets.map((s) => s.id);
const allFamilies = {
  autoRefsOn: true,
  virginGenSets: [],
  virginScope: "same",
  weakRefsOn: true,
  weakGenSets: ids,
  weakScope: "same",
  poorRefsOn: true,
  poorGenSets: ids,
  poorScope: "same",
  sessionHiLoOn: true,
  sessionHiLoGenSets: ids,
  sessionHiLoScope: "same",
  singlePrintsOn: true,
  spGenSets: ids,
  spScope: "same",
  gapsOn: true,
  gapGenSets: ids,
  gapMode: "true",
  gapIncludeRay: true,
};

type Extra = Partial<Omit<ChartReferencesInput, "derived" | "prefs" | "dataset">>;

/** A chart: its pipeline and references builder, run over a dataset and settings. */
function chart() {
  const pipeline = createChartPipeline();
  const refs = createChartReferences();
  return (dataset: ChartDataset, prefs: ChartViewPrefs, extra: Extra = {}) => {
    const derived = pipeline({ dataset, prefs, now: () => now });
    return refs(plainRefsInput(derived, prefs, dataset, now, extra));
  };
}

const kinds = (rays: readonly ReferenceRay[]) => rays.map((r) => r.meta?.kind ?? (r.fullWidth ? "line" : "fill"));

describe("the chart's references over the sample", () => {
  const prefs = patchedPrefs(firstStartPrefs, allFamilies);

  it("gives every family its rays and labels, each ray starting at a column of its day and set", () => {
    const run = chart();
    const r = run(sample, prefs);
    const d = createChartPipeline()({ dataset: sample, prefs, now: () => now });
    const columns = new Set(d.dayGroups.flatMap((g) => g.cols.map((c) => c.profile)));
    expect(r.virginRays.length).toBeGreaterThan(0);
    for (const ray of r.virginRays) expect(ray.label).toMatch(/^\d+\/\d+\/\d\d \S.* Naked VPOC \d+\.\d\d$/);
    const got = new Set(kinds(r.weakRays));
    for (const k of ["weak", "poor", "sessionhilo", "singleprint", "fill"]) expect(got).toContain(k);
    const labelOf: Record<string, RegExp> = {
      weak: /^\d+\/\d+\/\d\d (\S+ )*Weak (×\d+|\S+( & \S+)?|(\S+, )+& \S+) (High|Low)s? \d+\.\d\d$/,
      poor: /^\d+\/\d+\/\d\d (\S+ )*Poor (High|Low) \d+\.\d\d$/,
      sessionhilo: /^\d+\/\d+\/\d\d \S.* (High|Low) \d+\.\d\d$/,
      singleprint: /^\d+\/\d+\/\d\d (\S+ )*Base of \S+ Single Prints (Up|Down) \d+\.\d\d$/,
      fill: /^\d+\/\d+\/\d\d (\S+ )*True Gap Fill \d+\.\d\d$/,
    };
    for (const ray of [...r.virginRays, ...r.weakRays]) {
      const k = ray.meta?.kind ?? (ray.fullWidth ? "line" : "fill");
      if (labelOf[k]) expect(ray.label, k).toMatch(labelOf[k]);
      if (!ray.fullWidth) expect(columns.has(ray.originProfile!)).toBe(true);
    }
    expect(r.gaps.length).toBeGreaterThan(0);
    // With the fill ray on, the box carries no label of its own.
    expect(r.gaps.every((g) => g.label === undefined)).toBe(true);
  });

  it("counts each reference key once and sweeps exactly the generated references", () => {
    const r = chart()(sample, prefs);
    const keys = r.sweepRefs.map((x) => x.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect(r.sweepLevels.map((l) => l.key)).toEqual(keys);
    for (const k of keys)
      expect(k).toMatch(/^(virgin|weak|poor|sessionhilo|singleprint|lvn|gap)\|[^|]*\|\w+\|-?\d+\.\d{4}$/);
  });

  it("shows a weak reference that a poor one duplicates only as poor", () => {
    const run = chart();
    const withPoor = run(sample, prefs).weakRays.filter((x) => x.meta?.kind === "weak");
    const poor = run(sample, prefs).weakRays.filter((x) => x.meta?.kind === "poor");
    const noPoor = chart()(sample, { ...prefs, poorRefsOn: false }).weakRays.filter((x) => x.meta?.kind === "weak");
    const matched = (w: ReferenceRay) =>
      poor.some((p) => p.meta!.setId === w.meta!.setId && p.meta!.side === w.meta!.side && p.price === w.linePrice);
    expect(noPoor.some(matched)).toBe(true);
    expect(withPoor.some(matched)).toBe(false);
    expect(withPoor.length).toBe(noPoor.filter((w) => !matched(w)).length);
  });

  it("with virginGenSets ['rth'] only RTH leaves rays, and the other sets still clear them", () => {
    const any = { ...prefs, virginScope: "any" as const };
    const all = chart()(sample, any).virginRays.filter((x) => x.meta!.setId === "rth");
    const rthOnly = chart()(sample, { ...any, virginGenSets: ["rth"] }).virginRays;
    expect(rthOnly.every((x) => x.meta!.setId === "rth")).toBe(true);
    expect(rthOnly.map((x) => x.label)).toEqual(all.map((x) => x.label));
  });

  it("rebuilds no reference on a style change, and only the newest day's on a live bar", () => {
    const run = chart();
    const a = run(sample, prefs);
    const b = run(sample, { ...prefs, display: { ...prefs.display, showLetters: false }, themeName: "dark" });
    expect(b.virginRays).toBe(a.virginRays);
    expect(b.weakRays).toBe(a.weakRays);
    expect(b.sweepRefs).toBe(a.sweepRefs);
    expect(b.cumulative).toBe(a.cumulative);

    const sessions = [...sample.sessions];
    const last = sessions[sessions.length - 1];
    const bar = last.bars[last.bars.length - 1];
    const appended: Session = { ...last, bars: [...last.bars, { ...bar, time: bar.time + 60_000 }] };
    sessions[sessions.length - 1] = appended;
    const before = profileBuildCounter.built;
    run({ ...sample, sessions }, prefs);
    // The newest session's profiles of its three sets (with their span and overnight
    // neighbours) are all that a live bar builds: not one per session.
    expect(profileBuildCounter.built - before).toBeLessThan(12);
  });

  it("keeps the swept levels and the weak stacks through a reference colour change that redraws the rays", () => {
    const run = chart();
    const a = run(sample, prefs);
    const b = run(sample, { ...prefs, refLineColors: { ...prefs.refLineColors, weakHigh: "#123456" } });
    expect(b.weakRays).not.toBe(a.weakRays);
    expect(b.sweepLevels).toBe(a.sweepLevels);
    expect(b.weakStacks).toBe(a.weakStacks);
  });

  it("gives every weak reference as a stack: its anchor and the number of periods its wording names", () => {
    const r = chart()(sample, prefs);
    const weak = r.weakRays.filter((x) => x.meta?.kind === "weak");
    const periodsOf = (label: string) => {
      const w = / Weak (.+) (High|Low)s? /.exec(label)![1];
      return w.startsWith("×") ? Number(w.slice(1)) : w.split(/, & |, | & /).length;
    };
    expect(r.weakStacks.map((s) => [s.anchor, s.periods])).toEqual(weak.map((x) => [x.price, periodsOf(x.label)]));
    expect(r.weakStacks.some((s) => s.periods > 6)).toBe(true);
    expect(r.weakStacks.some((s) => s.periods > 1 && s.periods <= 6)).toBe(true);
    expect(chart()(sample, { ...prefs, weakRefsOn: false }).weakStacks).toEqual([]);
  });

  it("lists the levels in order: naked POCs, VWAP, plans, the user's own", () => {
    const plan = {
      id: "plan:1:t0",
      price: 1,
      label: "Plan trigger",
      color: "#fff",
      style: "dashed",
      source: "auto",
      kind: "custom",
    } as const;
    const mine = {
      id: "m:1",
      price: 2,
      label: "Line",
      color: "#35c5d8",
      style: "solid",
      source: "manual",
      kind: "custom",
    } as const;
    const r = chart()(sample, { ...prefs, showVwap: true }, { planLines: [plan], manualLines: [mine] });
    const k = r.levelLines.map((l) => l.kind);
    const firstOther = k.findIndex((x) => x !== "nakedPoc");
    expect(firstOther).toBeGreaterThan(0);
    expect(k.slice(firstOther)).toEqual(["vwap", "custom", "custom"]);
    expect(r.levelLines.slice(-2)).toEqual([plan, mine]);
  });

  it("names the nearest weak references around a price", () => {
    const levels = [
      { key: "a", kind: "weak", price: 10, label: "" },
      { key: "b", kind: "weak", price: 12, label: "" },
      { key: "c", kind: "poor", price: 10.5, label: "" },
      { key: "d", kind: "weak", price: 8, label: "" },
    ];
    expect(nearestWeak(levels, 10.25)).toEqual({ above: 12, below: 10 });
    expect(nearestWeak(levels, undefined)).toEqual({});
  });
});

// Day 0: high 105.25 by A alone. Day 1: A and B both top out at 105 (a poor high),
// which A made within one row of yesterday's high (a weak high there too).
const weakAndPoor = testDataset([
  [
    [102, 105.25, 101, 104],
    [104, 104.5, 102, 103],
  ],
  [
    [104, 105, 103, 104.5],
    [104.5, 105, 103.5, 104],
  ],
]);

function refsOf(dataset: ChartDataset, prefs: ChartViewPrefs, extra: Extra = {}) {
  return createChartReferences()(plainRefsInput(derive(dataset, prefs), prefs, dataset, testNow, extra));
}

describe("the families on small charts", () => {
  const on = { weakRefsOn: true, weakGenSets: ["rth"], poorGenSets: ["rth"] };

  it("a weak high that is also a poor high reads as poor", () => {
    const highs = (rays: readonly ReferenceRay[]) => rays.map((r) => r.label).filter((l) => l.includes("High"));
    const weakOnly = refsOf(weakAndPoor, testPrefs(on)).weakRays;
    expect(highs(weakOnly)).toEqual(["1/6/26 Weak A High 105.00"]);
    const both = refsOf(weakAndPoor, testPrefs({ ...on, poorRefsOn: true })).weakRays;
    expect(highs(both)).toEqual(["1/6/26 Poor High 105.00"]);
  });

  it("names the set of a reference whose column ends before the newest end", () => {
    // Day 0 ends on a poor high at 105 that day 1, trading below, leaves open.
    const ds = testDataset([
      [
        [103, 105, 102, 104],
        [104, 105, 103, 104],
        [104, 104.5, 102.5, 103],
      ],
      [
        [101, 103, 100, 102],
        [102, 103, 100.5, 101],
      ],
    ]);
    const labels = refsOf(ds, testPrefs({ poorRefsOn: true, poorGenSets: ["rth"] })).weakRays.map((r) => r.label);
    expect(labels).toContain("1/5/26 RTH Poor High 105.00");
    expect(labels).toContain("1/6/26 Poor High 103.00");
  });

  it("an up gap's fill ray reads in the down colour while its swept reference carries the up colour", () => {
    const ds = testDataset([
      [
        [100, 105, 100, 104],
        [104, 104.5, 102, 103],
      ],
      [
        [106, 107, 105.5, 106.5],
        [106.5, 108, 106, 107],
      ],
    ]);
    const prefs = testPrefs({ gapsOn: true, gapGenSets: ["rth"], gapIncludeRay: true });
    const r = refsOf(ds, prefs);
    const theme = derive(ds, prefs).theme;
    expect(r.gaps).toEqual([expect.objectContaining({ dir: "up", top: 105.5, bottom: 105 })]);
    const fill = r.weakRays.find((x) => x.label.includes("Gap Fill"))!;
    expect(fill).toMatchObject({
      price: 105,
      color: "#ffffff",
      textColor: theme.down,
      label: "1/6/26 Gap Fill 105.00",
    });
    const ref = r.sweepRefs.find((x) => x.kind === "gap")!;
    expect(ref).toMatchObject({
      key: "gap|rth|gapUp|105.0000",
      side: "gapUp",
      textColor: theme.up,
      lineColor: theme.up,
    });
    // Without the ray the box carries the label.
    const boxed = refsOf(ds, testPrefs({ gapsOn: true, gapGenSets: ["rth"] }));
    expect(boxed.gaps[0].label).toBe("1/6/26 Gap Up 105.00");
  });
});

describe("held levels", () => {
  // Day 0's VPOC (its closes sit at 102) stays naked while days 1 and 2 trade above it.
  const day0 = [
    [101, 103, 100, 102],
    [102, 102.5, 101.5, 102],
  ] as const;
  const above = [
    [104, 106, 103.5, 105],
    [105, 108, 104.5, 107],
  ] as const;
  const through = [
    [104, 104.5, 101, 101.5],
    [101.5, 102, 100.5, 101],
  ] as const;
  const prefs = testPrefs({ autoRefsOn: true, virginScope: "same" });
  const all = testDataset([day0, above, above]);
  const unloaded = testDataset([above, above], 1);
  const heldInput = (held: readonly HeldReference[], holdLevels = true) => ({ held, holdLevels });

  it("keeps a naked VPOC as a standing line after its session unloads, until later bars trade through it", () => {
    const first = refsOf(all, prefs, heldInput([]));
    const vpoc = first.sweepRefs.find((r) => r.key.startsWith("virgin|rth|vpoc|") && r.label.startsWith("1/5/26"))!;
    expect(vpoc).toBeDefined();
    expect(first.held.map((h) => h.key)).toContain(vpoc.key);
    expect(kinds(first.weakRays)).not.toContain("line");

    const later = refsOf(unloaded, prefs, heldInput(first.held));
    expect(later.held.map((h) => h.key)).toContain(vpoc.key);
    const line = later.weakRays.find((r) => r.fullWidth && r.label === vpoc.label)!;
    expect(line).toMatchObject({
      price: vpoc.anchor,
      fullWidth: true,
      color: vpoc.lineColor,
      textColor: vpoc.textColor,
    });
    expect(later.sweepLevels.map((l) => l.key)).toContain(vpoc.key);

    const traded = refsOf(testDataset([above, above, through], 1), prefs, heldInput(later.held));
    expect(traded.held.map((h) => h.key)).not.toContain(vpoc.key);
    expect(traded.weakRays.some((r) => r.label === vpoc.label)).toBe(false);
  });

  it("with holdLevels off shows no held line and leaves the stored held levels alone", () => {
    const stored = refsOf(all, prefs, heldInput([])).held;
    const off = refsOf(unloaded, prefs, heldInput(stored, false));
    expect(off.held).toBe(stored);
    expect(off.weakRays.some((r) => r.fullWidth)).toBe(false);
    expect(
      off.sweepLevels
        .map((l) => l.key)
        .some(
          (k) => k.startsWith("virgin|rth|vpoc|") && stored.some((h) => h.key === k && h.label.startsWith("1/5/26")),
        ),
    ).toBe(false);
  });

  it("answers the stored list itself when the upkeep changes nothing", () => {
    const stored = refsOf(all, prefs, heldInput([])).held;
    expect(refsOf(all, prefs, heldInput(stored)).held).toBe(stored);
  });
});
