import { useCallback, useEffect, useState } from "react";
import { cx } from "./cx";

export interface BlockedPress {
  /** The reason, once the control was pressed while blocked. */
  shown: string | undefined;
  blocked: boolean;
  /** Call on press: false means go ahead; true means the reason is now shown instead. */
  press: () => boolean;
}

/**
 * A control that cannot act yet stays pressable and says why under it. Mark the
 * control `aria-disabled={blocked}` only, so it keeps taking presses.
 */
export function useBlockedPress(reason: string | null | undefined): BlockedPress {
  const [pressed, setPressed] = useState(false);
  const blocked = typeof reason === "string" && reason !== "";
  useEffect(() => {
    // Once the reason goes away a later reason needs a new press before it shows.
    if (!blocked) setPressed(false);
  }, [blocked]);
  const press = useCallback(() => {
    if (!blocked) return false;
    setPressed(true);
    return true;
  }, [blocked]);
  return { shown: blocked && pressed ? (reason as string) : undefined, blocked, press };
}

export function BlockedNote({ text, className }: { text: string | null | undefined; className?: string }) {
  if (!text) return null;
  return (
    <p role="status" className={cx("vm-blocked-note", className ?? "vm-blocked-note-default")}>
      {text}
    </p>
  );
}
