// A callback for a memoised child: it keeps one identity for the component's life and
// always runs the function of the newest render, so it never acts on stale state.

import { useCallback, useLayoutEffect, useRef } from "react";

export function useSteadyCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  useLayoutEffect(() => {
    latest.current = fn;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}
