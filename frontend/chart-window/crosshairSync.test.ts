import { describe, expect, it, vi } from "vitest";
import type { CrosshairMessage } from "../analytics/crosshair";
import {
  createCrosshairPoster,
  createCrosshairSender,
  crosshairInstanceId,
  expireCrosshair,
  onCrosshair,
  receiveCrosshair,
  type CrosshairChannel,
  type OpenChannel,
} from "./crosshairSync";

/** An in-memory broadcast: a post reaches every other open channel of the same name. */
function fakeBus() {
  const open: { name: string; ch: CrosshairChannel; listeners: Set<(e: { data: unknown }) => void> }[] = [];
  const opened: string[] = [];
  const openChannel: OpenChannel = (name) => {
    opened.push(name);
    const listeners = new Set<(e: { data: unknown }) => void>();
    const entry = {
      name,
      listeners,
      ch: {
        postMessage: (data: unknown) => {
          for (const o of open) if (o !== entry && o.name === name) for (const l of o.listeners) l({ data });
        },
        addEventListener: (_: "message", l: (e: { data: unknown }) => void) => listeners.add(l),
        removeEventListener: (_: "message", l: (e: { data: unknown }) => void) => listeners.delete(l),
        close: () => void open.splice(open.indexOf(entry), 1),
      },
    };
    open.push(entry);
    return entry.ch;
  };
  return { openChannel, opened, open };
}

const msg = (over: Partial<CrosshairMessage> = {}): CrosshairMessage => ({
  src: "iother000",
  symbol: "ES",
  price: 5000,
  frac: 0.5,
  at: 1000,
  ...over,
});

describe("the vm-crosshair channel", () => {
  it("delivers valid messages to each listener on its own channel and closes it on unsubscribe", () => {
    const bus = fakeBus();
    const post = createCrosshairPoster(bus.openChannel);
    const a: CrosshairMessage[] = [];
    const b: CrosshairMessage[] = [];
    const offA = onCrosshair((m) => a.push(m), bus.openChannel);
    onCrosshair((m) => b.push(m), bus.openChannel);
    post(msg());
    post({ ...msg(), src: "x".repeat(33) });
    post(msg({ price: null, frac: null }));
    expect(bus.opened).toEqual(["vm-crosshair", "vm-crosshair", "vm-crosshair"]);
    expect(a).toEqual([msg(), msg({ price: null, frac: null })]);
    offA();
    post(msg({ price: 1 }));
    expect(a).toHaveLength(2);
    expect(b).toHaveLength(3);
    expect(bus.open).toHaveLength(2);
  });

  it("posts nothing for the rest of the page once the channel cannot be opened", () => {
    const open = vi.fn<OpenChannel>(() => {
      throw new Error("no BroadcastChannel");
    });
    const post = createCrosshairPoster(open);
    post(msg());
    post(msg());
    expect(open).toHaveBeenCalledTimes(1);
    const off = onCrosshair(() => {}, open);
    expect(off).not.toThrow();
  });
});

describe("sending and keeping crosshairs", () => {
  it("coalesces moves over 50 ms into one post of the latest price with its place in the range", () => {
    vi.useFakeTimers();
    try {
      const posted: CrosshairMessage[] = [];
      let latest: { high: number; low: number } | null = { high: 110, low: 100 };
      const sender = createCrosshairSender({
        src: "imine0000",
        post: (m) => posted.push(m),
        now: () => Date.now(),
        setTimer: (fn, ms) => setTimeout(fn, ms),
        clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
        chart: () => ({ ticker: "NQ", latest }),
      });
      vi.setSystemTime(10_000);
      sender.move(101);
      vi.advanceTimersByTime(20);
      sender.move(104);
      vi.advanceTimersByTime(29);
      expect(posted).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(posted).toEqual([
        { src: "imine0000", symbol: "NQ", price: 104, frac: expect.closeTo(0.4, 9), at: 10_050 },
      ]);
      latest = { high: 5, low: 5 };
      sender.move(5);
      vi.advanceTimersByTime(50);
      sender.move(null);
      vi.advanceTimersByTime(50);
      expect(posted.slice(1).map((m) => [m.price, m.frac])).toEqual([
        [5, null],
        [null, null],
      ]);
      sender.move(7);
      sender.dispose();
      vi.advanceTimersByTime(100);
      expect(posted).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("ignores its own, clears on a null price and after 4 s", () => {
    const kept = receiveCrosshair(null, msg(), "imine0000");
    expect(kept).toEqual(msg());
    expect(receiveCrosshair(kept, msg({ src: "imine0000", price: 1 }), "imine0000")).toBe(kept);
    expect(receiveCrosshair(kept, msg({ price: null }), "imine0000")).toBeNull();
    expect(expireCrosshair(kept, 5000)).toBe(kept);
    expect(expireCrosshair(kept, 5001)).toBeNull();
    expect(expireCrosshair(null, 0)).toBeNull();
  });

  it("makes instance ids of i and 8 base-36 characters", () => {
    expect(crosshairInstanceId(() => 0.999)).toBe("izzzzzzzz");
    expect(crosshairInstanceId()).toMatch(/^i[0-9a-z]{8}$/);
  });
});
