import { describe, expect, it } from "vitest";
import {
  clusterRefs,
  dropRefsMatchedBy,
  dropRefsMatchedByOwnPrice,
  dropRefsMatchingOwnPrice,
  earlierSetsIndex,
  findWeakExtremes,
  joinWithAnd,
  labelIfNotLatest,
  latestEndTime,
  reversalCardLines,
  revisitedExtremeLines,
  trackPoorRefs,
  trackSessionHiLoRefs,
  trackWeakRefs,
  type RefDay,
  type RefPeriod,
  type RefSet,
  type Reference,
  type RepairScope,
} from "./weakRefs";

const SAME: RepairScope = { mode: "same" };
const ANY: RepairScope = { mode: "any" };

/** A generating set from its periods [low, high]; open, range and end time follow from them. */
function set(setId: string, periods: [number, number][], extra: Partial<RefSet> = {}, endTime = 1000): RefSet {
  const ps: RefPeriod[] = periods.map(([low, high]) => ({ low, high }));
  return {
    setId,
    generates: true,
    letter: 0.25,
    open: periods[0]?.[0] ?? NaN,
    high: Math.max(...periods.map((p) => p[1])),
    low: Math.min(...periods.map((p) => p[0])),
    endTime,
    periods: ps,
    ...extra,
  };
}

const day = (date: string, ...sets: RefSet[]): RefDay => ({ date, sets });
const prior = { priorHigh: 101, priorLow: 98, priorOpen: 99.5, priorClose: 99 };

describe("weak references", () => {
  it("names the reference a period turned at, parallel or intersecting", () => {
    // A's high turns a row under yesterday's high; C later lifts the session high.
    const up = set(
      "rth",
      [
        [100, 100.75],
        [99.5, 100.25],
        [100, 101.25],
      ],
      { ...prior, open: 100 },
    );
    const refs = trackWeakRefs([day("d1", up)], SAME);
    const a = refs.find((r) => r.period === "A")!;
    expect(a).toMatchObject({
      type: "high",
      anchor: 101,
      ownPrice: 100.75,
      reason: "yesterday's high",
      taxon: "day parallel weak high",
    });

    // B's low holds a row above yesterday's high and is the session low.
    const above = set(
      "rth",
      [
        [101.5, 102.5],
        [101.25, 102],
        [101.5, 102.75],
      ],
      { ...prior, open: 101.5 },
    );
    const low = trackWeakRefs([day("d1", above)], SAME).find((r) => r.type === "low" && r.period === "B")!;
    expect(low).toMatchObject({
      anchor: 101,
      ownPrice: 101.25,
      period: "B",
      reason: "yesterday's high",
      taxon: "day intersecting weak low",
    });
  });

  it("takes the nearest reference, the first listed among equals, and earlier periods last", () => {
    // B's high 100.5 sits a row above the open (100.25) and a row below A's high
    // (100.75): the open is listed first and wins.
    const s = set(
      "rth",
      [
        [99.5, 100.75],
        [99.75, 100.5],
        [99.25, 100.5],
      ],
      { open: 100.25 },
    );
    const b = trackWeakRefs([day("d1", s)], SAME).find((r) => r.period === "B" && r.type === "high")!;
    expect(b).toMatchObject({ anchor: 100.25, reason: "today's open", taxon: "opening weak high" });

    // Without the open in reach, the earlier period's high makes it.
    const t = set(
      "rth",
      [
        [99.5, 100.75],
        [99.75, 100.5],
        [99.25, 100.5],
      ],
      { open: 99.5 },
    );
    const b2 = trackWeakRefs([day("d1", t)], SAME).find((r) => r.period === "B" && r.type === "high")!;
    expect(b2).toMatchObject({ anchor: 100.75, reason: "earlier period high", taxon: "parallel weak high" });
  });

  it("skips a candidate that a later period of the same set trades two rows through", () => {
    const s = set(
      "rth",
      [
        [100, 100.75],
        [99.5, 100.25],
        [100, 101.5],
      ],
      { ...prior, open: 100 },
    );
    expect(trackWeakRefs([day("d1", s)], SAME).filter((r) => r.anchor === 101 && r.period === "A")).toEqual([]);
  });

  it("is repaired two rows through, not one", () => {
    const made = day(
      "d1",
      set(
        "rth",
        [
          [100, 100.75],
          [99.5, 100.25],
          [100, 101.25],
        ],
        { ...prior, open: 100 },
      ),
    );
    const next = (high: number) => day("d2", set("rth", [[high - 1, high]], { generates: false }));
    const open = (high: number) =>
      trackWeakRefs([made, next(high)], SAME).filter((r) => r.date === "d1" && r.anchor === 101);
    expect(open(101.25)).toHaveLength(2); // one row above: A's and C's references stay
    expect(open(101.5)).toEqual([]);
  });

  it("counts the two rows with slack, so tick 0.1 prices that miss in binary still repair", () => {
    // 0.3 + 2 x 0.1 is 0.5000000000000001 in binary.
    const made = day("d1", {
      ...set(
        "rth",
        [
          [0, 0.2],
          [-0.3, 0.1],
          [-0.2, 0.4],
        ],
        { priorHigh: 0.3, letter: 0.1 },
      ),
    });
    expect(trackWeakRefs([made], SAME).some((r) => r.anchor === 0.3)).toBe(true);
    const through = day("d2", set("rth", [[0, 0.5]], { generates: false, letter: 0.1 }));
    expect(trackWeakRefs([made, through], SAME).some((r) => r.anchor === 0.3)).toBe(false);
  });

  it("drops in the final pass a reference a later set of the same day repairs, by scope", () => {
    // The overnight set's A high turns a row under yesterday's high; the regular
    // session, ending later, trades two rows above it.
    const overnight = set(
      "on",
      [
        [100, 100.75],
        [99.5, 100.25],
        [100, 101.25],
      ],
      { ...prior, open: 100 },
      500,
    );
    const rth = set("rth", [[100.5, 101.5]], { generates: false }, 900);
    const of = (scope: RepairScope) =>
      trackWeakRefs([day("d1", overnight, rth)], scope).filter((r) => r.setId === "on" && r.type === "high");
    expect(of(ANY)).toEqual([]);
    expect(of(SAME).map((r) => r.period)).toEqual(["A", "C"]);
    expect(of({ mode: "specific", setIds: ["rth"] })).toEqual([]);
    expect(of({ mode: "specific", setIds: ["eth"] })).toHaveLength(2);
  });

  it("lets the final pass look back at an earlier day whose set ended later", () => {
    // Days out of time order: d1's set ends after the d2 set that makes the reference.
    const late = set("x", [[101, 102]], { generates: false }, 2000);
    const made = set(
      "rth",
      [
        [100, 100.75],
        [99.5, 100.25],
        [100, 101.25],
      ],
      { ...prior, open: 100 },
      1000,
    );
    const highs = (scope: RepairScope) =>
      trackWeakRefs([day("d1", late), day("d2", made)], scope).filter((r) => r.type === "high");
    expect(highs(ANY)).toEqual([]);
    expect(highs(SAME)).toHaveLength(2);
  });

  it("answers in creation order with creation numbers from 0 on every call", () => {
    const days = [
      day(
        "d1",
        set(
          "rth",
          [
            [100, 100.75],
            [99.5, 100.25],
            [100, 101.25],
          ],
          { ...prior, open: 100 },
        ),
      ),
      day(
        "d2",
        set(
          "rth",
          [
            [100.5, 101],
            [100.25, 100.75],
            [100, 101.25],
          ],
          { priorHigh: 101.25, priorLow: 99.5, open: 100.75 },
        ),
      ),
    ];
    const first = trackWeakRefs(days, SAME);
    const seqs = first.map((r) => r.seq);
    expect(seqs).toEqual([...seqs].sort((a, b) => a - b));
    expect(trackWeakRefs(days, SAME)).toEqual(first);
    // d2's A high touches d1's open weak anchor at 101: a double weak.
    expect(first.find((r) => r.date === "d2" && r.period === "A")).toMatchObject({
      anchor: 101,
      reason: "earlier weak high",
      taxon: "double weak high",
    });
  });

  it.each([
    // d1's B turns at its open (100.5): a weak high anchored at 100.5 stays open.
    // d2's A high lies near it, the rest of d2 far below but for C's session high.
    ["a row below it", 100.25, 100.4, true],
    ["inside a row below it, under the day's high", 100.3, 100.4, true],
    ["beyond a row below it", 100.2, 100.4, false],
    ["a row above it", 100.75, 100.85, true],
  ])("takes a carried weak reference as the reference of a period high %s", (_, aHigh, dayHigh, used) => {
    const d1 = set("rth", [
      [100.5, 101],
      [100, 100.5],
      [99, 99.5],
    ]);
    const d2 = set("rth", [
      [aHigh - 5, aHigh],
      [aHigh - 6, aHigh - 4],
      [aHigh - 7, dayHigh],
    ]);
    const refs = trackWeakRefs([day("d1", d1), day("d2", d2)], SAME);
    expect(refs.find((r) => r.date === "d1" && r.type === "high")).toMatchObject({ anchor: 100.5 });
    const a = refs.find((r) => r.date === "d2" && r.period === "A" && r.type === "high");
    if (used) expect(a).toMatchObject({ anchor: 100.5, reason: "earlier weak high" });
    else expect(a?.reason).not.toBe("earlier weak high");
  });

  it("makes a reference once when a day is folded twice under one date", () => {
    const d1 = set("rth", [
      [100.5, 100.75],
      [100.25, 100.5],
      [99, 100.25],
    ]);
    const once = trackWeakRefs([day("d1", d1)], SAME);
    const twice = trackWeakRefs([day("d1", d1), day("d1", d1)], SAME);
    expect(once.length).toBeGreaterThan(0);
    expect(twice.map((r) => [r.type, r.anchor, r.period])).toEqual(once.map((r) => [r.type, r.anchor, r.period]));
  });

  it("uses only the sources a set lists", () => {
    const overnight = set("on", [[100, 101]], {}, 500);
    const base = { open: 102, earlierSets: [{ setId: "on", high: 101, low: 100 }] };
    const rthPeriods: [number, number][] = [
      [101.25, 102.25],
      [101.5, 102.5],
      [101.75, 103],
    ];
    const withOn = trackWeakRefs([day("d1", overnight, set("rth", rthPeriods, base, 900))], SAME);
    expect(withOn.find((r) => r.setId === "rth" && r.type === "low" && r.period === "A")).toMatchObject({
      anchor: 101,
      reason: "overnight high",
      taxon: "overnight intersecting weak low",
    });
    const without = trackWeakRefs(
      [day("d1", overnight, set("rth", rthPeriods, { ...base, sources: ["rth"] }, 900))],
      SAME,
    );
    expect(without.some((r) => r.setId === "rth" && r.reason === "overnight high")).toBe(false);
  });
});

describe("poor and session-extreme references", () => {
  // A alone reaches the high; A and C reach within a row of the low.
  const s = set("rth", [
    [100, 102],
    [100.5, 101.5],
    [100.25, 101],
  ]);
  it("tracks a clean extreme as a session extreme and a poor one as poor, never both", () => {
    const poor = trackPoorRefs([day("d1", s)], SAME);
    const hilo = trackSessionHiLoRefs([day("d1", s)], SAME);
    expect(poor.map((r) => [r.type, r.anchor])).toEqual([["low", 100]]);
    expect(hilo.map((r) => [r.type, r.anchor])).toEqual([["high", 102]]);
    expect(poor[0]).toMatchObject({ period: "", letter: 0.25, date: "d1", setId: "rth" });
    expect(trackSessionHiLoRefs([day("d1", { ...s, markPoor: true })], SAME).map((r) => r.type)).toEqual([
      "high",
      "low",
    ]);
  });

  it("is repaired by a later set two rows through", () => {
    const next = day("d2", set("rth", [[99.5, 100.25]], { generates: false }));
    expect(trackPoorRefs([day("d1", s), next], SAME)).toEqual([]);
    const near = day("d2", set("rth", [[99.75, 100.25]], { generates: false }));
    expect(trackPoorRefs([day("d1", s), near], SAME)).toHaveLength(1);
  });
});

describe("clusters", () => {
  const ref = (anchor: number, seq: number, extra: Partial<Reference> = {}): Reference => ({
    date: `d${seq}`,
    setId: "rth",
    type: "high",
    anchor,
    ownPrice: anchor - 0.25,
    period: String.fromCharCode(65 + seq),
    letter: 0.25,
    seq,
    originEndTime: 0,
    reason: "today's open",
    ...extra,
  });

  it.each([
    [0.25, 1],
    [0.5, 2],
  ])("weak highs %f apart at row height 0.25 form %i cluster(s)", (gap, count) => {
    expect(clusterRefs([ref(100, 0), ref(100 + gap, 1)])).toHaveLength(count);
  });

  it("takes anchor and date from the earliest member and periods in creation order", () => {
    const [c] = clusterRefs([ref(100.25, 0, { ownPrice: 100.5 }), ref(100, 1), ref(100.5, 2, { reason: undefined })]);
    expect(c).toMatchObject({ anchor: 100.25, date: "d0", periods: ["A", "B", "C"], ownPrice: 100.5 });
    expect(c.reasons).toEqual(["today's open", "today's open", ""]);
    const [low] = clusterRefs([
      ref(100, 0, { type: "low", ownPrice: 100.25 }),
      ref(100.25, 1, { type: "low", ownPrice: undefined }),
    ]);
    expect(low.ownPrice).toBe(100.25 - 0); // the lowest of 100.25 and the anchor 100.25
  });

  it("keeps sets and sides apart, groups in order of first appearance", () => {
    const out = clusterRefs([ref(100, 0, { type: "low" }), ref(100, 1), ref(100, 2, { setId: "on" })]);
    expect(out.map((c) => `${c.setId}:${c.type}`)).toEqual(["rth:low", "rth:high", "on:high"]);
  });

  it("answers for one date the clusters first made on it, as a filter of all of them would", () => {
    const refs = [
      ref(100, 0, { type: "low" }),
      ref(100, 1), // with the next: first made on d1
      ref(100.25, 5, { date: "d9" }),
      ref(103, 2, { date: "d9" }), // alone: d9
      ref(103, 3, { setId: "on", date: "d9" }), // another set: d9
      ref(101, 6, { date: "d9" }),
      ref(101.25, 4, { date: "d9" }), // with the one before: d9, made at 4
      ref(102, 7, { type: "low", date: "d9" }),
    ];
    for (const date of ["d0", "d1", "d9", "d5"]) {
      expect(clusterRefs(refs, date)).toEqual(clusterRefs(refs).filter((c) => c.date === date));
    }
    expect(clusterRefs(refs, "d9").map((c) => `${c.setId}:${c.type}:${c.anchor}`)).toEqual([
      "rth:low:102",
      "rth:high:101.25",
      "rth:high:103",
      "on:high:103",
    ]);
  });

  it("writes card lines", () => {
    const one = (reason: string) => reversalCardLines({ periods: ["A"], reasons: [reason] });
    expect(one("yesterday's high")).toEqual(["Reversed at yesterday's high"]);
    expect(one("today's open")).toEqual(["Reversed at today's open"]);
    expect(one("earlier period low")).toEqual(["Reversed at an earlier period low"]);
    expect(one("single-print base")).toEqual(["Reversed at a single-print base"]);
    expect(one("gap-fill level")).toEqual(["Reversed at the gap-fill level"]);
    expect(reversalCardLines({ periods: ["A", "B"], reasons: ["", ""] })).toEqual([]);
    expect(reversalCardLines({ periods: ["A", "B", "C"], reasons: ["overnight high", "", "gap-fill level"] })).toEqual([
      "Reversed at:",
      "A: overnight high",
      "C: gap-fill level",
    ]);
    const seven = {
      periods: [..."ABCDEFG"],
      reasons: [..."ABCDEFG"].map((_, i) => (i % 2 ? "today's open" : "yesterday's close")),
    };
    expect(reversalCardLines(seven)).toEqual(["Mixed references"]);
    expect(revisitedExtremeLines("low")).toEqual(["Session low revisited by a later period.", "No clean tail."]);
    expect(revisitedExtremeLines("high")[0]).toBe("Session high revisited by a later period.");
  });
});

describe("duplicate filters", () => {
  const e = { setId: "rth", type: "high" as const, anchor: 100, ownPrice: 99.75 };
  it.each([
    ["matched by anchor", dropRefsMatchedBy, { ...e, anchor: 100 + 1e-7 }, true],
    ["other set", dropRefsMatchedBy, { ...e, setId: "on" }, false],
    ["other side", dropRefsMatchedBy, { ...e, type: "low" as const }, false],
    ["own price by anchor", dropRefsMatchedByOwnPrice, { ...e, anchor: 99.75 }, true],
    ["own price, anchor differs", dropRefsMatchedByOwnPrice, { ...e, anchor: 100 }, false],
    ["anchor by other's own price", dropRefsMatchingOwnPrice, { ...e, anchor: 101, ownPrice: 100 }, true],
    ["other without own price", dropRefsMatchingOwnPrice, { setId: "rth", type: "high" as const, anchor: 100 }, true],
  ])("%s", (_name, drop, other, dropped) => {
    expect(drop([e], [other])).toEqual(dropped ? [] : [e]);
  });

  it("answers the list unchanged with nothing to compare", () => {
    expect(dropRefsMatchedBy([e], [])).toEqual([e]);
    expect(dropRefsMatchedBy([], [e])).toEqual([]);
  });
});

describe("earlier sets of a day", () => {
  const p = (startTime: number, endTime: number, low: number, high: number) => ({ startTime, endTime, low, high });
  it("indexes the sets that traded before and not during", () => {
    const overnight = {
      setId: "on",
      startTime: 100,
      endTime: 500,
      periods: [p(100, 300, 99, 100), p(300, 500, 98.5, 99.5)],
    };
    const rth = { setId: "rth", startTime: 600, endTime: 900, periods: [p(600, 900, 99, 101)] };
    const day = { setId: "day", startTime: 100, endTime: 900, periods: [p(100, 900, 98.5, 101)] };
    const index = earlierSetsIndex([overnight, rth, day]);
    expect(index.get("rth")).toEqual([{ setId: "on", high: 100, low: 98.5 }]); // "day" trades on during rth
    expect(index.has("on")).toBe(false);
    expect(index.has("day")).toBe(false);
    expect(earlierSetsIndex([{ ...rth, startTime: 0 }, overnight]).has("rth")).toBe(false);
  });
});

describe("labels", () => {
  it.each([
    [[], ""],
    [["A"], "A"],
    [["A", "B"], "A & B"],
    [["A", "B", "C"], "A, B, & C"],
  ])("joinWithAnd(%j) is %j", (texts, out) => {
    expect(joinWithAnd(texts)).toBe(out);
  });

  it("names the set only when it was not the latest", () => {
    const latest = latestEndTime([{ endTime: 5 }, { endTime: 9 }, { endTime: 7 }]);
    expect(latest).toBe(9);
    expect(latestEndTime([])).toBe(0);
    expect(labelIfNotLatest("ON", 9, latest)).toBe("");
    expect(labelIfNotLatest("ON", 5, latest)).toBe("ON");
    expect(labelIfNotLatest(undefined, 5, latest)).toBe("");
  });
});

describe("findWeakExtremes", () => {
  const MIN = 60_000;
  // Three 30-minute periods A, B, C; each given as [high, low].
  const periods = (ranges: readonly (readonly [number, number])[]) =>
    ranges.map(([high, low], i) => ({ high, low, startTime: i * 30 * MIN, endTime: (i + 1) * 30 * MIN }));
  // One bar per period at its start, plus a bar 10 minutes into C at C's range.
  const barsOf = (ps: ReturnType<typeof periods>) => [
    ...ps.map((p) => ({ time: p.startTime, high: p.high - 0.25, low: p.low + 0.25 })),
    ...ps.map((p) => ({ time: p.startTime + 10 * MIN, high: p.high, low: p.low })),
  ];
  const turns = (ranges: readonly (readonly [number, number])[], mode: "weak" | "poor" = "weak", tick = 0.25) => {
    const ps = periods(ranges);
    const high = Math.max(...ps.map((p) => p.high));
    const low = Math.min(...ps.map((p) => p.low));
    return findWeakExtremes(barsOf(ps), ps, high, low, tick, mode).map(
      (t) => `${t.side} ${t.price} ${t.letter} ${t.excessTicks}`,
    );
  };

  it.each<[string, readonly (readonly [number, number])[], "weak" | "poor", string[]]>([
    [
      "a high one tick above the next period's is weak",
      [
        [100, 98],
        [100.25, 99],
        [99.5, 97],
      ],
      "weak",
      ["high 100.25 B 1"],
    ],
    [
      "two ticks of excess are not weak",
      [
        [100, 98],
        [100.5, 99],
        [99.5, 97],
      ],
      "weak",
      [],
    ],
    [
      "a shared high is weak and poor, dated by its first period",
      [
        [100, 98],
        [100, 99],
        [99.5, 97],
      ],
      "poor",
      ["high 100 A 0"],
    ],
    [
      "one tick of excess is not poor",
      [
        [100, 98],
        [100.25, 99],
        [99.5, 97],
      ],
      "poor",
      [],
    ],
    [
      "a low one tick under the next is weak",
      [
        [100, 98],
        [100.5, 97.75],
        [99.5, 99],
      ],
      "weak",
      ["low 97.75 B 1"],
    ],
    [
      "both sides at once",
      [
        [100, 98],
        [100, 98],
        [99, 98.5],
      ],
      "weak",
      ["high 100 A 0", "low 98 A 0"],
    ],
    ["one period gives none", [[100, 98]], "weak", []],
  ])("%s", (_, ranges, mode, want) => {
    expect(turns(ranges, mode)).toEqual(want);
  });

  it("gives none without a tick size", () => {
    expect(
      turns(
        [
          [100, 98],
          [100, 99],
        ],
        "weak",
        0,
      ),
    ).toEqual([]);
  });

  it("dates the turn by the first bar at the extreme", () => {
    const ps = periods([
      [100, 98],
      [100.25, 99],
      [99.5, 97],
    ]);
    const [t] = findWeakExtremes(barsOf(ps), ps, 100.25, 97, 0.25);
    expect(t!.at).toBe(ps[1]!.startTime + 10 * MIN);
  });
});
