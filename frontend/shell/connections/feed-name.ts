// The display setting that shows or hides the feed's name beside tickers. A plain
// "1" or "0" in local storage (not a store envelope); absent or unreadable means
// shown.

import { useSyncExternalStore } from "react";

export const showFeedNameKey = "tp:show-feed-name";
export const feedNameEvent = "vm-feed-name";

export function showFeedName(): boolean {
  try {
    return localStorage.getItem(showFeedNameKey) !== "0";
  } catch {
    return true;
  }
}

/** Writes the setting only when it changes, then tells this window; a failed write tells nobody. */
export function setShowFeedName(on: boolean): void {
  if (showFeedName() === on) return;
  try {
    localStorage.setItem(showFeedNameKey, on ? "1" : "0");
  } catch {
    return;
  }
  try {
    window.dispatchEvent(new Event(feedNameEvent));
  } catch {
    // nobody to tell
  }
}

function subscribe(onChange: () => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const onStorage = (e: StorageEvent) => {
    if (e.key === showFeedNameKey || e.key === null) onChange();
  };
  window.addEventListener(feedNameEvent, onChange);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(feedNameEvent, onChange);
    window.removeEventListener("storage", onStorage);
  };
}

export function useShowFeedName(): boolean {
  return useSyncExternalStore(subscribe, showFeedName, showFeedName);
}
