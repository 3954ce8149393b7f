// One picture of a grid board for a feedback report: every cell's series canvas
// drawn where it stands on the board.

export function boardPng(board: HTMLElement | null): string | null {
  if (board === null) return null;
  const box = board.getBoundingClientRect();
  const w = Math.max(1, Math.round(box.width));
  const h = Math.max(1, Math.round(box.height));
  try {
    const out = document.createElement("canvas");
    out.width = w;
    out.height = h;
    const ctx = out.getContext("2d");
    if (ctx === null) return null;
    ctx.fillStyle = getComputedStyle(board).backgroundColor || "#0a0e17";
    ctx.fillRect(0, 0, w, h);
    for (const c of board.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="series"]')) {
      const r = c.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) ctx.drawImage(c, r.left - box.left, r.top - box.top, r.width, r.height);
    }
    return out.toDataURL("image/png");
  } catch {
    return null;
  }
}
