import { useEffect, useRef } from "react";

/** Same-window event that asks the tabs shell to open the Connections panel. */
export const openConnectionsEvent = "vm-open-connections";

export function openConnections(): void {
  try {
    window.dispatchEvent(new Event(openConnectionsEvent));
  } catch {
    // no window: nothing to open
  }
}

/** Runs handler on every request to open the Connections panel. */
export function useOpenConnections(handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const h = () => latest.current();
    window.addEventListener(openConnectionsEvent, h);
    return () => window.removeEventListener(openConnectionsEvent, h);
  }, []);
}
