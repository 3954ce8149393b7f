// Drawings for the grid benchmarks: 150 of every kind spread over the last 200
// bars (the chart's home view), and 2 pictures, as a trader's busy chart has them.

import type { Bar } from "../../frontend/analytics/types";
import type { GridDrawing } from "../../frontend/grid/drawings/gridDrawing";
import { gridDrawingTools, newGridDrawing } from "../../frontend/grid/drawings/gridDrawingTools";

/** A small picture as a PNG data URL: a gradient with a few bands. */
function picture(w: number, h: number, hue: number): string {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const ctx = c.getContext("2d")!;
  const g = ctx.createLinearGradient(0, 0, w, h);
  g.addColorStop(0, `hsl(${hue}, 70%, 45%)`);
  g.addColorStop(1, `hsl(${hue + 90}, 70%, 25%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, w, h);
  ctx.fillStyle = "rgba(255,255,255,0.4)";
  for (let k = 0; k < 6; k++) ctx.fillRect(0, (k * h) / 6, w, h / 24);
  return c.toDataURL("image/png");
}

export function benchDrawings(bars: readonly Bar[], count = 150): GridDrawing[] {
  const n = bars.length;
  const from = Math.max(0, n - 200);
  const tools = gridDrawingTools.filter((t) => t.id !== "image" && t.id !== "stickerbmp");
  const out: GridDrawing[] = [];
  for (let k = 0; k < count; k++) {
    const def = tools[k % tools.length];
    const m = def.points === "variable" ? 5 : def.points;
    const at = from + ((k * 37) % 180);
    const points = Array.from({ length: m }, (_, j) => {
      const b = bars[Math.min(n - 1, at + j * 4)];
      return { time: b.time, price: j % 2 === 0 ? b.high : b.low };
    });
    let d = newGridDrawing(def.id, points);
    if (["text", "note", "pricenote", "comment", "callout", "signpost"].includes(def.id))
      d = { ...d, text: `level ${k}` };
    if (def.id === "emoji") d = { ...d, text: "🚀" };
    if (def.id === "icon") d = { ...d, text: "★" };
    out.push(d);
  }
  for (const [k, [w, h]] of [
    [256, 128],
    [200, 200],
  ].entries()) {
    const a = bars[from + 40 + k * 80];
    const b = bars[from + 60 + k * 80];
    out.push({
      ...newGridDrawing("image", [
        { time: a.time, price: a.high },
        { time: b.time, price: b.low },
      ]),
      src: picture(w, h, k * 120),
    });
  }
  return out;
}
