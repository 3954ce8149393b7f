// What the first-run screens leave behind: the main chart's boot record from the
// chart picker, and the mark that the user has been onboarded.

import { currentWindowLabel } from "../../core/core";
import { patchFeeds } from "../../feeds/feeds-record";
import { encodeBootRecord, writeBootRecord } from "../../store/windowRecords";
import type { ChartPick } from "../pickers/chart-picker-model";

export function markOnboarded(): void {
  patchFeeds({ onboarded: true });
}

/** Writes "tp:boot:" + label for the chosen chart (a failed write is ignored), then marks the user onboarded. */
export function bootFromPick(pick: ChartPick, time: number = Date.now(), label: string = currentWindowLabel()): void {
  try {
    writeBootRecord(label, encodeBootRecord(pick.root, pick.fillDays, time, pick.feed));
  } catch {
    // the chart opens without it
  }
  markOnboarded();
}
