// The marks of a day column: initial balance, gap brackets, IB extension zones,
// open, close, tails, single prints and halfback. Composite columns carry none.

import type { ColumnPassContext, ColumnView } from "./columnPassRecords";
import { DASH_3_3, dashOf, num } from "./frame";
import { liveCloseFor } from "./liveClose";

/** A vertical bracket with caps `cap` to each side at both ends. */
function bracket(
  pc: ColumnPassContext,
  x: number,
  yTop: number,
  yBottom: number,
  cap: number,
  color: string,
  w: number,
) {
  const s = pc.shapes;
  s.line(x, yTop, x, yBottom, color, w);
  s.line(x - cap, yTop, x + cap, yTop, color, w);
  s.line(x - cap, yBottom, x + cap, yBottom, color, w);
}

export function paintMarks(pc: ColumnPassContext, c: ColumnView): void {
  const { frame: f, theme, text, shapes } = pc;
  const { profile, style, levels, stats } = c;
  const s = f.s;
  const lw = 2 * s;
  const L = c.letterL;
  const R = c.letterR;
  const m = L + c.adv + s;
  const rh = c.rh;

  if (style.showIb && Number.isFinite(profile.ibHigh) && Number.isFinite(profile.ibLow)) {
    bracket(pc, L - 5 * s, f.y(profile.ibHigh), f.y(profile.ibLow), 3 * s, style.cIb ?? "#00c853", lw);
  }

  for (const gap of pc.gaps ?? []) {
    if (gap.originProfile !== profile) continue;
    const color = gap.dir === "up" ? theme.up : theme.down;
    const bx = L - 16 * s;
    const yt = f.y(gap.top);
    const yb = f.y(gap.bottom);
    bracket(pc, bx, yt, yb, 3 * s, color, lw);
    if (gap.label) text.draw(gap.label, bx + 6 * s, (yt + yb) / 2, color, c.letterPx, "left");
  }

  const cone = pc.ibCone;
  if (cone !== undefined && cone.profile === profile) {
    const opacity = num(cone.fillOpacity, 0.09);
    const w = num(cone.lineWidth, 1) * s;
    const upColor = cone.fillColorUp ?? theme.up;
    const zx0 = L - 4 * s;
    const zx1 = R + 4 * s;
    for (const [zone, color] of [
      [cone.up, upColor],
      [cone.down, cone.fillColorDown ?? theme.down],
    ] as const) {
      const ym = f.y(zone.mid);
      const ys = f.y(zone.stretch);
      pc.fills.add(color, opacity, zx0, Math.min(ym, ys), zx1 - zx0, Math.max(0.5, Math.abs(ys - ym)));
      shapes.line(zx0, ym, zx1, ym, color, w, 0.55);
      shapes.line(zx0, ys, zx1, ys, color, w, 0.55, f.dash(DASH_3_3));
    }
    if (cone.label) text.draw(cone.label, zx1 + 3 * s, f.y(cone.up.stretch), upColor, c.letterPx, "left", 0.8);
  }

  if (style.showOpen && Number.isFinite(profile.open)) {
    shapes.dot(L - 5 * s, f.y(profile.open), num(style.openSize, 2.5) * s, style.cOpen ?? "#00c853");
  }

  if (style.showClose && Number.isFinite(profile.close)) {
    const y = f.y(liveCloseFor(profile, c.col.composite, pc.livePrice, pc.nowMs));
    shapes.outline(L - 2 * s, y - rh / 2, R - L + 4 * s, rh, style.cClose ?? "#00c853", num(style.closeSize, 1.5) * s);
  }

  const n = levels.length;
  const buy = stats.buyTailRows;
  const sell = stats.sellTailRows;
  // From the top of a run's highest row to the bottom of its lowest.
  const run = (from: number, to: number, color: string) =>
    shapes.line(m, f.y(levels[to].price) - rh / 2, m, f.y(levels[from].price) + rh / 2, color, lw);
  if (style.showBuyTail && buy > 0 && buy < n) run(0, buy - 1, style.cBuyTail ?? "#00c853");
  if (style.showSellTail && sell > 0 && sell < n) run(n - sell, n - 1, style.cSellTail ?? "#ff1744");
  if (style.showSingles) {
    const color = style.cSingles ?? "#ffff00";
    for (let i = buy; i < n - sell; i++) {
      if (levels[i].tpoCount !== 1) continue;
      const y = f.y(levels[i].price);
      shapes.line(m, y - rh / 2, m, y + rh / 2, color, lw);
    }
  }

  if (style.showHalfback && Number.isFinite(profile.rangeHigh) && Number.isFinite(profile.rangeLow)) {
    const y = f.y((profile.rangeHigh + profile.rangeLow) / 2);
    const dash = f.dash(dashOf(style.halfbackStyle ?? "dashed", DASH_3_3));
    shapes.line(
      c.x0,
      y,
      c.x1,
      y,
      style.cHalfback ?? "#ffffff",
      num(style.halfbackWidth, 1.5) * s,
      num(style.halfbackOpacity, 1),
      dash,
    );
  }
}
