// The grid's drawing record: one drawing of a chart cell, kept in the cell's
// `drawings` list of the grid layout (the list order is the painting order, the
// last on top), and the check every stored list passes through when a grid or a
// saved layout is read. The tool table here holds what a stored drawing is
// checked against (each tool's number of points and default style); painting and
// hit-testing live with the drawing tools themselves.
//
// Pure: no React, no DOM.

export type GridDrawingDash = "solid" | "dashed" | "dotted";

export interface GridDrawingStyle {
  readonly color: string;
  /** Stroke width, 0 < width <= 10. */
  readonly width: number;
  readonly dash: GridDrawingDash;
}

export interface GridDrawingPoint {
  /** A slot time of the chart, epoch milliseconds. */
  readonly time: number;
  readonly price: number;
}

export interface GridTable {
  /** 1..12; the first row is the header. */
  readonly rows: number;
  /** 1..8. */
  readonly cols: number;
  /** rows × cols texts, row by row. */
  readonly cells: readonly string[];
}

export interface GridDrawing {
  readonly id: string;
  readonly tool: string;
  readonly points: readonly GridDrawingPoint[];
  readonly style: GridDrawingStyle;
  readonly text?: string;
  /** A picture (tools "image" and "stickerbmp"): a base64 data URL of a PNG, JPEG, GIF or WebP. */
  readonly src?: string;
  readonly table?: GridTable;
  readonly hidden?: true;
  readonly locked?: true;
}

export type GridToolCategory = "lines" | "fib" | "shapes" | "forecast" | "patterns" | "text";

/** What a stored drawing of a tool is checked against. */
export interface GridToolSpec {
  readonly id: string;
  readonly category: GridToolCategory;
  readonly label: string;
  /** The number of points, or "variable" (2 to 2000). */
  readonly points: number | "variable";
  readonly defaultStyle: GridDrawingStyle;
}

export const variablePointsMin = 2;
export const variablePointsMax = 2000;
export const pictureSrcMaxChars = 2_000_000;
export const tableRowsMax = 12;
export const tableColsMax = 8;

const style = (color: string, width: number, dash: GridDrawingDash = "solid"): GridDrawingStyle =>
  Object.freeze({ color, width, dash });

const spec = (
  id: string,
  category: GridToolCategory,
  label: string,
  points: number | "variable",
  defaultStyle: GridDrawingStyle,
): GridToolSpec => Object.freeze({ id, category, label, points, defaultStyle });

const gold = style("#e8b04b", 1.5);
const cyan = style("#35c5d8", 1.5);
const violet = style("#c77dff", 1.5);

/** The 73 drawing tools in registry order. */
export const gridToolSpecs: readonly GridToolSpec[] = Object.freeze([
  spec("trendline", "lines", "Trendline", 2, gold),
  spec("ray", "lines", "Ray", 2, gold),
  spec("extended", "lines", "Extended line", 2, gold),
  spec("infoline", "lines", "Info line", 2, cyan),
  spec("trendangle", "lines", "Trend angle", 2, gold),
  spec("hline", "lines", "Horizontal line", 1, gold),
  spec("hray", "lines", "Horizontal ray", 1, gold),
  spec("vline", "lines", "Vertical line", 1, style("#8a97ab", 1, "dashed")),
  spec("crossline", "lines", "Crossline", 1, style("#8a97ab", 1, "dashed")),
  spec("pchannel", "lines", "Parallel channel", 3, gold),
  spec("dchannel", "lines", "Disjoint channel", 4, gold),
  spec("flatchannel", "lines", "Flat top/bottom", 3, gold),
  spec("pitchfork", "lines", "Pitchfork", 3, cyan),
  spec("schiff", "lines", "Schiff pitchfork", 3, cyan),
  spec("mschiff", "lines", "Modified Schiff pitchfork", 3, cyan),
  spec("inpitchfork", "lines", "Inside pitchfork", 3, gold),
  spec("fibretr", "fib", "Fib retracement", 2, style("#e8b04b", 1)),
  spec("fibext", "fib", "Trend-based fib extension", 3, style("#35c5d8", 1)),
  spec("fibchannel", "fib", "Fib channel", 3, style("#e8b04b", 1)),
  spec("regression", "lines", "Regression trend", 2, violet),
  spec("avwap", "forecast", "Anchored VWAP", 1, style("#3ecf8e", 1.6)),
  spec("frvp", "forecast", "Fixed range volume profile", 2, style("#35c5d8", 1)),
  spec("avp", "forecast", "Anchored volume profile", 1, style("#c77dff", 1)),
  spec("elliottImpulse", "patterns", "Elliott impulse (1-2-3-4-5)", 6, gold),
  spec("elliottCorrection", "patterns", "Elliott correction (A-B-C)", 4, gold),
  spec("abcd", "patterns", "ABCD pattern", 4, cyan),
  spec("xabcd", "patterns", "XABCD pattern", 5, cyan),
  spec("cypher", "patterns", "Cypher pattern", 5, violet),
  spec("threeDrives", "patterns", "Three drives (0-A-1-B-2-3)", 6, cyan),
  spec("trianglePattern", "patterns", "Triangle pattern", 4, gold),
  spec("elliottTriangle", "patterns", "Elliott triangle (A-B-C-D-E)", 6, gold),
  spec("elliottWxy", "patterns", "Elliott double combo (W-X-Y)", 4, gold),
  spec("elliottWxyxz", "patterns", "Elliott triple combo (W-X-Y-X-Z)", 6, gold),
  spec("headShoulders", "patterns", "Head & shoulders", 5, gold),
  spec("cyclic", "patterns", "Cyclic lines", 2, style("#8a97ab", 1)),
  spec("timecycles", "patterns", "Time cycles", 2, style("#35c5d8", 1, "dashed")),
  spec("sine", "patterns", "Sine line", 2, violet),
  spec("longpos", "forecast", "Long", 3, style("#d6deea", 1.5)),
  spec("shortpos", "forecast", "Short", 3, style("#d6deea", 1.5)),
  spec("positionForecast", "forecast", "Position forecast", 2, style("#d6deea", 1.5)),
  spec("sector", "forecast", "Sector", 3, violet),
  spec("phantombars", "forecast", "Phantom bars", 2, style("#8a97ab", 1)),
  spec("barpattern", "forecast", "Bar-pattern stamp", 3, style("#3ecf8e", 1)),
  spec("rectangle", "shapes", "Rectangle", 2, gold),
  spec("rrect", "shapes", "Rotated rectangle", 3, gold),
  spec("ellipse", "shapes", "Ellipse", 2, gold),
  spec("circle", "shapes", "Circle", 2, gold),
  spec("triangle", "shapes", "Triangle", 3, gold),
  spec("arc", "shapes", "Arc", 3, gold),
  spec("polyline", "shapes", "Polyline", "variable", gold),
  spec("path", "shapes", "Path", "variable", gold),
  spec("curve", "shapes", "Curve", 3, gold),
  spec("brush", "shapes", "Brush", "variable", style("#35c5d8", 2)),
  spec("highlighter", "shapes", "Highlighter", "variable", style("#e8b04b", 2)),
  spec("hband", "shapes", "Price zone", 2, style("#35c5d8", 1)),
  spec("vband", "shapes", "Date zone", 2, style("#c77dff", 1)),
  spec("measure", "forecast", "Date & price range", 2, style("#3ecf8e", 1)),
  spec("priceRange", "forecast", "Price range", 2, style("#3ecf8e", 1)),
  spec("dateRange", "forecast", "Date range", 2, style("#8a97ab", 1)),
  spec("pricelabel", "text", "Price label", 1, style("#35c5d8", 1)),
  spec("pricenote", "text", "Price note", 1, style("#e8b04b", 1)),
  spec("comment", "text", "Comment", 1, style("#c77dff", 1)),
  spec("callout", "text", "Callout", 1, style("#3ecf8e", 1)),
  spec("signpost", "text", "Signpost", 1, style("#e8b04b", 1)),
  spec("pin", "text", "Pin", 1, style("#f0556f", 1)),
  spec("flagmark", "text", "Flag mark", 1, style("#3ecf8e", 1)),
  spec("emoji", "text", "Emoji", 1, style("#d6deea", 1)),
  spec("icon", "text", "Icon", 1, style("#e8b04b", 1)),
  spec("text", "text", "Text", 1, style("#d6deea", 1)),
  spec("note", "text", "Note", 1, style("#e8b04b", 1)),
  spec("image", "text", "Image", 2, style("#8a97ab", 1)),
  spec("stickerbmp", "text", "Sticker", 1, style("#8a97ab", 1)),
  spec("table", "text", "Table", 1, style("#8a97ab", 1)),
]);

const specById = new Map(gridToolSpecs.map((s) => [s.id, s]));

/** The tool of an id, or undefined for an unknown id. */
export function gridToolSpec(id: unknown): GridToolSpec | undefined {
  return typeof id === "string" ? specById.get(id) : undefined;
}

let drawingCounter = 0;

/** "dr", the epoch milliseconds in base 36 and a per-page counter (from 1) in base 36. */
export function gridDrawingId(nowMs: number = Date.now()): string {
  drawingCounter += 1;
  return `dr${Math.floor(nowMs).toString(36)}${drawingCounter.toString(36)}`;
}

/** A 3 × 3 table with empty cells. */
export function newGridTable(): GridTable {
  return { rows: 3, cols: 3, cells: Array.from({ length: 9 }, () => "") };
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isInt = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === "number" && Number.isInteger(v) && v >= lo && v <= hi;

/** A stored table made whole: integer rows 1..12 and cols 1..8, cells padded or cut, texts only; else null. */
export function normalizeGridTable(stored: unknown): GridTable | null {
  if (!isRecord(stored) || !isInt(stored.rows, 1, tableRowsMax) || !isInt(stored.cols, 1, tableColsMax)) return null;
  const n = stored.rows * stored.cols;
  const given = Array.isArray(stored.cells) ? stored.cells : [];
  const cells = Array.from({ length: n }, (_, i) => (typeof given[i] === "string" ? (given[i] as string) : ""));
  return { rows: stored.rows, cols: stored.cols, cells };
}

// A picture must be an inline image the chart can paint and nothing more: a
// base64 data URL of one of four raster formats. Anything else (a remote address,
// a script address, an HTML or SVG document, which can carry script) is dropped,
// as layouts also arrive by settings import from files of unknown origin.
const pictureSrc = /^data:image\/(?:png|jpeg|gif|webp);base64,[A-Za-z0-9+/]*={0,2}$/;

/** True for a picture a drawing may keep. */
export function isSafePictureSrc(src: unknown): src is string {
  return (
    typeof src === "string" &&
    src.length <= pictureSrcMaxChars &&
    src.length > "data:image/png;base64,".length &&
    pictureSrc.test(src)
  );
}

const dashes: ReadonlySet<string> = new Set(["solid", "dashed", "dotted"]);

function normalizeStyle(stored: unknown, fallback: GridDrawingStyle): GridDrawingStyle {
  const s = isRecord(stored) ? stored : {};
  const width = s.width;
  return {
    color: typeof s.color === "string" ? s.color : fallback.color,
    width: typeof width === "number" && Number.isFinite(width) && width > 0 && width <= 10 ? width : fallback.width,
    dash: typeof s.dash === "string" && dashes.has(s.dash) ? (s.dash as GridDrawingDash) : fallback.dash,
  };
}

function normalizePoints(stored: unknown, spec: GridToolSpec): GridDrawingPoint[] | null {
  if (!Array.isArray(stored)) return null;
  const n = stored.length;
  const fits = spec.points === "variable" ? n >= variablePointsMin && n <= variablePointsMax : n === spec.points;
  if (!fits) return null;
  const out: GridDrawingPoint[] = [];
  for (const p of stored) {
    if (!isRecord(p)) return null;
    const { time, price } = p;
    if (typeof time !== "number" || !Number.isFinite(time) || typeof price !== "number" || !Number.isFinite(price))
      return null;
    out.push({ time, price });
  }
  return out;
}

/** A stored drawing list made safe: bad entries dropped, the kept ones rebuilt field by field. */
export function normalizeGridDrawings(stored: unknown, nowMs: number = Date.now()): GridDrawing[] {
  if (!Array.isArray(stored)) return [];
  const out: GridDrawing[] = [];
  for (const item of stored) {
    if (!isRecord(item)) continue;
    const spec = gridToolSpec(item.tool);
    if (spec === undefined) continue;
    const points = normalizePoints(item.points, spec);
    if (points === null) continue;
    const d: {
      -readonly [K in keyof GridDrawing]: GridDrawing[K];
    } = {
      id: typeof item.id === "string" && item.id !== "" ? item.id : gridDrawingId(nowMs),
      tool: spec.id,
      points,
      style: normalizeStyle(item.style, spec.defaultStyle),
    };
    if (typeof item.text === "string") d.text = item.text;
    if (isSafePictureSrc(item.src)) d.src = item.src;
    if (spec.id === "table") d.table = normalizeGridTable(item.table) ?? newGridTable();
    if (item.hidden === true) d.hidden = true;
    if (item.locked === true) d.locked = true;
    out.push(d);
  }
  return out;
}
