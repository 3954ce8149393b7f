import { useCallback, useEffect, useRef, useState } from "react";

export const copiedShowMs = 1_600;

/** Copies a text to the clipboard; `copied` reads true for 1.6 s after a copy that worked. */
export function useCopied(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback((text: string) => {
    void (async () => {
      try {
        await navigator.clipboard.writeText(text);
      } catch {
        return; // no clipboard here: the text stays on the screen to copy by hand
      }
      setCopied(true);
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), copiedShowMs);
    })();
  }, []);
  return [copied, copy];
}
