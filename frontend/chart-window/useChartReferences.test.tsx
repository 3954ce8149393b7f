// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { GamePlan } from "../analytics/gamePlans";
import { makePlanDraft } from "./chartPlans";
import { derive, testDataset, testNow, testPrefs } from "./references/testing/refFixtures";
import { useChartReferences, type UseChartReferencesArgs } from "./useChartReferences";

const day = [
  [100, 101, 99.5, 100.5],
  [100.5, 102, 100, 101.5],
  [101.5, 101.75, 100.25, 100.75],
] as const;

/** An armed plan whose trigger line stands at `price`. */
function armedPlan(price: number): GamePlan {
  const draft = makePlanDraft({ day: "2026-01-07", symbol: "ES", now: testNow, random: () => 0.5 });
  return {
    ...draft,
    title: "Break out",
    trigger: [{ kind: "cross", dir: "above", level: { kind: "price", price } }],
    state: "armed",
    stateAt: { armed: testNow },
    runtime: { ...draft.runtime, levels: { t0: price } },
  };
}

beforeEach(() => localStorage.clear());

describe("useChartReferences", () => {
  it("rebuilds the level list when only the plans change", () => {
    const dataset = testDataset([day, day, day]);
    const prefs = testPrefs();
    const derived = derive(dataset, prefs);
    const base = { derived, prefs, dataset, owner: "main", toast: () => {} };
    const noPlans: readonly GamePlan[] = [];
    const { result, rerender } = renderHook((args: UseChartReferencesArgs) => useChartReferences(args), {
      initialProps: { ...base, plans: noPlans },
    });
    expect(result.current.refs?.levelLines.some((l) => l.id.startsWith("plan:"))).toBe(false);
    rerender({ ...base, plans: [armedPlan(101.25)] });
    const planned = result.current.refs?.levelLines.filter((l) => l.id.startsWith("plan:")) ?? [];
    expect(planned.map((l) => [l.price, l.label])).toEqual([[101.25, "Break out trigger"]]);
  });
});
