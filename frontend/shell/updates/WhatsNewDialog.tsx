import { Modal } from "../ui";
import { whatsNewEntries } from "./updates";
import { openLink } from "./site-links";
import "../dialogs.css";
import "./updates.css";

export interface WhatsNewDialogProps {
  open: boolean;
  onClose: () => void;
  /** The version the user saw last; without it only the newest release is listed. */
  sinceVersion?: string;
}

/** The release notes since the version the user last saw. */
export function WhatsNewDialog({ open, onClose, sinceVersion }: WhatsNewDialogProps) {
  const entries = whatsNewEntries(sinceVersion);
  return (
    <Modal open={open} onClose={onClose} title="What's new" width={520}>
      <div className="vm-wn-list">
        {entries.map((e) => (
          <section key={e.version} className="vm-wn-entry" aria-label={`Version ${e.version}`}>
            <div className="vm-wn-head">
              <span className="vm-wn-version">{e.version}</span>
              <span className="vm-wn-date">{e.date}</span>
            </div>
            <ul className="vm-wn-items">
              {e.items.map((item) => (
                <li key={item}>{item}</li>
              ))}
            </ul>
          </section>
        ))}
      </div>
      <div className="vm-dlg-footer">
        <button type="button" className="vm-dlg-link" onClick={() => void openLink("changelog")}>
          See all updates
        </button>
        <span className="vm-dlg-spacer" />
        <button type="button" className="vm-dlg-button vm-dlg-primary" onClick={onClose}>
          Aye, got it
        </button>
      </div>
    </Modal>
  );
}
