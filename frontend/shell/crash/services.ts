// What the crash screen needs from the settings backup and the crash streak, as one
// object handed to `CrashBoundary`: the streak counter, the backups kept in the
// cache database, and the reset of every window's chart preferences.

import { resetSettingsForCrash } from "../../chart-window/prefs/prefPresets";
import {
  bumpCrashStreak,
  listBackups,
  newestBackupBefore,
  restoreBackup,
  type BackupInfo,
  type CrashStreak,
} from "../../store/settingsBackup";

export type { BackupInfo, CrashStreak };

export interface CrashServices {
  /** Counts one more crash at nowMs and answers the streak. */
  bumpCrashStreak(nowMs: number): CrashStreak;
  /** Settings backups, newest first. */
  listBackups(): Promise<BackupInfo[]>;
  /** The largest `at` below t, or null. */
  newestBackupBefore(backups: readonly BackupInfo[], t: number): number | null;
  /** Restores the backup taken at `at`; answers the number of keys written. */
  restoreBackup(at: number): Promise<number>;
  /** Resets the chart preferences (keeping the reading ones) and the crash-report switch. */
  resetSettingsForCrash(): Promise<void> | void;
}

export const crashServices: CrashServices = {
  bumpCrashStreak: (nowMs) => bumpCrashStreak(nowMs),
  listBackups: () => listBackups(),
  newestBackupBefore,
  restoreBackup: (at) => restoreBackup(at),
  resetSettingsForCrash: () => resetSettingsForCrash(),
};

/** The crash streak from which the screen offers a restore or a reset. */
export const crashStreakThreshold = 2;
