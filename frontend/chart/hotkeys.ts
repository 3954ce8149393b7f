// The chart's single-key shortcuts: the action table with its default keys, how a key
// press becomes a key name, the keys that are never bound, the check of a new binding
// with its refusal texts, how keys are shown, and the keymap (the user's rebindings).
// Pure: a key press comes in as a plain record, the keymap as a plain object.

import { tpoDrawTools, tpoToolLabels } from "./drawTools";

/** A key press's key in lower case, with "alt+" in front when Alt was held. */
export type KeyName = string;

/** Action id to the one key the user bound it to; only rebound actions appear. */
export type Keymap = Readonly<Record<string, KeyName>>;

export interface HotkeyAction {
  id: string;
  label: string;
  /** Default keys, normalised; none for the drawing tools. */
  def: readonly KeyName[];
  group: "chart" | "tool";
}

const chartHotkeyRows: readonly HotkeyAction[] = [
  { id: "toggleView", label: "Toggle multi / composite view", def: ["m"], group: "chart" },
  { id: "toggleReplay", label: "Toggle replay", def: ["r"], group: "chart" },
  { id: "replayPlay", label: "Replay: play / pause", def: ["p"], group: "chart" },
  { id: "toggleVwap", label: "Toggle VWAP", def: ["v"], group: "chart" },
  { id: "toggleRail", label: "Show / hide controls", def: ["["], group: "chart" },
  { id: "toggleInsights", label: "Show / hide Zare'v Udiv", def: ["]"], group: "chart" },
  { id: "zoomIn", label: "Zoom in", def: ["+", "="], group: "chart" },
  { id: "zoomOut", label: "Zoom out", def: ["-", "_"], group: "chart" },
  { id: "resetZoom", label: "Fit / reset zoom", def: ["0"], group: "chart" },
  { id: "prev", label: "Replay: step back (Shift: one minute)", def: ["arrowleft"], group: "chart" },
  { id: "next", label: "Replay: step forward (Shift: one minute)", def: ["arrowright"], group: "chart" },
];

/** Every action in table order; the order decides which action a shared key runs. */
export const hotkeyActions: readonly HotkeyAction[] = Object.freeze([
  ...chartHotkeyRows,
  ...tpoDrawTools.map((tool): HotkeyAction => ({
    id: `tool:${tool}`,
    label: tpoToolLabels[tool],
    def: [],
    group: "tool",
  })),
]);

const actionsById = new Map(hotkeyActions.map((a) => [a.id, a]));

export function hotkeyAction(id: string): HotkeyAction | undefined {
  return actionsById.get(id);
}

/** Kept for trading actions; never bound to a chart action. */
export const tradingHotkeys: readonly KeyName[] = ["b", "s", "f", "e", "z", "x", ",", "."];

const reservedKeys: ReadonlySet<KeyName> = new Set(["?", "escape", "backspace", "delete", "enter", "tab", " "]);

export function isReservedKey(key: KeyName): boolean {
  return reservedKeys.has(key);
}

/** What `keyFromEvent` reads of a key press (a DOM keydown event has all of it). */
export interface KeyPress {
  key: string;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

// Keys that name no key of their own: the modifiers pressed alone, a dead key waiting
// for its letter, and what a browser reports for a key it cannot identify.
const unnamedKeys: ReadonlySet<string> = new Set([
  "Shift",
  "Alt",
  "Meta",
  "Control",
  "AltGraph",
  "Dead",
  "Unidentified",
]);

export function isModifierKey(key: string): boolean {
  return key === "Shift" || key === "Alt" || key === "Meta" || key === "Control";
}

/** The key name of a press, or null for a bare modifier, a dead key or any press with Cmd or Ctrl. */
export function keyFromEvent(e: KeyPress): KeyName | null {
  if (typeof e.key !== "string" || e.key === "" || unnamedKeys.has(e.key)) return null;
  if (e.metaKey || e.ctrlKey) return null;
  const name = e.key.toLowerCase();
  return e.altKey ? `alt+${name}` : name;
}

/** The keymap's key for the action when it has one, else its default keys. */
export function keysForAction(id: string, keymap: Keymap): readonly KeyName[] {
  const bound = Object.prototype.hasOwnProperty.call(keymap, id) ? keymap[id] : undefined;
  if (typeof bound === "string" && bound !== "") return [bound];
  return actionsById.get(id)?.def ?? [];
}

/** The first action in table order whose keys hold the key, or null. */
export function actionForKey(key: KeyName, keymap: Keymap): string | null {
  for (const a of hotkeyActions) if (keysForAction(a.id, keymap).includes(key)) return a.id;
  return null;
}

const arrowNames: Readonly<Record<string, string>> = {
  arrowleft: "←",
  arrowright: "→",
  arrowup: "↑",
  arrowdown: "↓",
  " ": "Space",
  pageup: "PgUp",
  pagedown: "PgDn",
  home: "Home",
  end: "End",
};

/** A key as people read it: "←", "Space", "M", "Escape", "Alt Q". */
export function keyDisplayName(key: KeyName): string {
  if (key.startsWith("alt+") && key.length > 4) return `Alt ${keyDisplayName(key.slice(4))}`;
  const named = arrowNames[key];
  if (named !== undefined) return named;
  if (Array.from(key).length === 1) return key.toUpperCase();
  return key.charAt(0).toUpperCase() + key.slice(1);
}

/** Why the key cannot be bound to the action, or null when it can. */
export function validateKeyBinding(key: KeyName, id: string, keymap: Keymap): string | null {
  const shown = `"${keyDisplayName(key)}"`;
  if (isReservedKey(key)) return `${shown} is reserved.`;
  if (tradingHotkeys.includes(key)) return `${shown} is a trading hotkey. Pick another key.`;
  if (actionsById.get(id)?.group === "tool") {
    // The chart's own defaults stay off limits to tools even after they are moved.
    const owner = hotkeyActions.find((a) => a.def.includes(key));
    if (owner) return `${shown} is the chart's own key for ${owner.label}. Pick another key.`;
  }
  const user = actionForKey(key, keymap);
  if (user !== null && user !== id) {
    const label = actionsById.get(user)?.label || user;
    return `${shown} is already used by ${label}. Clear that one first, or pick another key.`;
  }
  return null;
}

/** The keymap with the action bound to the key; its first default key removes the entry instead. */
export function bindKey(keymap: Keymap, id: string, key: KeyName): Keymap {
  const next: Record<string, KeyName> = { ...keymap };
  if (actionsById.get(id)?.def[0] === key) delete next[id];
  else next[id] = key;
  return next;
}

/** The keymap without the action's entry: its defaults return (a tool is left without a key). */
export function clearBinding(keymap: Keymap, id: string): Keymap {
  const next: Record<string, KeyName> = { ...keymap };
  delete next[id];
  return next;
}

/** Where the chart window keeps the keymap (in the store envelope). */
export const keymapKey = "tp:keymap";

/**
 * A stored or imported keymap as read back: entries of known actions bound to a key
 * name. A trading key, a reserved key, a key that is not a text and an unknown action
 * are dropped, so a file can never bind what the chart must keep free. Anything but
 * a record is an empty map.
 */
export function parseKeymap(value: unknown): Keymap {
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const out: Record<string, KeyName> = {};
  for (const [id, key] of Object.entries(value as Record<string, unknown>)) {
    if (typeof key !== "string" || key === "" || !actionsById.has(id)) continue;
    if (isReservedKey(key) || tradingHotkeys.includes(key)) continue;
    out[id] = key;
  }
  return out;
}
