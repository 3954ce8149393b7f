import { describe, expect, it } from "vitest";
import {
  clampScale,
  isDrag,
  levelDrawingAt,
  priceAtY,
  snapToTick,
  wheelDeltaPx,
  wheelFactor,
  yOfPrice,
  zoomAbout,
} from "./camera";
import { PointerGesture } from "./pointerGesture";
import type { TpoDrawing } from "./tpoDrawing";

const cam = { scale: 2, tx: 100, ty: 5000 };

describe("wheel and zoom", () => {
  it.each([
    ["pixels", 100, 0, 100],
    ["lines of 40 px", 3, 1, 120],
    ["pages of 400 px", 1, 2, 400],
  ])("takes a delta in %s", (_n, delta, mode, px) => {
    expect(wheelDeltaPx(delta, mode)).toBe(px);
  });

  it.each([
    [1000, 1 / 1.5],
    [-1000, 1.5],
    [100, Math.exp(-0.15)],
    [0, 1],
  ])("zooms a %i px wheel by %f, never more than 1.5 times", (delta, factor) => {
    expect(wheelFactor(delta)).toBeCloseTo(factor);
  });

  it("keeps the point under the pointer and holds the scale within 0.02..60", () => {
    const z = zoomAbout(cam, 400, 300, 1.5);
    expect(z.scale).toBe(3);
    expect((400 - z.tx) / z.scale).toBeCloseTo((400 - cam.tx) / cam.scale);
    expect(priceAtY(300, z, 20)).toBeCloseTo(priceAtY(300, cam, 20));
    let c = cam;
    for (let i = 0; i < 40; i++) c = zoomAbout(c, 400, 300, 1.5);
    expect(c.scale).toBe(60);
    for (let i = 0; i < 80; i++) c = zoomAbout(c, 400, 300, 1 / 1.5);
    expect(c.scale).toBe(0.02);
    expect(clampScale(Number.MAX_VALUE)).toBe(60);
  });

  it("maps prices to screen y and back, and snaps to the tick", () => {
    expect(priceAtY(yOfPrice(5301.25, cam, 20), cam, 20)).toBeCloseTo(5301.25);
    expect(snapToTick(5301.37, 0.25)).toBe(5301.25);
    expect(snapToTick(5301.38, 0.25)).toBe(5301.5);
    expect(snapToTick(91.63, 0.1)).toBe(91.6);
    expect(snapToTick(10.1, undefined)).toBe(10);
  });
});

describe("levelDrawingAt", () => {
  const d = (id: string, price: number, extra: Partial<TpoDrawing> = {}): TpoDrawing => ({
    id,
    tool: "hline",
    points: [{ xf: 0, price }],
    color: "#e8b04b",
    ...extra,
  });
  // One price unit is 40 px here; price 100 lies at y 1000.
  const c = { scale: 1, tx: 0, ty: 100 * 40 + 1000 };
  const y = (p: number) => yOfPrice(p, c, 40);

  it("picks the nearest visible line within 5 px, a later one on a tie, a locked one only for a right click", () => {
    const list = [d("a", 100), d("b", 100.1), d("c", 99.9)];
    expect(levelDrawingAt(list, y(100.04), c, 40, false)?.id).toBe("a");
    expect(levelDrawingAt(list, y(100.05), c, 40, false)?.id).toBe("b");
    expect(levelDrawingAt([d("a", 100), d("b", 100.5)], y(100) - 6, c, 40, false)).toBeNull();
    const locked = [d("l", 100, { locked: true })];
    expect(levelDrawingAt(locked, y(100), c, 40, false)).toBeNull();
    expect(levelDrawingAt(locked, y(100), c, 40, true)?.id).toBe("l");
    expect(
      levelDrawingAt([d("h", 100, { hidden: true }), d("r", 100, { tool: "hray" })], y(100), c, 40, true),
    ).toBeNull();
  });
});

describe("PointerGesture", () => {
  it.each([
    ["3 px pans but keeps auto-centre", 3, false],
    ["5 px pans and turns auto-centre off", 5, true],
  ])("a drag of %s", (_n, dist, off) => {
    const g = new PointerGesture();
    g.down({ x: 10, y: 10 });
    let offs = 0;
    let dx = 0;
    for (let i = 1; i <= dist; i++) {
      const s = g.move(10 + i, 10, true);
      if (s.autoCenterOff) offs++;
      dx += s.pan?.dx ?? 0;
    }
    expect(dx).toBe(dist);
    expect(offs).toBe(off ? 1 : 0);
    expect(isDrag(dist, 0)).toBe(off);
  });

  it("previews a held level only past 4 px, commits a moved one, and not one released where it was or cancelled", () => {
    const there = () => true;
    const g = new PointerGesture();
    g.down({ x: 0, y: 100, levelId: "d1", levelPrice: 100 });
    expect(g.move(0, 103, true)).toEqual({});
    const s = g.move(0, 110, true);
    expect(s).toEqual({ previewAtY: 110 });
    g.setPreview(99.75);
    expect(g.up(false, there)).toEqual({ commit: { id: "d1", price: 99.75 } });

    g.down({ x: 0, y: 100, levelId: "d1", levelPrice: 100 });
    g.move(0, 110, false);
    g.setPreview(100);
    expect(g.up(false, there)).toEqual({});

    g.down({ x: 0, y: 100, levelId: "d1", levelPrice: 100 });
    g.move(0, 110, false);
    g.setPreview(99.5);
    expect(g.up(true, there)).toEqual({});

    g.down({ x: 0, y: 100, levelId: "d1", levelPrice: 100 });
    g.move(0, 110, false);
    g.setPreview(99.5);
    expect(g.up(false, () => false)).toEqual({});
  });
});
