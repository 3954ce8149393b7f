// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCrosshairSync, type CrosshairSyncOptions } from "./useCrosshairSync";

// Node's own BroadcastChannel carries the messages between the two charts; only
// the clock and the timers are faked.
const delivered = () => act(() => new Promise<void>((r) => setImmediate(r)));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(Date.UTC(2026, 0, 6, 15));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const es: CrosshairSyncOptions = { enabled: true, ticker: "ES", latest: { high: 5100, low: 5000 }, decimals: 2 };
const nq: CrosshairSyncOptions = { enabled: true, ticker: "NQ", latest: { high: 18200, low: 18000 }, decimals: 2 };

function charts(a: CrosshairSyncOptions, b: CrosshairSyncOptions) {
  return [renderHook((o) => useCrosshairSync(o), { initialProps: a }), renderHook(() => useCrosshairSync(b))];
}

describe("useCrosshairSync", () => {
  it("shows another symbol's crosshair at its place in this chart's range, then clears it after 4 s", async () => {
    const [sender, receiver] = charts(es, nq);
    act(() => {
      sender.result.current.move(5020);
      sender.result.current.move(5040);
    });
    await delivered();
    expect(receiver.result.current.line).toBeNull();
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line).toEqual({ price: 18080, label: "ES at 40% of its range" });
    // The sender never draws its own crosshair.
    expect(sender.result.current.line).toBeNull();
    act(() => void vi.advanceTimersByTime(4000));
    expect(receiver.result.current.line).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1000));
    expect(receiver.result.current.line).toBeNull();
  });

  it("a chart of the same symbol shows the price; the pointer leaving clears it", async () => {
    const [sender, receiver] = charts(es, es);
    act(() => sender.result.current.move(5012.25));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line).toEqual({ price: 5012.25, label: "ES 5012.25" });
    act(() => sender.result.current.move(null));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line).toBeNull();
  });

  it("a sender without a range sends no place: other symbols show nothing", async () => {
    const [sender, receiver] = charts({ ...es, latest: { high: 5000, low: 5000 } }, nq);
    act(() => sender.result.current.move(5000));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line).toBeNull();
  });

  it("with sync off nothing is sent, and turning it off drops a shown line", async () => {
    const [sender, receiver] = charts({ ...es, enabled: false }, nq);
    act(() => sender.result.current.move(5050));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line).toBeNull();
    sender.rerender(es);
    act(() => sender.result.current.move(5050));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(receiver.result.current.line?.label).toBe("ES at 50% of its range");
    const other = renderHook((o) => useCrosshairSync(o), { initialProps: nq });
    act(() => sender.result.current.move(5100));
    act(() => void vi.advanceTimersByTime(50));
    await delivered();
    expect(other.result.current.line?.price).toBe(18200);
    other.rerender({ ...nq, enabled: false });
    expect(other.result.current.line).toBeNull();
  });
});
