// Batched rectangles and runs of letters: fewer calls, the same picture.

import { describe, expect, it } from "vitest";
import { testSurface } from "../testing/nodeCanvas";
import type { PaintContext } from "./context";
import { RectBatch } from "./rectBatch";
import { ShapeBatch } from "./shapeBatch";
import { FillTextPainter } from "./text";

/** A context that keeps what is set on it and hands each method call to `call`, with that state. */
function contextOf(call: (key: string, args: unknown[], state: Record<string, unknown>) => void): PaintContext {
  const state: Record<string, unknown> = {};
  return new Proxy(state, {
    get: (_t, key) => (key in state ? state[key as string] : (...args: unknown[]) => call(String(key), args, state)),
    set: (_t, key, value) => {
      state[key as string] = value;
      return true;
    },
  }) as unknown as PaintContext;
}

/** A context that records calls (and what was set before each fill). */
function recorder() {
  const calls: string[] = [];
  const ctx = contextOf((key, _args, state) =>
    calls.push(key === "fill" || key === "fillRect" ? `${key} ${state.fillStyle} ${state.globalAlpha}` : key),
  );
  return { ctx, calls };
}

describe("RectBatch", () => {
  it("fills each colour and opacity once, in the order they first appeared, and resets the opacity", () => {
    const b = new RectBatch();
    b.add("#f00", 1, 0, 0, 5, 5);
    b.add("#0f0", 0.5, 0, 10, 5, 5);
    b.add("#f00", 1, 0, 20, 5, 5);
    b.add("#00f", 1, 0, 30, 0, 5); // empty: dropped
    const { ctx, calls } = recorder();
    b.flush(ctx);
    expect(calls).toEqual(["beginPath", "rect", "rect", "fill #f00 1", "fillRect #0f0 0.5"]);
    expect((ctx as unknown as { globalAlpha: number }).globalAlpha).toBe(1);
  });

  it("does nothing when flushed empty, and is empty after a flush", () => {
    const b = new RectBatch();
    const { ctx, calls } = recorder();
    b.flush(ctx);
    b.add("#f00", 1, 0, 0, 1, 1);
    b.flush(ctx);
    b.flush(ctx);
    expect(calls).toEqual(["fillRect #f00 1"]);
  });

  it("merges rows under one device pixel that share an edge, up to one pixel high", () => {
    const b = new RectBatch();
    b.setMergeHeight(1);
    for (let i = 0; i < 10; i++) b.add("#f00", 1, 10, 100 + i * 0.25, 5 + i, 0.2); // left edges shared
    for (let i = 0; i < 4; i++) b.add("#0f0", 1, 50 - i, 100 + i * 0.25, i, 0.2); // right edges shared
    const rects: number[][] = [];
    const ctx = {
      ...recorder().ctx,
      beginPath() {},
      fill() {},
      rect: (...r: number[]) => rects.push(r),
      fillRect: (...r: number[]) => rects.push(r),
    } as unknown as PaintContext;
    b.flush(ctx);
    // 10 rows of 0.25 px: three device rows for the red bars, one for the green
    expect(rects).toHaveLength(4);
    expect(rects[0][2]).toBe(8); // the widest of the first four
    const [x, y, w, h] = rects[3];
    expect([x, y, w]).toEqual([47, 100.25, 3]);
    expect(h).toBeCloseTo(0.6); // three rows of 0.2: the coverage they had
  });

  it("leaves the picture of sub-pixel rows unchanged when merging", () => {
    const draw = (merge: number) => {
      const s = testSurface(200, 120);
      const b = new RectBatch();
      b.setMergeHeight(merge);
      for (let i = 0; i < 400; i++) {
        const w = 40 + 30 * Math.sin(i / 17) + (i % 7);
        b.add(i % 50 < 25 ? "#ffffff" : "#2f6fdf", i % 3 === 0 ? 0.82 : 1, 20, 10 + i * 0.25, w, 0.23);
      }
      b.flush(s.ctx);
      return s.box(0, 0, 200, 120);
    };
    const a = draw(0);
    const m = draw(1);
    let sum = 0;
    let drawn = 0;
    let off = 0;
    for (let i = 0; i < a.length; i++) {
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[i][c] - m[i][c]));
      sum += d;
      if (a[i].some((v) => v > 0)) drawn++;
      if (d > 64) off++;
    }
    // Edge pixels of a device row may take one row's colour instead of a blend of
    // slivers; on the whole the picture is the same.
    expect(sum / a.length).toBeLessThan(4);
    expect(off / drawn).toBeLessThan(0.05);
  });
});

describe("texts of a step", () => {
  it("are written per size, alignment and colour, each once, with every letter on its cell", () => {
    const { ctx, calls } = recorder();
    const drawn: string[] = [];
    const record = ctx as unknown as Record<string, unknown>;
    record.fillText = (t: string, x: number, y: number) => drawn.push(`${record.fillStyle} ${t} ${x} ${y}`);
    const text = new FillTextPainter();
    text.begin(ctx, "mono");
    text.letters(["A", "B", "C"], 10, 6, 50, 9, ["#fff", "#0f0", "#fff"]);
    text.draw("1200", 5, 50, "#0f0", 7, "right");
    text.letters(["A", "C"], 10, 6, 60, 9, ["#fff", "#fff"]);
    text.flush();
    expect(drawn).toEqual([
      "#fff A 10 50",
      "#fff C 22 50",
      "#fff A 10 60",
      "#fff C 16 60",
      "#0f0 B 16 50",
      "#0f0 1200 5 50",
    ]);
    expect(text.calls).toBe(6);
    expect(calls.filter((c) => c === "fillText")).toHaveLength(0); // replaced above
  });
});

describe("ShapeBatch", () => {
  /** Strokes and fills in order, each with the look set before it and the path's moves. */
  function drawn(b: ShapeBatch): string[] {
    const out: string[] = [];
    let look = "";
    let path: string[] = [];
    const ctx = contextOf((key, args, state) => {
      if (key === "setLineDash") state.dash = (args[0] as number[]).join(",");
      else if (key === "beginPath") {
        look = `${state.strokeStyle}|${state.fillStyle}|${state.lineWidth}|${state.globalAlpha}|${state.dash}`;
        path = [];
      } else if (key === "moveTo") path.push(`${args[0]},${args[1]}`);
      else if (key === "stroke" || key === "fill") out.push(`${key} ${look} ${path.join(" ")}`);
    });
    b.flush(ctx);
    return out;
  }

  // Looks a paint may hold: a few (found by a scan) and many (found by their key);
  // each case adds the same looks twice, interleaved, and with a fresh dash array.
  it.each([
    ["a few looks", 3],
    ["many looks", 40],
  ])("draws each look once, in the order it first appeared, with every shape of it (%s)", (_name, n) => {
    const b = new ShapeBatch();
    const colour = (i: number) => `#${(i % 16).toString(16)}0${Math.floor(i / 16)}`;
    for (let round = 0; round < 2; round++) {
      for (let i = 0; i < n; i++) {
        b.line(i, round, i + 1, round, colour(i), 1 + (i % 3), i % 2 === 0 ? 1 : 0.5, i % 4 === 0 ? [3, 3] : []);
        b.dot(i, 100 + round, 2, colour(i));
      }
    }
    b.line(0, 9, 1, 9, colour(0), 1, Number.NaN);
    b.line(0, 8, 1, 8, colour(0), 1, Number.NaN);
    const out = drawn(b);
    // Each look of a line and of a dot, plus the one of no opacity (NaN counts as one look).
    expect(out).toHaveLength(2 * n + 1);
    for (let i = 0; i < n; i++) {
      const line = out[2 * i];
      expect(line.startsWith(`stroke ${colour(i)}|`)).toBe(true);
      expect(line.endsWith(`|${i % 4 === 0 ? "3,3" : ""} ${i},0 ${i},1`)).toBe(true);
      expect(out[2 * i + 1]).toContain(` ${i + 2},100 ${i + 2},101`);
    }
    expect(out[2 * n]).toContain("|NaN|");
    expect(out[2 * n].endsWith(" 0,9 0,8")).toBe(true);
    expect(drawn(b)).toEqual([]);
  });
});
