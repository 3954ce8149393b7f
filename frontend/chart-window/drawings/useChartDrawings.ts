// A chart window's drawings as hooks over the drawings store: the store, with the
// root's lists loaded on every change of root and read again when another chart
// writes them; and, for the view that shows them, the drawing state and what the
// canvas gets of it. Only that view follows the store, so a drag redraws the
// canvas's drawing layer and not the window around it.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { tpoToolColor } from "../../chart/drawTools";
import type { DrawingPatch } from "../../chart/drawings/edits";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { watchTickerStores } from "../../store/stores";
import type { ToastFn } from "../../shell/ui/toast";
import { ChartDrawingsStore, type DrawingsState } from "./drawings-store";

export interface ChartDrawingsInputs {
  /** The root of the per-ticker stores ("@ES#" for the sample); none while nothing is loaded. */
  readonly root: string | null;
  /** The chart's writer identity. */
  readonly token: string;
  readonly toast: ToastFn;
}

export interface ChartDrawings {
  readonly store: ChartDrawingsStore;
  readonly state: DrawingsState;
  /** The visible level lines the canvas paints: tool "hline", not hidden; none while all are hidden. */
  readonly levelDrawings: readonly TpoDrawing[];
  /** The visible chart drawings the drawing layer shows; none while all are hidden. */
  readonly cameraDrawings: readonly TpoDrawing[];
  /** The tool's colour. */
  readonly drawColor: string;
  /** "measure" while measuring, else the tool. */
  readonly toolbarTool: string;
  /** What the TPO canvas gets of the drawings: its inputs and its callbacks. */
  readonly canvasProps: CanvasDrawingProps;
}

export interface CanvasDrawingProps {
  readonly levelDrawings: readonly TpoDrawing[];
  readonly cameraDrawings: readonly TpoDrawing[];
  readonly selectedDrawingId: string | null;
  readonly drawTool: string;
  readonly drawColor: string;
  readonly placeTool: string | undefined;
  readonly placeColor: string;
  readonly measureMode: boolean;
  readonly clearMeasure: number;
  readonly onPlaceLevel: (price: number) => void;
  readonly onUpdateDrawing: (id: string, patch: DrawingPatch) => void;
  readonly onCreateCameraDrawing: (d: TpoDrawing) => void;
  readonly onSelectDrawing: (id: string | null) => void;
  readonly onDeleteDrawing: (id: string) => void;
  readonly onDrawToolDone: () => void;
  readonly onMeasureEnd: () => void;
  readonly onDrawingContext: (id: string, clientX: number, clientY: number) => void;
}

const none: readonly TpoDrawing[] = Object.freeze([]);

/** The chart's drawings store, showing the lists of the root. */
export function useChartDrawingsStore(inputs: ChartDrawingsInputs): ChartDrawingsStore {
  const toastRef = useRef(inputs.toast);
  toastRef.current = inputs.toast;
  const [store] = useState(
    () => new ChartDrawingsStore({ token: inputs.token, toast: (...args) => toastRef.current(...args) }),
  );
  const { root } = inputs;
  useEffect(() => {
    store.load(root);
    if (root === null) return;
    return watchTickerStores({
      token: store.token,
      root: () => root,
      onReload: (kind) => {
        if (kind === "draw" || kind === "cdraw") store.reload();
      },
    });
  }, [store, root]);
  // A write still waiting for its frame is made before the page or the chart goes.
  useEffect(() => {
    const flush = () => store.flush();
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      store.flush();
    };
  }, [store]);
  return store;
}

/** The drawing state of a store for the view that shows it. */
export function useChartDrawings(store: ChartDrawingsStore): ChartDrawings {
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const { level, chart, allHidden, tool, measure } = state;
  const levelDrawings = useMemo(
    () => (allHidden ? none : level.filter((d) => d.tool === "hline" && d.hidden !== true)),
    [level, allHidden],
  );
  const cameraDrawings = useMemo(() => (allHidden ? none : chart.filter((d) => d.hidden !== true)), [chart, allHidden]);
  const ops = useMemo(
    () => ({
      onPlaceLevel: (price: number) => store.placeLevelAt(price),
      onUpdateDrawing: (id: string, patch: DrawingPatch) => store.updateDrawing(id, patch),
      onCreateCameraDrawing: (d: TpoDrawing) => store.addChartDrawing(d),
      onSelectDrawing: (id: string | null) => store.select(id),
      onDeleteDrawing: (id: string) => store.deleteDrawing(id),
      onDrawToolDone: () => store.toolDone(),
      onMeasureEnd: () => store.measureEnd(),
      onDrawingContext: (id: string, x: number, y: number) => store.openDrawingMenu(id, x, y),
    }),
    [store],
  );
  const drawColor = tpoToolColor(tool);
  const canvasProps: CanvasDrawingProps = {
    levelDrawings,
    cameraDrawings,
    selectedDrawingId: state.selected,
    drawTool: tool,
    drawColor,
    placeTool: tool === "hline" ? "hline" : undefined,
    placeColor: drawColor,
    measureMode: measure,
    clearMeasure: state.measureClears,
    ...ops,
  };
  return {
    store,
    state,
    levelDrawings,
    cameraDrawings,
    drawColor,
    toolbarTool: measure ? "measure" : tool,
    canvasProps,
  };
}
