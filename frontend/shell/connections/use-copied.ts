import { useCallback, useEffect, useRef, useState } from "react";

export const copiedShowMs = 1_600;

/**
 * The copy command of the page, for hosts without the clipboard interface (a web
 * view that refuses it): copies a text through a hidden text field.
 */
export function copyByCommand(text: string): boolean {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.appendChild(field);
  try {
    field.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    field.remove();
  }
}

/**
 * Copies a text and says whether it worked: through the clipboard interface when
 * the page has one (a refusal is a failure), else through the copy command.
 */
export async function copyText(text: string): Promise<boolean> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (typeof clipboard?.writeText !== "function") return copyByCommand(text);
  try {
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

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
        // no clipboard here: the text stays on the screen to copy by hand
        if (!copyByCommand(text)) return;
      }
      setCopied(true);
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), copiedShowMs);
    })();
  }, []);
  return [copied, copy];
}
