import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { Bar } from "../../analytics/types";
import type { ChartTheme } from "../../chart/themes";
import type { GridDrawing } from "../drawings/gridDrawing";
import { DrawingOverlay, useGridDrawingLayer } from "../drawings/GridDrawingOverlay";
import type { IndicatorInstance } from "../indicators";
import type { CandleStyle, DeltaSeries, GridTimeframe } from "../series";
import { GridChartController } from "./gridChartController";
import { completeRenderSettings, type CanvasLook, type PolishLook, type ScaleLook } from "./plot/appearance";
import { windowCrosshairBus, type CrosshairBus } from "./plot/crosshairBus";
import { labelFont, statusFont } from "./plot/paintKit";
import type { GridLevelLine } from "./plot/paintSeries";
import type { GridView, TimeWindow } from "./plot/view";
import type { MatchRequest } from "./plot/viewTracker";
import "./gridCell.css";

export interface GridChartCellProps {
  bars: readonly Bar[];
  deltas: DeltaSeries;
  /** The timeframe builder's revision: the bars list may be the same array between updates. */
  revision?: number;
  changedFrom?: number;
  indicators: readonly IndicatorInstance[];
  paneHeights?: Readonly<Record<string, number>>;
  onPaneHeights?: (heights: Record<string, number>) => void;
  savedView?: GridView | null;
  onViewChange?: (view: GridView | null) => void;
  levels?: readonly GridLevelLine[];
  joinTime?: number | null;
  cellId: string;
  symbol: string;
  syncGroup: number;
  kind: string;
  tf: GridTimeframe;
  tz?: string;
  tzAbbr?: string;
  precision?: number;
  theme: ChartTheme;
  grey?: boolean;
  canvas?: CanvasLook;
  candles?: CandleStyle;
  scale?: ScaleLook;
  polish?: PolishLook;
  /** The drawing tool; "cursor" pans. */
  tool?: string;
  /** The drawing layer's inputs: the rail's switches and the cell's drawings, changed as plain data. */
  magnet?: "off" | "weak" | "strong";
  lockAll?: boolean;
  hideAll?: boolean;
  stayInMode?: boolean;
  onToolDone?: () => void;
  drawings?: readonly GridDrawing[];
  onDrawingsChange?: (drawings: readonly GridDrawing[]) => void;
  /** The grid is the front tab (keys reach its drawings only then). */
  active?: boolean;
  windowOut?: { current: TimeWindow | null };
  matchTo?: MatchRequest | null;
  onMatched?: (seq: number) => void;
  /** The window's crosshair bus (tests give their own). */
  bus?: CrosshairBus;
}

const noLevels: readonly GridLevelLine[] = [];

/** The canvas chart of one grid cell: series, drawings and crosshair canvases, with the axis strip, zoom bar and pane dividers. */
export function GridChartCell(props: GridChartCellProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const seriesRef = useRef<HTMLCanvasElement>(null);
  const drawingsRef = useRef<HTMLCanvasElement>(null);
  const crosshairRef = useRef<HTMLCanvasElement>(null);
  const bus = props.bus ?? windowCrosshairBus;
  const [controller] = useState(
    () =>
      new GridChartController({
        bus,
        now: () => Date.now(),
        setTimer: (fn, ms) => window.setTimeout(fn, ms),
        clearTimer: (h) => window.clearTimeout(h as number),
      }),
  );
  const snap = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const drawingLayer = useGridDrawingLayer(controller, rootRef, props);
  const { theme, grey = false, canvas, candles, scale, polish } = props;
  const look = useMemo(
    () => completeRenderSettings(theme, grey, { canvas, candles, scale, polish }),
    [theme, grey, canvas, candles, scale, polish],
  );

  useLayoutEffect(() => {
    controller.setInputs({
      bars: props.bars,
      deltas: props.deltas,
      revision: props.revision,
      changedFrom: props.changedFrom,
      indicators: props.indicators,
      paneHeights: props.paneHeights,
      onPaneHeights: props.onPaneHeights,
      savedView: props.savedView ?? null,
      onViewChange: props.onViewChange,
      levels: props.levels ?? noLevels,
      joinTime: props.joinTime ?? null,
      cellId: props.cellId,
      symbol: props.symbol,
      syncGroup: props.syncGroup,
      kind: props.kind,
      tf: props.tf,
      tz: props.tz ?? "America/New_York",
      tzAbbr: props.tzAbbr ?? "ET",
      precision: props.precision ?? 2,
      look,
      windowOut: props.windowOut,
      matchTo: props.matchTo ?? null,
      onMatched: props.onMatched,
    });
  });

  useLayoutEffect(() => {
    const root = rootRef.current!;
    controller.attach({ series: seriesRef.current!, drawings: drawingsRef.current!, crosshair: crosshairRef.current! });
    const measure = () => {
      const r = root.getBoundingClientRect();
      controller.resize(r.width, r.height, window.devicePixelRatio || 1);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(root);
    // Device-pixel-ratio changes (moving to another screen, page zoom) resize the backing stores.
    let media: MediaQueryList | null = null;
    const onRatio = () => {
      measure();
      media?.removeEventListener("change", onRatio);
      media = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
      media.addEventListener("change", onRatio);
    };
    onRatio();
    // Texts are measured with the chart font: paint again once it has loaded.
    let live = true;
    Promise.all([document.fonts?.load(labelFont), document.fonts?.load(statusFont)])
      .then(() => live && controller.repaint())
      .catch(() => {});
    return () => {
      live = false;
      observer.disconnect();
      media?.removeEventListener("change", onRatio);
    };
  }, [controller]);

  useEffect(() => () => controller.dispose(), [controller]);

  useEffect(() => {
    const root = rootRef.current!;
    const local = (e: { clientX: number; clientY: number }) => {
      const r = root.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      if (e.deltaY === 0) return;
      controller.wheel(local(e).x, e.deltaY);
    };
    const onDown = (e: PointerEvent) => {
      if (e.button !== 0 || (e.target as Element).closest("[data-chart-control]")) return;
      const p = local(e);
      if (controller.pressPlot(p.x, p.y)) {
        root.setPointerCapture?.(e.pointerId);
        e.preventDefault();
      }
    };
    const onMove = (e: PointerEvent) => {
      const p = local(e);
      controller.move(p.x, p.y);
    };
    const onUp = (e: PointerEvent) => {
      const held = e.target as Element;
      if (held.hasPointerCapture?.(e.pointerId)) held.releasePointerCapture(e.pointerId);
      controller.release();
    };
    const onLeave = () => controller.leave();
    root.addEventListener("wheel", onWheel, { passive: false });
    root.addEventListener("pointerdown", onDown);
    root.addEventListener("pointermove", onMove);
    root.addEventListener("pointerup", onUp);
    root.addEventListener("pointercancel", onUp);
    root.addEventListener("pointerleave", onLeave);
    return () => {
      root.removeEventListener("wheel", onWheel);
      root.removeEventListener("pointerdown", onDown);
      root.removeEventListener("pointermove", onMove);
      root.removeEventListener("pointerup", onUp);
      root.removeEventListener("pointercancel", onUp);
      root.removeEventListener("pointerleave", onLeave);
    };
  }, [controller]);

  const g = snap.geometry;
  const tool = props.tool ?? "cursor";
  // The control itself holds the pointer: moves still bubble to the chart, and a
  // double-click still reaches the control.
  const capture = (e: React.PointerEvent) => {
    e.stopPropagation();
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const localY = (e: React.PointerEvent) => e.clientY - (rootRef.current?.getBoundingClientRect().top ?? 0);

  return (
    <div
      ref={rootRef}
      className="vm-gcell"
      data-testid="grid-chart"
      data-cell-id={props.cellId}
      style={{ cursor: tool === "cursor" ? "default" : "crosshair" }}
    >
      <canvas ref={seriesRef} className="vm-gcell-canvas" data-layer="series" />
      <canvas ref={drawingsRef} className="vm-gcell-canvas" data-layer="drawings" />
      <canvas ref={crosshairRef} className="vm-gcell-canvas" data-layer="crosshair" />
      {g && g.plotBottom > g.plotTop ? (
        <>
          <div
            className="vm-gcell-strip"
            data-chart-control=""
            title="Drag to compress / expand · double-click to reset"
            style={{
              left: g.axisLeft ? 0 : g.plotRight,
              top: g.plotTop,
              width: g.axisLeft ? g.plotLeft : g.width - g.plotRight,
              height: g.plotBottom - g.plotTop,
            }}
            onPointerDown={(e) => {
              if (e.button !== 0) return;
              capture(e);
              controller.pressStretch(localY(e));
            }}
            onDoubleClick={() => controller.resetStretch()}
          />
          <div
            className="vm-gcell-zoom"
            data-chart-control=""
            style={{ left: g.plotRight - 70, top: g.axisBottom - 28 }}
            onPointerDown={(e) => e.stopPropagation()}
            onDoubleClick={(e) => e.stopPropagation()}
            onClick={(e) => e.stopPropagation()}
          >
            <button
              type="button"
              aria-label="Zoom out"
              title="Zoom out"
              disabled={snap.allShown}
              onClick={() => controller.zoomOut()}
            >
              −
            </button>
            <button type="button" aria-label="Zoom in" title="Zoom in" onClick={() => controller.zoomIn()}>
              +
            </button>
            <button
              type="button"
              aria-label="Reset view (fit all bars, auto price scale)"
              title="Reset view (fit all bars, auto price scale)"
              disabled={!snap.modified}
              data-modified={snap.modified ? "true" : "false"}
              onClick={() => controller.resetView()}
            >
              ⟲
            </button>
          </div>
          <DrawingOverlay layer={drawingLayer} geometry={g} />
          {props.onPaneHeights
            ? snap.panes.map((p, k) => (
                <div
                  key={p.id}
                  className="vm-gcell-divider"
                  data-chart-control=""
                  data-pane={p.id}
                  title="Drag to resize"
                  style={{ left: g.plotLeft, width: g.plotRight - g.plotLeft, top: p.top - 4 - 6 }}
                  onPointerDown={(e) => {
                    if (e.button !== 0) return;
                    capture(e);
                    controller.pressDivider(k, localY(e));
                  }}
                />
              ))
            : null}
        </>
      ) : null}
    </div>
  );
}
