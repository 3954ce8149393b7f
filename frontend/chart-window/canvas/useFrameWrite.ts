// Coalesces a control's writes to one per animation frame: a slider dragged across
// its range fires an input event per step, and each write re-derives and repaints
// the chart, so only the last value of a frame is handed on.

import { useCallback, useEffect, useRef } from "react";

/**
 * A function that hands `write` the latest value it was called with, at most once
 * per animation frame; a value still pending when the component goes away is
 * written then.
 */
export function useFrameWrite<T>(write: (value: T) => void): (value: T) => void {
  const latest = useRef(write);
  useEffect(() => {
    latest.current = write;
  }, [write]);
  const pending = useRef<{ value: T } | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      const p = pending.current;
      pending.current = null;
      if (p !== null) latest.current(p.value);
    },
    [],
  );

  return useCallback((value: T) => {
    pending.current = { value };
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const p = pending.current;
      pending.current = null;
      if (p !== null) latest.current(p.value);
    });
  }, []);
}
