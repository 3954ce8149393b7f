// What the crash screen needs from the settings backup and the crash streak, as one
// object handed to `CrashBoundary`: the streak counter, the backups kept in the
// cache database, and the reset of every window's chart preferences. The reset
// belongs to the chart preferences, which sit above the shell: the page's root
// hands it in (app/crashServices.ts).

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

/** The services the shell reaches itself: all but the settings reset. */
export const storeCrashServices: Omit<CrashServices, "resetSettingsForCrash"> = {
  bumpCrashStreak: (nowMs) => bumpCrashStreak(nowMs),
  listBackups: () => listBackups(),
  newestBackupBefore,
  restoreBackup: (at) => restoreBackup(at),
};

/** The crash streak from which the screen offers a restore or a reset. */
export const crashStreakThreshold = 2;
