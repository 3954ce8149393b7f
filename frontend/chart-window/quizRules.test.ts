import { describe, expect, it, vi } from "vitest";
import { buildProfile } from "../analytics/profile";
import type { ReadMoment } from "../analytics/readMoments";
import type { Bar } from "../analytics/types";
import {
  clampCardPosition,
  copyDraftText,
  momentView,
  quizAnswer,
  quizDraft,
  quizNext,
  quizStart,
  scoreMoments,
} from "./quizRules";

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);

/** One bar a minute from T0 at the given closes, each a quarter point wide. */
const bars = (closes: readonly number[]): Bar[] =>
  closes.map((c, i) => ({ time: T0 + i * MIN, open: c, high: c + 0.25, low: c - 0.25, close: c, volume: 5 }));

// Two flat half-hour periods at 100, then a climb to 110 over the third.
const day = bars([...Array.from({ length: 60 }, () => 100), ...Array.from({ length: 30 }, (_, i) => 100 + i / 3)]);
const moment = (minute: number, kind: ReadMoment["kind"] = "ib-complete"): ReadMoment => ({
  at: T0 + minute * MIN,
  kind,
  title: `Moment at ${minute}`,
  price: day[minute - 1].close,
});

describe("the walk through the moments", () => {
  it("asks, reveals and finishes, ignoring answers outside the ask", () => {
    let q = quizAnswer(quizStart, "up");
    expect([q.step, q.answers]).toEqual(["reveal", { 0: "up" }]);
    expect(quizAnswer(q, "down")).toBe(q);
    q = quizNext(q, 2);
    expect([q.index, q.step]).toEqual([1, "ask"]);
    expect(quizNext(q, 2)).toBe(q);
    q = quizNext(quizAnswer(q, "pass"), 2);
    expect([q.index, q.step, q.answers]).toEqual([1, "done", { 0: "up", 1: "pass" }]);
  });

  it("scores every moment, an unanswered one as a pass, and drafts three passes", () => {
    const moments = [moment(10), moment(40), moment(89)];
    const scored = scoreMoments(moments, day, { 0: "up" });
    expect(scored.map((m) => [m.call, m.actual, m.score])).toEqual([
      ["up", "up", "right"],
      ["pass", "up", "pass"],
      ["pass", "flat", "pass"],
    ]);
    const draft = quizDraft("Jan 5", "", scoreMoments(moments, day, {}), []);
    expect(draft.split("\n")).toContain("Reads: 0 of 0 matched, 3 passed.");
  });
});

describe("momentView", () => {
  it.each([
    [30, "IB forming"],
    [60, "IB 99.75 to 100.25"],
  ])("at minute %i shows %s and only the bars ended by then", (minute, ib) => {
    const v = momentView({ bars: day, cfgP: {}, precision: 2 }, moment(minute))!;
    expect(v.facts[1]).toBe(ib);
    expect(v.facts[0]).toBe("Range so far 99.75 to 100.25");
    expect(v.state.bars).toBe(minute);
    expect(v.revealTexts[0]).toMatch(/^From 100\.00: \+/);
  });

  it("shows nothing without a moment or bars", () => {
    expect(momentView({ bars: day, cfgP: {}, precision: 2 }, undefined)).toBeNull();
    expect(momentView({ bars: [], cfgP: {}, precision: 2 }, moment(10))).toBeNull();
  });

  it("reads the moment against the prior session it is given", () => {
    const prior = buildProfile(
      bars(Array.from({ length: 90 }, (_, i) => 90 + (i % 10) / 4)).map((b) => ({ ...b, time: b.time - 86_400_000 })),
      {},
    );
    const alone = momentView({ bars: day, cfgP: {}, precision: 2 }, moment(60))!;
    const against = momentView({ bars: day, cfgP: {}, precision: 2, prior }, moment(60))!;
    expect(alone.state.read?.valueMigration).toBeNull();
    expect(against.state.read?.valueMigration).toBe("Value higher");
  });

  it("adds the breakout's travel for an IB break", () => {
    const v = momentView(
      { bars: day, cfgP: {}, precision: 2 },
      { ...moment(70, "ib-breakout-up"), price: day[69].close },
    )!;
    expect(v.revealTexts.some((t) => t.startsWith("Initial balance 0.50 points wide; the break traveled"))).toBe(true);
  });
});

describe("clampCardPosition", () => {
  const container = { left: 100, top: 50, width: 800, height: 500 };
  const card = { width: 340, height: 300 };
  it.each([
    ["inside", { x: 400, y: 200 }, { x: 290, y: 140 }],
    ["past the left and top", { x: 0, y: 0 }, { x: 0, y: 0 }],
    ["past the right and bottom", { x: 2000, y: 2000 }, { x: 460, y: 200 }],
  ])("keeps a card dragged %s in the container", (_name, pointer, expected) => {
    expect(clampCardPosition(pointer, { x: 10, y: 10 }, container, card)).toEqual(expected);
  });
  it("pins a card larger than its container at the corner", () => {
    expect(
      clampCardPosition({ x: 500, y: 500 }, { x: 0, y: 0 }, { ...container, width: 200, height: 100 }, card),
    ).toEqual({ x: 0, y: 0 });
  });
});

describe("copyDraftText", () => {
  it.each([
    ["no clipboard", undefined],
    ["a refusing clipboard", { writeText: () => Promise.reject(new Error("denied")) }],
  ])("falls back to the copy command with %s", async (_name, clipboard) => {
    const selectAndCopy = vi.fn(() => true);
    expect(await copyDraftText("draft", { clipboard, selectAndCopy })).toBe(true);
    expect(selectAndCopy).toHaveBeenCalledOnce();
  });
  it("writes to the clipboard when it has one", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    const selectAndCopy = vi.fn(() => true);
    expect(await copyDraftText("draft", { clipboard: { writeText }, selectAndCopy })).toBe(true);
    expect(writeText).toHaveBeenCalledWith("draft");
    expect(selectAndCopy).not.toHaveBeenCalled();
  });
});
