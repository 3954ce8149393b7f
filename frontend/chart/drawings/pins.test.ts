import { describe, expect, it } from "vitest";
import type { GroupSpan, LaidOutColumn, ProfileLayout } from "../layout";
import type { TpoDrawing } from "../tpoDrawing";
import { applyPins, layoutPinIndex, pinnedX, pinToSession, ShownDrawings } from "./pins";

const span = (date: string | undefined, x0: number, x1: number, comp = false): GroupSpan => ({
  label: date ?? "",
  x0,
  x1,
  comp,
  date,
});
const col = (date: string, setId: string, x: number, w: number) =>
  ({ date, setId, x, w, composite: false }) as unknown as LaidOutColumn;
const layoutOf = (groupSpans: GroupSpan[], cols: LaidOutColumn[] = []): ProfileLayout => ({
  cols,
  groupSpans,
  totalW: 0,
  priceMin: 0,
  priceMax: 1,
});

// Two days 100 px wide with a 20 px gap; each with an RTH column and an overnight column.
const twoDays = layoutOf(
  [span("6/16/26", 0, 100), span("6/17/26", 120, 220), span(undefined, 240, 300), span("6/18/26", 400, 500, true)],
  [
    col("6/16/26", "on", 0, 40),
    col("6/16/26", "rth", 50, 50),
    col("6/17/26", "on", 120, 40),
    col("6/17/26", "rth", 170, 50),
    col("6/17/26", "rth", 190, 10),
  ],
);

describe("pinning", () => {
  const index = layoutPinIndex(twoDays);

  it("builds the index once per layout: dated, non-composite spans and the first column per set", () => {
    expect(layoutPinIndex(twoDays)).toBe(index);
    expect(index.spans.map((s) => s.date)).toEqual(["6/16/26", "6/17/26"]);
    expect(index.columns.get("6/17/26")).toEqual([
      { setId: "on", x: 120, w: 40 },
      { setId: "rth", x: 170, w: 50 },
    ]);
  });

  it.each([
    ["inside a column", 60, { date: "6/16/26", ddx: 60, setId: "rth", dx: 10 }],
    ["in the gap, nearer the next day", 115, { date: "6/17/26", ddx: -5, setId: "on", dx: -5 }],
    ["in the gap, nearer this day", 104, { date: "6/16/26", ddx: 104, setId: "rth", dx: 54 }],
    ["left of every day (the first span)", -30, { date: "6/16/26", ddx: -30, setId: "on", dx: -30 }],
    ["past the last day", 260, { date: "6/17/26", ddx: 140, setId: "rth", dx: 90 }],
    // 45 lies 5 px outside both columns of the first day: the first one wins.
    ["a tie between two columns keeps the first", 45, { date: "6/16/26", ddx: 45, setId: "on", dx: 45 }],
  ])("pins a point %s", (_name, xf, pin) => {
    expect(pinToSession(xf, index)).toEqual(pin);
  });

  it("keeps only the world x without day spans", () => {
    expect(pinToSession(50, layoutPinIndex(layoutOf([span(undefined, 0, 10)])))).toBeUndefined();
  });

  it("follows the column, then the day, then the stored x", () => {
    const withPin = (pin: object) => ({ xf: 7, price: 1, pin }) as never;
    expect(pinnedX(withPin({ date: "6/17/26", ddx: 1, setId: "rth", dx: 3 }), index)).toBe(173);
    expect(pinnedX(withPin({ date: "6/17/26", ddx: 1, setId: "gone", dx: 3 }), index)).toBe(121);
    expect(pinnedX(withPin({ date: "1/1/20", ddx: 1 }), index)).toBe(7);
    expect(pinnedX({ xf: 7, price: 1 }, index)).toBe(7);
  });

  it("keeps a drawing over its session's column when a session is added at the left", () => {
    const xf = 180;
    const drawing: TpoDrawing = {
      id: "cd:1",
      tool: "arrowUp",
      color: "#3ecf8e",
      points: [{ xf, price: 100, pin: pinToSession(xf, index) }],
    };
    // A new day at the left pushes every day 120 px to the right, and the RTH column widens.
    const moved = layoutPinIndex(
      layoutOf(
        [span("6/15/26", 0, 100), span("6/16/26", 120, 220), span("6/17/26", 240, 360)],
        [col("6/17/26", "on", 240, 40), col("6/17/26", "rth", 290, 70)],
      ),
    );
    expect(applyPins(drawing, moved).points[0].xf).toBe(300);
    // The stored record is untouched; an unmoved drawing is the same record.
    expect(drawing.points[0].xf).toBe(180);
    expect(applyPins(drawing, index)).toBe(drawing);
  });

  it("keeps the shown record of a drawing whose points did not move", () => {
    const shown = new ShownDrawings();
    const pinned: TpoDrawing = {
      id: "a",
      tool: "arrowUp",
      color: "#3ecf8e",
      points: [{ xf: 60, price: 1, pin: { date: "6/16/26", ddx: 60, setId: "rth", dx: 10 } }],
    };
    const free: TpoDrawing = { id: "b", tool: "arrowUp", color: "#3ecf8e", points: [{ xf: 5, price: 1 }] };
    const first = shown.of([pinned, free], index);
    expect(first[1]).toBe(free);
    // Only the free drawing's record changes: the pinned one keeps its shown record.
    const free2 = { ...free, color: "#ffffff" };
    const second = shown.of([pinned, free2], index);
    expect(second[0]).toBe(first[0]);
    expect(second[1]).toBe(free2);
    // A new layout value where the pinned point stands where it stood keeps its record too.
    const same = layoutPinIndex(layoutOf(twoDays.groupSpans.slice(), twoDays.cols.slice()));
    expect(shown.of([pinned, free2], same)[0]).toBe(first[0]);
  });
});
