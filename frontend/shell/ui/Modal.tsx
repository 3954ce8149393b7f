import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import { IconButton } from "./IconButton";
import "./kit.css";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  /** The dialog's accessible name when the title is not a plain text. */
  label?: string;
  children?: ReactNode;
  width?: number;
  dock?: "center" | "left";
}

const focusableSelector = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter((el) => !el.hasAttribute("disabled"));
}

export function Modal(props: ModalProps) {
  return props.open ? <OpenModal {...props} /> : null;
}

function OpenModal({ onClose, title, label, children, width = 520, dock = "center" }: ModalProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    if (dialog) (focusables(dialog)[0] ?? dialog).focus();
    return () => {
      if (opener && opener.isConnected) opener.focus();
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (!dialog) return;
      if (e.key === "Escape") {
        closeRef.current();
        return;
      }
      if (e.key !== "Tab") return;
      const items = focusables(dialog);
      const active = document.activeElement;
      const outside = !active || !dialog.contains(active);
      if (items.length === 0) {
        e.preventDefault();
        dialog.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      if (e.shiftKey) {
        if (outside || active === first || active === dialog) {
          e.preventDefault();
          last.focus();
        }
      } else if (outside || active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const left = dock === "left";
  return createPortal(
    <div
      className={cx("vm-modal-overlay", left ? "vm-modal-overlay-left" : "vm-modal-overlay-center")}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) closeRef.current();
      }}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? (typeof title === "string" ? title : undefined)}
        tabIndex={-1}
        className={cx("vm-modal reading-zoom", left && "vm-modal-left")}
        style={{ maxWidth: width }}
      >
        {title !== undefined && title !== null && title !== "" ? (
          <div className="vm-modal-header">
            <div className="vm-modal-title">{title}</div>
            <IconButton icon="x" label="Close" onClick={() => closeRef.current()} />
          </div>
        ) : null}
        <div className="vm-modal-body">{children}</div>
      </div>
    </div>,
    document.body,
  );
}
