// The chart's action table: one action without arguments per entry, called by the
// keyboard shortcuts, the command palette and the menu. Each entry reads the
// chart's state at the moment it runs; what a chart does not have yet (no replay,
// no palette) is absent from its deps and its entry does nothing.

import { useMemo, useRef } from "react";
import { tpoDrawTools } from "../chart/drawTools";
import type { ChartViewPrefs } from "./prefs/viewPrefs";

export type ChartAction = () => void;
export type ChartActionTable = Readonly<Record<string, ChartAction>>;

export interface ChartActionDeps {
  readonly prefs: () => Pick<ChartViewPrefs, "view" | "showVwap" | "railCollapsed" | "insightsOpen">;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly selectDrawTool: (tool: string) => void;
  readonly undo: () => void;
  readonly redo: () => void;
  /** Whether the canvas draws day groups (or the composite view): zoom goes to its camera. */
  readonly hasCamera: () => boolean;
  readonly cameraCommand: (dir: "in" | "out" | "reset") => void;
  /** The plain layout's explicit price range: zoomed about its middle, or dropped. */
  readonly priceRange?: { readonly zoom: (factor: number) => void; readonly reset: () => void };
  readonly togglePalette?: () => void;
  readonly toggleCheatsheet?: () => void;
  readonly replay?: {
    readonly toggle: () => void;
    readonly play: () => void;
    readonly prev: () => void;
    readonly next: () => void;
    readonly prevMinute: () => void;
    readonly nextMinute: () => void;
  };
}

/** Every action of the chart, by id ("tool:<id>" for each drawing tool and the measure band). */
export function chartActions(deps: ChartActionDeps): ChartActionTable {
  const table: Record<string, ChartAction> = {};
  for (const tool of tpoDrawTools) table[`tool:${tool}`] = () => deps.selectDrawTool(tool);
  const zoom = (dir: "in" | "out", factor: number) => () => {
    if (deps.hasCamera()) deps.cameraCommand(dir);
    else deps.priceRange?.zoom(factor);
  };
  Object.assign(table, {
    togglePalette: () => deps.togglePalette?.(),
    toggleCheatsheet: () => deps.toggleCheatsheet?.(),
    toggleView: () => deps.setPrefs({ view: deps.prefs().view === "composite" ? "multi" : "composite" }),
    toggleReplay: () => deps.replay?.toggle(),
    toggleVwap: () => deps.setPrefs({ showVwap: !deps.prefs().showVwap }),
    toggleRail: () => deps.setPrefs({ railCollapsed: !deps.prefs().railCollapsed }),
    toggleInsights: () => deps.setPrefs({ insightsOpen: !deps.prefs().insightsOpen }),
    zoomIn: zoom("in", 0.7),
    zoomOut: zoom("out", 1.4),
    resetZoom: () => {
      if (deps.hasCamera()) deps.cameraCommand("reset");
      else deps.priceRange?.reset();
    },
    replayPlay: () => deps.replay?.play(),
    prev: () => deps.replay?.prev(),
    next: () => deps.replay?.next(),
    prevMinute: () => deps.replay?.prevMinute(),
    nextMinute: () => deps.replay?.nextMinute(),
    undo: () => deps.undo(),
    redo: () => deps.redo(),
  } satisfies Record<string, ChartAction>);
  return Object.freeze(table);
}

/** The chart's action table for a component: one table for the chart's life, reading the latest deps. */
export function useChartActions(deps: ChartActionDeps): ChartActionTable {
  const latest = useRef(deps);
  latest.current = deps;
  return useMemo(
    () =>
      chartActions({
        prefs: () => latest.current.prefs(),
        setPrefs: (patch) => latest.current.setPrefs(patch),
        selectDrawTool: (tool) => latest.current.selectDrawTool(tool),
        undo: () => latest.current.undo(),
        redo: () => latest.current.redo(),
        hasCamera: () => latest.current.hasCamera(),
        cameraCommand: (dir) => latest.current.cameraCommand(dir),
        priceRange: {
          zoom: (f) => latest.current.priceRange?.zoom(f),
          reset: () => latest.current.priceRange?.reset(),
        },
        togglePalette: () => latest.current.togglePalette?.(),
        toggleCheatsheet: () => latest.current.toggleCheatsheet?.(),
        replay: {
          toggle: () => latest.current.replay?.toggle(),
          play: () => latest.current.replay?.play(),
          prev: () => latest.current.replay?.prev(),
          next: () => latest.current.replay?.next(),
          prevMinute: () => latest.current.replay?.prevMinute(),
          nextMinute: () => latest.current.replay?.nextMinute(),
        },
      }),
    [],
  );
}
