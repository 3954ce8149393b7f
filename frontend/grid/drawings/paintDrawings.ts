// The drawings canvas of a chart cell: every drawing by its tool's painter, clipped
// to the plot, with the selection's handles (and a selected table's buttons) on
// top. Painted only when the drawings, the draft, the selection, the scene or a
// picture changed; a crosshair movement never reaches it.
//
// Pure: no React, no DOM.

import { adaptColor } from "../../chart/themes";
import { sceneMaths, type DrawingScene } from "./drawingScene";
import type { GridDrawing } from "./gridDrawing";
import { drawingAnchors, gridToolDef, hasEnoughPoints } from "./gridDrawingTools";
import { tableButtons, tableButtonSize } from "./table";
import type { DrawingCanvas, LoadedPicture, RenderContext } from "./toolDef";

export interface DrawingsFrame {
  readonly scene: DrawingScene;
  /** The list as painted (the draft in place of its stored version). */
  readonly drawings: readonly GridDrawing[];
  readonly selectedId: string | null;
  readonly hideAll: boolean;
  readonly lockAll: boolean;
  readonly getImage: (src: string) => LoadedPicture | null;
}

const handleStroke = "#e8b04b";
const buttonFill = "rgba(10,14,23,0.92)";
const buttonFont = "13px JetBrains Mono, ui-monospace, monospace";

/** Clears the canvas (CSS-pixel transform already set) and paints the drawings. Answers how many were painted. */
export function paintGridDrawings(ctx: DrawingCanvas, f: DrawingsFrame): number {
  const g = f.scene.geometry;
  ctx.clearRect(0, 0, g.width, g.height);
  if (!f.scene.timeAligned || f.hideAll || f.scene.bars.length === 0) return 0;
  const m = sceneMaths(f.scene);
  const rc = (d: GridDrawing): RenderContext => ({
    ctx,
    projection: m.projection,
    bounds: m.bounds,
    style: f.scene.grey ? { ...d.style, color: adaptColor(d.style.color, "grey") } : d.style,
    bars: m.bars,
    indexForTime: m.indexForTime,
    getImage: f.getImage,
  });
  const clip = () => {
    ctx.save();
    ctx.beginPath();
    ctx.rect(g.plotLeft, g.plotTop, g.plotRight - g.plotLeft, g.plotBottom - g.plotTop);
    ctx.clip();
  };
  let painted = 0;
  let selected: GridDrawing | null = null;
  clip();
  for (const d of f.drawings) {
    if (d.id === f.selectedId) selected = d;
    if (d.hidden) continue;
    const def = gridToolDef(d.tool);
    if (!def || !hasEnoughPoints(d, def)) continue;
    // Each painter leaves the canvas state as it found it (dash, alpha, caps), so no
    // save and restore per drawing: on a busy chart those cost more than the painting.
    def.render(d, rc(d));
    ctx.globalAlpha = 1;
    painted++;
  }
  ctx.restore();
  if (!selected) return painted;
  const def = gridToolDef(selected.tool);
  if (!def || !hasEnoughPoints(selected, def)) return painted;
  const anchors = drawingAnchors(selected).map((a) => ({ x: m.projection.x(a.time), y: m.projection.y(a.price) }));
  if (!f.lockAll && !selected.hidden && !selected.locked) {
    for (const a of anchors) {
      ctx.fillStyle = f.scene.background;
      ctx.fillRect(a.x - 3, a.y - 3, 6, 6);
      ctx.strokeStyle = handleStroke;
      ctx.lineWidth = 1.5;
      ctx.setLineDash([]);
      ctx.strokeRect(a.x - 3, a.y - 3, 6, 6);
    }
    if (selected.tool === "table" && selected.table) {
      ctx.font = buttonFont;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      for (const b of tableButtons(selected.table, anchors[0])) {
        ctx.fillStyle = buttonFill;
        ctx.fillRect(b.x, b.y, tableButtonSize, tableButtonSize);
        ctx.strokeStyle = handleStroke;
        ctx.lineWidth = 1;
        ctx.strokeRect(b.x, b.y, tableButtonSize, tableButtonSize);
        ctx.fillStyle = handleStroke;
        ctx.fillText(b.label, b.x + tableButtonSize / 2, b.y + tableButtonSize / 2 + 0.5);
      }
    }
    return painted;
  }
  if (selected.hidden) {
    clip();
    ctx.globalAlpha = 0.38;
    def.render(selected, rc(selected));
    ctx.restore();
  }
  for (const a of anchors) {
    ctx.fillStyle = f.scene.background;
    ctx.fillRect(a.x - 3.5, a.y - 3.5, 7, 7);
    ctx.strokeStyle = f.scene.mutedText;
    ctx.lineWidth = 1.2;
    ctx.setLineDash([]);
    ctx.strokeRect(a.x - 3.5, a.y - 3.5, 7, 7);
  }
  return painted;
}
