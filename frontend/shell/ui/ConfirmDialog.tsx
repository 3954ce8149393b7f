import { Modal } from "./Modal";
import "../dialogs.css";

export interface ConfirmDialogProps {
  open: boolean;
  /** The question, a complete sentence. */
  message: string;
  title?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm: () => void;
  /** Also called on Escape, a press outside and the close button. */
  onCancel: () => void;
}

/** A yes-or-no question on the kit's modal: nothing happens unless the confirm button is pressed. */
export function ConfirmDialog({
  open,
  message,
  title = "Please confirm",
  confirmLabel = "Yes",
  cancelLabel = "Cancel",
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  return (
    <Modal open={open} onClose={onCancel} title={title} width={380}>
      <p className="vm-confirm-message">{message}</p>
      <div className="vm-dlg-footer">
        <span className="vm-dlg-spacer" />
        <button type="button" className="vm-dlg-button" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button type="button" className="vm-dlg-button vm-dlg-primary" onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </Modal>
  );
}
