import type { ReactNode } from "react";

/**
 * Decides at start whether the main window first shows the connect screen. This
 * build has no launch decision yet, so every window goes straight to its charts.
 */
export function ConnectGate({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
