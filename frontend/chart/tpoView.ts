// The TPO canvas's state apart from the page: the camera (fitted, kept through
// data updates, remembered per chart and dataset while the program runs), the
// camera commands, and the paint itself. The canvas component hands it a context
// and its inputs; everything here is plain data and a 2D context.

import type { Profile } from "../analytics/profile";
import {
  anchorAtCentre,
  axisScaleFor,
  cameraUpdateMode,
  fitAll,
  fitDay,
  fitRecent,
  layoutProfileGroups,
  plotMargins,
  reanchorCamera,
  type Anchor,
  type ProfileGroup,
  type ProfileLayout,
  type TpoCamera,
} from "./layout";
import { paintEqualWidthProfiles, type LevelLine, type PriceZone } from "./paint/equalWidth";
import { defaultChartFonts, type ChartFonts, type PaintContext } from "./paint/context";
import type { GapMark, IbExtensionView, VwapView } from "./paint/overlays";
import { paintProfiles, priceLabelChars, type PaintResult } from "./paint/paintProfiles";
import type { TextPainter } from "./paint/text";
import { pricePxOf, squeezeOf, type DisplayOptions } from "./style";
import { darkTheme, type ChartTheme } from "./themes";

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

/** The process-wide camera and anchor memories, keyed "<camKey>|<datasetKey>". */
export interface CameraMemory {
  readonly cameras: Map<string, TpoCamera>;
  readonly anchors: Map<string, Anchor>;
}

export const cameraMemory: CameraMemory = { cameras: new Map(), anchors: new Map() };

const clampScale = (s: number) => Math.min(60, Math.max(0.02, s));

export class TpoView {
  private camera: TpoCamera | null;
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

  constructor(
    private readonly text: TextPainter,
    private readonly camKey?: string,
    datasetKey?: string,
    initialCmd?: CameraCommand,
    private readonly memory: CameraMemory = cameraMemory,
  ) {
    this.lastDatasetKey = datasetKey;
    this.camera = this.recall(this.memory.cameras, datasetKey);
    this.anchor = this.recall(this.memory.anchors, datasetKey);
    // A command already current when the canvas appears is not carried out.
    this.lastCmd = initialCmd?.n;
  }

  private key(datasetKey: string | undefined): string | null {
    return this.camKey === undefined ? null : `${this.camKey}|${datasetKey ?? ""}`;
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

  /** Zoom about the plot centre for "in" and "out"; a refit for "reset" and "reset-all". */
  private command(cmd: CameraCommand, size: ViewSize, options: DisplayOptions, datasetKey: string | undefined): void {
    if (cmd.dir === "reset-all") this.fitAllNext = true;
    if (cmd.dir === "reset" || cmd.dir === "reset-all") {
      this.camera = null;
      return;
    }
    const cam = this.camera;
    if (cam === null) return;
    const m = plotMargins(options.dateAxis);
    const cx = (m.left + (size.width - m.axisW)) / 2;
    const cy = (m.top + (size.height - m.bottom)) / 2;
    const scale = clampScale(cmd.dir === "in" ? cam.scale * 1.25 : cam.scale / 1.25);
    this.setCamera(
      { scale, tx: cx - ((cx - cam.tx) / cam.scale) * scale, ty: cy - ((cy - cam.ty) / cam.scale) * scale },
      datasetKey,
    );
    this.autoFit = false;
  }

  /**
   * Paints the inputs onto a context whose transform already scales by the device
   * pixel ratio. Nothing is painted at size 0. Answers the paint's result (null
   * without groups or without a size).
   */
  paint(ctx: PaintContext, inputs: TpoViewInputs, size: ViewSize, nowMs: number): PaintResult | null {
    const { width, height, dpr } = size;
    if (!(width > 0) || !(height > 0)) return null;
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
      this.command(cmd, size, options, datasetKey);
    }

    const pricePx = pricePxOf(options);
    const margins = plotMargins(options.dateAxis);
    // A new squeeze or tick multiplier keeps the price at the plot's middle in place.
    if (this.camera !== null && this.lastPricePx !== null && pricePx !== this.lastPricePx) {
      const cam = this.camera;
      const middle = (margins.top + (height - margins.bottom)) / 2;
      const price = (cam.ty - middle) / (this.lastPricePx * cam.scale);
      this.setCamera({ ...cam, ty: middle + price * pricePx * cam.scale }, datasetKey);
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
    });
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
