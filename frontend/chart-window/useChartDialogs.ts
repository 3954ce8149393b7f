// The chart window's dialogs and panels as one state: which one is open, the
// settings dialog's reset step and message line, the tour step, and the counters
// by which the palette asks the reads panel for its note editor, compass, plan
// scenario or glossary (each request adds one; the panel obeys a counter once).

import { useCallback, useMemo, useState } from "react";
import { readChartGroups, type DialogsGroup } from "./chartState";
import type { NestRequest } from "./commands/chartPaletteCommands";

export type NestSignals = Readonly<Record<NestRequest, number>>;

export interface ChartDialogsState {
  readonly dialogs: DialogsGroup;
  readonly setDialogs: (patch: Partial<DialogsGroup>) => void;
  /** Opens the palette (closing the settings dialog it would lie under) or closes it. */
  readonly togglePalette: () => void;
  /** Opens or closes the keyboard shortcuts sheet. */
  readonly toggleShortcuts: () => void;
  readonly nestSignals: NestSignals;
  readonly signalNest: (request: NestRequest) => void;
}

const noSignals: NestSignals = { journal: 0, compass: 0, plan: 0, learn: 0 };

export function useChartDialogs(): ChartDialogsState {
  const [dialogs, setState] = useState(() => readChartGroups().dialogs);
  const [nestSignals, setSignals] = useState(noSignals);
  const setDialogs = useCallback((patch: Partial<DialogsGroup>) => setState((d) => ({ ...d, ...patch })), []);
  const togglePalette = useCallback(
    () => setState((d) => (d.palette ? { ...d, palette: false } : { ...d, palette: true, settings: false })),
    [],
  );
  const toggleShortcuts = useCallback(() => setState((d) => ({ ...d, shortcuts: !d.shortcuts })), []);
  const signalNest = useCallback(
    (request: NestRequest) => setSignals((s) => ({ ...s, [request]: s[request] + 1 })),
    [],
  );
  return useMemo(
    () => ({ dialogs, setDialogs, togglePalette, toggleShortcuts, nestSignals, signalNest }),
    [dialogs, setDialogs, togglePalette, toggleShortcuts, nestSignals, signalNest],
  );
}
