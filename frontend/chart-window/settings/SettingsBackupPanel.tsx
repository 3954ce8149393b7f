// The settings dialog's automatic backups: the copies of every setting the program
// takes at launch into its own database, and the restore of one of them. Shown only
// inside the program, where the database is.

import { useEffect, useState } from "react";
import { isDesktop } from "../../core/core";
import { backupsKept, listBackups, restoreBackup, type BackupInfo } from "../../store/settingsBackup";
import { settingsReloadDelayMs } from "./settingsTransfer";

export interface SettingsBackupPanelProps {
  /** Lists the copies, newest first. */
  list?: () => Promise<BackupInfo[]>;
  /** Restores one copy; answers how many keys were written. */
  restore?: (at: number) => Promise<number>;
  reload?: () => void;
  desktop?: boolean;
}

const pageReload = () => window.location.reload();

export function backupLabel(b: BackupInfo): string {
  return `${new Date(b.at).toLocaleString()} · ${b.keys} settings`;
}

export function SettingsBackupPanel({
  list = listBackups,
  restore = restoreBackup,
  reload = pageReload,
  desktop = isDesktop(),
}: SettingsBackupPanelProps) {
  const [backups, setBackups] = useState<BackupInfo[] | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);

  // Once, when the panel is first shown.
  const firstList = useState(() => list)[0];
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    firstList().then(
      (rows) => live && setBackups(rows),
      () => live && setBackups([]),
    );
    return () => {
      live = false;
    };
  }, [desktop, firstList]);

  if (!desktop) return null;
  const at = chosen ?? backups?.[0]?.at ?? null;

  const onRestore = async () => {
    if (at === null || busy) return;
    setBusy(true);
    let n = 0;
    try {
      n = await restore(at);
    } catch {
      n = 0;
    }
    if (n > 0) {
      setMessage(`Restored ${n} settings. Reloading...`);
      setTimeout(reload, settingsReloadDelayMs);
    } else {
      setMessage("Nothing restored.");
      setBusy(false);
    }
  };

  return (
    <div className="vm-settings-backups" data-testid="settings-backups">
      <div className="vm-settings-subtitle">Automatic backups</div>
      <p className="vm-settings-note">
        Taken quietly at launch into the app&apos;s own database (which survives a storage wipe or reinstall); the last{" "}
        {backupsKept} are kept. Restoring snapshots your current settings first, so nothing is ever lost.
      </p>
      {backups !== null && backups.length === 0 ? (
        <p className="vm-settings-note">No automatic backups yet; the first one lands at the next launch.</p>
      ) : null}
      {backups !== null && backups.length > 0 ? (
        <div className="vm-settings-row">
          <select
            className="vm-settings-select"
            aria-label="Automatic backup"
            value={at ?? ""}
            onChange={(e) => setChosen(Number(e.target.value))}
          >
            {backups.map((b) => (
              <option key={b.at} value={b.at}>
                {backupLabel(b)}
              </option>
            ))}
          </select>
          <button type="button" className="vm-button" disabled={busy} onClick={() => void onRestore()}>
            Restore
          </button>
        </div>
      ) : null}
      {message !== "" ? <p className="vm-settings-message">{message}</p> : null}
    </div>
  );
}
