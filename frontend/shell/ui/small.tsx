import type { ReactNode } from "react";
import { cx } from "./cx";
import "./kit.css";

/** A key chip, e.g. <Kbd>Esc</Kbd>. */
export function Kbd({ children }: { children: ReactNode }) {
  return <kbd className="vm-kbd">{children}</kbd>;
}

/** The line under statistics drawn from past sessions. */
export function HistoryNote({ className }: { className?: string }) {
  return <p className={cx("vm-history-note", className)}>History, not a signal.</p>;
}
