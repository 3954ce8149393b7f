// The registry of the grid's 73 drawing tools: each entry of the tool table joined
// with its painter and hit test from the file of its category, in table order.
//
// Pure: no React, no DOM.

import {
  gridDrawingId,
  gridToolSpecs,
  newGridTable,
  type GridDrawing,
  type GridDrawingPoint,
  type GridDrawingStyle,
} from "./gridDrawing";
import type { GridDrawingToolDef, ToolBehaviour } from "./toolDef";
import { fibTools } from "./tools/fib";
import { forecastTools } from "./tools/forecast";
import { lineTools } from "./tools/lines";
import { patternTools } from "./tools/patterns";
import { shapeTools } from "./tools/shapes";
import { textTools } from "./tools/text";

const behaviours: Record<string, ToolBehaviour> = {
  ...lineTools,
  ...fibTools,
  ...shapeTools,
  ...forecastTools,
  ...patternTools,
  ...textTools,
};

export const gridDrawingTools: readonly GridDrawingToolDef[] = Object.freeze(
  gridToolSpecs.flatMap((spec) => {
    const b = behaviours[spec.id];
    return b ? [Object.freeze({ ...spec, ...b })] : [];
  }),
);

const byId = new Map(gridDrawingTools.map((t) => [t.id, t]));

/** The tool of an id; undefined for an unknown id. */
export function gridToolDef(id: string): GridDrawingToolDef | undefined {
  return byId.get(id);
}

/** The handles of a drawing: its tool's anchors when it has them, else its points. */
export function drawingAnchors(d: GridDrawing): readonly GridDrawingPoint[] {
  const def = byId.get(d.tool);
  return def?.anchors ? def.anchors(d) : d.points;
}

export const gridTextTools: ReadonlySet<string> = new Set([
  "text",
  "note",
  "pricenote",
  "comment",
  "callout",
  "signpost",
  "emoji",
  "icon",
]);
export const freehandTools: ReadonlySet<string> = new Set(["brush", "highlighter"]);

/** A new drawing with copies of the points and of the given style (else the tool's default style). */
export function newGridDrawing(
  tool: string,
  points: readonly GridDrawingPoint[],
  style?: GridDrawingStyle,
  nowMs: number = Date.now(),
): GridDrawing {
  const def = byId.get(tool);
  const s = style ?? def?.defaultStyle ?? { color: "#e8b04b", width: 1.5, dash: "solid" as const };
  const d: GridDrawing = {
    id: gridDrawingId(nowMs),
    tool,
    points: points.map((p) => ({ time: p.time, price: p.price })),
    style: { color: s.color, width: s.width, dash: s.dash },
  };
  return tool === "table" ? { ...d, table: newGridTable() } : d;
}

/** Enough points to paint: at least 2 for the variable tools, else exactly the tool's number. */
export function hasEnoughPoints(d: GridDrawing, def: GridDrawingToolDef): boolean {
  return def.points === "variable" ? d.points.length >= 2 : d.points.length === def.points;
}
