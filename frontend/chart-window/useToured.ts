// Whether the onboarding tour was finished on this computer ("tp:toured" is
// stored), followed across the charts of this window and of every other one.

import { useEffect, useRef, useSyncExternalStore } from "react";
import { readStoreText, writeStoreText } from "../store/stores";
import { touredKey } from "./chartState";

/** Same-window event after the mark is written (the storage event reaches only other windows). */
const touredEvent = "vm-toured";

function subscribe(onChange: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === touredKey || e.key === null) onChange();
  };
  window.addEventListener(touredEvent, onChange);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(touredEvent, onChange);
    window.removeEventListener("storage", onStorage);
  };
}

const isToured = () => readStoreText(touredKey) !== null;

/** Stores the mark and tells the other charts of this window. */
export function markToured(): void {
  writeStoreText(touredKey, "1");
  window.dispatchEvent(new Event(touredEvent));
}

/**
 * Ends a chart's tour once the mark is stored anywhere: a chart started before
 * another finished the tour would otherwise still show it when switched to. A
 * tour started again on purpose afterwards ("Replay the tour") is left alone.
 */
export function useTourEndsWhenToured(tourStep: number, endTour: () => void): void {
  const toured = useSyncExternalStore(subscribe, isToured, () => false);
  // Read when the mark arrives, not followed: only the mark's arrival ends the tour.
  const latest = useRef({ showing: tourStep >= 0, endTour });
  useEffect(() => {
    latest.current = { showing: tourStep >= 0, endTour };
  });
  useEffect(() => {
    if (toured && latest.current.showing) latest.current.endTour();
  }, [toured]);
}
