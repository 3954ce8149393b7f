// A chart's settings for a component: read once at start, held while the chart
// runs, written back whole after every change (a refused write is told once), the
// per-symbol memory recalled on a change of symbol, and the four operations the
// workspaces store is handed.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { pageKeeperDeps, PrefsKeeper } from "./prefs/prefsKeeper";
import { useWorkspaces, type WorkspacesApi } from "./useWorkspaces";
import { restartNameKey, workspaceLook } from "./prefs/workspaces";
import type { WindowBoot } from "../store/windowRecords";
import { tickFeedOf, lastLegacyLaunchState } from "../feeds/launch";
import { useToast } from "../shell/ui/toast";
import {
  continuousDefaultMark,
  isMarked,
  loadWindowPrefs,
  railCollapseMark,
  volnumsRestoreMark,
  writeMark,
} from "./prefs/loadPrefs";
import { droppedDrawingsText } from "../chart/tpoDrawing";
import { applyLook, captureLook, type ChartLook, type LookState } from "./look";
import {
  patchedPrefs,
  readChartPrefs,
  storedRecordOf,
  type ChartViewPrefs,
  type PrefsReadResult,
} from "./prefs/viewPrefs";

export interface UseChartPrefsArgs {
  readonly prefsKey: string;
  readonly isMain: boolean;
  readonly boot: WindowBoot | null;
  readonly startsEmpty: boolean;
  /** The root of the dataset's symbol ("@ES#" for the sample). */
  readonly root: string;
  /** The look's fields the chart's state keeps (the drawing lists), for a captured look. */
  readonly lookState?: () => LookState;
  /** Hands an applied look's state fields to their owners. */
  readonly onLookState?: (state: LookState) => void;
}

export interface ChartPrefsApi {
  readonly prefs: ChartViewPrefs;
  /** Lays a change over the settings (each field read as a stored value would be). */
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly captureLook: (state?: LookState) => ChartLook;
  readonly applyLook: (look: Readonly<Record<string, unknown>>) => LookState;
  readonly workspaces: WorkspacesApi;
}

/** The settings a chart starts with, and the one-time marks to write once it has. */
export function startChartPrefs(args: Omit<UseChartPrefsArgs, "root">, nowMs: number): PrefsReadResult {
  const loaded = loadWindowPrefs(args.prefsKey, nowMs);
  return readChartPrefs(loaded.record, {
    isMain: args.isMain,
    bootRoot: args.boot?.root ?? null,
    bootSource: args.boot?.source ?? null,
    startsEmpty: args.startsEmpty,
    hadOwnRecord: loaded.own,
    legacyTick: args.isMain ? tickFeedOf(lastLegacyLaunchState()) : null,
    marks: {
      volnumsRestore: isMarked(volnumsRestoreMark),
      railCollapse: isMarked(railCollapseMark),
      continuousDefault: isMarked(continuousDefaultMark(args.prefsKey)),
    },
  });
}

export function useChartPrefs(args: UseChartPrefsArgs): ChartPrefsApi {
  const { prefsKey, root } = args;
  const toast = useToast();
  const toastRef = useRef(toast);
  toastRef.current = toast;

  const [start] = useState(() => startChartPrefs(args, Date.now()));
  const [prefs, setPrefsState] = useState(start.prefs);
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;

  useEffect(() => {
    if (start.writeMarks.volnumsRestore) writeMark(volnumsRestoreMark);
    if (start.writeMarks.railCollapse) writeMark(railCollapseMark);
    if (start.writeMarks.continuousDefault) writeMark(continuousDefaultMark(prefsKey));
  }, [start, prefsKey]);

  const keeper = useMemo(
    () => new PrefsKeeper(pageKeeperDeps(prefsKey, (message) => toastRef.current(message, "error"))),
    [prefsKey],
  );

  // One pass per change of the settings or of the symbol: the remembered look of a
  // new symbol first, then the write of the record and of the memory.
  useEffect(() => {
    const recalled = keeper.recall(root, prefs);
    if (recalled !== null) setPrefsState(recalled.prefs);
    keeper.save(prefs, root);
  }, [keeper, prefs, root]);

  const setPrefs = useCallback((patch: Partial<ChartViewPrefs>) => {
    setPrefsState((p) => patchedPrefs(p, patch));
  }, []);
  const stateOwners = useRef({ lookState: args.lookState, onLookState: args.onLookState });
  stateOwners.current = { lookState: args.lookState, onLookState: args.onLookState };
  const capture = useCallback(
    (state?: LookState) => captureLook(prefsRef.current, state ?? stateOwners.current.lookState?.()),
    [],
  );
  const apply = useCallback((look: Readonly<Record<string, unknown>>) => {
    const applied = applyLook(prefsRef.current, look);
    prefsRef.current = applied.prefs;
    setPrefsState(applied.prefs);
    if (applied.droppedDrawings > 0) toastRef.current(droppedDrawingsText(applied.droppedDrawings), "error");
    stateOwners.current.onLookState?.(applied.state);
    return applied.state;
  }, []);

  const workspaces = useWorkspaces({
    capture: () => capture(),
    apply: (state) => void apply(state),
    toast: (message, kind) => toastRef.current(message, kind),
    captureLook: () => workspaceLook(storedRecordOf(prefsRef.current)),
    restart: (look, name) => keeper.restart(look, name),
    restartNameKey: restartNameKey(prefsKey),
  });

  return { prefs, setPrefs, captureLook: capture, applyLook: apply, workspaces };
}
