// What one key press does while the shortcuts sheet waits for an action's new key.

import {
  bindKey,
  clearBinding,
  isModifierKey,
  keyFromEvent,
  validateKeyBinding,
  type KeyPress,
  type Keymap,
} from "../../chart/hotkeys";

export type CaptureStep =
  /** Escape: the capture ends and nothing changes. */
  | { kind: "cancel" }
  /** A new keymap for `onChange`; the capture ends. */
  | { kind: "change"; keymap: Keymap }
  /** The press is refused with this text; the capture goes on. */
  | { kind: "refuse"; text: string }
  /** The press names no key (a bare modifier, a dead key); the capture goes on. */
  | { kind: "ignore" };

export const systemComboText = "Cmd/Ctrl combos are reserved for system shortcuts.";

export function captureStep(press: KeyPress, actionId: string, overrides: Keymap): CaptureStep {
  if (press.key === "Escape") return { kind: "cancel" };
  if (press.key === "Backspace" || press.key === "Delete") {
    return { kind: "change", keymap: clearBinding(overrides, actionId) };
  }
  if (!isModifierKey(press.key) && (press.metaKey || press.ctrlKey)) return { kind: "refuse", text: systemComboText };
  const key = keyFromEvent(press);
  if (key === null) return { kind: "ignore" };
  const refusal = validateKeyBinding(key, actionId, overrides);
  if (refusal !== null) return { kind: "refuse", text: refusal };
  return { kind: "change", keymap: bindKey(overrides, actionId, key) };
}
