// The TPO chart's drawing tools: their ids in the canonical order (the toolbar's and
// the hotkey table's) and their labels. "measure" is last: not a drawing, it switches
// the measure band on.

export const tpoDrawTools = [
  "cursor",
  "trendline",
  "ray",
  "hray",
  "hline",
  "arrow",
  "arrowUp",
  "arrowDown",
  "rect",
  "rotrect",
  "long",
  "short",
  "pen",
  "highlighter",
  "text",
  "note",
  "priceNote",
  "comment",
  "measure",
] as const;

export type TpoDrawTool = (typeof tpoDrawTools)[number];

export const tpoToolLabels: Readonly<Record<TpoDrawTool, string>> = Object.freeze({
  cursor: "Select / move",
  trendline: "Trend line",
  ray: "Ray",
  hray: "Horizontal ray",
  hline: "Horizontal line",
  arrow: "Arrow",
  arrowUp: "Mark up",
  arrowDown: "Mark down",
  rect: "Rectangle",
  rotrect: "Rotated rectangle",
  long: "Long position",
  short: "Short position",
  pen: "Quill (freehand)",
  highlighter: "Highlighter",
  text: "Text",
  note: "Note",
  priceNote: "Price note",
  comment: "Comment",
  measure: "Measure",
});

/** How a tool is used: pick and move, a freehand stroke, a press-drag segment, one click, or a text. */
export type TpoToolKind = "select" | "free" | "segment" | "point" | "text";

const toolKinds: Readonly<Record<string, TpoToolKind>> = Object.freeze({
  cursor: "select",
  pen: "free",
  highlighter: "free",
  arrow: "segment",
  arrowUp: "point",
  arrowDown: "point",
  trendline: "segment",
  ray: "segment",
  hray: "point",
  hline: "point",
  rect: "segment",
  rotrect: "segment",
  long: "segment",
  short: "segment",
  text: "text",
  note: "text",
  priceNote: "text",
  comment: "text",
});

const has = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** The kind of a tool id; none for "measure" and for an unknown id. */
export function tpoToolKind(tool: string): TpoToolKind | undefined {
  return has(toolKinds, tool) ? toolKinds[tool] : undefined;
}

/** The tools that make a drawing (every tool but the cursor). */
export function isDrawingTool(tool: string): boolean {
  const kind = tpoToolKind(tool);
  return kind !== undefined && kind !== "select";
}

/** The colour every new drawing takes when its tool has none of its own. */
export const defaultDrawColor = "#e8b04b";

const fixedColors: Readonly<Record<string, string>> = Object.freeze({
  highlighter: "#ffd166",
  arrowUp: "#3ecf8e",
  arrowDown: "#f0556f",
  long: "#3ecf8e",
  short: "#f0556f",
});

/** The tool's fixed colour, else the fallback. */
export function tpoToolColor(tool: string, fallback: string = defaultDrawColor): string {
  return has(fixedColors, tool) ? fixedColors[tool] : fallback;
}

export function isTextTool(tool: string): boolean {
  return tool === "text" || tool === "note" || tool === "priceNote" || tool === "comment";
}

/** Lines that carry a price label. */
export function isLevelLineTool(tool: string): boolean {
  return tool === "hline" || tool === "hray";
}

export function isBoxTool(tool: string): boolean {
  return tool === "rect";
}

export interface LabelPlacementFields {
  readonly labelSide: "left" | "right";
  readonly labelPlace: "above" | "below";
}

/** The placement stamped on a new drawing of the tool; none for the others. */
export function defaultLabelPlacement(tool: string): LabelPlacementFields | undefined {
  if (tool === "hline" || tool === "hray") return { labelSide: "right", labelPlace: "above" };
  if (tool === "rect") return { labelSide: "left", labelPlace: "above" };
  return undefined;
}

/**
 * How many points a stored drawing of the tool holds: [least, most]. A position box
 * without its stop point is kept (the stop is then drawn mirrored).
 */
export function toolPointCount(tool: string): readonly [number, number] | undefined {
  switch (tpoToolKind(tool)) {
    case "free":
      return [2, Infinity];
    case "point":
    case "text":
      return [1, 1];
    case "segment":
      if (tool === "rotrect") return [3, 3];
      if (tool === "long" || tool === "short") return [2, 3];
      return [2, 2];
    default:
      return undefined;
  }
}

export interface DrawToolGroup {
  readonly id: string;
  readonly label: string;
  readonly icon: string;
  readonly tools: readonly { readonly tool: TpoDrawTool; readonly icon: string }[];
}

/** The toolbar's groups, each with the icon of its group button and of each tool. */
export const drawToolGroups: readonly DrawToolGroup[] = Object.freeze([
  {
    id: "lines",
    label: "Lines",
    icon: "trendline",
    tools: [
      { tool: "trendline", icon: "trendline" },
      { tool: "ray", icon: "ray" },
      { tool: "hray", icon: "hray" },
      { tool: "hline", icon: "hline" },
    ],
  },
  {
    id: "arrows",
    label: "Arrows & marks",
    icon: "arrow",
    tools: [
      { tool: "arrow", icon: "arrow" },
      { tool: "arrowUp", icon: "arrow-up" },
      { tool: "arrowDown", icon: "arrow-down" },
    ],
  },
  {
    id: "shapes",
    label: "Shapes",
    icon: "square",
    tools: [
      { tool: "rect", icon: "square" },
      { tool: "rotrect", icon: "rect-rot" },
    ],
  },
  {
    id: "positions",
    label: "Positions",
    icon: "long",
    tools: [
      { tool: "long", icon: "long" },
      { tool: "short", icon: "short" },
    ],
  },
  {
    id: "draw",
    label: "Freehand",
    icon: "pen",
    tools: [
      { tool: "pen", icon: "pen" },
      { tool: "highlighter", icon: "highlighter" },
    ],
  },
  {
    id: "notes",
    label: "Notes",
    icon: "text",
    tools: [
      { tool: "text", icon: "text" },
      { tool: "note", icon: "note" },
      { tool: "priceNote", icon: "price-note" },
      { tool: "comment", icon: "comment" },
    ],
  },
] satisfies DrawToolGroup[]);

/** The display name of a tool id; the id itself when unknown. */
export function toolLabel(tool: string): string {
  return has(tpoToolLabels, tool) ? tpoToolLabels[tool as TpoDrawTool] : tool;
}
