// The user's switch for the newer hover cards (VWAP, IB zones, balance areas):
// the plain text "1" or "0" under "tp:hover-cards" (not wrapped), on unless "0".
// A write announces itself to the charts of this window with "vm-hover-cards";
// other windows hear the storage event.

import { useSyncExternalStore } from "react";
import { readStoreText, writeStoreText } from "../store/stores";

export const hoverCardsKey = "tp:hover-cards";
export const hoverCardsEvent = "vm-hover-cards";

/** The switch: on unless the stored text is "0" (also on when the storage cannot be read). */
export function hoverCardsOn(): boolean {
  return readStoreText(hoverCardsKey) !== "0";
}

/** Stores the switch when it changes; only a stored change is announced, a refused write is dropped. */
export function setHoverCards(on: boolean): void {
  if (on === hoverCardsOn()) return;
  if (!writeStoreText(hoverCardsKey, on ? "1" : "0").ok) return;
  window.dispatchEvent(new Event(hoverCardsEvent));
}

function subscribe(changed: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    // A cleared storage has no key.
    if (e.key === null || e.key === hoverCardsKey) changed();
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(hoverCardsEvent, changed);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(hoverCardsEvent, changed);
  };
}

/** The switch, renewed by the storage event and by "vm-hover-cards". */
export function useHoverCards(): boolean {
  return useSyncExternalStore(subscribe, hoverCardsOn, () => true);
}
