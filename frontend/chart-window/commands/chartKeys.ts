// The front chart's keyboard: which action of the chart's action table a key press
// runs. The command key (Ctrl or Cmd) with K toggles the palette and with Z undoes
// or redoes a drawing, even while the user types; every other key acts only outside
// text fields and without the command key, through the hotkey table and the user's
// keymap.

import { actionForKey, keyFromEvent, type Keymap, type KeyPress } from "../../chart/hotkeys";

export interface ChartKeyPress extends KeyPress {
  shiftKey?: boolean;
}

/** The id of the chart action a key press runs, or null when the press is not the chart's. */
export function chartKeyAction(e: ChartKeyPress, typing: boolean, keymap: Keymap): string | null {
  const command = e.ctrlKey === true || e.metaKey === true;
  const key = typeof e.key === "string" ? e.key.toLowerCase() : "";
  if (command && key === "k") return "togglePalette";
  if (command && key === "z") return e.shiftKey ? "redo" : "undo";
  if (typing || command) return null;
  if (e.key === "?") return "toggleCheatsheet";
  const name = keyFromEvent(e);
  if (name === null) return null;
  const action = actionForKey(name, keymap);
  if (e.shiftKey && action === "prev") return "prevMinute";
  if (e.shiftKey && action === "next") return "nextMinute";
  return action;
}

// Inputs that take no typed text: a key pressed while one of them has the focus is the chart's.
const keyInputTypes = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);

/** Whether a key press comes from a place where the user types: a text input, a text area, a list, an editable element. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !keyInputTypes.has(target.type);
}

// The keys a slider moves by itself.
const sliderKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

/** Whether a key press moves the slider that has the focus (a range input or an element with the slider role). */
export function isSliderPress(target: EventTarget | null, key: string): boolean {
  if (!sliderKeys.has(key) || typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  return (target instanceof HTMLInputElement && target.type === "range") || target.getAttribute("role") === "slider";
}
