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
