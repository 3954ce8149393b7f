// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { sampleDataset, type ChartDataset } from "../../chart/chartDefaults";
import { createChartPipeline } from "../../chart/derive/pipeline";
import { allOffPrefs } from "../prefs/chartPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { useChartAreaState } from "./useChartAreaState";

const NOW = Date.UTC(2026, 5, 17, 18);
const dataset = sampleDataset(42, NOW);
const base = readChartPrefs(allOffPrefs, {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: false,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
}).prefs;
// Every profile set off: the canvas draws the plain layout, whose range this is.
const plain = patchedPrefs(base, { profileSets: base.profileSets.map((s) => ({ ...s, enabled: false })) });

function setup(prefs: ChartViewPrefs = plain, data: ChartDataset = dataset) {
  const pipeline = createChartPipeline();
  const derive = (p: ChartViewPrefs, d: ChartDataset) => pipeline({ dataset: d, prefs: p, now: () => NOW });
  return renderHook(
    ({ p, d }: { p: ChartViewPrefs; d: ChartDataset }) =>
      useChartAreaState({ view: derive(p, d), dataset: d, prefs: p, tickSize: 0.25 }),
    { initialProps: { p: prefs, d: data } },
  );
}

describe("the chart area's price range", () => {
  it("is automatic at first, and a wheel step sets an explicit one", () => {
    const { result } = setup();
    expect(result.current.explicit).toBeNull();
    const auto = result.current.range!;
    act(() => result.current.onWheelRange(0.5, true));
    const r = result.current.explicit!;
    expect(r.max - r.min).toBeGreaterThan(auto.max - auto.min);
  });

  it("a double-click drop goes back to automatic", () => {
    const { result } = setup();
    act(() => result.current.onWheelRange(0.5, false));
    expect(result.current.explicit).not.toBeNull();
    act(() => result.current.dropRange());
    expect(result.current.explicit).toBeNull();
  });

  it("is dropped when the composite switch, the dataset or the view change, and kept otherwise", () => {
    const { result, rerender } = setup();
    act(() => result.current.onWheelRange(0.5, false));
    const set = result.current.explicit;
    rerender({ p: patchedPrefs(plain, { vaPercent: 68 }), d: dataset });
    expect(result.current.explicit).toEqual(set);
    rerender({ p: patchedPrefs(plain, { showComposite: !plain.showComposite }), d: dataset });
    expect(result.current.explicit).toBeNull();
    act(() => result.current.onWheelRange(0.5, false));
    rerender({ p: patchedPrefs(plain, { showComposite: !plain.showComposite }), d: sampleDataset(43, NOW) });
    expect(result.current.explicit).toBeNull();
    act(() => result.current.onWheelRange(0.5, false));
    rerender({
      p: patchedPrefs(plain, { showComposite: !plain.showComposite, view: "composite" }),
      d: sampleDataset(43, NOW),
    });
    expect(result.current.explicit).toBeNull();
  });

  it("panning far past the bound stops there with the height kept", () => {
    const { result } = setup();
    act(() => result.current.onWheelRange(0.5, false));
    const before = result.current.explicit!;
    act(() => result.current.onPan(1e6));
    const after = result.current.explicit!;
    expect(after.max - after.min).toBeCloseTo(before.max - before.min, 9);
    act(() => result.current.onPan(1e6));
    expect(result.current.explicit).toEqual(after);
  });

  it("reset-zoom drops the range without day groups, and keeps it while the canvas has them", () => {
    const plainView = setup();
    act(() => plainView.result.current.onWheelRange(0.5, false));
    act(() => plainView.result.current.onResetZoom());
    expect(plainView.result.current.explicit).toBeNull();

    const grouped = setup(patchedPrefs(base, {}));
    act(() => grouped.result.current.onWheelRange(0.5, false));
    act(() => grouped.result.current.onResetZoom());
    expect(grouped.result.current.explicit).not.toBeNull();
  });
});
