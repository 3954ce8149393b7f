// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { newPriceAlert } from "../analytics/alerts";
import { readStore, wrapStoreValue, writeTickerStore } from "../store/stores";
import { useAlertsEngine, type AlertsEngineInputs } from "./useAlertsEngine";

beforeEach(() => localStorage.clear());

function inputs(root: string, over: Partial<AlertsEngineInputs> = {}): AlertsEngineInputs {
  const ref = <T,>(current: T) => ({ current });
  return {
    symbolKey: root,
    storeSymbol: root,
    toast: vi.fn(),
    focus: { close: 4490 },
    ibContract: root,
    setJournal: vi.fn(),
    setUnseenFires: vi.fn(),
    liveDayKeyRef: ref("2026-01-06"),
    compassRef: ref(null),
    bracketsRef: ref(null),
    debriefOnRef: ref(false),
    camReplayRef: ref(false),
    getSweepLevels: () => [],
    getPrecision: () => 2,
    getTickSize: () => 0.25,
    storeToken: "mine",
    now: () => 1000,
    publish: vi.fn(),
    play: vi.fn(),
    notifications: { permission: () => "denied", request: async () => "denied", show: vi.fn() },
    ...over,
  };
}

describe("useAlertsEngine", () => {
  it("saves per ticker, loads on a switch, follows another instance and keeps its actions stable", () => {
    localStorage.setItem("alerts:NQ", wrapStoreValue([newPriceAlert(20000, {}, 1)]));
    const hook = renderHook((p: { root: string }) => useAlertsEngine(inputs(p.root)), { initialProps: { root: "ES" } });
    const add = hook.result.current.addAlertAt;
    act(() => void hook.result.current.addAlertAt(4500.1));
    expect(readStore<{ price: number }[]>("alerts:ES")?.map((a) => a.price)).toEqual([4500]);
    expect(hook.result.current.alerts.length).toBe(1);
    hook.rerender({ root: "NQ" });
    expect(hook.result.current.alerts.map((a) => a.price)).toEqual([20000]);
    act(() => {
      writeTickerStore("alerts:NQ", wrapStoreValue([]), "theirs");
    });
    expect(hook.result.current.alerts).toEqual([]);
    expect(hook.result.current.addAlertAt).toBe(add);
  });
});
