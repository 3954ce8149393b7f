// The marks of a day column: initial balance, gap brackets, IB extension zones,
// open, close, tails, single prints and halfback. Composite columns carry none.

import type { Profile } from "../../analytics/profile";
import { factor, LETTER_FONT, type LaidOutColumn } from "../layout";
import type { ColumnPassContext, ColumnView } from "./columnPassRecords";
import { DASH_3_3, dashOf, num } from "./frame";
import { closeFollowsLive, liveCloseFor } from "./liveClose";
import type { GapMark } from "./overlays";

const NO_GAPS: readonly GapMark[] = [];
const gapsByProfile = new WeakMap<readonly GapMark[], Map<Profile, GapMark[]>>();

/** The gap marks a profile is the origin of, in the list's order (the list is sorted once per identity). */
export function gapsOf(gaps: readonly GapMark[] | undefined, profile: Profile): readonly GapMark[] {
  if (gaps === undefined || gaps.length === 0) return NO_GAPS;
  let by = gapsByProfile.get(gaps);
  if (by === undefined) {
    by = new Map();
    for (const g of gaps) {
      const list = by.get(g.originProfile);
      if (list === undefined) by.set(g.originProfile, [g]);
      else list.push(g);
    }
    gapsByProfile.set(gaps, by);
  }
  return by.get(profile) ?? NO_GAPS;
}

/** Whether a column's marks follow the live price (its close box does): they cannot be kept from one frame to the next. */
export function marksFollowLive(pc: ColumnPassContext, col: LaidOutColumn): boolean {
  return (
    !col.composite &&
    col.style.showClose === true &&
    Number.isFinite(col.profile.close) &&
    closeFollowsLive(col.profile, false, pc.livePrice, pc.nowMs)
  );
}

/**
 * Everything a column's marks read besides its profile, style, the theme and the
 * camera: the gaps it is the origin of and its IB extension zones. Two paints
 * with equal texts (and equal content otherwise) give the same marks.
 */
export function marksKey(pc: ColumnPassContext, col: LaidOutColumn): string {
  if (col.composite) return "";
  let k = "";
  for (const g of gapsOf(pc.gaps, col.profile)) k += `g${g.dir}:${g.top}:${g.bottom}:${g.label ?? ""}|`;
  const cone = pc.ibCone;
  if (cone !== undefined && cone.profile === col.profile) {
    const { up, down } = cone;
    k += `c${up.mid}:${up.stretch}:${down.mid}:${down.stretch}:${cone.fillColorUp}:${cone.fillColorDown}`;
    k += `:${cone.fillOpacity}:${cone.lineWidth}:${cone.label ?? ""}`;
  }
  return k;
}

/**
 * The world rectangle a column's marks can paint into, null for a composite (its
 * point-of-control lines stay inside the column). The brackets stand up to 16 px
 * left of the letters with caps of 3 and lines 2 wide; the close box, the open dot
 * and the zones reach past the letters by their sizes; labels by their widths
 * (measured with `pc.text`). A few pixels spare on each side.
 */
export function marksExtent(
  pc: ColumnPassContext,
  col: LaidOutColumn,
): { x0: number; x1: number; pLow: number; pHigh: number } | null {
  if (col.composite) return null;
  const { profile, style } = col;
  const f = pc.frame;
  const tpo = col.parts.tpo;
  const L = tpo ? tpo[0] : col.x;
  const R = tpo ? tpo[1] : col.x + col.w;
  const openR = Math.max(0, num(style.openSize, 2.5));
  const closeW = Math.max(0, num(style.closeSize, 1.5));
  let x0 = Math.min(col.x, L - 16 - 3 - 1, L - 5 - openR, L - 2 - closeW);
  let x1 = Math.max(col.x + col.w, R + 2 + closeW, L + col.advance + 2);
  let lo: number = profile.rangeLow;
  let hi: number = profile.rangeHigh;
  const include = (p: number) => {
    if (!Number.isFinite(p)) return;
    if (p < lo) lo = p;
    if (p > hi) hi = p;
  };
  include(profile.ibHigh);
  include(profile.ibLow);
  include(profile.open);
  include(profile.close);
  if (marksFollowLive(pc, col)) include(pc.livePrice!);
  // A label's half height, world px.
  const letterWorld = LETTER_FONT * factor(style.letterScale) * pc.v;
  const textW = (t: string) => (f.s > 0 ? pc.text.width(t, letterWorld * f.s) / f.s : 0);
  for (const gap of gapsOf(pc.gaps, profile)) {
    include(gap.top);
    include(gap.bottom);
    if (gap.label) x1 = Math.max(x1, L - 10 + textW(gap.label));
  }
  const cone = pc.ibCone;
  if (cone !== undefined && cone.profile === profile) {
    for (const p of [cone.up.mid, cone.up.stretch, cone.down.mid, cone.down.stretch]) include(p);
    x0 = Math.min(x0, L - 4 - num(cone.lineWidth, 1));
    x1 = Math.max(x1, R + 4 + num(cone.lineWidth, 1));
    if (cone.label) x1 = Math.max(x1, R + 7 + textW(cone.label));
  }
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) return null;
  const cfg = profile.config;
  const row = (cfg?.tickSize ?? 0.25) * Math.max(1, cfg?.ticksPerLevel ?? 1);
  const spare = 2 * row + (4 + letterWorld) / f.pricePx;
  return { x0: x0 - 4, x1: x1 + 4, pLow: lo - spare, pHigh: hi + spare };
}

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

  for (const gap of gapsOf(pc.gaps, profile)) {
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
