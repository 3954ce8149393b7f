// The drawing rail's flyouts: the tool categories, their groups and tools as the
// flyouts name them (the object tree names a drawing by its tool's own label).
//
// Pure: no React, no DOM.

export interface PaletteTool {
  /** The tool id; null for an entry that has no tool yet (shown disabled, "soon"). */
  readonly id: string | null;
  readonly label: string;
  /** A letter shown at the right of the item (no key is bound to it). */
  readonly kbd?: string;
}

export interface PaletteGroup {
  readonly header: string;
  readonly tools: readonly PaletteTool[];
}

export interface PaletteCategory {
  readonly key: string;
  readonly label: string;
  readonly hint: string;
  readonly groups: readonly PaletteGroup[];
}

const t = (id: string | null, label: string, kbd?: string): PaletteTool => (kbd ? { id, label, kbd } : { id, label });

export const gridToolPalette: readonly PaletteCategory[] = [
  {
    key: "lines",
    label: "Lines",
    hint: "Trendlines, rays, channels, pitchforks",
    groups: [
      {
        header: "Lines",
        tools: [
          t("trendline", "Trendline", "T"),
          t("ray", "Ray"),
          t("infoline", "Info line"),
          t("extended", "Extended line"),
          t("trendangle", "Trend angle"),
          t("hline", "Horizontal line", "H"),
          t("hray", "Horizontal ray"),
          t("vline", "Vertical line", "V"),
          t("crossline", "Crossline"),
        ],
      },
      {
        header: "Channels",
        tools: [
          t("pchannel", "Parallel channel"),
          t("regression", "Regression trend"),
          t("flatchannel", "Flat top/bottom"),
          t("dchannel", "Disjoint channel"),
        ],
      },
      {
        header: "Pitchforks",
        tools: [
          t("pitchfork", "Pitchfork"),
          t("schiff", "Schiff pitchfork"),
          t("mschiff", "Modified Schiff pitchfork"),
          t("inpitchfork", "Inside pitchfork"),
        ],
      },
    ],
  },
  {
    key: "fib",
    label: "Fibonacci",
    hint: "Retracements, extensions",
    groups: [
      {
        header: "Fibonacci",
        tools: [
          t("fibretr", "Fib retracement", "F"),
          t("fibext", "Trend-based fib extension"),
          t("fibchannel", "Fib channel"),
        ],
      },
    ],
  },
  {
    key: "patterns",
    label: "Patterns",
    hint: "Harmonics, Elliott waves, cycles",
    groups: [
      {
        header: "Patterns",
        tools: [
          t("xabcd", "XABCD pattern"),
          t("cypher", "Cypher pattern"),
          t("headShoulders", "Head and shoulders"),
          t("abcd", "ABCD pattern"),
          t("trianglePattern", "Triangle pattern"),
          t("threeDrives", "Three drives pattern"),
        ],
      },
      {
        header: "Elliott waves",
        tools: [
          t("elliottImpulse", "Impulse (1-2-3-4-5)"),
          t("elliottCorrection", "Correction (A-B-C)"),
          t("elliottTriangle", "Triangle (A-B-C-D-E)"),
          t("elliottWxy", "Double combo (W-X-Y)"),
          t("elliottWxyxz", "Triple combo (W-X-Y-X-Z)"),
        ],
      },
      {
        header: "Cycles",
        tools: [t("cyclic", "Cyclic lines"), t("timecycles", "Time cycles"), t("sine", "Sine line")],
      },
    ],
  },
  {
    key: "forecast",
    label: "Forecast",
    hint: "Positions, ranges, volume profiles",
    groups: [
      {
        header: "Projection",
        tools: [
          t("longpos", "Long position"),
          t("shortpos", "Short position"),
          t("positionForecast", "Position forecast"),
          t("barpattern", "Bar-pattern stamp"),
          t("phantombars", "Phantom bars"),
          t("sector", "Sector"),
        ],
      },
      {
        header: "Volume-based",
        tools: [
          t("avwap", "Anchored VWAP"),
          t("frvp", "Fixed range volume profile"),
          t("avp", "Anchored volume profile"),
        ],
      },
      {
        header: "Measure",
        tools: [t("priceRange", "Price range"), t("dateRange", "Date range"), t("measure", "Date & price range")],
      },
    ],
  },
  {
    key: "text",
    label: "Text",
    hint: "Text, notes, callouts, content",
    groups: [
      {
        header: "Text & notes",
        tools: [
          t("text", "Text"),
          t("note", "Note"),
          t("pricenote", "Price note"),
          t("pin", "Pin"),
          t("table", "Table"),
          t("callout", "Callout"),
          t("comment", "Comment"),
          t("pricelabel", "Price label"),
          t("signpost", "Signpost"),
          t("flagmark", "Flag mark"),
        ],
      },
      {
        header: "Content",
        tools: [t("image", "Image"), t(null, "Social post"), t(null, "Published idea")],
      },
    ],
  },
  {
    key: "shapes",
    label: "Shapes",
    hint: "Rectangles, ellipses, bands",
    groups: [
      {
        header: "Shapes",
        tools: [
          t("rectangle", "Rectangle"),
          t("rrect", "Rotated rectangle"),
          t("ellipse", "Ellipse"),
          t("circle", "Circle"),
          t("triangle", "Triangle"),
          t("arc", "Arc"),
          t("curve", "Curve"),
          t("polyline", "Polyline"),
          t("path", "Path"),
        ],
      },
      { header: "Bands", tools: [t("hband", "Price zone"), t("vband", "Date zone")] },
      { header: "Brush", tools: [t("brush", "Brush"), t("highlighter", "Highlighter")] },
    ],
  },
  {
    key: "stickers",
    label: "Stickers",
    hint: "Emoji, stickers, icons",
    groups: [{ header: "Stickers", tools: [t("emoji", "Emoji"), t("stickerbmp", "Sticker"), t("icon", "Icon")] }],
  },
];

/** The "lines" category is shown active while one of its first group's tools is chosen. */
export const lineCategoryTools: ReadonlySet<string> = new Set([
  "trendline",
  "ray",
  "extended",
  "infoline",
  "trendangle",
  "hline",
  "hray",
  "vline",
  "crossline",
]);

export type MagnetMode = "off" | "weak" | "strong";

export const nextMagnet = (m: MagnetMode): MagnetMode => (m === "off" ? "weak" : m === "weak" ? "strong" : "off");

export const magnetTitle = (m: MagnetMode) =>
  m === "off"
    ? "Magnet: off"
    : m === "weak"
      ? "Magnet: weak (snaps near a bar)"
      : "Magnet: strong (always snaps to OHLC)";

/**
 * Whether the rail stands its two groups side by side: only with a footer, and
 * only once both heights are known, when the tools, a 10 px gap and the footer
 * do not fit the rail's inner height.
 */
export function railWraps(topHeight: number, footerHeight: number, innerHeight: number, hasFooter: boolean): boolean {
  if (!hasFooter || innerHeight <= 0 || footerHeight <= 0) return false;
  return topHeight + 10 + footerHeight > innerHeight;
}
