// The chart of one grid cell as a plain object: it keeps the inputs and what is
// derived from them (series, indicator values, view, price range, geometry), sizes
// the three stacked canvases, turns pointer and wheel input into view changes, and
// paints each canvas when one of its own inputs changed: a crosshair movement
// repaints only the crosshair canvas. Painting happens in the input's own handler,
// so a frame costs what the handler costs. The series canvas keeps what sits on the
// slots in layers (plot/seriesLayers.ts): a pan shifts them, a tail change repaints
// the changed slots, and during a wheel or drag gesture they may be drawn scaled
// until the gesture rests. The component around it stays thin.

import { crosshairLabel, fractionInRange, priceAtFraction } from "../../analytics/crosshair";
import { asEpochMs, asPrice, type Price } from "../../analytics/profileUnits";
import type { Bar } from "../../analytics/types";
import { adaptColor } from "../../chart/themes";
import { paneIndicators, type IndicatorInstance } from "../indicators";
import {
  createSeriesBuilder,
  type DeltaSeries,
  type GridSeries,
  type GridTimeframe,
  type PaintContext,
} from "../series";
import type { DrawingScene } from "../drawings/drawingScene";
import type { DrawingLayerHost } from "../drawings/drawingsLayer";
import type { GridRenderSettings } from "./plot/appearance";
import { syncGroupColors, type CrosshairBus, type GridCrosshairMessage } from "./plot/crosshairBus";
import {
  chartGeometry,
  dataRange,
  plotH,
  plotW,
  priceDecimals,
  scaleOf,
  slotWidthOf,
  yToPrice,
  type ChartGeometry,
  type PaneBox,
  type PriceRange,
} from "./plot/geometry";
import { createOverlayBuilder, type OverlayData } from "./plot/overlayData";
import { paintGridOverlays, type RemoteCrosshair } from "./plot/paintOverlays";
import { paintGridSeries, type GridLevelLine, type PaneScales } from "./plot/paintSeries";
import { SeriesLayers, type LayerContext, type LayerSurfaces } from "./plot/seriesLayers";
import { dragPaneDivider, type PaneDragStart } from "./plot/paneDrag";
import {
  allSlotsView,
  barZoomFactor,
  clampVScale,
  defaultGridView,
  isAllView,
  isHomeView,
  panGridView,
  wheelZoomFactor,
  zoomGridView,
  type GridView,
  type SlotView,
  type TimeWindow,
} from "./plot/view";
import { ViewTracker, type MatchRequest } from "./plot/viewTracker";

export interface GridChartInputs {
  readonly bars: readonly Bar[];
  readonly deltas: DeltaSeries;
  /**
   * Grows with every change of the bars (a timeframe builder's `revision`); the bars
   * list may be the same array between updates. Without it the chart compares the
   * list, its length and its last bar.
   */
  readonly revision?: number;
  /** Bars before this index are as in the previous update (with `revision`). */
  readonly changedFrom?: number;
  readonly indicators: readonly IndicatorInstance[];
  readonly paneHeights?: Readonly<Record<string, number>>;
  readonly onPaneHeights?: (heights: Record<string, number>) => void;
  readonly savedView?: GridView | null;
  readonly onViewChange?: (view: GridView | null) => void;
  readonly levels: readonly GridLevelLine[];
  readonly joinTime?: number | null;
  readonly cellId: string;
  readonly symbol: string;
  readonly syncGroup: number;
  readonly kind: string;
  readonly tf: GridTimeframe;
  readonly tz: string;
  readonly tzAbbr: string;
  readonly precision: number;
  readonly look: GridRenderSettings;
  readonly windowOut?: { current: TimeWindow | null };
  readonly matchTo?: MatchRequest | null;
  readonly onMatched?: (seq: number) => void;
}

/** What the component shows around the canvases. */
export interface GridChartSnapshot {
  readonly geometry: ChartGeometry | null;
  /** "Zoom out" is disabled while all slots are shown. */
  readonly allShown: boolean;
  /** The view is not home or the price scale is stretched: "Reset view" is enabled. */
  readonly modified: boolean;
  readonly panes: readonly PaneBox[];
}

export interface ControllerDeps {
  readonly bus: CrosshairBus;
  readonly now: () => number;
  readonly setTimer: (fn: () => void, ms: number) => unknown;
  readonly clearTimer: (handle: unknown) => void;
  /**
   * Off-screen surfaces for the series canvas's layers; the document's canvases
   * when left out, and no layers where those have no 2D context (the series canvas
   * is then painted in full on every frame).
   */
  readonly surfaces?: LayerSurfaces | null;
}

const reportDelayMs = 400;
/** A wheel or drag gesture rests once no input came for this long: scaled layers are then painted again. */
const gestureRestMs = 140;

function documentSurfaces(): LayerSurfaces | null {
  if (typeof document === "undefined") return null;
  const make = (width: number, height: number) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    return { image: canvas, ctx: canvas.getContext("2d") as unknown as LayerContext | null };
  };
  try {
    if (!make(1, 1).ctx) return null;
  } catch {
    return null;
  }
  return make as LayerSurfaces;
}
const stretchPx = 180;

type Drag =
  | { kind: "pan"; x: number; view: SlotView; slotW: number }
  | { kind: "stretch"; y: number; vScale: number }
  | { kind: "pane"; index: number; y: number; start: PaneDragStart };

function sizeCanvas(canvas: HTMLCanvasElement, w: number, h: number, ratio: number): void {
  const dw = Math.max(1, Math.round(w * ratio));
  const dh = Math.max(1, Math.round(h * ratio));
  // Setting the size reallocates (and clears) the backing store: only when it changes.
  if (canvas.width !== dw) canvas.width = dw;
  if (canvas.height !== dh) canvas.height = dh;
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
}

export class GridChartController {
  private inputs: GridChartInputs | null = null;
  private readonly seriesBuilder = createSeriesBuilder();
  private readonly overlayBuilder = createOverlayBuilder();
  private series: GridSeries = { count: 0, timeAligned: true, bars: [], barVolumeMax: 0 };
  private overlays: OverlayData = new Map();
  private dataSig: {
    bars: readonly Bar[];
    length: number;
    last: Bar | undefined;
    revision: number | undefined;
  } | null = null;
  private seriesKind = "";
  private overlaySig: { indicators: readonly IndicatorInstance[]; tf: string } | null = null;
  private tracker: ViewTracker | null = null;
  private width = 0;
  private height = 0;
  private ratio = 1;
  private canvases: { series: HTMLCanvasElement; drawings: HTMLCanvasElement; crosshair: HTMLCanvasElement } | null =
    null;
  private geometry: ChartGeometry | null = null;
  private range: PriceRange | null = null;
  private decimals = 2;
  private pointer: { x: number; y: number } | null = null;
  private remoteMessage: GridCrosshairMessage | null = null;
  private unsubscribe: (() => void) | null = null;
  private subscribedGroup = 0;
  private drag: Drag | null = null;
  private localPaneHeights: Readonly<Record<string, number>> | undefined;
  private propPaneHeights: Readonly<Record<string, number>> | undefined;
  private reportTimer: unknown = null;
  private listeners = new Set<() => void>();
  private snapshot: GridChartSnapshot = { geometry: null, allShown: true, modified: false, panes: [] };
  private joinIndex = -1;
  private paneScales: PaneScales | undefined;
  private layers: SeriesLayers | null | undefined;
  private restTimer: unknown = null;
  private drawingLayer: DrawingLayerHost | null = null;
  private drawingScene: DrawingScene | null = null;

  constructor(private readonly deps: ControllerDeps) {}

  // -------------------------------------------------------------------------
  // Snapshot for the component

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): GridChartSnapshot => this.snapshot;

  private publishSnapshot(): void {
    const t = this.tracker;
    const total = t?.total ?? 1;
    const next: GridChartSnapshot = {
      geometry: this.geometry,
      allShown: !t || isAllView(t.view, total),
      modified: !!t && (!isHomeView(t.view, total) || t.vScale !== 1),
      panes: this.geometry?.panes ?? [],
    };
    const s = this.snapshot;
    if (
      s.geometry === next.geometry &&
      s.allShown === next.allShown &&
      s.modified === next.modified &&
      s.panes === next.panes
    ) {
      return;
    }
    this.snapshot = next;
    for (const l of this.listeners) l();
  }

  // -------------------------------------------------------------------------
  // Inputs

  attach(canvases: { series: HTMLCanvasElement; drawings: HTMLCanvasElement; crosshair: HTMLCanvasElement }): void {
    this.canvases = canvases;
    if (this.layers === undefined) {
      const surfaces = this.deps.surfaces === undefined ? documentSurfaces() : this.deps.surfaces;
      this.layers = surfaces ? new SeriesLayers(surfaces) : null;
    }
    this.resize(this.width, this.height, this.ratio);
  }

  setInputs(next: GridChartInputs): void {
    const prev = this.inputs;
    // A render of the component with the same inputs (its snapshot changed) paints nothing.
    if (prev && sameInputs(prev, next)) {
      this.inputs = next;
      return;
    }
    this.inputs = next;
    if (!this.tracker) this.tracker = new ViewTracker(next.savedView ?? null);
    if (next.paneHeights !== this.propPaneHeights) {
      this.propPaneHeights = next.paneHeights;
      this.localPaneHeights = next.paneHeights;
    }
    const dataChanged = this.refreshData(prev, next);
    if (dataChanged || prev?.kind !== next.kind || prev?.symbol !== next.symbol || prev?.tf.id !== next.tf.id) {
      const shift = this.tracker.update({
        key: `${next.symbol}|${next.tf.id}|${next.kind}`,
        symbol: next.symbol,
        total: this.series.count + next.look.polish.futureBars,
        bars: next.bars,
        timeAligned: this.series.timeAligned,
        futureBars: next.look.polish.futureBars,
      });
      if (shift > 0 && this.drag?.kind === "pan") {
        this.drag = {
          ...this.drag,
          view: { first: (this.drag.view.first + shift) as SlotView["first"], count: this.drag.view.count },
        };
      }
    }
    this.resubscribe(next);
    this.handleMatch();
    this.layoutAndPaint(true);
    this.scheduleReport();
  }

  /** Rebuilds the series and the indicator values when their inputs changed; answers whether the bars did. */
  private refreshData(prev: GridChartInputs | null, next: GridChartInputs): boolean {
    const bars = next.bars;
    const sig = this.dataSig;
    const barsChanged =
      !sig ||
      (next.revision !== undefined
        ? sig.revision !== next.revision || sig.bars !== bars
        : sig.bars !== bars || sig.length !== bars.length || sig.last !== bars[bars.length - 1]);
    const symbolChanged = prev !== null && prev.symbol !== next.symbol;
    const from =
      barsChanged && next.revision !== undefined && sig?.bars === bars && !symbolChanged ? (next.changedFrom ?? 0) : 0;
    if (barsChanged || this.seriesKind !== next.kind) {
      const sameKind = this.seriesKind === next.kind;
      this.series = this.seriesBuilder.update(next.kind, bars, sameKind ? from : 0);
      this.seriesKind = next.kind;
      // The slots from the first changed bar on (a derived series' slots are not the bars').
      this.layers?.dataChanged(sameKind && this.series.timeAligned ? from : 0);
    }
    const os = this.overlaySig;
    if (barsChanged || !os || os.indicators !== next.indicators || os.tf !== next.tf.id) {
      this.overlays = this.overlayBuilder.update(
        bars,
        next.deltas,
        next.indicators,
        next.tf,
        barsChanged ? from : bars.length,
      );
      this.overlaySig = { indicators: next.indicators, tf: next.tf.id };
    }
    if (barsChanged || prev?.joinTime !== next.joinTime) this.joinIndex = joinIndexOf(bars, next.joinTime);
    this.dataSig = { bars, length: bars.length, last: bars[bars.length - 1], revision: next.revision };
    return barsChanged;
  }

  private resubscribe(next: GridChartInputs): void {
    const group = next.syncGroup >= 1 && next.syncGroup <= 3 ? next.syncGroup : 0;
    if (group === this.subscribedGroup && this.unsubscribe) return;
    if (group === this.subscribedGroup && group === 0) return;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.remoteMessage = null;
    this.subscribedGroup = group;
    if (group === 0) return;
    this.unsubscribe = this.deps.bus.subscribeCrosshair(group, (m) => this.onRemote(m));
  }

  private onRemote(m: GridCrosshairMessage): void {
    const i = this.inputs;
    if (!i || m.src === i.cellId) return;
    this.remoteMessage = m.price === null ? null : m;
    this.paintOverlays();
  }

  private handleMatch(): void {
    const i = this.inputs;
    const t = this.tracker;
    if (!i?.matchTo || !t) return;
    const r = t.match(i.matchTo, i.tf.id, i.kind);
    if (r === "done") i.onMatched?.(i.matchTo.seq);
  }

  dispose(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.subscribedGroup = 0;
    this.remoteMessage = null;
    if (this.reportTimer !== null) this.deps.clearTimer(this.reportTimer);
    this.reportTimer = null;
    if (this.restTimer !== null) this.deps.clearTimer(this.restTimer);
    this.restTimer = null;
    this.layers?.clear();
    this.listeners.clear();
  }

  // -------------------------------------------------------------------------
  // Size, layout and painting

  resize(width: number, height: number, ratio: number): void {
    this.width = Math.max(0, Math.floor(width));
    this.height = Math.max(0, Math.floor(height));
    this.ratio = ratio > 0 ? ratio : 1;
    this.layers?.clear();
    if (this.canvases && this.width > 0 && this.height > 0) {
      for (const c of Object.values(this.canvases)) sizeCanvas(c, this.width, this.height, this.ratio);
    }
    this.layoutAndPaint(true);
  }

  private paneSpecs() {
    const i = this.inputs!;
    const heights = this.localPaneHeights;
    return paneIndicators(i.indicators).map((p) => ({ id: p.id, stored: heights?.[p.id] }));
  }

  private layout(): boolean {
    const i = this.inputs;
    const t = this.tracker;
    if (!i || !t || this.width <= 0 || this.height <= 0) {
      this.geometry = null;
      return false;
    }
    const g = chartGeometry(this.width, this.height, i.look.scale.axisLeft, this.paneSpecs());
    const prev = this.geometry;
    this.geometry =
      prev &&
      prev.width === g.width &&
      prev.height === g.height &&
      prev.axisLeft === g.axisLeft &&
      prev.plotBottom === g.plotBottom &&
      prev.panes.length === g.panes.length &&
      prev.panes.every((p, k) => p.id === g.panes[k].id && p.top === g.panes[k].top && p.height === g.panes[k].height)
        ? prev
        : g;
    const [lo, hi] = dataRange(this.series, t.view);
    const { polish, scale } = i.look;
    this.range = scaleOf(lo, hi, {
      log: scale.log,
      marginTop: polish.marginTop,
      marginBottom: polish.marginBottom,
      vScale: t.vScale,
    });
    this.decimals = priceDecimals(scale.precision, lo, hi);
    if (i.windowOut) i.windowOut.current = t.timeWindow;
    return true;
  }

  private layoutAndPaint(series: boolean): void {
    if (!this.layout()) {
      this.publishSnapshot();
      return;
    }
    if (series) {
      this.paintSeries();
      this.paintDrawings();
    }
    this.paintOverlays();
    this.publishSnapshot();
  }

  /** Paints everything afresh (the fonts loaded): the layers too. */
  repaint(): void {
    this.layers?.clear();
    this.layoutAndPaint(true);
  }

  /** A step of a wheel or drag gesture: layers may be drawn scaled until it rests. */
  private gestureStep(): void {
    if (!this.layers) return;
    this.layers.setGesture(true);
    if (this.restTimer !== null) this.deps.clearTimer(this.restTimer);
    this.restTimer = this.deps.setTimer(() => {
      this.restTimer = null;
      this.rest();
    }, gestureRestMs);
  }

  /** The gesture rests: the layers drawn scaled are painted again. */
  private rest(): void {
    if (!this.layers) return;
    if (this.restTimer !== null) this.deps.clearTimer(this.restTimer);
    this.restTimer = null;
    this.layers.setGesture(false);
    if (!this.layers.settled) this.paintSeries();
  }

  // -------------------------------------------------------------------------
  // Drawings: their own canvas, painted with the series and when they change,
  // never for a crosshair movement.

  setDrawingLayer(layer: DrawingLayerHost | null): void {
    if (this.drawingLayer) this.drawingLayer.onPaintRequest = null;
    this.drawingLayer = layer;
    if (layer) layer.onPaintRequest = () => this.paintDrawings();
    this.paintDrawings();
  }

  /** What the drawings see of the chart; the same value while none of it changed. */
  private currentDrawingScene(): DrawingScene | null {
    const i = this.inputs;
    const t = this.tracker;
    const g = this.geometry;
    const r = this.range;
    if (!i || !t || !g || !r) return null;
    const s = this.drawingScene;
    const futureBars = i.look.polish.futureBars;
    if (
      s &&
      s.geometry === g &&
      s.view === t.view &&
      s.range.pMin === r.pMin &&
      s.range.pMax === r.pMax &&
      s.range.log === r.log &&
      s.bars === i.bars &&
      s.barCount === i.bars.length &&
      s.futureBars === futureBars &&
      s.timeAligned === this.series.timeAligned &&
      s.background === i.look.theme.bg &&
      s.mutedText === i.look.theme.textMuted &&
      s.grey === i.look.grey
    ) {
      return s;
    }
    this.drawingScene = {
      geometry: g,
      view: t.view,
      range: r,
      bars: i.bars,
      barCount: i.bars.length,
      futureBars,
      timeAligned: this.series.timeAligned,
      background: i.look.theme.bg,
      mutedText: i.look.theme.textMuted,
      grey: i.look.grey,
    };
    return this.drawingScene;
  }

  private paintDrawings(): void {
    const layer = this.drawingLayer;
    const canvas = this.canvases?.drawings;
    if (!layer) return;
    layer.setScene(this.currentDrawingScene());
    if (!canvas || !this.geometry) return;
    const ctx = this.context(canvas);
    if (ctx) layer.paint(ctx as unknown as Parameters<DrawingLayerHost["paint"]>[0]);
  }

  doubleClick(x: number, y: number): boolean {
    const layer = this.drawingLayer;
    if (!layer || !this.inPlot(x, y)) return false;
    layer.setScene(this.currentDrawingScene());
    return layer.doubleClick(x, y);
  }

  private context(canvas: HTMLCanvasElement): PaintContext | null {
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    return ctx as unknown as PaintContext;
  }

  private levels(): readonly GridLevelLine[] {
    const i = this.inputs!;
    if (!i.look.grey) return i.levels;
    return i.levels.map((l) => ({ ...l, color: adaptColor(l.color, "grey") }));
  }

  private paintSeries(): void {
    const i = this.inputs;
    const canvas = this.canvases?.series;
    const t = this.tracker;
    if (!i || !canvas || !t || !this.geometry || !this.range) return;
    const ctx = this.context(canvas);
    if (!ctx) return;
    this.paneScales = paintGridSeries(
      ctx,
      {
        geometry: this.geometry,
        view: t.view,
        range: this.range,
        decimals: this.decimals,
        series: this.series,
        kind: i.kind,
        bars: i.bars,
        deltas: i.deltas,
        tf: i.tf,
        zone: i.tz,
        zoneAbbr: i.tzAbbr,
        look: i.look,
        symbol: i.symbol,
        indicators: i.indicators,
        overlays: this.overlays,
        levels: this.levels(),
        joinIndex: this.joinIndex,
        pixelRatio: this.ratio,
      },
      this.layers ?? undefined,
    );
  }

  private remote(): RemoteCrosshair | null {
    const m = this.remoteMessage;
    const i = this.inputs;
    if (!m || !i || !this.range || m.price === null) return null;
    const same = m.symbol.toLowerCase() === i.symbol.toLowerCase();
    const price = same ? m.price : priceAtFraction(m.frac ?? NaN, this.range.rangeHi, this.range.rangeLo);
    if (price === null || !Number.isFinite(price)) return null;
    return {
      price: asPrice(price),
      label: crosshairLabel(m, same, i.precision),
      color: syncGroupColors[m.group] ?? i.look.theme.text,
    };
  }

  private paintOverlays(): void {
    const i = this.inputs;
    const canvas = this.canvases?.crosshair;
    const t = this.tracker;
    if (!i || !canvas || !t || !this.geometry || !this.range) return;
    const ctx = this.context(canvas);
    if (!ctx) return;
    paintGridOverlays(ctx, {
      geometry: this.geometry,
      view: t.view,
      range: this.range,
      decimals: this.decimals,
      series: this.series,
      bars: i.bars,
      deltas: i.deltas,
      tf: i.tf,
      zone: i.tz,
      look: i.look,
      indicators: i.indicators,
      overlays: this.overlays,
      pointer: this.drag?.kind === "pane" ? null : this.pointer,
      remote: this.remote(),
      pixelRatio: this.ratio,
      paneScales: this.paneScales,
    });
  }

  // -------------------------------------------------------------------------
  // View changes

  private setView(view: SlotView, vScale?: number): void {
    const t = this.tracker;
    if (!t) return;
    t.set(view, vScale);
    this.layoutAndPaint(true);
    this.scheduleReport();
  }

  private scheduleReport(): void {
    const t = this.tracker;
    if (!t?.settled || !this.inputs?.onViewChange) return;
    if (this.reportTimer !== null) this.deps.clearTimer(this.reportTimer);
    this.reportTimer = this.deps.setTimer(() => {
      this.reportTimer = null;
      const r = this.tracker?.takeReport();
      if (r !== undefined) this.inputs?.onViewChange?.(r);
    }, reportDelayMs);
  }

  /** The view's current slots and stretch (for tests and the zoom bar). */
  get view(): GridView | null {
    const t = this.tracker;
    return t ? { first: t.view.first, count: t.view.count, vScale: t.vScale } : null;
  }

  wheel(x: number, deltaY: number): void {
    const g = this.geometry;
    const t = this.tracker;
    if (!g || !t || deltaY === 0 || !t.settled) return;
    const factor = deltaY > 0 ? wheelZoomFactor : 1 / wheelZoomFactor;
    this.gestureStep();
    this.setView(zoomGridView(t.view, t.total, factor, (x - g.plotLeft) / plotW(g)));
  }

  zoomOut(): void {
    const t = this.tracker;
    if (t?.settled) this.setView(zoomGridView(t.view, t.total, barZoomFactor, 0.5));
  }

  zoomIn(): void {
    const t = this.tracker;
    if (t?.settled) this.setView(zoomGridView(t.view, t.total, 1 / barZoomFactor, 0.5));
  }

  resetView(): void {
    const t = this.tracker;
    if (t?.settled) this.setView(defaultGridView(t.total), 1);
  }

  /** Shows every slot (benchmarks and tests). */
  showAll(): void {
    const t = this.tracker;
    if (t?.settled) this.setView(allSlotsView(t.total));
  }

  private inPlot(x: number, y: number): boolean {
    const g = this.geometry;
    return !!g && x >= g.plotLeft && x <= g.plotRight && y >= g.plotTop && y <= g.plotBottom;
  }

  /** A press on the chart: starts a pan inside the plot; answers whether it did. */
  pressPlot(x: number, y: number): boolean {
    const g = this.geometry;
    const t = this.tracker;
    if (!g || !t || !this.inPlot(x, y)) return false;
    const layer = this.drawingLayer;
    if (layer) {
      layer.setScene(this.currentDrawingScene());
      const r = layer.press(x, y);
      if (r === "handled") return true;
      if (r === "none") return false;
    }
    this.drag = { kind: "pan", x, view: t.view, slotW: slotWidthOf(g, t.view) };
    return true;
  }

  pressStretch(y: number): void {
    const t = this.tracker;
    if (t) this.drag = { kind: "stretch", y, vScale: t.vScale };
  }

  resetStretch(): void {
    const t = this.tracker;
    if (t) this.setView(t.view, 1);
  }

  pressDivider(index: number, y: number): void {
    const g = this.geometry;
    if (!g || g.panes.length === 0) return;
    this.drag = {
      kind: "pane",
      index,
      y,
      start: { ids: g.panes.map((p) => p.id), fractions: g.panes.map((p) => p.height / g.area), area: g.area },
    };
    this.paintOverlays();
  }

  /** Pointer movement over the chart or while a drag is held. */
  move(x: number, y: number): void {
    const d = this.drag;
    const t = this.tracker;
    if (d && t) {
      if (d.kind === "pan") {
        this.pointer = { x, y };
        this.gestureStep();
        this.setView(panGridView(d.view, t.total, (d.x - x) / d.slotW));
        this.publish();
        return;
      }
      if (d.kind === "stretch") {
        this.gestureStep();
        this.setView(t.view, clampVScale(d.vScale * Math.exp((y - d.y) / stretchPx)));
        return;
      }
      const heights = dragPaneDivider(d.start, d.index, y - d.y);
      this.localPaneHeights = heights;
      this.layoutAndPaint(true);
      this.inputs?.onPaneHeights?.(heights);
      return;
    }
    // A drawing gesture or a click-by-click placement follows the pointer (the layer paints its own canvas).
    this.drawingLayer?.move(x, y);
    this.pointer = { x, y };
    this.paintOverlays();
    this.publish();
  }

  release(): void {
    const wasPane = this.drag?.kind === "pane";
    const wasView = this.drag !== null && !wasPane;
    if (!this.drag) this.drawingLayer?.release();
    this.drag = null;
    if (wasPane) this.paintOverlays();
    if (wasView) this.rest();
  }

  leave(): void {
    if (this.drag) return;
    this.pointer = null;
    this.paintOverlays();
    this.publish();
  }

  get dragging(): boolean {
    return this.drag !== null;
  }

  private publish(): void {
    const i = this.inputs;
    const g = this.geometry;
    const r = this.range;
    if (!i || i.syncGroup < 1 || i.syncGroup > 3 || !g || !r || this.series.count === 0) return;
    let price: Price | null = null;
    let frac: number | null = null;
    if (this.pointer) {
      const y = Math.min(g.plotBottom, Math.max(g.plotTop, this.pointer.y));
      price = yToPrice(r, g.plotTop, plotH(g))(y);
      frac = fractionInRange(price, r.rangeHi, r.rangeLo);
    }
    this.deps.bus.publishCrosshair({
      src: i.cellId,
      group: i.syncGroup,
      symbol: i.symbol,
      price,
      frac,
      at: asEpochMs(this.deps.now()),
    });
  }
}

/** Every input identical, callbacks aside (a component passes new closures on every render). */
function sameInputs(a: GridChartInputs, b: GridChartInputs): boolean {
  for (const key of Object.keys(b) as (keyof GridChartInputs)[]) {
    if (typeof b[key] === "function") continue;
    if (a[key] !== b[key]) return false;
  }
  return Object.keys(a).length === Object.keys(b).length;
}

/** The index of the first bar at or after the join time; -1 without one. */
function joinIndexOf(bars: readonly Bar[], joinTime: number | null | undefined): number {
  if (typeof joinTime !== "number" || !Number.isFinite(joinTime) || bars.length === 0) return -1;
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].time < joinTime) lo = mid + 1;
    else hi = mid;
  }
  return lo < bars.length ? lo : -1;
}
