// The crosshair shared by the cells of one sync group inside one window: every
// grid of the window publishes on the same bus, and a cell listens to its group.

import type { EpochMs, Price } from "../../../analytics/profileUnits";

/** Sync groups 1..3 and their colours; group 0 is not linked. */
export const syncGroupColors: Readonly<Record<number, string>> = Object.freeze({
  1: "#e8b04b",
  2: "#35c5d8",
  3: "#c77dff",
});

export interface GridCrosshairMessage {
  /** The sending cell's id. */
  readonly src: string;
  readonly group: number;
  readonly symbol: string;
  /** The price at the pointer, or null when the pointer left the chart. */
  readonly price: Price | null;
  /** The price as a fraction of the sender's visible data range, or null. */
  readonly frac: number | null;
  readonly at: EpochMs;
}

export type CrosshairListener = (message: GridCrosshairMessage) => void;

export interface CrosshairBus {
  publishCrosshair(message: GridCrosshairMessage): void;
  /** Listens to one group; answers the unsubscribe action. */
  subscribeCrosshair(group: number, listener: CrosshairListener): () => void;
}

export function createCrosshairBus(): CrosshairBus {
  const groups = new Map<number, Set<CrosshairListener>>();
  return {
    publishCrosshair(message) {
      const listeners = groups.get(message.group);
      if (!listeners) return;
      // A listener that unsubscribes while the message goes round does not stop the others.
      for (const l of [...listeners]) l(message);
    },
    subscribeCrosshair(group, listener) {
      let set = groups.get(group);
      if (!set) groups.set(group, (set = new Set()));
      set.add(listener);
      return () => {
        set!.delete(listener);
      };
    },
  };
}

/** The window's bus (every window runs its own page, so a module value is per window). */
export const windowCrosshairBus: CrosshairBus = createCrosshairBus();
