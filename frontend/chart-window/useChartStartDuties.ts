// What every chart does once it has started: move stores still keyed by data names
// to their tickers, clear note snapshots older than 30 days, and, once it has run for a while without crashing, end the crash
// streak; the chart labelled "main" also keeps a copy of all settings then.

import { useEffect } from "react";
import { pruneNoteShots } from "../store/noteShots";
import { backupSettings, chartSettledMs, clearCrashStreak } from "../store/settingsBackup";
import { runTickerStoresMigration } from "../store/tickerNames";

export function useChartStartDuties(label: string): void {
  useEffect(() => {
    runTickerStoresMigration();
    void pruneNoteShots(Date.now());
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => {
      clearCrashStreak();
      if (label === "main") void backupSettings();
    }, chartSettledMs);
    return () => clearTimeout(timer);
  }, [label]);
}
