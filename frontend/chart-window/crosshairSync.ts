// Chart windows and tabs share the price under the pointer over the broadcast
// channel "vm-crosshair". The channel, the clock and the timers are injected so
// the rules run in tests without a page.

import {
  crosshairCoalesceMs,
  crosshairExpiryMs,
  fractionInRange,
  parseCrosshair,
  type CrosshairMessage,
} from "../analytics/crosshair";

export const crosshairChannelName = "vm-crosshair";

/** The part of a BroadcastChannel the sync uses. */
export interface CrosshairChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  close(): void;
}

export type OpenChannel = (name: string) => CrosshairChannel;

const openBroadcast: OpenChannel = (name) => new BroadcastChannel(name);

/**
 * A poster that opens its channel on first use; when that fails, posting does
 * nothing for the rest of the page. Errors while posting are ignored.
 */
export function createCrosshairPoster(open: OpenChannel = openBroadcast): (message: CrosshairMessage) => void {
  let channel: CrosshairChannel | null | undefined;
  return (message) => {
    if (channel === undefined) {
      try {
        channel = open(crosshairChannelName);
      } catch {
        channel = null;
      }
    }
    try {
      channel?.postMessage(message);
    } catch {
      // a closed or refused channel: the other charts just miss this move
    }
  };
}

/** The page's poster: one channel per page. */
export const postCrosshair = createCrosshairPoster();

/** Hands valid messages on its own channel to the callback; the answer removes the listener and closes the channel. */
export function onCrosshair(
  callback: (message: CrosshairMessage) => void,
  open: OpenChannel = openBroadcast,
): () => void {
  let channel: CrosshairChannel;
  try {
    channel = open(crosshairChannelName);
  } catch {
    return () => {};
  }
  const listener = (event: { data: unknown }) => {
    const message = parseCrosshair(event.data);
    if (message !== null) callback(message);
  };
  channel.addEventListener("message", listener);
  return () => {
    channel.removeEventListener("message", listener);
    try {
      channel.close();
    } catch {
      // already closed
    }
  };
}

/** A chart's random instance id: "i" and 8 base-36 characters. */
export function crosshairInstanceId(random: () => number = Math.random): string {
  let id = "i";
  for (let i = 0; i < 8; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}

export interface CrosshairSenderDeps {
  readonly src: string;
  readonly post: (message: CrosshairMessage) => void;
  readonly now: () => number;
  readonly setTimer: (fn: () => void, ms: number) => unknown;
  readonly clearTimer: (handle: unknown) => void;
  /** The chart's ticker and its latest session's range (null without one), read at posting time. */
  readonly chart: () => {
    readonly ticker: string;
    readonly latest: { readonly high: number; readonly low: number } | null;
  };
}

/**
 * Pointer moves coalesced over 50 ms: the first move schedules a post carrying
 * the latest price remembered by then (null once the pointer left).
 */
export function createCrosshairSender(deps: CrosshairSenderDeps): {
  move(price: number | null): void;
  dispose(): void;
} {
  let price: number | null = null;
  let timer: unknown = null;
  const flush = () => {
    timer = null;
    const { ticker, latest } = deps.chart();
    if (ticker.length === 0) return;
    const frac = price === null || latest === null ? null : fractionInRange(price, latest.high, latest.low);
    deps.post({ src: deps.src, symbol: ticker.slice(0, 24), price, frac, at: deps.now() });
  };
  return {
    move(next) {
      price = next !== null && Number.isFinite(next) ? next : null;
      if (timer === null) timer = deps.setTimer(flush, crosshairCoalesceMs);
    },
    dispose() {
      if (timer !== null) deps.clearTimer(timer);
      timer = null;
    },
  };
}

/** The crosshair a chart keeps after a received message: its own are ignored and a null price clears. */
export function receiveCrosshair(
  kept: CrosshairMessage | null,
  message: CrosshairMessage,
  ownSrc: string,
): CrosshairMessage | null {
  if (message.src === ownSrc) return kept;
  return message.price === null ? null : message;
}

/** The kept crosshair at a check (every second), cleared once older than 4 s. */
export function expireCrosshair(kept: CrosshairMessage | null, nowMs: number): CrosshairMessage | null {
  return kept !== null && nowMs - kept.at > crosshairExpiryMs ? null : kept;
}
