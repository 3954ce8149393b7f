// The text tools: texts, notes, price labels and notes, comments, callouts,
// signposts, pins, flags, emoji and icons, pictures and tables.
//
// Pure: no React, no DOM.

import type { GridDrawing } from "../gridDrawing";
import {
  drawPicture,
  gridPriceText,
  gridTagLabel,
  inBox,
  nearSegment,
  polygon,
  rectHit,
  sansFont12,
  segment,
  strokeStyled,
  tagBacking,
  tagWidthEstimate,
  fillAt,
  textWidth,
} from "../primitives";
import { tableCellRect, tableRect } from "../table";
import { screenPoints, type DrawingCanvas, type Projection, type ScreenPoint, type ToolBehaviour } from "../toolDef";

const ink = "#0a0e17";
const emojiFont = '22px "Apple Color Emoji","Segoe UI Emoji","Noto Color Emoji",sans-serif';
const iconFont = '16px "JetBrains Mono", ui-monospace, sans-serif';
const priceLabelFont = "11px JetBrains Mono, ui-monospace, monospace";
const headerFont = "600 12px Inter, ui-sans-serif, sans-serif";

const at = (d: GridDrawing, p: Projection): ScreenPoint => ({ x: p.x(d.points[0].time), y: p.y(d.points[0].price) });
const textOf = (d: GridDrawing) => d.text ?? "";
/** The text's length for hit boxes; 2 when empty. */
const chars = (s: string) => s.length || 2;

function textStyle(ctx: DrawingCanvas, font: string, align: "left" | "center" = "left") {
  ctx.font = font;
  ctx.textBaseline = "middle";
  ctx.textAlign = align;
}

function dot(ctx: DrawingCanvas, c: ScreenPoint, r: number, color: string) {
  ctx.beginPath();
  ctx.arc(c.x, c.y, r, 0, Math.PI * 2);
  ctx.fillStyle = color;
  ctx.fill();
}

const centredGlyph = (font: string, reach: number): ToolBehaviour => ({
  render(d, rc) {
    const text = textOf(d);
    if (!text) return;
    const c = at(d, rc.projection);
    textStyle(rc.ctx, font, "center");
    rc.ctx.fillStyle = rc.style.color;
    rc.ctx.fillText(text, c.x, c.y);
  },
  hitTest(d, x, y, p) {
    const c = at(d, p);
    return Math.abs(x - c.x) <= reach && Math.abs(y - c.y) <= reach;
  },
});

/** The price note's text: the price, two spaces and the text, trailing blanks cut. */
export const priceNoteText = (d: GridDrawing) => `${gridPriceText(d.points[0].price)}  ${textOf(d)}`.trimEnd();

export const textTools: Record<string, ToolBehaviour> = {
  text: {
    render(d, rc) {
      const text = textOf(d);
      if (!text) return;
      const c = at(d, rc.projection);
      textStyle(rc.ctx, sansFont12);
      const w = textWidth(rc.ctx, text);
      rc.ctx.fillStyle = "rgba(10,14,23,0.55)";
      rc.ctx.fillRect(c.x - 2, c.y - 9, w + 4, 18);
      rc.ctx.fillStyle = rc.style.color;
      rc.ctx.fillText(text, c.x, c.y + 1);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return inBox(x, y, c.x - 4, c.y - 11, c.x + Math.max(12, chars(textOf(d)) * 7) + 4, c.y + 11);
    },
  },
  note: {
    render(d, rc) {
      const c = at(d, rc.projection);
      const text = textOf(d);
      textStyle(rc.ctx, sansFont12);
      const w = Math.max(28, textWidth(rc.ctx, text)) + 12;
      rc.ctx.beginPath();
      rc.ctx.rect(c.x, c.y - 11, w, 22);
      fillAt(rc.ctx, rc.style.color, 0.12);
      strokeStyled(rc.ctx, rc.style);
      rc.ctx.fillStyle = rc.style.color;
      rc.ctx.fillText(text, c.x + 6, c.y + 1);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return inBox(x, y, c.x - 2, c.y - 13, c.x + Math.max(28, chars(textOf(d)) * 7) + 14, c.y + 13);
    },
  },
  pricelabel: {
    render(d, rc) {
      const c = at(d, rc.projection);
      const text = gridPriceText(d.points[0].price);
      textStyle(rc.ctx, priceLabelFont);
      const w = textWidth(rc.ctx, text) + 12;
      polygon(rc.ctx, [
        c,
        { x: c.x + 7, y: c.y - 8 },
        { x: c.x + 7 + w, y: c.y - 8 },
        { x: c.x + 7 + w, y: c.y + 8 },
        { x: c.x + 7, y: c.y + 8 },
      ]);
      rc.ctx.fillStyle = rc.style.color;
      rc.ctx.fill();
      rc.ctx.fillStyle = ink;
      rc.ctx.fillText(text, c.x + 12, c.y + 1);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return inBox(x, y, c.x, c.y - 9, c.x + 7 + gridPriceText(d.points[0].price).length * 7 + 12, c.y + 9);
    },
  },
  pricenote: {
    render(d, rc) {
      const c = at(d, rc.projection);
      segment(rc.ctx, { x: c.x - 8, y: c.y }, c);
      strokeStyled(rc.ctx, rc.style);
      gridTagLabel(rc.ctx, priceNoteText(d), c.x + 2, c.y, rc.style.color);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return inBox(x, y, c.x - 8, c.y - 12, c.x + 2 + tagWidthEstimate(priceNoteText(d)), c.y + 12);
    },
  },
  comment: {
    render(d, rc) {
      const c = at(d, rc.projection);
      const ctx = rc.ctx;
      const text = textOf(d);
      textStyle(ctx, sansFont12);
      const w = Math.max(24, textWidth(ctx, text)) + 12;
      ctx.fillStyle = tagBacking;
      ctx.fillRect(c.x + 8, c.y - 30, w, 20);
      ctx.strokeStyle = rc.style.color;
      ctx.lineWidth = rc.style.width;
      ctx.setLineDash([]);
      ctx.strokeRect(c.x + 8, c.y - 30, w, 20);
      ctx.beginPath();
      ctx.moveTo(c.x + 14, c.y - 10);
      ctx.lineTo(c.x, c.y);
      ctx.lineTo(c.x + 23, c.y - 10);
      strokeStyled(ctx, rc.style);
      ctx.fillStyle = rc.style.color;
      ctx.fillText(text, c.x + 14, c.y - 19);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return (
        inBox(x, y, c.x + 8, c.y - 30, c.x + 8 + tagWidthEstimate(textOf(d)), c.y - 10) ||
        Math.hypot(x - c.x, y - c.y) <= 7
      );
    },
  },
  callout: {
    render(d, rc) {
      const c = at(d, rc.projection);
      segment(rc.ctx, c, { x: c.x + 30, y: c.y - 24 });
      strokeStyled(rc.ctx, rc.style);
      dot(rc.ctx, c, 2.5, rc.style.color);
      gridTagLabel(rc.ctx, textOf(d), c.x + 26, c.y - 24, rc.style.color);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return (
        inBox(x, y, c.x + 26, c.y - 35, c.x + 26 + tagWidthEstimate(textOf(d)), c.y - 13) ||
        nearSegment(x, y, c, { x: c.x + 30, y: c.y - 24 })
      );
    },
  },
  signpost: {
    render(d, rc) {
      const c = at(d, rc.projection);
      segment(rc.ctx, c, { x: c.x, y: c.y - 32 });
      strokeStyled(rc.ctx, rc.style);
      dot(rc.ctx, c, 2.5, rc.style.color);
      gridTagLabel(rc.ctx, textOf(d), c.x, c.y - 43, rc.style.color);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return (
        inBox(x, y, c.x, c.y - 54, c.x + tagWidthEstimate(textOf(d)), c.y - 32) ||
        nearSegment(x, y, c, { x: c.x, y: c.y - 32 })
      );
    },
  },
  pin: {
    render(d, rc) {
      const c = at(d, rc.projection);
      dot(rc.ctx, { x: c.x, y: c.y - 12 }, 6, rc.style.color);
      polygon(rc.ctx, [{ x: c.x - 5, y: c.y - 8 }, c, { x: c.x + 5, y: c.y - 8 }]);
      rc.ctx.fillStyle = rc.style.color;
      rc.ctx.fill();
      dot(rc.ctx, { x: c.x, y: c.y - 12 }, 2.4, ink);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return Math.hypot(x - c.x, y - (c.y - 12)) <= 8 || (Math.abs(x - c.x) <= 5 && y >= c.y - 12 && y <= c.y);
    },
  },
  flagmark: {
    render(d, rc) {
      const c = at(d, rc.projection);
      segment(rc.ctx, c, { x: c.x, y: c.y - 20 });
      strokeStyled(rc.ctx, rc.style);
      polygon(rc.ctx, [
        { x: c.x, y: c.y - 20 },
        { x: c.x + 14, y: c.y - 16 },
        { x: c.x, y: c.y - 11 },
      ]);
      rc.ctx.fillStyle = rc.style.color;
      rc.ctx.fill();
      dot(rc.ctx, c, 2, rc.style.color);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return nearSegment(x, y, c, { x: c.x, y: c.y - 20 }) || inBox(x, y, c.x, c.y - 20, c.x + 14, c.y - 11);
    },
  },
  emoji: centredGlyph(emojiFont, 14),
  icon: centredGlyph(iconFont, 10),
  image: {
    render(d, rc) {
      const [a, b] = screenPoints(d, rc.projection);
      const pic = d.src ? rc.getImage(d.src) : null;
      drawPicture(
        rc.ctx,
        pic,
        Math.min(a.x, b.x),
        Math.min(a.y, b.y),
        Math.abs(b.x - a.x),
        Math.abs(b.y - a.y),
        rc.style.color,
      );
    },
    hitTest(d, x, y, p) {
      const [a, b] = screenPoints(d, p);
      return rectHit(x, y, a, b);
    },
  },
  stickerbmp: {
    render(d, rc) {
      const c = at(d, rc.projection);
      const pic = d.src ? rc.getImage(d.src) : null;
      drawPicture(rc.ctx, pic, c.x - 32, c.y - 32, 64, 64, rc.style.color);
    },
    hitTest(d, x, y, p) {
      const c = at(d, p);
      return Math.abs(x - c.x) <= 32 && Math.abs(y - c.y) <= 32;
    },
  },
  table: {
    render(d, rc) {
      const t = d.table;
      if (!t) return;
      const c = at(d, rc.projection);
      const ctx = rc.ctx;
      const box = tableRect(t, c);
      ctx.fillStyle = "rgba(10,14,23,0.86)";
      ctx.fillRect(box.x, box.y, box.w, box.h);
      ctx.beginPath();
      ctx.rect(box.x, box.y, box.w, tableCellRect(t, c, 0).h);
      fillAt(ctx, rc.style.color, 0.16);
      ctx.strokeStyle = rc.style.color;
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
      for (let i = 0; i < t.cells.length; i++) {
        const r = tableCellRect(t, c, i);
        ctx.strokeRect(r.x, r.y, r.w, r.h);
      }
      for (let i = 0; i < t.cells.length; i++) {
        const text = t.cells[i];
        if (!text) continue;
        const r = tableCellRect(t, c, i);
        const header = i < t.cols;
        ctx.save();
        ctx.beginPath();
        ctx.rect(r.x, r.y, r.w, r.h);
        ctx.clip();
        textStyle(ctx, header ? headerFont : sansFont12);
        ctx.fillStyle = header ? rc.style.color : "#d6deea";
        ctx.fillText(text, r.x + 6, r.y + r.h / 2 + 0.5);
        ctx.restore();
      }
    },
    hitTest(d, x, y, p) {
      if (!d.table) return false;
      const b = tableRect(d.table, at(d, p));
      return inBox(x, y, b.x, b.y, b.x + b.w, b.y + b.h);
    },
  },
};
