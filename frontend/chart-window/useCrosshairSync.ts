// A chart's part in the shared crosshair: while sync is on it posts the price
// under its pointer (coalesced) and shows the line another chart last sent, at
// the same price for the same symbol or at the same place in its own latest
// range for another, until that line is cleared or grows older than 4 s.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { crosshairLabel, crosshairPriceOn, type CrosshairMessage } from "../analytics/crosshair";
import {
  createCrosshairSender,
  crosshairInstanceId,
  expireCrosshair,
  onCrosshair,
  postCrosshair,
  receiveCrosshair,
  type OpenChannel,
} from "./crosshairSync";

export interface SessionRange {
  readonly high: number;
  readonly low: number;
}

export interface CrosshairSyncOptions {
  readonly enabled: boolean;
  readonly ticker: string;
  /** The chart's latest session's range, null without one. */
  readonly latest: SessionRange | null;
  /** Decimals of the chart's prices, for the line's label. */
  readonly decimals: number;
  // Injected in tests; the page's channel, clock and timers otherwise.
  readonly open?: OpenChannel;
  readonly post?: (message: CrosshairMessage) => void;
  readonly now?: () => number;
}

export interface CrosshairLine {
  readonly price: number;
  readonly label: string;
}

/** How often a kept crosshair is checked for its age. */
export const crosshairCheckMs = 1000;

export function useCrosshairSync(options: CrosshairSyncOptions): {
  /** The price under the pointer, or null once it leaves the chart. */
  move: (price: number | null) => void;
  /** Another chart's crosshair as this chart draws it, or null. */
  line: CrosshairLine | null;
} {
  const { enabled, ticker, latest, decimals, open, post = postCrosshair } = options;
  const now = options.now ?? Date.now;
  const [src] = useState(() => crosshairInstanceId());
  const [kept, setKept] = useState<CrosshairMessage | null>(null);

  // The sender reads the chart as it is when the coalesced post goes out.
  const chart = useRef({ ticker, latest });
  chart.current = { ticker, latest };
  const nowRef = useRef(now);
  nowRef.current = now;
  const postRef = useRef(post);
  postRef.current = post;

  const sender = useMemo(
    () =>
      enabled
        ? createCrosshairSender({
            src,
            post: (m) => postRef.current(m),
            now: () => nowRef.current(),
            setTimer: (fn, ms) => setTimeout(fn, ms),
            clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
            chart: () => chart.current,
          })
        : null,
    [enabled, src],
  );
  useEffect(() => () => sender?.dispose(), [sender]);

  useEffect(() => {
    if (!enabled) {
      setKept(null);
      return;
    }
    const off = onCrosshair((m) => setKept((k) => receiveCrosshair(k, m, src)), open);
    const check = setInterval(() => setKept((k) => expireCrosshair(k, nowRef.current())), crosshairCheckMs);
    return () => {
      off();
      clearInterval(check);
    };
  }, [enabled, src, open]);

  const move = useCallback((price: number | null) => sender?.move(price), [sender]);

  const line = useMemo((): CrosshairLine | null => {
    if (kept === null) return null;
    const price = crosshairPriceOn(kept, ticker, latest);
    if (price === null) return null;
    return { price, label: crosshairLabel(kept, kept.symbol === ticker, decimals) };
  }, [kept, ticker, latest, decimals]);

  return { move, line };
}
