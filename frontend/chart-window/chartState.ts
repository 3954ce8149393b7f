// The chart window's values that live only while the chart is open, as groups with
// their start values. Each group is one record; the hooks that change them live with
// the views that use them.

import { keymapKey, parseKeymap } from "../chart/hotkeys";
import { readStore, readStoreText } from "../store/stores";

export const touredKey = "tp:toured";

/** -1 (the tour is off) once "tp:toured" holds anything, else 0. */
export function startTourStep(touredText: string | null): number {
  return touredText === null ? 0 : -1;
}

export interface CameraCommand {
  readonly n: number;
  readonly dir: "reset" | "in" | "out" | "left" | "right";
}

export interface DialogsGroup {
  readonly settings: boolean;
  /** The agreement text (the menu's "terms"). */
  readonly terms: boolean;
  readonly feedback: boolean;
  readonly about: boolean;
  readonly shortcuts: boolean;
  readonly palette: boolean;
  readonly morningBrief: boolean;
  readonly chartPicker: boolean;
  readonly symbolSearch: boolean;
  readonly doctor: boolean;
  readonly resetConfirm: boolean;
  readonly settingsMessage: string;
  /** Index of the tour step shown; -1 while the tour is off. */
  readonly tourStep: number;
  readonly collapsedRefGroups: readonly string[];
  readonly dropOverlay: boolean;
  /** Dismissed for this window's life only. */
  readonly connectRibbonDismissed: boolean;
}

export interface LookOnlyGroup {
  readonly anchoredVwap: boolean;
  readonly anchorPeriod: number;
}

export interface ReplayGroup {
  readonly debriefOn: boolean;
  readonly cameraReplayOn: boolean;
  readonly transportActive: boolean;
  readonly cursor: number;
  readonly playing: boolean;
  readonly clipStart: number | null;
  readonly instant: number | null;
  readonly scrubbing: boolean;
  readonly dayChoice: string | null;
  readonly startText: string;
}

export interface DrawingsGroup {
  readonly selected: string | null;
  readonly tool: string;
  readonly measure: boolean;
  readonly measureClears: number;
  readonly allHidden: boolean;
}

export interface SmallStoresGroup {
  readonly keymap: Readonly<Record<string, string>>;
}

export interface ChartGroups {
  readonly lookOnly: LookOnlyGroup;
  readonly sampleSeed: number;
  readonly camera: CameraCommand;
  readonly priceRange: { readonly min: number; readonly max: number } | null;
  readonly replay: ReplayGroup;
  readonly drawings: DrawingsGroup;
  readonly dialogs: DialogsGroup;
  readonly smallStores: SmallStoresGroup;
}

/** Every group at its start value, from the small stores read at start (the tour mark as its raw text). */
export function startChartGroups(stored: { toured: string | null; keymap: unknown }): ChartGroups {
  return {
    lookOnly: { anchoredVwap: false, anchorPeriod: 1 },
    sampleSeed: 42,
    camera: { n: 0, dir: "reset" },
    priceRange: null,
    replay: {
      debriefOn: false,
      cameraReplayOn: false,
      transportActive: false,
      cursor: 0,
      playing: false,
      clipStart: null,
      instant: null,
      scrubbing: false,
      dayChoice: null,
      startText: "09:30",
    },
    drawings: { selected: null, tool: "cursor", measure: false, measureClears: 0, allHidden: false },
    dialogs: {
      settings: false,
      terms: false,
      feedback: false,
      about: false,
      shortcuts: false,
      palette: false,
      morningBrief: false,
      chartPicker: false,
      symbolSearch: false,
      doctor: false,
      resetConfirm: false,
      settingsMessage: "",
      tourStep: startTourStep(stored.toured),
      collapsedRefGroups: [],
      dropOverlay: false,
      connectRibbonDismissed: false,
    },
    smallStores: { keymap: parseKeymap(stored.keymap) },
  };
}

/** The groups of this page's storage at start ("tp:toured" read as raw text). */
export function readChartGroups(): ChartGroups {
  return startChartGroups({ toured: readStoreText(touredKey), keymap: readStore(keymapKey) });
}
