import { describe, expect, it } from "vitest";
import {
  balanceChip,
  balanceSentence,
  bracketAlpha,
  bracketFade,
  bracketPosition,
  bracketStats,
  findBalanceAreas,
  recentBrackets,
  type BalanceDay,
} from "./balanceAreas";

const LETTER = { letterSize: 0.25 };

/** A completed session: value area [val, vah], range [low, high] (two points beyond value by default). */
function d(day: string, val: number, vah: number, low = val - 2, high = vah + 2): BalanceDay {
  return { day, val, vah, low, high, close: (val + vah) / 2 };
}

const price = (p: number) => p.toFixed(2);
const dayName = (key: string) => `day ${key}`;

describe("findBalanceAreas", () => {
  it("closes a bracket by acceptance above and starts a new one from the breaking session", () => {
    const result = findBalanceAreas([d("A", 100, 110), d("B", 100, 110), d("C", 120, 130)], LETTER);
    expect(result.active).toBeNull();
    expect(result.brackets).toHaveLength(1);
    expect(result.brackets[0]).toMatchObject({
      id: "A",
      days: ["A", "B"],
      valueLow: 100,
      valueHigh: 110,
      priceLow: 98,
      priceHigh: 112,
      closedBy: "acceptance-above",
      tests: [{ day: "C", side: "top", outcome: "broke" }],
    });
    // C alone has not become a bracket yet.
    const joined = findBalanceAreas([d("A", 100, 110), d("B", 100, 110), d("C", 120, 130), d("D", 121, 129)], LETTER);
    expect(joined.active).toMatchObject({ id: "C", days: ["C", "D"], closedBy: null });
    expect(joined.brackets.map((b) => b.id)).toEqual(["A", "C"]);
  });

  it("closes by acceptance below on a session fully under the value", () => {
    const result = findBalanceAreas([d("A", 100, 110), d("B", 101, 109), d("C", 90, 99)], LETTER);
    expect(result.brackets[0]).toMatchObject({ closedBy: "acceptance-below", valueLow: 100, valueHigh: 110 });
    expect(result.brackets[0].tests).toEqual([{ day: "C", side: "bottom", outcome: "broke" }]);
  });

  it("holds a session that overlaps 20 % of its value width as pending", () => {
    const days = [d("A", 100, 110), d("B", 100, 110), d("C", 108, 118)];
    expect(findBalanceAreas(days, LETTER)).toMatchObject({ pendingFailDay: "C", active: { days: ["A", "B"] } });
    // An overlap of exactly a quarter joins.
    expect(findBalanceAreas([...days.slice(0, 2), d("C", 107.5, 117.5)], LETTER).active!.days).toEqual(["A", "B", "C"]);
  });

  it("absorbs the pending session as a rejected look when the next one joins", () => {
    const result = findBalanceAreas(
      [d("A", 100, 110), d("B", 100, 110), d("C", 108, 118, 106, 121), d("D", 102, 108, 101, 109)],
      LETTER,
    );
    expect(result.pendingFailDay).toBeNull();
    expect(result.active).toMatchObject({
      days: ["A", "B", "C", "D"],
      valueHigh: 110, // the look widened the price range, not the value
      priceHigh: 121,
      tests: [{ day: "C", side: "top", outcome: "rejected" }],
    });
  });

  it("closes at the pending session when the next one does not join, and starts over from it", () => {
    const result = findBalanceAreas([d("A", 100, 110), d("B", 100, 110), d("C", 108, 118), d("D", 120, 130)], LETTER);
    expect(result.brackets).toHaveLength(1);
    expect(result.brackets[0]).toMatchObject({
      days: ["A", "B"],
      closedBy: "acceptance-above",
      tests: [{ day: "C", side: "top", outcome: "broke" }],
    });
    expect(result.active).toBeNull(); // C and D did not overlap either
    expect(result.daysOut).toBe(2); // C and D
    // D overlapping C joins the new bracket started at C.
    const rebuilt = findBalanceAreas([d("A", 100, 110), d("B", 100, 110), d("C", 108, 118), d("D", 109, 117)], LETTER);
    expect(rebuilt.active).toMatchObject({ id: "C", days: ["C", "D"] });
  });

  it("keeps a single session followed by a fully outside one from being a bracket", () => {
    const result = findBalanceAreas([d("A", 100, 110), d("B", 120, 130)], LETTER);
    expect(result).toEqual({ brackets: [], active: null, pendingFailDay: null, daysOut: 0 });
    expect(bracketPosition(result, true, 125)).toEqual({ kind: "none" });
  });

  it("records edge tests only once the bracket holds two members, one per day and side", () => {
    const result = findBalanceAreas(
      [
        d("A", 100, 110, 98, 112),
        d("B", 100, 110, 97.5, 112), // joins a one-member bracket: no test
        d("C", 100, 110, 97.75, 111.75), // within a letter of both edges
        d("D", 101, 109, 99, 111.5), // 0.50 from the high: no test
      ],
      LETTER,
    );
    expect(result.active!.tests).toEqual([
      { day: "C", side: "top", outcome: "rejected" },
      { day: "C", side: "bottom", outcome: "rejected" },
    ]);
  });

  it("tests an edge exactly one letter away on a tick without an exact binary form", () => {
    // In floats 91.7 - 0.1 is 91.60000000000001 and 90.1 + 0.1 is 90.19999999999999.
    const result = findBalanceAreas(
      [d("A", 90.5, 91, 90.1, 91.7), d("B", 90.5, 91, 90.1, 91.7), d("C", 90.6, 90.9, 90.2, 91.6)],
      { letterSize: 0.1 },
    );
    expect(result.active!.tests).toEqual([
      { day: "C", side: "top", outcome: "rejected" },
      { day: "C", side: "bottom", outcome: "rejected" },
    ]);
  });
});

describe("bracketPosition", () => {
  const active = findBalanceAreas(
    [d("A", 100, 109), d("B", 100, 109), d("C", 101, 108, 97.75, 110), d("D", 108, 118)],
    LETTER,
  );

  it.each([
    [109.25, "poking-above"],
    [109, "upper"], // exactly at the value high
    [106, "upper"],
    [105.5, "middle"],
    [103, "lower"],
    [100, "lower"],
    [99.75, "poking-below"],
    [null, "middle"],
  ])("price %s reads %s", (p, position) => {
    expect(bracketPosition(active, false, p)).toMatchObject({ kind: "balance", position });
  });

  it("counts members with today, tests per side, the last look and a pending day", () => {
    expect(bracketPosition(active, true, 105)).toEqual({
      kind: "balance",
      bracketId: "A",
      days: 3,
      daysWithToday: 4,
      priceLow: 97.75,
      priceHigh: 111,
      valueLow: 100,
      valueHigh: 109,
      position: "middle",
      price: 105,
      topTests: 0,
      bottomTests: 1,
      lastLook: { day: "C", side: "bottom" },
      unconfirmedShift: true,
    });
    expect(bracketPosition(active, false, 105)).toMatchObject({ daysWithToday: 3 });
  });

  it.each([
    // sessions after the break, with and without a developing session
    [[d("C", 120, 130)], false, 1],
    [[d("C", 120, 130)], true, 2],
    [[d("C", 120, 130), d("D", 135, 145)], true, 3],
    [[d("C", 120, 130), d("D", 135, 145), d("E", 150, 160)], true, 4],
    [[d("C", 120, 130), d("D", 135, 145), d("E", 150, 160)], false, 3],
  ])("counts initiative days from the break: %# ", (after, today, days) => {
    const result = findBalanceAreas([d("A", 100, 110), d("B", 100, 110), ...after], LETTER);
    expect(bracketPosition(result, today, 170)).toEqual({
      kind: "initiative",
      side: "above",
      daysOutWithToday: days,
      ref: { priceLow: 98, priceHigh: 112, valueLow: 100, valueHigh: 110, days: 2 },
    });
  });

  it("is none without completed sessions", () => {
    const none = bracketPosition(findBalanceAreas([], LETTER), true, 100);
    expect(none).toEqual({ kind: "none" });
    expect(balanceChip(none, price, dayName)).toBeNull();
    expect(balanceSentence(none, price)).toBeNull();
  });
});

describe("balance texts", () => {
  const bracket = findBalanceAreas(
    [d("A", 100, 110), d("B", 100, 110), d("C", 101, 109, 99, 111.75), d("D", 108, 118)],
    LETTER,
  );

  it("writes the chip of a balance position", () => {
    expect(balanceChip(bracketPosition(bracket, true, 108), price, dayName)).toBe(
      "Balance area · day 4 · 100.00-110.00 · upper third · tests: 1 top · looked above day C and failed · value shift unconfirmed",
    );
    const plain = findBalanceAreas([d("A", 100, 110), d("B", 100, 110)], LETTER);
    expect(balanceChip(bracketPosition(plain, false, 111), price, dayName)).toBe(
      "Balance area · day 2 · 100.00-110.00 · poking above",
    );
  });

  it("writes the chip and sentence of initiative trade", () => {
    const out = bracketPosition(
      findBalanceAreas([d("A", 100, 110), d("B", 100, 110), d("C", 90, 99)], LETTER),
      true,
      95,
    );
    expect(balanceChip(out, price, dayName)).toBe("Initiative · day 2 below the 2-day balance area 100.00-110.00");
    expect(balanceSentence(out, price)).toBe("Day 2 of initiative trade below the prior 2-day balance area.");
  });

  it.each([
    [
      105,
      "Inside the 3-day 100.00-110.00 balance area; historically responsive conditions at the edges. Its edges have turned back 1 test so far.",
    ],
    [
      110.5,
      "Attempting to break out of the 3-day 100.00-110.00 balance area. Its edges have turned back 1 test so far.",
    ],
    [112.5, "Broke out to the upside of the 3-day 100.00-110.00 balance area."],
    [97, "Broke out to the downside of the 3-day 100.00-110.00 balance area."],
  ])("writes the sentence at %s", (p, text) => {
    expect(balanceSentence(bracketPosition(bracket, true, p), price)).toBe(text);
  });

  it("leaves the test note out without tests and says tests from two on", () => {
    const plain = findBalanceAreas([d("A", 100, 110), d("B", 100, 110)], LETTER);
    expect(balanceSentence(bracketPosition(plain, false, 105), price)).toBe(
      "Inside the 2-day 100.00-110.00 balance area; historically responsive conditions at the edges.",
    );
    const two = findBalanceAreas(
      [d("A", 100, 110), d("B", 100, 110), d("C", 101, 109, 97.75, 112), d("D", 101, 109, 98, 110)],
      LETTER,
    );
    expect(balanceSentence(bracketPosition(two, false, 105), price)).toMatch(/turned back 3 tests so far\.$/);
  });
});

describe("bracketStats", () => {
  const stat = (days: BalanceDay[]) => {
    const s = bracketStats(days, LETTER);
    return { brackets: s.brackets, rows: Object.fromEntries(s.rows.map((r) => [r.id, [r.hits, r.n]])) };
  };

  it("counts tests by order, failed looks and follow-through after acceptance", () => {
    const s = stat([
      d("A", 100, 110, 98, 112),
      d("B", 100, 110, 98, 112),
      d("C", 101, 109, 105, 112), // top look
      d("D", 101, 109, 98, 108), // bottom look; trades the low edge after C's top look
      d("E", 115, 125, 113, 127), // breaks up: second top test
      d("F", 118, 128), // value higher than E's
    ]);
    expect(s).toEqual({
      brackets: 2,
      rows: {
        "bracket-test-1-broke": [0, 2],
        "bracket-test-2-broke": [1, 1],
        "bracket-test-3-broke": [0, 0],
        "bracket-lookfail-opposite": [2, 2], // D's bottom look: the break day E traded the top edge
        "bracket-acceptance-follow": [1, 1],
      },
    });
  });

  it("counts a look followed by a break on its own side without a hit, and skips one still open", () => {
    const sameSide = stat([
      d("A", 100, 110, 98, 112),
      d("B", 100, 110, 98, 112),
      d("C", 101, 109, 98, 109), // bottom look
      d("D", 90, 99, 88, 101), // breaks down without trading the top edge; the last day
    ]);
    expect(sameSide.rows["bracket-lookfail-opposite"]).toEqual([0, 1]);
    expect(sameSide.rows["bracket-acceptance-follow"]).toEqual([0, 0]); // the break is the last day
    const open = stat([d("A", 100, 110, 98, 112), d("B", 100, 110, 98, 112), d("C", 101, 109, 98, 109)]);
    expect(open.rows["bracket-lookfail-opposite"]).toEqual([0, 0]);
  });

  it("labels its rows and leaves pct not a number without cases", () => {
    const rows = bracketStats([], LETTER).rows;
    expect(rows.map((r) => [r.id, r.group, r.label])).toEqual([
      ["bracket-test-1-broke", "Bracket edge tests", "the 1st test of an edge broke the bracket"],
      ["bracket-test-2-broke", "Bracket edge tests", "the 2nd test of an edge broke the bracket"],
      ["bracket-test-3-broke", "Bracket edge tests", "the 3rd or later test of an edge broke the bracket"],
      [
        "bracket-lookfail-opposite",
        "After a failed look at a bracket edge",
        "the opposite edge traded before that edge broke",
      ],
      ["bracket-acceptance-follow", "After acceptance outside a bracket", "value migrated further the next session"],
    ]);
    expect(rows.every((r) => Number.isNaN(r.pct))).toBe(true);
    expect(
      bracketStats([d("A", 100, 110), d("B", 100, 110), d("C", 120, 130), d("D", 121, 129)], LETTER).rows[0].pct,
    ).toBe(1);
  });
});

describe("drawing brackets", () => {
  it.each([
    ["current", ["d"]],
    ["plus1", ["c", "d"]],
    ["plus2", ["b", "c", "d"]],
    ["plus3", ["a", "b", "c", "d"]],
    ["all", ["a", "b", "c", "d"]],
  ])("recentBrackets %s", (choice, kept) => {
    expect(recentBrackets(["a", "b", "c", "d"], choice)).toEqual(kept);
  });

  it.each([
    [{ active: true, fade: true, closedRank: 3 }, 1],
    [{ active: false, fade: false, closedRank: 3 }, 1],
    [{ active: false, fade: true, closedRank: 0 }, 1],
    [{ active: false, fade: true, closedRank: 1 }, 0.6],
    [{ active: false, fade: true, closedRank: 3 }, 0.216],
    [{ active: false, fade: true, closedRank: 4 }, 0.15], // 0.1296 is floored
    [{ active: false, fade: true, closedRank: -2 }, 1],
  ])("bracketFade %j is %d", (o, f) => {
    expect(bracketFade(o)).toBeCloseTo(f, 12);
  });

  it("fills the active bracket at the setting and a closed one at half of it, faded", () => {
    expect(bracketAlpha({ live: 0.09, active: true, fade: true, closedRank: 0 })).toBeCloseTo(0.09, 12);
    expect(bracketAlpha({ live: 0.09, active: false, fade: false, closedRank: 2 })).toBeCloseTo(0.045, 12);
    expect(bracketAlpha({ live: 0.09, active: false, fade: true, closedRank: 1 })).toBeCloseTo(0.027, 12);
  });
});
