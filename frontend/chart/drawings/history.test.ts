import { describe, expect, it } from "vitest";
import type { TpoDrawing } from "../tpoDrawing";
import { DrawingHistory, HISTORY_LIMIT, type DrawingSnapshot } from "./history";

const d = (id: string): TpoDrawing => ({ id, tool: "hline", points: [{ xf: 0, price: 1 }], color: "#e8b04b" });
const snap = (...ids: string[]): DrawingSnapshot => ({ level: ids.map(d), chart: [] });
const ids = (s: DrawingSnapshot | null) => s?.level.map((x) => x.id) ?? null;

/** A history after a load at t = 1,000,000: the load's own change only clears the skip flag. */
function loaded(start = snap()) {
  const h = new DrawingHistory(start);
  h.record(start, 1_000_000);
  return h;
}

describe("DrawingHistory", () => {
  it("does nothing on undo right after a load, and never records the load itself", () => {
    const h = loaded(snap("a"));
    expect(h.skip).toBe(false);
    expect(h.snapshots).toHaveLength(1);
    expect(h.undo()).toBeNull();
    expect(h.redo()).toBeNull();
  });

  it("merges changes less than 500 ms apart into one step and starts a new one after a pause", () => {
    const h = loaded();
    let t = 2_000_000;
    h.record(snap("a"), t);
    h.record(snap("a", "b"), (t += 200));
    h.record(snap("a", "b", "c"), (t += 499));
    expect(h.snapshots.map(ids)).toEqual([[], ["a", "b", "c"]]);
    h.record(snap("a", "b", "c", "d"), (t += 500));
    expect(h.snapshots.map(ids)).toEqual([[], ["a", "b", "c"], ["a", "b", "c", "d"]]);
    expect(h.lastChangeMs).toBe(t);
  });

  it("steps back and forth, skipping the restore's own change, and drops the redo steps on a new edit", () => {
    const h = loaded();
    h.record(snap("a"), 2_000_000);
    h.record(snap("a", "b"), 3_000_000);
    expect(ids(h.undo())).toEqual(["a"]);
    expect(h.skip).toBe(true);
    h.record(snap("a"), 3_000_100); // the restore reaching the lists: only clears the flag
    expect(h.snapshots).toHaveLength(3);
    expect(ids(h.redo())).toEqual(["a", "b"]);
    h.record(snap("a", "b"), 3_000_200);
    expect(ids(h.undo())).toEqual(["a"]);
    h.record(snap("a"), 3_000_300);
    // A quick edit after an undo is a new step, not a merge (the index is not at the newest).
    h.record(snap("a", "x"), 3_000_400);
    expect(h.snapshots.map(ids)).toEqual([[], ["a"], ["a", "x"]]);
    expect(h.canRedo).toBe(false);
  });

  it("keeps 80 snapshots: the 80th separate step after loading drops the loaded state", () => {
    const h = loaded(snap("loaded"));
    for (let i = 1; i <= HISTORY_LIMIT - 1; i++) h.record(snap(`s${i}`), 2_000_000 + i * 1000);
    expect(h.snapshots).toHaveLength(80);
    expect(ids(h.snapshots[0])).toEqual(["loaded"]);
    h.record(snap("s80"), 2_000_000 + 80 * 1000);
    expect(h.snapshots).toHaveLength(80);
    expect(ids(h.snapshots[0])).toEqual(["s1"]);
    expect(h.index).toBe(79);
  });

  it("starts again from one snapshot on a reset, skip flag on", () => {
    const h = loaded();
    h.record(snap("a"), 2_000_000);
    h.reset(snap("other"));
    expect(h.snapshots.map(ids)).toEqual([["other"]]);
    expect(h.index).toBe(0);
    expect(h.lastChangeMs).toBe(0);
    expect(h.skip).toBe(true);
  });
});
