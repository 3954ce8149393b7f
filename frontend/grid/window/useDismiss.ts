import { useEffect, useRef, type RefObject } from "react";

/**
 * While `open`, a mouse press outside `inside` or the Escape key calls `close`
 * (with `true` for Escape, so the opener can take the focus back).
 */
export function useDismiss(
  open: boolean,
  inside: RefObject<HTMLElement | null>,
  close: (byKey: boolean) => void,
): void {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!(e.target instanceof Node && inside.current?.contains(e.target))) latest.current(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      latest.current(true);
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [open, inside]);
}
