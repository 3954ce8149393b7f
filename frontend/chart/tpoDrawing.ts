// The record of one drawing on the TPO chart, as stored per contract root: level
// lines (tool "hline", painted by the canvas) and every other drawing (shown by the
// drawing layer over the canvas), with the one reader every stored or imported
// list goes through.

import { isDrawingTool, toolPointCount, tpoToolColor } from "./drawTools";

/** How a point follows its day column when the layout changes. */
export interface SessionPin {
  readonly date: string;
  readonly ddx: number;
  readonly setId?: string;
  readonly dx?: number;
}

export interface TpoDrawingPoint {
  /** World x of the TPO canvas (0 for level drawings, which have no x). */
  readonly xf: number;
  readonly price: number;
  readonly pin?: SessionPin;
}

export interface TpoDrawing {
  readonly id: string;
  readonly tool: string;
  readonly points: readonly TpoDrawingPoint[];
  /** "#rrggbb" stroke colour. */
  readonly color: string;
  readonly width?: number;
  readonly dash?: boolean;
  readonly fillColor?: string;
  readonly fillOpacity?: number;
  readonly text?: string;
  readonly fontSize?: number;
  readonly labelSide?: "left" | "right";
  readonly labelPlace?: "above" | "below";
  readonly labelStats?: boolean;
  readonly labelPrice?: boolean;
  readonly hidden?: boolean;
  readonly locked?: boolean;
}

/** Which of a root's two stored lists: level lines ("draw:") or the chart's drawings ("cdraw:"). */
export type DrawingListKind = "level" | "chart";

/** The effective label placement of a drawing: its own, else left for level lines and boxes, right otherwise; above. */
export function labelPlacement(d: Pick<TpoDrawing, "tool" | "labelSide" | "labelPlace">): {
  side: "left" | "right";
  place: "above" | "below";
} {
  const side = d.labelSide ?? (d.tool === "hline" || d.tool === "rect" ? "left" : "right");
  return { side, place: d.labelPlace ?? "above" };
}

function drawingId(prefix: string, nowMs: number, random: () => number): string {
  return `${prefix}${nowMs}:${Math.round(random() * 10000)}`;
}

/** A new chart drawing's id: "cd:<epoch ms>:<0..10000>". */
export function chartDrawingId(nowMs: number = Date.now(), random: () => number = Math.random): string {
  return drawingId("cd:", nowMs, random);
}

/** A new level drawing's id: "d:<epoch ms>:<0..10000>". */
export function levelDrawingId(nowMs: number = Date.now(), random: () => number = Math.random): string {
  return drawingId("d:", nowMs, random);
}

// ---- reading stored and imported lists

export interface NormalizedDrawings {
  readonly drawings: TpoDrawing[];
  /** Records left out: not a record, no text id, an unknown tool, bad points, or a repeated id. */
  readonly dropped: number;
}

type Loose = Record<string, unknown>;

const isRecord = (v: unknown): v is Loose => v !== null && typeof v === "object" && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// "#rgb", "#rrggbb", "#rrggbbaa" and rgb()/rgba() texts: what the colour controls and
// older versions wrote. Anything else would be painted as nothing.
const COLOR =
  /^(#[0-9a-f]{3}|#[0-9a-f]{6}|#[0-9a-f]{8}|rgba?\(\s*[\d.]+%?\s*,\s*[\d.]+%?\s*,\s*[\d.]+%?\s*(,\s*[\d.]+%?\s*)?\))$/i;

export function isDrawingColor(v: unknown): v is string {
  return typeof v === "string" && COLOR.test(v.trim());
}

function readPin(v: unknown): SessionPin | undefined {
  if (!isRecord(v) || typeof v.date !== "string" || v.date === "" || !finite(v.ddx)) return undefined;
  if (typeof v.setId === "string" && v.setId !== "" && finite(v.dx)) {
    return { date: v.date, ddx: v.ddx, setId: v.setId, dx: v.dx };
  }
  return { date: v.date, ddx: v.ddx };
}

function readPoint(v: unknown): TpoDrawingPoint | null {
  if (!isRecord(v) || !finite(v.xf) || !finite(v.price)) return null;
  const pin = readPin(v.pin);
  return pin === undefined ? { xf: v.xf, price: v.price } : { xf: v.xf, price: v.price, pin };
}

function readPoints(v: unknown, count: readonly [number, number] | undefined): TpoDrawingPoint[] | null {
  if (!Array.isArray(v)) return null;
  const [least, most] = count ?? [1, Infinity];
  if (v.length < least || v.length > most) return null;
  const out: TpoDrawingPoint[] = [];
  for (const raw of v) {
    const p = readPoint(raw);
    if (p === null) return null;
    out.push(p);
  }
  return out;
}

/** One record read back, or null when it cannot be drawn or kept. */
function readDrawing(v: unknown, list: DrawingListKind): TpoDrawing | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "" || typeof v.tool !== "string") return null;
  const tool = v.tool;
  let count: readonly [number, number] | undefined;
  if (list === "level" && tool !== "hline") {
    // Kept for the rail's list (never drawn): any tool, with at least one finite point.
    count = undefined;
  } else {
    count = isDrawingTool(tool) ? toolPointCount(tool) : undefined;
    if (count === undefined) return null;
  }
  const points = readPoints(v.points, count);
  if (points === null) return null;
  const out: { -readonly [K in keyof TpoDrawing]?: TpoDrawing[K] } = {
    id: v.id,
    tool,
    points,
    color: isDrawingColor(v.color) ? v.color.trim() : tpoToolColor(tool),
  };
  if (finite(v.width) && v.width > 0) out.width = v.width;
  if (typeof v.dash === "boolean") out.dash = v.dash;
  if (isDrawingColor(v.fillColor)) out.fillColor = v.fillColor.trim();
  if (finite(v.fillOpacity)) out.fillOpacity = Math.min(1, Math.max(0, v.fillOpacity));
  if (typeof v.text === "string") out.text = v.text;
  if (finite(v.fontSize) && v.fontSize > 0) out.fontSize = v.fontSize;
  if (v.labelSide === "left" || v.labelSide === "right") out.labelSide = v.labelSide;
  if (v.labelPlace === "above" || v.labelPlace === "below") out.labelPlace = v.labelPlace;
  for (const flag of ["labelStats", "labelPrice", "hidden", "locked"] as const) {
    if (typeof v[flag] === "boolean") out[flag] = v[flag] as boolean;
  }
  return out as TpoDrawing;
}

/**
 * The one reader of drawing lists, for stored lists, workspaces, looks and settings
 * files alike. Records that cannot be drawn are left out (and counted); a bad
 * optional field or pin is left out of its record; the first of a repeated id wins.
 * Anything but a list reads as an empty list.
 */
export function normalizeTpoDrawings(value: unknown, list: DrawingListKind): NormalizedDrawings {
  if (!Array.isArray(value)) return { drawings: [], dropped: 0 };
  const drawings: TpoDrawing[] = [];
  const seen = new Set<string>();
  let dropped = 0;
  for (const raw of value) {
    const d = readDrawing(raw, list);
    if (d === null || seen.has(d.id)) {
      dropped += 1;
      continue;
    }
    seen.add(d.id);
    drawings.push(d);
  }
  return { drawings, dropped };
}

/** A stored list's text read back: text that is not JSON reads as an empty list, and is not counted. */
export function parseTpoDrawings(text: string | null, list: DrawingListKind): NormalizedDrawings {
  if (text === null || text === "") return { drawings: [], dropped: 0 };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { drawings: [], dropped: 0 };
  }
  return normalizeTpoDrawings(value, list);
}

/** The toast after records were left out of a read. */
export function droppedDrawingsText(n: number): string {
  return `${n} stored drawing${n === 1 ? "" : "s"} could not be read and were left out.`;
}
