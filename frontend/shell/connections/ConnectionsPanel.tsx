import { Modal } from "../ui/Modal";
import { ConnectionRowFor } from "./ConnectionRowFor";
import { connectableFeeds } from "./feed-texts";

export interface ConnectionsPanelProps {
  open: boolean;
  onClose: () => void;
}

/** The Connections panel: one row per connectable feed. */
export function ConnectionsPanel({ open, onClose }: ConnectionsPanelProps) {
  return (
    <Modal open={open} onClose={onClose} title="Connections" width={520}>
      <div className="vm-conn-list">
        {connectableFeeds.map((feed) => (
          <ConnectionRowFor key={feed} feed={feed} />
        ))}
      </div>
      <p className="vm-conn-panel-note">
        Disconnect turns a feed off for every chart and grid. Your saved history stays.
      </p>
    </Modal>
  );
}
