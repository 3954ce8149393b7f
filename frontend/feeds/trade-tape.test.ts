// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Bar, Trade, VapRow } from "../analytics/types";
import {
  acceptBatch,
  closeBatchGate,
  createBatchGate,
  drawGenerationBase,
  generationStride,
  maxBaseMultiplier,
  nextGeneration,
} from "./batch-gate";
import { buildLiveSpine } from "./live-spine";
import {
  addTradesToTape,
  applyTradeBatch,
  createTradeTape,
  flushTapeMinutes,
  flushTapeToStore,
  markDirtyMinutes,
  mergeMissing,
  tapeVapSource,
  type TapeStore,
} from "./trade-tape";

const MIN = 60_000;
// 10:00 New York on Tuesday 2026-06-16 (EDT).
const M0 = Date.UTC(2026, 5, 16, 14, 0);
const tr = (minute: number, sec: number, price: number, size: number, s = 0): Trade => ({
  tMs: M0 + minute * MIN + sec * 1000,
  price,
  size,
  s,
});

describe("folding trades into the tape", () => {
  it("builds the bar and the sided volume at price of a minute", () => {
    const tape = createTradeTape(0.25);
    const changed = addTradesToTape(tape, [
      tr(0, 1, 5000, 2, 1),
      tr(0, 2, 5000.25, 3, -1),
      tr(0, 3, 5000, 1, 0),
      tr(0, 4, 4999.75, 4, 1),
    ]);
    // Two trades of one minute yield one changed bar, in its last state.
    expect(changed).toEqual([{ time: M0, open: 5000, high: 5000.25, low: 4999.75, close: 4999.75, volume: 10 }]);
    expect([...tape.byMinute.get(M0)!.entries()].sort((a, b) => a[0] - b[0])).toEqual([
      [19999, { v: 4, bv: 4, av: 0 }],
      [20000, { v: 3, bv: 2, av: 0 }],
      [20001, { v: 3, bv: 0, av: 3 }],
    ]);
    expect(tape.trades).toBe(4);
    expect(tape.lastTradeMs).toBe(M0 + 4000);
    expect([...tape.dirtyMinutes]).toEqual([M0]);
  });

  it.each<[string, Trade[], Trade, { changed: boolean; dirty: boolean; row?: [number, number] }]>([
    // size 0 at a new price: an empty row, dirty (its bar's high moves too)
    ["size 0 at a new price", [tr(0, 1, 5000, 2)], tr(0, 2, 5001, 0), { changed: true, dirty: true, row: [20004, 0] }],
    // size 0 at the known close: nothing changes at all
    ["size 0 at the close", [tr(0, 1, 5000, 2)], tr(0, 2, 5000, 0), { changed: false, dirty: false, row: [20000, 2] }],
    // size 0 at a known price that is not the close: the row stays, the bar's close moves
    [
      "size 0 at a known price off the close",
      [tr(0, 1, 5000, 2), tr(0, 2, 5000.5, 1)],
      tr(0, 3, 5000, 0),
      { changed: true, dirty: true, row: [20000, 2] },
    ],
  ])("%s", (_name, before, trade, expected) => {
    const tape = createTradeTape(0.25);
    addTradesToTape(tape, before);
    flushTapeMinutes(tape, { final: true });
    expect(tape.dirtyMinutes.size).toBe(0);
    const changed = addTradesToTape(tape, [trade]);
    expect(changed.length > 0).toBe(expected.changed);
    expect(tape.dirtyMinutes.has(M0)).toBe(expected.dirty);
    const [p, v] = expected.row!;
    expect(tape.byMinute.get(M0)!.get(p)).toEqual({ v, bv: 0, av: 0 });
    expect(tape.trades).toBe(before.length + 1);
  });

  it("lets a late trade set its own minute's close and leaves lastTradeMs alone", () => {
    const tape = createTradeTape(0.25);
    addTradesToTape(tape, [tr(0, 10, 5000, 1), tr(1, 5, 5002, 1)]);
    const changed = addTradesToTape(tape, [tr(0, 59, 4999, 2)]);
    expect(changed).toEqual([{ time: M0, open: 5000, high: 5000, low: 4999, close: 4999, volume: 3 }]);
    expect(tape.lastTradeMs).toBe(M0 + MIN + 5000);
  });

  it("skips invalid trades without counting them", () => {
    const tape = createTradeTape(0.25);
    const bad = [
      { tMs: M0, price: 0, size: 1, s: 1 },
      { tMs: M0, price: NaN, size: 1, s: 1 },
      { tMs: M0, price: 5000, size: -1, s: 1 },
      { tMs: M0, price: 5000, size: Infinity, s: 1 },
      { tMs: NaN, price: 5000, size: 1, s: 1 },
      { tMs: M0, price: "5000" as unknown as number, size: 1, s: 1 },
    ];
    expect(addTradesToTape(tape, bad)).toEqual([]);
    expect(tape.trades).toBe(0);
    expect(tape.lastTradeMs).toBe(0);
    expect(flushTapeMinutes(tape)).toEqual([]);
  });

  it("returns changed bars of several minutes ascending by time", () => {
    const tape = createTradeTape(0.25);
    const changed = addTradesToTape(tape, [tr(2, 0, 10, 1), tr(0, 0, 10, 1), tr(1, 0, 10, 1)]);
    expect(changed.map((b) => b.time)).toEqual([M0, M0 + MIN, M0 + 2 * MIN]);
  });

  it("refuses a tape without a positive tick size", () => {
    expect(() => createTradeTape(0)).toThrow(RangeError);
  });
});

describe("flushing the tape", () => {
  it("after trades in m and m+1 emits m only; the filling minute stays dirty unless the flush is final", () => {
    const tape = createTradeTape(0.25);
    addTradesToTape(tape, [tr(0, 1, 5000.25, 2, 1), tr(0, 2, 5000, 1, -1), tr(1, 0, 5001, 5)]);
    expect(flushTapeMinutes(tape)).toEqual([
      { t: M0, p: 20000, v: 1, bv: 0, av: 1 },
      { t: M0, p: 20001, v: 2, bv: 2, av: 0 },
    ]);
    expect([...tape.dirtyMinutes]).toEqual([M0 + MIN]);
    expect(flushTapeMinutes(tape)).toEqual([]);
    expect(flushTapeMinutes(tape, { final: true })).toEqual([{ t: M0 + MIN, p: 20004, v: 5, bv: 0, av: 0 }]);
    expect(tape.dirtyMinutes.size).toBe(0);
    // The tape keeps its minutes after a flush.
    expect(tape.byMinute.size).toBe(2);
  });

  it("flushes nothing right after creation", () => {
    expect(flushTapeMinutes(createTradeTape(0.25), { final: true })).toEqual([]);
  });

  it("markDirtyMinutes counts a minute once and mergeMissing keeps present keys", () => {
    const tape = createTradeTape(0.25);
    const rows: VapRow[] = [
      { t: M0, p: 1, v: 1, bv: 0, av: 0 },
      { t: M0, p: 2, v: 1, bv: 0, av: 0 },
    ];
    expect(markDirtyMinutes(tape, rows)).toBe(1);
    expect(markDirtyMinutes(tape, rows)).toBe(0);
    const m = new Map([[1, "kept"]]);
    expect(
      mergeMissing(m, [
        [1, "old"],
        [2, "added"],
      ]),
    ).toBe(1);
    expect([...m]).toEqual([
      [1, "kept"],
      [2, "added"],
    ]);
  });

  it("a volume source answers the tape's minute sorted by price, else the fallback", () => {
    const tape = createTradeTape(0.25);
    addTradesToTape(tape, [tr(0, 1, 5001, 1, 1), tr(0, 2, 5000, 2, -1)]);
    const fallbackRow: VapRow = { t: M0 - MIN, p: 7, v: 9, bv: 0, av: 0 };
    const src = tapeVapSource("tick-live:ES:1", (m) => (m === M0 - MIN ? [fallbackRow] : null), tape);
    expect(src.key).toBe("tick-live:ES:1");
    expect(src.at(M0)!.map((r) => [r.p, r.v, r.bv, r.av])).toEqual([
      [20000, 2, 0, 2],
      [20004, 1, 1, 0],
    ]);
    expect(src.at(M0 - MIN)).toEqual([fallbackRow]);
    expect(src.at(M0 + MIN)).toBeNull();
  });
});

describe("writing a flush", () => {
  function store(failVapTimes = 0) {
    const bars: Bar[][] = [];
    const rows: VapRow[][] = [];
    let left = failVapTimes;
    const s: TapeStore = {
      async upsertBars(_k, _tf, b) {
        bars.push([...b]);
      },
      async upsertVap(_k, r) {
        if (left > 0) {
          left -= 1;
          throw new Error("database is locked");
        }
        rows.push([...r]);
      },
    };
    return { s, bars, rows };
  }

  it("after a failed upsertVap, the next flush writes the whole minute again", async () => {
    const tape = createTradeTape(0.25);
    const pending = new Map<number, Bar>();
    const note = (changed: Bar[]) => changed.forEach((b) => pending.set(b.time, b));
    note(addTradesToTape(tape, [tr(0, 1, 5000, 2, 1), tr(1, 0, 5000, 1)]));
    const st = store(1);
    const write = { store: st.s, storeKey: "ES:202609", storable: true };

    const failed = await flushTapeToStore(tape, pending, write);
    expect(failed).toMatchObject({ rows: 0, waitingMinutes: 2, error: "database is locked" });
    expect([...pending.keys()].sort()).toEqual([M0, M0 + MIN]);
    expect(tape.dirtyMinutes.has(M0)).toBe(true);

    // A late trade of m while the write was failing; a newer bar of m+1 wins over the put-back one.
    note(addTradesToTape(tape, [tr(0, 30, 5000, 3, -1), tr(1, 2, 5000.5, 1)]));
    const ok = await flushTapeToStore(tape, pending, write);
    expect(ok).toEqual({ rows: 1, bars: 2, waitingMinutes: 0 });
    expect(st.rows.at(-1)).toEqual([{ t: M0, p: 20000, v: 5, bv: 2, av: 3 }]);
    expect(st.bars.at(-1)!.map((b) => [b.time, b.close, b.volume])).toEqual([
      [M0, 5000, 5],
      [M0 + MIN, 5000.5, 2],
    ]);
    expect(pending.size).toBe(0);
  });

  it("a final flush writes the filling minute's rows with its bar", async () => {
    const tape = createTradeTape(0.25);
    const pending = new Map<number, Bar>();
    for (const b of addTradesToTape(tape, [tr(0, 1, 5000, 2, 1)])) pending.set(b.time, b);
    const st = store();
    await flushTapeToStore(tape, pending, { store: st.s, storeKey: "ES:202609", storable: true });
    expect(st.rows).toEqual([]);
    expect(st.bars).toHaveLength(1);
    await flushTapeToStore(tape, pending, { store: st.s, storeKey: "ES:202609", storable: true, final: true });
    expect(st.rows).toEqual([[{ t: M0, p: 20000, v: 2, bv: 2, av: 0 }]]);
  });

  it("a stream that must not be stored only clears", async () => {
    const tape = createTradeTape(0.25);
    const pending = new Map<number, Bar>();
    for (const b of addTradesToTape(tape, [tr(0, 1, 5000, 2), tr(1, 1, 5000, 2)])) pending.set(b.time, b);
    const st = store();
    expect(await flushTapeToStore(tape, pending, { store: st.s, storeKey: "k", storable: false })).toEqual({
      rows: 0,
      bars: 0,
      waitingMinutes: 0,
    });
    expect(st.bars).toEqual([]);
    expect(pending.size).toBe(0);
    expect([...tape.dirtyMinutes]).toEqual([M0 + MIN]);
  });
});

describe("a batch into the spine", () => {
  it("stores the changed bars and extends the developing session", () => {
    const tape = createTradeTape(0.25);
    const live = new Map<number, Bar>();
    expect(applyTradeBatch(tape, live, null, 960, [{ tMs: NaN, price: 1, size: 1, s: 0 }])).toBeNull();
    const first = applyTradeBatch(tape, live, null, 960, [tr(0, 1, 5000, 1)])!;
    expect(first.spine.sessions.map((s) => s.bars.length)).toEqual([1]);
    const second = applyTradeBatch(tape, live, first.spine, 960, [tr(1, 1, 5001, 1), tr(0, 2, 4999, 1)])!;
    expect(second.changedBars.map((b) => b.time)).toEqual([M0, M0 + MIN]);
    expect([...live.keys()]).toEqual([M0, M0 + MIN]);
    expect(second.spine.sessions[0].bars).toEqual(
      buildLiveSpine({ live, depthBars: null, reignStartMs: 0, boundaryMinEt: 960 }).sessions[0].bars,
    );
  });
});

describe("batch gate", () => {
  it("refuses every batch on a fresh or closed gate, even generation 0", () => {
    const gate = createBatchGate(1);
    expect(acceptBatch(gate, 0, 3)).toBe(false);
    expect(acceptBatch(gate, 1, 2)).toBe(false);
    const g = nextGeneration(gate);
    expect(g).toBe(2);
    expect(acceptBatch(gate, g, 5)).toBe(true);
    closeBatchGate(gate);
    expect(acceptBatch(gate, g, 4)).toBe(false);
    expect(acceptBatch(gate, 0, 1)).toBe(false);
    expect(gate).toMatchObject({ droppedBatches: 4, droppedTrades: 10 });
  });

  it("counts a batch of an older generation as dropped, never one of the current", () => {
    const gate = createBatchGate(1 + 5 * generationStride);
    const older = nextGeneration(gate);
    const current = nextGeneration(gate);
    expect(older).toBe(gate.base + 1);
    expect(acceptBatch(gate, older, 7)).toBe(false);
    expect(acceptBatch(gate, current, 9)).toBe(true);
    expect(acceptBatch(gate, String(current), 1)).toBe(false);
    expect(gate).toMatchObject({ droppedBatches: 2, droppedTrades: 8 });
  });

  it.each([0, 1, maxBaseMultiplier])("base 1 + %d x 2^20 gives generations exact in JSON", (k) => {
    const gate = createBatchGate(drawGenerationBase(() => k));
    expect(gate.base).toBe(1 + k * 1_048_576);
    for (let i = 0; i < 3; i++) {
      const g = nextGeneration(gate);
      expect(Number.isSafeInteger(g) && g < 2 ** 51).toBe(true);
      expect(JSON.parse(JSON.stringify({ generation: g })).generation).toBe(g);
    }
  });

  it("draws a base of the stated form and refuses a malformed one", () => {
    for (let i = 0; i < 20; i++) {
      const k = (createBatchGate().base - 1) / generationStride;
      expect(Number.isInteger(k) && k >= 0 && k <= maxBaseMultiplier).toBe(true);
    }
    expect(() => drawGenerationBase(() => 2 ** 31)).toThrow(RangeError);
    expect(() => createBatchGate(1.5)).toThrow(RangeError);
  });
});
