// The TPO canvas's state apart from the page: the camera (fitted, kept through
// data updates, remembered per chart and dataset while the program runs), the
// camera commands and gestures, auto-centre, and the paint itself. The canvas
// component hands it a context, its inputs and the pointer's gestures;
// everything here is plain data and a 2D context.

import type { LevelLine } from "../analytics/levelLines";
import type { Profile } from "../analytics/profile";
import { keepMiddlePrice, panCamera, wheelFactor, zoomAbout, zoomCommandCamera } from "./camera";
import {
  anchorAtCentre,
  autoCenterShift,
  axisScaleFor,
  cameraUpdateMode,
  fitAll,
  fitDay,
  fitRecent,
  layoutProfileGroups,
  plotMargins,
  reanchorCamera,
  rightAnchorTx,
  type Anchor,
  type ProfileGroup,
  type ProfileLayout,
  type TpoCamera,
} from "./layout";
import { priceLabelChars } from "./paint/axes";
import { paintEqualWidthProfiles } from "./paint/equalWidth";
import { defaultChartFonts, type ChartFonts, type PaintContext } from "./paint/context";
import type {
  BalanceArea,
  BalanceStyle,
  CumulativeProfileView,
  CvdView,
  GapMark,
  IbExtensionView,
  LiveTail,
  PriceZone,
  ReferenceRay,
  RollMark,
  VwapView,
} from "./paint/overlays";
import { paintProfiles, type PaintResult } from "./paint/paintProfiles";
import type { TextPainter } from "./paint/text";
import type { ColumnLayerCache } from "./paint/columnLayers";
import { pricePxOf, squeezeOf, type DisplayOptions } from "./style";
import { darkTheme, type ChartTheme } from "./themes";
import type { TpoDrawing } from "./tpoDrawing";

export type CameraCommandDir = "reset" | "reset-all" | "in" | "out";

/** A fit or zoom command; handled once per new `n`. */
export interface CameraCommand {
  readonly n: number;
  readonly dir: CameraCommandDir;
}

export interface TpoViewInputs {
  readonly groups?: readonly ProfileGroup[];
  readonly profiles?: readonly Profile[];
  readonly composite?: Profile;
  readonly options: DisplayOptions;
  readonly theme?: ChartTheme;
  readonly datasetKey?: string;
  /** While set (M/D/YY), the camera frames that day; when cleared the earlier camera returns. */
  readonly frameDay?: string;
  readonly camCmd?: CameraCommand;
  readonly currentPrice?: number;
  readonly vwapView?: VwapView;
  readonly gaps?: readonly GapMark[];
  readonly ibCone?: IbExtensionView;
  readonly references?: readonly LevelLine[];
  readonly zones?: readonly PriceZone[];
  readonly virginRays?: readonly ReferenceRay[];
  readonly weakRays?: readonly ReferenceRay[];
  readonly cumulative?: CumulativeProfileView;
  readonly cumulative2?: CumulativeProfileView;
  readonly liveTail?: LiveTail;
  readonly cvdView?: CvdView;
  readonly rollMarks?: readonly RollMark[];
  readonly balanceOverlay?: readonly BalanceArea[];
  readonly balanceStyle?: BalanceStyle;
  readonly showLegend?: boolean;
  /** The visible level drawings (tool "hline"). */
  readonly levelDrawings?: readonly TpoDrawing[];
  /** A level drawing being dragged: painted at this price instead of its own. */
  readonly levelPreview?: { readonly id: string; readonly price: number };
  /** Follow the live price: ty parks it at the bias, tx keeps the layout's end the right share from the axis. */
  readonly autoCenter?: boolean;
  readonly autoCenterBias?: number;
  readonly autoCenterRightPct?: number;
  readonly viewMin?: number;
  readonly viewMax?: number;
  readonly fonts?: ChartFonts;
}

export interface ViewSize {
  /** CSS pixels, whole numbers. */
  readonly width: number;
  readonly height: number;
  readonly dpr: number;
}

/** The process-wide camera and anchor memories, keyed by `cameraMemoryKey`. */
export interface CameraMemory {
  readonly cameras: Map<string, TpoCamera>;
  readonly anchors: Map<string, Anchor>;
}

export const cameraMemory: CameraMemory = { cameras: new Map(), anchors: new Map() };

/**
 * "<camKey>|<chart label>|<datasetKey>": which chart of the window, which chart
 * (tab) it is and which dataset. The chart's label keeps two tabs of one window
 * on the same dataset from overwriting each other's camera. Null without a camKey
 * (nothing is remembered).
 */
export function cameraMemoryKey(
  camKey: string | undefined,
  chartLabel: string | undefined,
  datasetKey: string | undefined,
): string | null {
  return camKey === undefined ? null : `${camKey}|${chartLabel ?? ""}|${datasetKey ?? ""}`;
}

export interface TpoViewOptions {
  /** "multi" or "composite": which chart of the window this is. */
  readonly camKey?: string;
  /** The chart's (tab's) label. */
  readonly chartLabel?: string;
  readonly datasetKey?: string;
  /** The command current when the canvas appeared: it is not carried out. */
  readonly initialCmd?: CameraCommand;
  readonly memory?: CameraMemory;
  /** Cached layers of the columns (the canvas's own); without them every frame paints every column. */
  readonly layers?: ColumnLayerCache;
}

/** The band of the plot height within which auto-centre leaves the price where it is. */
const AUTO_CENTER_BAND = 1 / 6;

export class TpoView {
  private camera: TpoCamera | null;
  /** The device pixel ratio of the last paint, and what pans left below one device pixel (device px). */
  private panDpr = 1;
  private panCarry = { x: 0, y: 0 };
  private anchor: Anchor | null;
  /** The camera is still an automatic fit (follows the data). */
  private autoFit = false;
  private fitAllNext = false;
  private lastGroups: readonly ProfileGroup[] | null = null;
  private lastDatasetKey: string | undefined;
  private lastCmd: number | undefined;
  private lastPricePx: number | null = null;
  /** The day being framed, the one still to be framed, and the camera from before framing. */
  private framedDay: string | undefined;
  private pendingDay: string | undefined;
  private beforeFrame: TpoCamera | null = null;
  /** What auto-centre last followed; a change of any of it recomputes the camera. */
  private lastFollow: readonly unknown[] | null = null;
  private readonly camKey: string | undefined;
  private readonly chartLabel: string | undefined;
  private readonly memory: CameraMemory;
  private readonly layers: ColumnLayerCache | undefined;

  constructor(
    private readonly text: TextPainter,
    options: TpoViewOptions = {},
  ) {
    this.camKey = options.camKey;
    this.chartLabel = options.chartLabel;
    this.memory = options.memory ?? cameraMemory;
    this.layers = options.layers;
    const datasetKey = options.datasetKey;
    this.lastDatasetKey = datasetKey;
    this.camera = this.recall(this.memory.cameras, datasetKey);
    this.anchor = this.recall(this.memory.anchors, datasetKey);
    // A command already current when the canvas appears is not carried out.
    this.lastCmd = options.initialCmd?.n;
  }

  private key(datasetKey: string | undefined): string | null {
    return cameraMemoryKey(this.camKey, this.chartLabel, datasetKey);
  }

  private recall<T>(map: Map<string, T>, datasetKey: string | undefined): T | null {
    const k = this.key(datasetKey);
    return k === null ? null : (map.get(k) ?? null);
  }

  private setCamera(camera: TpoCamera | null, datasetKey: string | undefined): void {
    this.camera = camera;
    const k = this.key(datasetKey);
    if (k !== null && camera !== null) this.memory.cameras.set(k, camera);
  }

  /** The current camera (none until the first paint with groups). */
  get currentCamera(): TpoCamera | null {
    return this.camera;
  }

  get isAutoFit(): boolean {
    return this.autoFit;
  }

  /** Whether the last paint had day groups: the gestures move the camera only then. */
  private get hasGroups(): boolean {
    return this.lastGroups !== null && this.lastGroups.length > 0;
  }

  /** A user change of the camera: remembered, and no longer an automatic fit. */
  private userCamera(camera: TpoCamera): void {
    this.setCamera(camera, this.lastDatasetKey);
    this.autoFit = false;
  }

  /** Zoom about the plot centre for "in" and "out"; a refit for "reset" and "reset-all". */
  private command(cmd: CameraCommand, size: ViewSize, options: DisplayOptions): void {
    if (cmd.dir === "reset-all") this.fitAllNext = true;
    if (cmd.dir === "reset" || cmd.dir === "reset-all") {
      this.camera = null;
      return;
    }
    const cam = this.camera;
    if (cam === null) return;
    this.userCamera(zoomCommandCamera(cam, cmd.dir, size.width, size.height, plotMargins(options.dateAxis)));
  }

  /** The wheel: zooms about the pointer (px, py within the canvas) by a delta in pixels. False when nothing moved. */
  wheel(px: number, py: number, deltaPx: number): boolean {
    const cam = this.camera;
    if (cam === null || !this.hasGroups) return false;
    const next = zoomAbout(cam, px, py, wheelFactor(deltaPx));
    if (next.scale === cam.scale && next.tx === cam.tx && next.ty === cam.ty) return false;
    this.userCamera(next);
    return true;
  }

  /** A drag step: the camera moves with the pointer. */
  pan(dx: number, dy: number): boolean {
    const cam = this.camera;
    if (cam === null || !this.hasGroups || (dx === 0 && dy === 0)) return false;
    // The camera moves by whole device pixels and keeps the rest for the next move:
    // the columns' layers then land on the canvas's pixel grid and are copied
    // rather than painted again (a pointer may move by fractions of a pixel).
    const d = this.panDpr;
    const wx = dx * d + this.panCarry.x;
    const wy = dy * d + this.panCarry.y;
    const rx = Math.round(wx);
    const ry = Math.round(wy);
    this.panCarry = { x: wx - rx, y: wy - ry };
    if (rx === 0 && ry === 0) return false;
    this.userCamera(panCamera(cam, rx / d, ry / d));
    return true;
  }

  /** Double click: the next paint fits again (everything when `all`) and follows the data as a fit does. */
  refit(all: boolean): boolean {
    if (!this.hasGroups) return false;
    this.fitAllNext = all;
    this.camera = null;
    return true;
  }

  /**
   * Paints the inputs onto a context whose transform already scales by the device
   * pixel ratio. Nothing is painted at size 0. Answers the paint's result (null
   * without groups or without a size).
   */
  paint(ctx: PaintContext, inputs: TpoViewInputs, size: ViewSize, nowMs: number): PaintResult | null {
    const { width, height, dpr } = size;
    if (!(width > 0) || !(height > 0)) return null;
    if (dpr > 0 && dpr !== this.panDpr) {
      this.panDpr = dpr;
      this.panCarry = { x: 0, y: 0 };
    }
    const options = inputs.options;
    const theme = inputs.theme ?? darkTheme;
    const fonts = inputs.fonts ?? defaultChartFonts;
    const groups = inputs.groups;
    const datasetKey = inputs.datasetKey;

    if (datasetKey !== undefined && datasetKey !== this.lastDatasetKey) {
      this.camera = null;
      this.anchor = null;
    }

    if (groups === undefined || groups.length === 0) {
      this.lastDatasetKey = datasetKey;
      paintEqualWidthProfiles({
        ctx,
        profiles: inputs.profiles ?? [],
        composite: inputs.composite,
        options,
        width,
        height,
        theme,
        fonts,
        levelLines: inputs.references,
        zones: inputs.zones,
        viewMin: inputs.viewMin,
        viewMax: inputs.viewMax,
      });
      return null;
    }

    this.followFrameDay(inputs.frameDay, datasetKey);

    const cmd = inputs.camCmd;
    if (cmd !== undefined && cmd.n !== this.lastCmd) {
      this.lastCmd = cmd.n;
      this.command(cmd, size, options);
    }

    const pricePx = pricePxOf(options);
    const margins = plotMargins(options.dateAxis);
    // A new squeeze or tick multiplier keeps the price at the plot's middle in place.
    if (this.camera !== null && this.lastPricePx !== null && pricePx !== this.lastPricePx) {
      const middle = (margins.top + (height - margins.bottom)) / 2;
      this.setCamera(keepMiddlePrice(this.camera, this.lastPricePx, pricePx, middle), datasetKey);
    }
    this.lastPricePx = pricePx;

    const layout = layoutProfileGroups(groups, options);
    if (
      this.camera !== null &&
      groups !== this.lastGroups &&
      datasetKey === this.lastDatasetKey &&
      this.pendingDay === undefined
    ) {
      const mode = cameraUpdateMode(this.autoFit, this.anchor !== null);
      if (mode === "refit") this.camera = null;
      else if (mode === "reanchor") this.setCamera(reanchorCamera(this.camera, layout, this.anchor!), datasetKey);
    }
    if (this.camera === null) this.fit(layout, size, pricePx, options, datasetKey);
    this.follow(inputs, layout, size, pricePx, options, datasetKey);

    const camera = this.camera!;
    this.anchor = anchorAtCentre(layout, camera, width);
    this.lastGroups = groups;
    this.lastDatasetKey = datasetKey;
    const k = this.key(datasetKey);
    if (k !== null && this.anchor !== null) this.memory.anchors.set(k, this.anchor);

    return paintProfiles({
      ctx,
      groups,
      options,
      width,
      height,
      dpr,
      theme,
      camera,
      pricePx,
      v: squeezeOf(options),
      text: this.text,
      fonts,
      nowMs,
      currentPrice: inputs.currentPrice,
      vwapView: inputs.vwapView,
      gaps: inputs.gaps,
      ibCone: inputs.ibCone,
      levelLines: inputs.references,
      zones: inputs.zones,
      virginRays: inputs.virginRays,
      weakRays: inputs.weakRays,
      cumulative: inputs.cumulative,
      cumulative2: inputs.cumulative2,
      liveTail: inputs.liveTail,
      balanceOverlay: inputs.balanceOverlay,
      balanceStyle: inputs.balanceStyle,
      showLegend: inputs.showLegend,
      levelDrawings: withPreview(inputs.levelDrawings, inputs.levelPreview),
      rollMarks: inputs.rollMarks,
      cvdView: inputs.cvdView,
      layers: this.layers,
    });
  }

  /**
   * Whether the last paint showed every column at its own zoom. After a wheel
   * gesture the columns are painted again at the new zoom a few per frame: the
   * canvas paints once more while this is false.
   */
  get settled(): boolean {
    return this.layers?.settled ?? true;
  }

  /**
   * A wheel gesture starts (true) or rests (false). While it runs the columns'
   * layers of the zoom before are copied scaled, so no frame waits on the
   * letters; when it rests they are painted again at the new zoom.
   */
  setZooming(on: boolean): void {
    this.layers?.setZooming(on);
  }

  /** Forgets the columns' layers (the fonts changed under them). */
  dropLayers(): void {
    this.layers?.clear();
  }

  /**
   * Auto-centre: on every change of the price, the groups, the size, pricePx, the
   * bias or the right share, ty parks the price at the bias (unless it lies within
   * a sixth of the plot of it) and tx keeps the layout's end the right share of the
   * plot from the axis (a move under half a pixel is not made). The fit state stays.
   */
  private follow(
    inputs: TpoViewInputs,
    layout: ProfileLayout,
    size: ViewSize,
    pricePx: number,
    options: DisplayOptions,
    datasetKey: string | undefined,
  ): void {
    const price = inputs.currentPrice;
    const cam = this.camera;
    if (inputs.autoCenter !== true || price === undefined || cam === null) {
      this.lastFollow = null;
      return;
    }
    const bias = inputs.autoCenterBias ?? 0.5;
    const rightPct = inputs.autoCenterRightPct ?? 0.12;
    const now = [price, inputs.groups, size.width, size.height, pricePx, bias, rightPct];
    const last = this.lastFollow;
    if (last !== null && last.every((v, i) => v === now[i])) return;
    this.lastFollow = now;
    const m = plotMargins(options.dateAxis);
    const top = m.top;
    const bottom = size.height - m.bottom;
    const ty = autoCenterShift({ price, pricePx, camera: cam, top, bottom, bias, band: AUTO_CENTER_BAND }) ?? cam.ty;
    const axis = axisScaleFor(
      cam.scale,
      priceLabelChars(layout.priceMax, layout.cols[0]?.profile.config.pricePrecision),
      m.axisW,
      options.priceAxisScale,
    );
    const tx = rightAnchorTx(m.left, size.width - axis.width, rightPct, layout.totalW, cam.scale);
    const next = { scale: cam.scale, tx: Math.abs(tx - cam.tx) < 0.5 ? cam.tx : tx, ty };
    if (next.tx !== cam.tx || next.ty !== cam.ty) this.setCamera(next, datasetKey);
  }

  /** Framing a day saves the camera once and refits on the day; clearing it brings the camera back. */
  private followFrameDay(day: string | undefined, datasetKey: string | undefined): void {
    if (day === this.framedDay) return;
    if (day !== undefined) {
      if (this.framedDay === undefined) this.beforeFrame = this.camera;
      this.framedDay = day;
      this.pendingDay = day;
      this.camera = null;
      return;
    }
    this.framedDay = undefined;
    this.pendingDay = undefined;
    const saved = this.beforeFrame;
    this.beforeFrame = null;
    this.setCamera(saved, datasetKey);
    this.autoFit = false;
  }

  private fit(
    layout: ProfileLayout,
    size: ViewSize,
    pricePx: number,
    options: DisplayOptions,
    datasetKey: string | undefined,
  ): void {
    const base = plotMargins(options.dateAxis);
    const day = this.pendingDay;
    const fitWith = (axisW: number) => {
      const input = { layout, width: size.width, height: size.height, pricePx, margins: { ...base, axisW } };
      return day !== undefined ? fitDay(input, day) : this.fitAllNext ? fitAll(input) : fitRecent(input);
    };
    let camera = fitWith(base.axisW);
    const precision = layout.cols[0]?.profile.config.pricePrecision;
    const axis = axisScaleFor(
      camera.scale,
      priceLabelChars(layout.priceMax, precision),
      base.axisW,
      options.priceAxisScale,
    );
    // The axis widens with the zoom: fit once more when the fitted scale needs a wider one.
    if (axis.width > base.axisW) camera = fitWith(axis.width);
    this.fitAllNext = false;
    this.pendingDay = undefined;
    // A framed day is the user's view, not a fit that follows the data.
    this.autoFit = day === undefined;
    this.setCamera(camera, datasetKey);
  }
}

/** The level drawings with the dragged one at its preview price. */
function withPreview(
  drawings: readonly TpoDrawing[] | undefined,
  preview: { readonly id: string; readonly price: number } | undefined,
): readonly TpoDrawing[] | undefined {
  if (drawings === undefined || preview === undefined) return drawings;
  return drawings.map((d) =>
    d.id === preview.id && d.points.length > 0
      ? { ...d, points: [{ ...d.points[0], price: preview.price }, ...d.points.slice(1)] }
      : d,
  );
}
