// Named workspaces: snapshots of a chart window's settings, shared by every window
// through local storage, and the file they are exported to and imported from.
//
// A workspace from a file, or one saved by an older version, may carry settings
// that belong to the installation (the IB endpoint, auto-connect, crash reports,
// the watch list): those never reach a chart from a workspace.

import { globalPrefKeys } from "./chartPrefs";
import { readStore, writeStore, type StoreWriteResult } from "../../store/stores";

export const workspacesKey = "tp:workspaces";
/** Same-window event after every write of the list. */
export const workspacesEvent = "vm-workspaces";
export const workspaceFileKind = "vellamont-workspace";

export type WorkspaceState = Record<string, unknown>;

export interface Workspace {
  name: string;
  state: WorkspaceState;
}

/** The handover key of a workspace being applied across a reload of the chart with that preference key. */
export function restartNameKey(prefsKey: string): string {
  return `tp:ws-restart-name:${prefsKey}`;
}

/** Keys a workspace never carries: the installation's settings (except the time zone) and the feed. */
export const workspaceExcludedKeys: readonly string[] = Object.freeze([
  ...globalPrefKeys.filter((k) => k !== "timezone"),
  "feed",
]);

function isRecord(v: unknown): v is Record<string, unknown> {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

/** A preference record without the installation's keys and the feed. */
export function workspaceLook(record: Record<string, unknown>): Record<string, unknown> {
  const out = { ...record };
  for (const k of workspaceExcludedKeys) delete out[k];
  return out;
}

/** A workspace's state (and its look) with the excluded keys removed, as it may be applied. */
export function safeWorkspaceState(state: WorkspaceState): WorkspaceState {
  const out = workspaceLook(state);
  if (isRecord(state.look)) out.look = workspaceLook(state.look);
  return out;
}

/** The stored list (only a list is taken; entries without a name or a state record are skipped). */
export function readWorkspaces(): Workspace[] {
  const v = readStore<unknown>(workspacesKey);
  if (!Array.isArray(v)) return [];
  return v.filter((w): w is Workspace => isRecord(w) && typeof w.name === "string" && isRecord(w.state));
}

/** Stores the list and tells this window; nothing is announced when storage refused it. */
export function storeWorkspaces(list: readonly Workspace[]): StoreWriteResult {
  const written = writeStore(workspacesKey, list);
  if (written.ok && typeof window !== "undefined") window.dispatchEvent(new Event(workspacesEvent));
  return written;
}

/** "Workspace " + n, n from the list length + 1 up to the first free name. */
export function nextWorkspaceName(list: readonly Workspace[]): string {
  const taken = new Set(list.map((w) => w.name));
  let n = list.length + 1;
  while (taken.has(`Workspace ${n}`)) n += 1;
  return `Workspace ${n}`;
}

/** The name an imported workspace gets: its own (or "Imported workspace"), numbered from (2) when taken. */
export function importedWorkspaceName(list: readonly Workspace[], name: unknown): string {
  const base = (typeof name === "string" ? name.trim() : "") || "Imported workspace";
  const taken = new Set(list.map((w) => w.name));
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base} (${n})`)) n += 1;
  return `${base} (${n})`;
}

/**
 * "vellamont-workspace-" + the name made safe for a file name + ".json": every run
 * of characters other than letters (of any script, with their accents), digits,
 * "_", "." and "-" becomes "_", cut to 40 characters (never inside one).
 */
export function workspaceFileName(name: string): string {
  const replaced = name.replace(/[^\p{L}\p{M}0-9_.-]+/gu, "_");
  const safe = Array.from(replaced).slice(0, 40).join("") || "workspace";
  return `vellamont-workspace-${safe}.json`;
}

export function workspaceFileText(name: string, state: WorkspaceState): string {
  return JSON.stringify({ kind: workspaceFileKind, v: 1, name, state }, null, 2);
}

export const notAWorkspaceText = "That file is not a Vellamont workspace";
export const unreadableWorkspaceText = "Could not read that workspace file";

export type ParsedWorkspaceFile = { ok: true; name: unknown; state: WorkspaceState } | { ok: false; error: string };

export function parseWorkspaceFile(text: string): ParsedWorkspaceFile {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: unreadableWorkspaceText };
  }
  if (!isRecord(parsed) || parsed.kind !== workspaceFileKind || !isRecord(parsed.state)) {
    return { ok: false, error: notAWorkspaceText };
  }
  return { ok: true, name: parsed.name, state: parsed.state };
}
