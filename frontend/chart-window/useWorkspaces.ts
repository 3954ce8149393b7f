// A chart window's named workspaces: the list every window shares, saving the
// current settings under a name, loading, deleting, exporting and importing.

import { useCallback, useEffect, useRef, useState } from "react";
import {
  importedWorkspaceName,
  nextWorkspaceName,
  parseWorkspaceFile,
  readWorkspaces,
  safeWorkspaceState,
  storeWorkspaces,
  unreadableWorkspaceText,
  workspaceFileName,
  workspaceFileText,
  workspacesEvent,
  workspacesKey,
  type Workspace,
  type WorkspaceState,
} from "./prefs/workspaces";
import { downloadText } from "../shell/download";

export type WorkspaceToastKind = "info" | "success" | "error";

export interface UseWorkspacesArgs {
  /** The chart's current settings record. */
  capture: () => WorkspaceState;
  /** Applies a workspace's state to the chart. */
  apply: (state: WorkspaceState) => void;
  toast: (message: string, kind: WorkspaceToastKind) => void;
  /** The chart's look (its stored preferences without the installation's keys). */
  captureLook?: () => Record<string, unknown>;
  /** Writes the look over the stored preferences, hands the name over and reloads. */
  restart?: (look: Record<string, unknown>, name: string) => void;
  /** The handover key of this chart (see `restartNameKey`). */
  restartNameKey?: string;
}

export interface WorkspacesApi {
  workspaces: Workspace[];
  wsName: string;
  setWsName: (name: string) => void;
  saveWorkspace: () => void;
  loadWorkspace: (name: string) => void;
  deleteWorkspace: (name: string) => void;
  exportWorkspace: (name: string) => void;
  exportCurrent: () => void;
  importWorkspaceFile: (file: Blob) => Promise<void>;
}

const currentLayoutName = "Current layout";

function readHandover(key: string | undefined): string | null {
  if (!key) return null;
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function useWorkspaces(args: UseWorkspacesArgs): WorkspacesApi {
  const latest = useRef(args);
  latest.current = args;
  const [workspaces, setWorkspaces] = useState<Workspace[]>(readWorkspaces);
  const [wsName, setWsName] = useState<string>(() => readHandover(args.restartNameKey) ?? "");

  // A workspace applied across a reload: announce it once and forget the handover.
  const announced = useRef(false);
  useEffect(() => {
    if (announced.current) return;
    announced.current = true;
    const key = latest.current.restartNameKey;
    const name = readHandover(key);
    if (!key || name === null || name === "") return;
    try {
      localStorage.removeItem(key);
    } catch {
      // the name is announced once per page either way
    }
    latest.current.toast(`Workspace “${name}” loaded`, "success");
  }, []);

  useEffect(() => {
    const reread = () => setWorkspaces(readWorkspaces());
    const onStorage = (e: StorageEvent) => {
      if (e.key === workspacesKey || e.key === null) reread();
    };
    window.addEventListener(workspacesEvent, reread);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(workspacesEvent, reread);
      window.removeEventListener("storage", onStorage);
    };
  }, []);

  // A refused write leaves the list as it was and says so, rather than claiming a save.
  const store = useCallback((list: Workspace[]): boolean => {
    const written = storeWorkspaces(list);
    if (written.ok) setWorkspaces(list);
    else latest.current.toast(written.error, "error");
    return written.ok;
  }, []);

  const captureState = useCallback((): WorkspaceState => {
    const a = latest.current;
    const state: WorkspaceState = { ...a.capture() };
    if (a.captureLook) state.look = a.captureLook();
    return state;
  }, []);

  const saveWorkspace = useCallback(() => {
    const list = readWorkspaces();
    const name = wsName.trim() || nextWorkspaceName(list);
    const entry: Workspace = { name, state: captureState() };
    const at = list.findIndex((w) => w.name === name);
    const next = at >= 0 ? list.map((w, i) => (i === at ? entry : w)) : [...list, entry];
    if (!store(next)) return;
    setWsName(name);
    latest.current.toast(`Workspace “${name}” saved`, "success");
  }, [wsName, captureState, store]);

  const loadWorkspace = useCallback(
    (name: string) => {
      const found = workspaces.find((w) => w.name === name);
      if (!found) return;
      const a = latest.current;
      const state = safeWorkspaceState(found.state);
      a.apply(state);
      setWsName(name);
      a.toast(`Workspace “${name}” loaded`, "success");
      const look = state.look;
      if (look && typeof look === "object" && !Array.isArray(look) && a.restart) {
        a.restart(look as Record<string, unknown>, name);
      }
    },
    [workspaces],
  );

  const deleteWorkspace = useCallback(
    (name: string) => {
      if (!store(readWorkspaces().filter((w) => w.name !== name))) return;
      setWsName((current) => (current === name ? "" : current));
    },
    [store],
  );

  const offer = useCallback((name: string, state: WorkspaceState) => {
    downloadText(workspaceFileName(name), workspaceFileText(name, state));
    latest.current.toast(`Workspace "${name}" saved to Downloads`, "success");
  }, []);

  const exportWorkspace = useCallback(
    (name: string) => {
      const found = workspaces.find((w) => w.name === name);
      if (found) offer(found.name, found.state);
    },
    [workspaces, offer],
  );

  const exportCurrent = useCallback(() => offer(currentLayoutName, captureState()), [offer, captureState]);

  const importWorkspaceFile = useCallback(
    async (file: Blob) => {
      const toast = latest.current.toast;
      try {
        const parsed = parseWorkspaceFile(await file.text());
        if (!parsed.ok) {
          toast(parsed.error, "error");
          return;
        }
        const list = readWorkspaces();
        const name = importedWorkspaceName(list, parsed.name);
        if (!store([...list, { name, state: safeWorkspaceState(parsed.state) }])) return;
        toast(`Workspace "${name}" imported. Click it to load.`, "success");
      } catch {
        toast(unreadableWorkspaceText, "error");
      }
    },
    [store],
  );

  return {
    workspaces,
    wsName,
    setWsName,
    saveWorkspace,
    loadWorkspace,
    deleteWorkspace,
    exportWorkspace,
    exportCurrent,
    importWorkspaceFile,
  };
}
