// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { touredKey } from "./chartState";
import { markToured, useTourEndsWhenToured } from "./useToured";

beforeEach(() => localStorage.clear());

/** A chart's tour step (0 at start, as without the mark) under the hook. */
function chartTour() {
  return renderHook(() => {
    const [step, setStep] = useState(0);
    useTourEndsWhenToured(step, () => setStep(-1));
    return { step, setStep };
  });
}

describe("the tour once finished", () => {
  it("ends in every chart that started before it was finished", () => {
    const a = chartTour();
    const b = chartTour();
    act(() => markToured());
    expect(localStorage.getItem(touredKey)).toBe("1");
    expect([a.result.current.step, b.result.current.step]).toEqual([-1, -1]);
  });

  it("ends when another window stores the mark", () => {
    const a = chartTour();
    act(() => {
      localStorage.setItem(touredKey, "1");
      window.dispatchEvent(new StorageEvent("storage", { key: touredKey }));
    });
    expect(a.result.current.step).toBe(-1);
  });

  it("a tour started again afterwards stays", () => {
    const a = chartTour();
    act(() => markToured());
    act(() => a.result.current.setStep(0));
    expect(a.result.current.step).toBe(0);
  });
});
