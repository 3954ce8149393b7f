// The chart window's dialogs and panels as one state: which one is open, the
// settings dialog's reset step and message line, the tour step, and the counters
// by which the window asks the reads panel for its note editor, compass, plan
// scenario or glossary (each request adds one; the panel obeys a counter once).

import { useCallback, useMemo, useState } from "react";
import { readChartGroups, type DialogsGroup } from "./chartState";
import { nestTabBadges, type NestTaken, type NestTakenKey } from "./panel/readRules";

export interface ChartDialogsState {
  readonly dialogs: DialogsGroup;
  readonly setDialogs: (patch: Partial<DialogsGroup>) => void;
  /** Opens the palette (closing the settings dialog it would lie under) or closes it. */
  readonly togglePalette: () => void;
  /** Opens or closes the keyboard shortcuts sheet. */
  readonly toggleShortcuts: () => void;
  /** The panel's request counters, each raised once per request. */
  readonly nestSignals: NestTaken;
  readonly signalNest: (request: NestTakenKey) => void;
}

export function useChartDialogs(): ChartDialogsState {
  const [dialogs, setState] = useState(() => readChartGroups().dialogs);
  const [nestSignals, setSignals] = useState<NestTaken>(nestTabBadges);
  const setDialogs = useCallback((patch: Partial<DialogsGroup>) => setState((d) => ({ ...d, ...patch })), []);
  const togglePalette = useCallback(
    () => setState((d) => (d.palette ? { ...d, palette: false } : { ...d, palette: true, settings: false })),
    [],
  );
  const toggleShortcuts = useCallback(() => setState((d) => ({ ...d, shortcuts: !d.shortcuts })), []);
  const signalNest = useCallback(
    (request: NestTakenKey) => setSignals((s) => ({ ...s, [request]: s[request] + 1 })),
    [],
  );
  return useMemo(
    () => ({ dialogs, setDialogs, togglePalette, toggleShortcuts, nestSignals, signalNest }),
    [dialogs, setDialogs, togglePalette, toggleShortcuts, nestSignals, signalNest],
  );
}
