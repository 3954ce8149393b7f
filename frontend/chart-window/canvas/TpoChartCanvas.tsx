// The TPO chart's canvas: fills its container, follows its size and the device
// pixel ratio, and repaints through the view whenever an input changes (never on
// a timer). Over it lie the pointer layer (crosshair, hover text, synced
// crosshair), the drawing layer, the hover card and the keep/undo bar; pointer
// moves and drawing edits only change those, never the canvas. The wheel, drags and double clicks move the view's
// camera and repaint once per animation frame. The camera and the paint live in
// `TpoView`; the rules of a press in `PointerGesture`.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type MouseEvent } from "react";
import { formatPrice } from "../../market/format";
import { HoverCard } from "../../shell/ui/HoverCard";
import { columnAt, levelDrawingAt, priceAtY, snapToTick, wheelDeltaPx, yOfPrice } from "../../chart/camera";
import { ExpandKeepBar } from "./ExpandKeepBar";
import { chooseHoverCard, hoverCardPlace, HoverCardDelay } from "../../chart/hoverCards";
import { hoverColumnAt, inPlotRows, keepBarX, profileHoverText, type HoverTz } from "../../chart/hoverText";
import { plotMargins, type TpoCamera } from "../../chart/layout";
import { defaultChartFonts, type PaintContext } from "../../chart/paint/context";
import type { PaintResult } from "../../chart/paint/paintProfiles";
import { FillTextPainter } from "../../chart/paint/text";
import { ColumnLayerCache } from "../../chart/paint/columnLayers";
import { RowStringPainter } from "../../chart/paint/rowStrings";
import { PointerGesture } from "../../chart/pointerGesture";
import { darkTheme } from "../../chart/themes";
import type { DrawingPatch } from "../../chart/drawings/edits";
import { drawLabelSize } from "../../chart/style";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { TpoDrawingLayer } from "../drawings/TpoDrawingLayer";
import { TpoPointerLayer, type CrosshairView } from "./TpoPointerLayer";
import { TpoView, type TpoViewInputs } from "../../chart/tpoView";

/** What one paint drew: its size, its result (none without day groups) and the camera it used. */
export interface PaintInfo {
  readonly width: number;
  readonly height: number;
  readonly dpr: number;
  readonly result: PaintResult | null;
  readonly camera: TpoCamera | null;
  /** How long the paint took, ms. */
  readonly paintMs: number;
}

/** What a right click in the chart reports. */
export interface ContextAt {
  /** Client pixels. */
  readonly x: number;
  readonly y: number;
  /** The snapped price; none outside the plot rows. */
  readonly price?: number;
  /** The day column under the pointer. */
  readonly col?: { readonly setId: string; readonly date: string; readonly expanded: boolean };
}

export interface TpoChartCanvasProps extends Omit<TpoViewInputs, "levelPreview"> {
  /** "multi" or "composite": which chart of the window this is (the camera is remembered under it). */
  readonly camKey?: string;
  /** The chart's (tab's) own label: two charts of one window on one dataset keep their own cameras. */
  readonly chartLabel?: string;
  /** The clock of the paint (the live close box); the wall clock by default. */
  readonly now?: () => number;
  /** Called after every paint (tests and the desktop check read it). */
  readonly onPaint?: (info: PaintInfo) => void;

  readonly drawTool?: string;
  /** Set while the "hline" tool is active: a click places a level. */
  readonly placeTool?: string;
  readonly placeColor?: string;
  readonly measureMode?: boolean;
  /** Hover cards for VWAP, IB extensions and balance areas (default on). */
  readonly newHoverCards?: boolean;
  readonly pendingExpand?: { readonly setId: string; readonly date: string };
  readonly syncGhost?: { readonly price: number; readonly label: string };
  readonly hoverTz?: HoverTz;
  /** The equal-width fallback's vertical drag. */
  readonly panEnabled?: boolean;

  /** The visible chart drawings, shown by the drawing layer over the canvas. */
  readonly cameraDrawings?: readonly TpoDrawing[];
  readonly selectedDrawingId?: string | null;
  readonly drawColor?: string;
  /** A change of this counter clears the measure band. */
  readonly clearMeasure?: number;

  readonly onPlaceLevel?: (price: number) => void;
  /** A level line dragged to a new price (its points), or a chart drawing edited in the drawing layer. */
  readonly onUpdateDrawing?: (id: string, patch: DrawingPatch) => void;
  readonly onCreateCameraDrawing?: (d: TpoDrawing) => void;
  readonly onSelectDrawing?: (id: string | null) => void;
  readonly onDeleteDrawing?: (id: string) => void;
  readonly onDrawToolDone?: () => void;
  readonly onMeasureEnd?: () => void;
  readonly onContextAt?: (at: ContextAt) => void;
  readonly onDrawingContext?: (id: string, clientX: number, clientY: number) => void;
  readonly onExpandKeep?: () => void;
  readonly onExpandUndo?: () => void;
  readonly onAutoCenterOff?: () => void;
  readonly onHoverPrice?: (price: number | undefined) => void;
  /** Equal-width fallback: the price change of a vertical drag (positive when dragged down). */
  readonly onPan?: (priceChange: number) => void;
}

interface Size {
  readonly width: number;
  readonly height: number;
}

/** The inputs of the view, besides the fonts and the dragged level's preview. */
const viewInputKeys = [
  "groups",
  "profiles",
  "composite",
  "options",
  "theme",
  "datasetKey",
  "frameDay",
  "camCmd",
  "currentPrice",
  "vwapView",
  "gaps",
  "ibCone",
  "references",
  "zones",
  "virginRays",
  "weakRays",
  "cumulative",
  "cumulative2",
  "liveTail",
  "cvdView",
  "rollMarks",
  "balanceOverlay",
  "balanceStyle",
  "showLegend",
  "levelDrawings",
  "autoCenter",
  "autoCenterBias",
  "autoCenterRightPct",
  "viewMin",
  "viewMax",
] as const satisfies readonly (keyof TpoViewInputs)[];

/** The family the letters and numbers are drawn in; its load triggers one repaint. */
function fontShorthand(family: string): string {
  return `12px ${family}`;
}

const noDrawings: readonly TpoDrawing[] = [];
const nothing = () => undefined;

/** The frame of the last paint, as the pointer layer reads it. */
interface Painted {
  readonly result: PaintResult;
  readonly camera: TpoCamera;
  readonly width: number;
  readonly height: number;
}

const browserTimers = {
  set: (fn: () => void, ms: number) => window.setTimeout(fn, ms),
  clear: (h: unknown) => window.clearTimeout(h as number),
};

/** A wheel gesture counts as resting once no wheel event came for this long. */
const WHEEL_REST_MS = 140;

/** Off-screen canvases for the columns' layers (never attached to the page). */
const layerSurface = (width: number, height: number) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return { image: canvas, ctx: canvas.getContext("2d") as unknown as PaintContext };
};

const nextFrame = (fn: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 16);
  return () => clearTimeout(id);
};

export function TpoChartCanvas(props: TpoChartCanvasProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [dpr, setDpr] = useState(() => (typeof window === "undefined" ? 1 : window.devicePixelRatio || 1));
  const [fontEpoch, setFontEpoch] = useState(0);
  const [painted, setPainted] = useState<Painted | null>(null);
  const [hover, setHover] = useState<{ x: number; y: number } | null>(null);
  const [levelPreview, setLevelPreview] = useState<{ id: string; price: number } | undefined>(undefined);
  const [pressed, setPressed] = useState<{ dragging: boolean } | null>(null);
  const [, setCardTick] = useState(0);
  const textRef = useRef<FillTextPainter | null>(null);
  const viewRef = useRef<TpoView | null>(null);
  if (viewRef.current === null) {
    textRef.current = new FillTextPainter();
    const layers =
      typeof document === "undefined"
        ? undefined
        : // Row strings: the same pixels as a letter a draw, and faster in the engine's measurements.
          new ColumnLayerCache({
            surfaces: layerSurface,
            text: new RowStringPainter(),
            clock: () => performance.now(),
          });
    viewRef.current = new TpoView(textRef.current, {
      camKey: props.camKey,
      chartLabel: props.chartLabel,
      datasetKey: props.datasetKey,
      initialCmd: props.camCmd,
      layers,
    });
  }
  const gestureRef = useRef(new PointerGesture());
  const delayRef = useRef<HoverCardDelay | null>(null);
  if (delayRef.current === null) delayRef.current = new HoverCardDelay(browserTimers, () => setCardTick((n) => n + 1));
  // The latest props and frame, for the event handlers and the frame callback.
  const propsRef = useRef(props);
  propsRef.current = props;
  const paintedRef = useRef<Painted | null>(null);

  useLayoutEffect(() => {
    const el = wrapRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const next = { width: Math.floor(r.width), height: Math.floor(r.height) };
      setSize((prev) => (prev.width === next.width && prev.height === next.height ? prev : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    // The ratio changes when the window moves to another screen or the page zooms.
    if (typeof window.matchMedia !== "function") return;
    const mq = window.matchMedia(`(resolution: ${dpr}dppx)`);
    const onChange = () => setDpr(window.devicePixelRatio || 1);
    mq.addEventListener?.("change", onChange);
    return () => mq.removeEventListener?.("change", onChange);
  }, [dpr]);

  const fonts = props.fonts ?? defaultChartFonts;
  useEffect(() => {
    const set = typeof document === "undefined" ? undefined : document.fonts;
    if (!set || typeof set.load !== "function") return;
    let live = true;
    Promise.all([set.load(fontShorthand(fonts.mono)), set.load(`bold ${fontShorthand(fonts.sans)}`)])
      .then(() => {
        if (!live) return;
        textRef.current?.reset();
        // The layers were painted with the fallback font.
        viewRef.current?.dropLayers();
        setFontEpoch((n) => n + 1);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [fonts.mono, fonts.sans]);

  const sizeRef = useRef({ size, dpr, fonts, levelPreview });
  sizeRef.current = { size, dpr, fonts, levelPreview };

  /** Paints the latest inputs now. */
  const paintNow = useCallback(() => {
    const canvas = canvasRef.current;
    const view = viewRef.current;
    const { size, dpr, fonts, levelPreview } = sizeRef.current;
    const p = propsRef.current;
    if (!canvas || !view || size.width <= 0 || size.height <= 0) return;
    const bw = Math.floor(size.width * dpr);
    const bh = Math.floor(size.height * dpr);
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const ctx = canvas.getContext("2d", { alpha: false });
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const picked: Record<string, unknown> = { fonts, levelPreview };
    for (const k of viewInputKeys) picked[k] = p[k];
    const t0 = performance.now();
    const result = view.paint(
      ctx as unknown as PaintContext,
      picked as unknown as TpoViewInputs,
      { width: size.width, height: size.height, dpr },
      (p.now ?? Date.now)(),
    );
    const camera = view.currentCamera;
    const next = result !== null && camera !== null ? { result, camera, width: size.width, height: size.height } : null;
    paintedRef.current = next;
    setPainted(next);
    const paintMs = performance.now() - t0;
    p.onPaint?.({ width: size.width, height: size.height, dpr, result, camera, paintMs });
    // Columns still shown at the zoom before a wheel gesture: painted again in the next frames.
    if (!view.settled) settleRef.current?.();
  }, []);
  const settleRef = useRef<(() => void) | null>(null);

  // Gestures repaint once per animation frame, however many events arrive.
  const frameRef = useRef<(() => void) | null>(null);
  const schedulePaint = useCallback(() => {
    if (frameRef.current !== null) return;
    frameRef.current = nextFrame(() => {
      frameRef.current = null;
      paintNow();
    });
  }, [paintNow]);
  settleRef.current = schedulePaint;
  const wheelRestRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      frameRef.current?.();
      frameRef.current = null;
      delayRef.current?.cancel();
      if (wheelRestRef.current !== null) clearTimeout(wheelRestRef.current);
    },
    [],
  );

  // Every input the painter reads, in a fixed order: the paint runs again exactly
  // when one of them changes.
  const inputs = viewInputKeys.map((k) => props[k]);
  useLayoutEffect(() => {
    // A gesture's pending frame is covered by this paint.
    frameRef.current?.();
    frameRef.current = null;
    paintNow();
    // The inputs are listed through viewInputKeys; `props` itself is new at every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- viewInputKeys is one fixed list, so the spread has the same length at every render; the paint reads the props through propsRef.
  }, [...inputs, fonts, props.now, props.onPaint, size, dpr, fontEpoch, levelPreview, paintNow]);

  const groupsShown = (props.groups?.length ?? 0) > 0;
  const panEnabled = props.panEnabled === true && (props.viewMax ?? NaN) > (props.viewMin ?? NaN);

  // Wheel: zoom about the pointer. A listener of our own, not passive, so that the
  // page does not scroll (React's onWheel cannot prevent it).
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (e: WheelEvent) => {
      if ((propsRef.current.groups?.length ?? 0) === 0) return;
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      const view = viewRef.current;
      if (view === null) return;
      // During the gesture the columns' layers are scaled; once it rests they are painted at the new zoom.
      view.setZooming(true);
      if (wheelRestRef.current !== null) clearTimeout(wheelRestRef.current);
      wheelRestRef.current = setTimeout(() => {
        wheelRestRef.current = null;
        view.setZooming(false);
        schedulePaint();
      }, WHEEL_REST_MS);
      if (view.wheel(e.clientX - r.left, e.clientY - r.top, wheelDeltaPx(e.deltaY, e.deltaMode))) schedulePaint();
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [schedulePaint]);

  // The canvas going away takes its hover price with it.
  useEffect(() => () => propsRef.current.onHoverPrice?.(undefined), []);

  const lastHoverPrice = useRef<number | undefined>(undefined);
  const reportHoverPrice = (price: number | undefined) => {
    if (price === lastHoverPrice.current) return;
    lastHoverPrice.current = price;
    propsRef.current.onHoverPrice?.(price);
  };

  const local = (e: { clientX: number; clientY: number }) => {
    const r = canvasRef.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const snappedAt = (y: number): number | undefined => {
    const f = paintedRef.current;
    if (f === null) return undefined;
    return snapToTick(priceAtY(y, f.camera, f.result.pricePx), f.result.tickSize);
  };
  const canDragLevels = () => {
    const p = propsRef.current;
    return (
      p.onUpdateDrawing !== undefined &&
      paintedRef.current !== null &&
      p.placeTool === undefined &&
      p.measureMode !== true &&
      (p.drawTool === undefined || p.drawTool === "cursor")
    );
  };

  const onPointerDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const p = propsRef.current;
    const f = paintedRef.current;
    const { x, y } = local(e);
    if (!groupsShown && !panEnabled) return;
    if (groupsShown && p.placeTool !== undefined) {
      if (f !== null && f.result.plot !== null && inPlotRows(y, f.result.plot)) {
        const price = snappedAt(y);
        if (price !== undefined) p.onPlaceLevel?.(price);
      }
      return;
    }
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A lost or refused capture is of no consequence.
    }
    let level: TpoDrawing | null = null;
    if (groupsShown && f !== null && canDragLevels())
      level = levelDrawingAt(p.levelDrawings ?? noDrawings, y, f.camera, f.result.pricePx, false);
    gestureRef.current.down({ x, y, levelId: level?.id, levelPrice: level?.points[0]?.price });
    setPressed({ dragging: false });
  };

  const onPointerMove = (e: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = local(e);
    const g = gestureRef.current;
    const p = propsRef.current;
    setHover((h) => (h !== null && h.x === x && h.y === y ? h : { x, y }));
    const f = paintedRef.current;
    reportHoverPrice(groupsShown && f !== null ? snappedAt(y) : undefined);
    if (!g.pressed) return;
    const step = g.move(x, y, p.autoCenter === true);
    if (g.dragging) setPressed((s) => (s?.dragging ? s : { dragging: true }));
    if (step.autoCenterOff) p.onAutoCenterOff?.();
    const held = g.heldLevel;
    if (step.previewAtY !== undefined && held !== undefined) {
      const price = snappedAt(step.previewAtY);
      if (price !== undefined) {
        g.setPreview(price);
        setLevelPreview((prev) => (prev?.id === held && prev.price === price ? prev : { id: held, price }));
      }
    }
    if (step.pan === undefined) return;
    if (groupsShown) {
      if (viewRef.current?.pan(step.pan.dx, step.pan.dy)) schedulePaint();
    } else if (panEnabled && step.pan.dy !== 0) {
      const m = plotMargins(undefined);
      const plotH = Math.max(1, size.height - m.top - m.bottom);
      p.onPan?.((step.pan.dy / plotH) * (p.viewMax! - p.viewMin!));
    }
  };

  const endPress = (e: PointerEvent<HTMLCanvasElement>, cancelled: boolean) => {
    const g = gestureRef.current;
    if (!g.pressed) return;
    try {
      if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    } catch {
      // Lost pointer capture is ignored.
    }
    const p = propsRef.current;
    const drawings = p.levelDrawings ?? noDrawings;
    const r = g.up(cancelled, (id) => drawings.some((d) => d.id === id));
    setPressed(null);
    setLevelPreview(undefined);
    if (r.commit !== undefined) {
      const d = drawings.find((x) => x.id === r.commit!.id)!;
      const [first, ...rest] = d.points;
      p.onUpdateDrawing?.(d.id, { points: [{ ...first, price: r.commit.price }, ...rest] });
    }
  };

  const onDoubleClick = (e: MouseEvent<HTMLCanvasElement>) => {
    if (!groupsShown) return;
    if (viewRef.current?.refit(e.shiftKey)) paintNow();
  };

  const onContextMenu = (e: MouseEvent<HTMLCanvasElement>) => {
    if (!groupsShown) return;
    e.preventDefault();
    const p = propsRef.current;
    const f = paintedRef.current;
    if (f === null || f.result.plot === null) return;
    const { x, y } = local(e);
    const level = levelDrawingAt(p.levelDrawings ?? noDrawings, y, f.camera, f.result.pricePx, true);
    if (level !== null) {
      p.onDrawingContext?.(level.id, e.clientX, e.clientY);
      return;
    }
    const col = columnAt(f.result.layout, (x - f.camera.tx) / f.camera.scale);
    p.onContextAt?.({
      x: e.clientX,
      y: e.clientY,
      price: inPlotRows(y, f.result.plot) ? snappedAt(y) : undefined,
      col:
        col !== undefined && !col.composite && col.setId !== undefined && col.date !== undefined
          ? { setId: col.setId, date: col.date, expanded: col.style.showExpanded === true }
          : undefined,
    });
  };

  const onPointerLeave = () => {
    setHover(null);
    reportHoverPrice(undefined);
  };

  // ---- what lies over the canvas
  const theme = props.theme ?? darkTheme;
  const placing = props.placeTool !== undefined;
  const frame = painted !== null && groupsShown ? painted : null;
  const plot = frame?.result.plot ?? null;
  const axis = frame?.result.axis ?? null;
  let crosshair: CrosshairView | undefined;
  let card: ReturnType<typeof chooseHoverCard> = null;
  let overLevel = false;
  if (frame !== null && plot !== null && axis !== null && hover !== null && !pressed?.dragging) {
    const { camera, result } = frame;
    const price = snapToTick(priceAtY(hover.y, camera, result.pricePx), result.tickSize);
    const lineY = yOfPrice(price, camera, result.pricePx);
    const worldX = (hover.x - camera.tx) / camera.scale;
    const xInPlot = hover.x >= plot.left && hover.x <= plot.right;
    if (inPlotRows(lineY, plot)) {
      let hoverText: string | undefined;
      if (xInPlot && !placing) {
        const col = hoverColumnAt(result.layout, worldX);
        hoverText = col !== undefined ? (profileHoverText(col, worldX, price, props.hoverTz) ?? undefined) : undefined;
      }
      crosshair = {
        y: lineY,
        x: props.options.crosshairVertical && xInPlot ? hover.x : undefined,
        priceText: formatPrice(price, result.precision),
        color: placing ? (props.placeColor ?? theme.text) : theme.text,
        hoverText,
        pointerX: hover.x,
      };
    }
    if (pressed === null && canDragLevels())
      overLevel = levelDrawingAt(props.levelDrawings ?? noDrawings, hover.y, camera, result.pricePx, false) !== null;
    if (inPlotRows(hover.y, plot) && pressed === null && !placing && props.measureMode !== true) {
      card = chooseHoverCard(
        { worldX, y: hover.y, yOf: (p) => yOfPrice(p, camera, result.pricePx), precision: result.precision },
        {
          layout: result.layout,
          theme,
          nowMs: (props.now ?? Date.now)(),
          newHoverCards: props.newHoverCards !== false,
          references: props.references,
          virginRays: props.virginRays,
          weakRays: props.weakRays,
          vwapView: props.vwapView,
          ibCone: props.ibCone,
          balanceOverlay: props.balanceOverlay,
          balanceStyle: props.balanceStyle,
        },
      );
    }
  }
  const cardShown = delayRef.current.want(card === null ? null : card.key) && card !== null;

  let ghost: { y: number; label: string } | undefined;
  if (frame !== null && plot !== null && props.syncGhost !== undefined) {
    const gy = yOfPrice(props.syncGhost.price, frame.camera, frame.result.pricePx);
    if (inPlotRows(gy, plot)) ghost = { y: gy, label: props.syncGhost.label };
  }

  let keepBar: { x: number; y: number } | undefined;
  const pending = props.pendingExpand;
  if (frame !== null && plot !== null && pending && props.onExpandKeep && props.onExpandUndo) {
    const col = frame.result.layout.cols.find(
      (c) => !c.composite && c.setId === pending.setId && c.date === pending.date,
    );
    if (col !== undefined) {
      const cx = keepBarX((col.x + col.w / 2) * frame.camera.scale + frame.camera.tx, plot.left, frame.width);
      if (cx !== null) keepBar = { x: cx, y: plot.top + 8 };
    }
  }

  const cursor = placing
    ? "crosshair"
    : overLevel
      ? "ns-resize"
      : groupsShown || panEnabled
        ? pressed !== null
          ? "grabbing"
          : "grab"
        : "default";

  return (
    <div ref={wrapRef} style={{ position: "relative", width: "100%", height: "100%", overflow: "hidden" }}>
      <canvas
        ref={canvasRef}
        data-testid="tpo-canvas"
        style={{
          display: "block",
          width: `${size.width}px`,
          height: `${size.height}px`,
          cursor,
          touchAction: groupsShown || panEnabled ? "none" : undefined,
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={(e) => endPress(e, false)}
        onPointerCancel={(e) => endPress(e, true)}
        onPointerLeave={onPointerLeave}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
      />
      {frame !== null && plot !== null && axis !== null && (
        <TpoPointerLayer
          width={frame.width}
          height={frame.height}
          plot={plot}
          axisWidth={axis.width}
          k={axis.k}
          theme={theme}
          monoFont={fonts.mono}
          crosshair={crosshair}
          ghost={ghost}
        />
      )}
      {frame !== null && plot !== null && frame.width > 0 && (
        <TpoDrawingLayer
          width={frame.width}
          height={frame.height}
          camera={frame.camera}
          pricePx={frame.result.pricePx}
          plot={plot}
          tickSize={frame.result.tickSize}
          precision={frame.result.precision}
          theme={theme}
          tool={props.drawTool ?? "cursor"}
          color={props.drawColor ?? "#e8b04b"}
          drawings={props.cameraDrawings ?? noDrawings}
          selectedId={props.selectedDrawingId}
          layout={frame.result.layout}
          labelPx={drawLabelSize(props.options, frame.camera.scale)}
          measureMode={props.measureMode === true}
          clearMeasure={props.clearMeasure ?? 0}
          measureSide={props.options.measureSide ?? "left"}
          measurePlace={props.options.measurePlace ?? "above"}
          onCreate={props.onCreateCameraDrawing ?? nothing}
          onUpdate={props.onUpdateDrawing ?? nothing}
          onSelect={props.onSelectDrawing ?? nothing}
          onDelete={props.onDeleteDrawing ?? nothing}
          onToolDone={props.onDrawToolDone ?? nothing}
          onMeasureEnd={props.onMeasureEnd ?? nothing}
          onDrawingContext={props.onDrawingContext ?? nothing}
        />
      )}
      {cardShown && card !== null && plot !== null && axis !== null && frame !== null && (
        <CardAt card={card} frame={frame} plotTop={plot.top} />
      )}
      {keepBar !== undefined && (
        <ExpandKeepBar x={keepBar.x} y={keepBar.y} onKeep={props.onExpandKeep!} onUndo={props.onExpandUndo!} />
      )}
    </div>
  );
}

function CardAt({
  card,
  frame,
}: {
  card: NonNullable<ReturnType<typeof chooseHoverCard>>;
  frame: Painted;
  plotTop: number;
}) {
  const { camera, result } = frame;
  const lineY = yOfPrice(card.price, camera, result.pricePx);
  const place = hoverCardPlace(lineY, result.plot!, frame.width, result.axis!.width);
  return (
    <HoverCard
      x={place.x}
      y={place.y}
      title={card.title}
      lines={[...card.lines]}
      accent={card.accent}
      above={place.above}
    />
  );
}
