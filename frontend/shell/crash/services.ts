// What the crash screen needs from the settings backup and the crash streak, as one
// object handed to `CrashBoundary`. The defaults count no streak and know no
// backups, so the screen offers no restore or reset until the backup module plugs
// its own operations in here.

export interface CrashStreak {
  /** Crashes in a row. */
  n: number;
  /** Epoch ms of the first crash of the streak. */
  first: number;
}

export interface BackupInfo {
  at: number;
  keys: number;
}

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
  bumpCrashStreak: (nowMs) => ({ n: 1, first: nowMs }),
  listBackups: async () => [],
  newestBackupBefore: () => null,
  restoreBackup: async () => 0,
  resetSettingsForCrash: () => undefined,
};

/** The crash streak from which the screen offers a restore or a reset. */
export const crashStreakThreshold = 2;
