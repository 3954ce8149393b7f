// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AlertRef } from "../analytics/alerts";
import { liqKnobsOf, readKnobsOf, tempoKnobsOf } from "../analytics/knobs";
import { sampleDataset, type ChartDataset } from "../chart/chartDefaults";
import { createChartPipeline } from "../chart/derive/pipeline";
import { patchedPrefs, type ChartViewPrefs } from "./prefs/viewPrefs";
import { createChartReferences } from "./references/chartReferences";
import { firstStartPrefs, plainRefsInput } from "./references/testing/refFixtures";
import { useAlertsEngine } from "./useAlertsEngine";
import { useInsightReads, useInsightRefs, type ReadReferences } from "./useChartInsight";

const now = Date.UTC(2026, 5, 17, 18);
const sample = sampleDataset(42, now);
const ids = firstStartPrefs.profileSets.map((s) => s.id);
const prefs = patchedPrefs(firstStartPrefs, {
  autoRefsOn: true,
  weakRefsOn: true,
  weakGenSets: ids,
  weakScope: "same",
  poorRefsOn: true,
  poorGenSets: ids,
  singlePrintsOn: true,
  spGenSets: ids,
  spScope: "same",
  priorLevelsOn: true,
});
const knobs = { read: readKnobsOf({}), liq: liqKnobsOf({}), tempo: tempoKnobsOf({}) };

/** One chart: its pipeline and references builder, each run giving the derived view and the references. */
function chart() {
  const pipeline = createChartPipeline();
  const build = createChartReferences();
  return (dataset: ChartDataset, p: ChartViewPrefs) => {
    const derived = pipeline({ dataset, prefs: p, now: () => now });
    const references = build(plainRefsInput(derived, p, dataset, now));
    return { derived, references };
  };
}

interface Shown {
  readonly run: ReturnType<ReturnType<typeof chart>>;
  readonly p: ChartViewPrefs;
  readonly references: ReadReferences | null;
}

/** The reads of a chart and the refs its alerts engine and plans read, rendered once per `rerender`. */
function render(first: Shown) {
  return renderHook(
    ({ run, p, references }: Shown) => {
      const refs = useInsightRefs();
      const reads = useInsightReads({
        derived: run.derived,
        prefs: p,
        precision: 2,
        tickSize: 0.25,
        live: false,
        replayOn: false,
        knobs,
        symbol: "ES",
        references,
        refs,
        publish: () => {},
        now: () => now,
      });
      return { reads, refs };
    },
    { initialProps: first },
  );
}

const refKeys = (levels: readonly AlertRef[]) => new Set(levels.map((l) => l.key));

describe("the chart's reads over its references", () => {
  const run = chart()(sample, prefs);
  const untested = run.references.sweepLevels;

  it("clusters the references' weak and single-print levels into confluence, and sweeps those clusters", () => {
    const keys = refKeys(untested);
    const { result } = render({ run, p: prefs, references: run.references });
    const { confluence, sweepLevels } = result.current.reads;
    const fromRefs = (confluence?.clusters ?? []).filter((c) => c.members.some((m) => keys.has(m.key)));
    expect(fromRefs.length).toBeGreaterThan(0);
    for (const c of fromRefs)
      for (const m of c.members.filter((x) => keys.has(x.key))) expect(["weak", "singleprint"]).toContain(m.kind);

    // The engine's list: the references, then one entry per cluster with its span, then the prior-period levels.
    const swept = result.current.refs.sweepLevels();
    expect(swept).toBe(sweepLevels);
    expect(swept.slice(0, untested.length).map((l) => l.key)).toEqual(untested.map((l) => l.key));
    const clusters = swept.slice(untested.length).filter((l) => l.kind === "confluence");
    expect(clusters.map((l) => l.key)).toEqual(confluence!.clusters.map((c) => c.key));
    for (const c of fromRefs) {
      const entry = clusters.find((l) => l.key === c.key)!;
      expect(entry.price).toBe(c.center);
      expect(entry.span).toEqual({ lo: c.lo, hi: c.hi });
    }
    const prior = swept.slice(untested.length + clusters.length);
    expect(prior.length).toBeGreaterThan(0);
    expect(prior.every((l) => l.kind === "prior")).toBe(true);
  });

  it("hands the alerts engine the clusters: price touching a cluster's span fires it as a confluence event", () => {
    const keys = refKeys(untested);
    const { result } = render({ run, p: prefs, references: run.references });
    const cluster = result.current.reads.confluence!.clusters.find((c) => c.members.some((m) => keys.has(m.key)))!;
    const ref = <T,>(current: T) => ({ current });
    const engine = renderHook(() =>
      useAlertsEngine({
        symbolKey: "ES",
        storeSymbol: null,
        toast: vi.fn(),
        focus: null,
        ibContract: "ES",
        setJournal: vi.fn(),
        setUnseenFires: vi.fn(),
        liveDayKeyRef: ref("2026-06-17"),
        compassRef: ref(null),
        bracketsRef: ref(null),
        debriefOnRef: ref(false),
        camReplayRef: ref(false),
        getSweepLevels: result.current.refs.sweepLevels,
        getPrecision: () => 2,
        getTickSize: () => 0.25,
        storeToken: "mine",
        initialRefAlerts: { enabled: true, kinds: { confluence: true } },
        now: () => now,
        publish: vi.fn(),
        play: vi.fn(),
        notifications: { permission: () => "denied", request: async () => "denied", show: vi.fn() },
      }),
    );
    let fired: ReturnType<typeof engine.result.current.sweepRefEventAlerts> = [];
    act(() => void (fired = engine.result.current.sweepRefEventAlerts(cluster.lo - 1, cluster.lo, cluster.lo - 1)));
    expect(fired.map((e) => [e.kind, e.key])).toContainEqual(["confluence", cluster.key]);
    expect(fired.every((e) => e.kind === "confluence")).toBe(true);
  });

  it("without references forms no cluster from them and sweeps no reference", () => {
    const keys = refKeys(untested);
    const { result } = render({ run, p: prefs, references: null });
    const members = (result.current.reads.confluence?.clusters ?? []).flatMap((c) => c.members);
    expect(members.some((m) => keys.has(m.key))).toBe(false);
    expect(result.current.refs.sweepLevels().some((l) => keys.has(l.key))).toBe(false);
    expect(result.current.refs.weakRef.current).toBeNull();
  });

  it("gives the magnet ladder the references' weak stacks", () => {
    const stacked = (refs: ReadReferences | null) => {
      const { map } = render({ run, p: prefs, references: refs }).result.current.reads.magnet;
      return [...map.above, ...map.below].filter((m) => typeof m.weakStack === "number");
    };
    expect(stacked({ sweepLevels: untested, weakStacks: [] })).toEqual([]);
    const withStacks = stacked(run.references);
    expect(withStacks.length).toBeGreaterThan(0);
    const sizes = new Set(run.references.weakStacks.map((s) => s.periods));
    for (const m of withStacks) {
      // The coded default of weakStackMin: the knobs here are all absent.
      expect(m.weakStack).toBeGreaterThanOrEqual(3);
      expect(sizes).toContain(m.weakStack);
    }
  });

  it("names the nearest weak references around the current price for the plans", () => {
    const { result } = render({ run, p: prefs, references: run.references });
    const price = run.derived.currentPrice!;
    const weak = untested.filter((l) => l.kind === "weak").map((l) => l.price);
    const above = Math.min(...weak.filter((x) => x > price));
    const below = Math.max(...weak.filter((x) => x < price));
    expect(result.current.refs.weakRef.current).toEqual({ above, below });
  });

  it("rebuilds no read on a style change or a reference colour change", () => {
    const next = chart();
    const a = next(sample, prefs);
    const hook = render({ run: a, p: prefs, references: a.references });
    const before = hook.result.current.reads;
    const styled = patchedPrefs(prefs, {
      display: { ...prefs.display, showLetters: false },
      refLineColors: { ...prefs.refLineColors, weakHigh: "#123456" },
    });
    const b = next(sample, styled);
    expect(b.references.weakRays).not.toBe(a.references.weakRays);
    hook.rerender({ run: b, p: styled, references: b.references });
    const after = hook.result.current.reads;
    for (const k of ["read", "whatNext", "magnet", "confluence", "compass", "analogs", "headerChips"] as const)
      expect(after[k], k).toBe(before[k]);
  });
});
