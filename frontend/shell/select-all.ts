// Ctrl+A (Cmd+A) must never select the whole page (chart labels, panels), yet keep
// selecting the text of the focused field. One capture-phase listener per window
// cancels the chord's default action everywhere but in text entry; the key still
// reaches the page's own handlers.

export const nonTextInputTypes: readonly string[] = [
  "checkbox",
  "radio",
  "range",
  "button",
  "submit",
  "reset",
  "color",
  "file",
  "image",
  "hidden",
];

const guardFlag = "__vmSelectAllGuard";

interface ElementLike {
  tagName?: unknown;
  getAttribute?: unknown;
  closest?: unknown;
}

/** True for a text area, a text-like input, or anything inside editable content. */
export function isTextEntryTarget(target: unknown): boolean {
  if (!target || typeof target !== "object") return false;
  const el = target as ElementLike;
  // Without a way to look up its ancestors it is not an element (the window, a text node).
  if (typeof el.closest !== "function" || typeof el.getAttribute !== "function") return false;
  const element = target as Element;
  const tag = typeof el.tagName === "string" ? el.tagName.toLowerCase() : "";
  if (tag === "textarea") return true;
  if (tag === "input") {
    const type = (element.getAttribute("type") ?? "").toLowerCase() || "text";
    return !nonTextInputTypes.includes(type);
  }
  return element.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

export interface ChordLike {
  key?: string;
  code?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

/**
 * Ctrl or Cmd with A, without Alt or Shift. Layouts whose A key types another letter
 * are caught by the physical key code, unless that key types a Latin letter of its own
 * (then it is that letter's chord, not select-all).
 */
export function isSelectAllChord(e: ChordLike): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return false;
  const key = typeof e.key === "string" ? e.key : "";
  if (key.toLowerCase() === "a") return true;
  return e.code === "KeyA" && !/^[a-z]$/i.test(key);
}

/** Installs the guard on a window; a second call on the same window adds nothing. */
export function installSelectAllGuard(target: Window = window): void {
  const host = target as unknown as Record<string, unknown>;
  if (host[guardFlag]) return;
  host[guardFlag] = true;
  target.addEventListener(
    "keydown",
    (e: KeyboardEvent) => {
      if (isSelectAllChord(e) && !isTextEntryTarget(e.target)) e.preventDefault();
    },
    { capture: true },
  );
}
