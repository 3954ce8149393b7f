import { Modal } from "../ui";
import { formatReleaseDate, type UpdateOffer } from "./updates";
import "../dialogs.css";
import "./updates.css";

export interface UpdateDialogProps {
  open: boolean;
  info: UpdateOffer | null;
  /** Downloading and installing: every button is disabled and the dialog cannot be closed. */
  busy: boolean;
  onUpdateNow: () => void;
  onRemindLater: () => void;
  onSkip: () => void;
}

/** An offered update with its notes; closing it counts as "Remind me later". */
export function UpdateDialog({ open, info, busy, onUpdateNow, onRemindLater, onSkip }: UpdateDialogProps) {
  if (!info) return null;
  const date = formatReleaseDate(info.date);
  const close = () => {
    if (!busy) onRemindLater();
  };
  return (
    <Modal open={open} onClose={close} title="Update available" width={460}>
      <div className="vm-up">
        <div className="vm-up-head">
          <span className="vm-up-version">Vellamont {info.version}</span>
          {date ? <span className="vm-up-date">{date}</span> : null}
        </div>
        <p className="vm-up-line">A newer version is ready. Installing downloads it and restarts the app.</p>
        {info.notes !== "" ? (
          <div className="vm-up-notes" aria-label="Release notes">
            <div className="vm-up-notes-title">What's new</div>
            <div className="vm-up-notes-text">{info.notes}</div>
          </div>
        ) : null}
      </div>
      <div className="vm-dlg-footer">
        <button type="button" className="vm-dlg-button" disabled={busy} onClick={onSkip}>
          Skip this update
        </button>
        <span className="vm-dlg-spacer" />
        <button type="button" className="vm-dlg-button" disabled={busy} onClick={onRemindLater}>
          Remind me later
        </button>
        <button type="button" className="vm-dlg-button vm-dlg-primary" disabled={busy} onClick={onUpdateNow}>
          {busy ? "Downloading..." : "Update now"}
        </button>
      </div>
    </Modal>
  );
}
