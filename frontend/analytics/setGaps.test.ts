import { describe, expect, it } from "vitest";
import { setChains, type SetSession } from "./setGaps";

const s = (date: string, o: number, h: number, l: number, c: number, extra: Partial<SetSession> = {}): SetSession => ({
  setId: "rth",
  date,
  open: o,
  high: h,
  low: l,
  close: c,
  endTime: Date.parse(date + "T21:00:00Z"),
  generates: true,
  ...extra,
});
const days = (...list: SetSession[]) => list.map((x) => ({ date: x.date, sets: [x] }));

describe("setChains", () => {
  it.each([
    [
      "an unfilled gap up beyond the prior high",
      days(s("2024-01-02", 100, 105, 99, 104), s("2024-01-03", 107, 110, 106, 109)),
      "rth",
      [{ dir: "up", fillLevel: 105, top: 106, bottom: 105 }],
    ],
    [
      "a gap up its own session fills is not reported",
      days(s("2024-01-02", 100, 105, 99, 104), s("2024-01-03", 107, 110, 105, 109)),
      "rth",
      [],
    ],
    [
      "a gap down filled by a later session",
      days(s("2024-01-02", 100, 105, 99, 101), s("2024-01-03", 96, 98, 94, 95), s("2024-01-04", 95, 99, 94, 98)),
      "rth",
      [],
    ],
    [
      "an unfilled gap down below the prior low",
      days(s("2024-01-02", 100, 105, 99, 101), s("2024-01-03", 96, 98, 94, 95)),
      "rth",
      [{ dir: "down", fillLevel: 99, top: 99, bottom: 98 }],
    ],
    [
      "an open inside the range is no rth gap",
      days(s("2024-01-02", 100, 105, 99, 101), s("2024-01-03", 103, 108, 102, 107)),
      "rth",
      [],
    ],
    [
      "but a true gap away from the close",
      days(s("2024-01-02", 100, 105, 99, 101), s("2024-01-03", 103, 108, 102, 107)),
      "true",
      [{ dir: "up", fillLevel: 101, top: 102, bottom: 101 }],
    ],
    [
      "a session that does not generate gives none",
      days(s("2024-01-02", 100, 105, 99, 104), s("2024-01-03", 107, 110, 106, 109, { generates: false })),
      "rth",
      [],
    ],
    [
      "a prior session without a high gives none",
      days(s("2024-01-02", 100, NaN, 99, 104), s("2024-01-03", 107, 110, 106, 109)),
      "rth",
      [],
    ],
  ] as const)("%s", (_, input, mode, want) => {
    const got = setChains(input, mode).map(({ dir, fillLevel, top, bottom }) => ({ dir, fillLevel, top, bottom }));
    expect(got).toEqual(want);
  });

  it("chains each set by end time, apart from the other sets and from the day order", () => {
    const on = s("2024-01-03", 90, 92, 89, 91, { setId: "on", endTime: Date.parse("2024-01-03T14:00:00Z") });
    const onPrev = s("2024-01-02", 100, 101, 99, 100, { setId: "on", endTime: Date.parse("2024-01-02T14:00:00Z") });
    const input = [
      { date: "2024-01-03", sets: [on, s("2024-01-03", 107, 110, 106, 109)] },
      { date: "2024-01-02", sets: [onPrev, s("2024-01-02", 100, 105, 99, 104)] },
    ];
    const got = setChains(input);
    expect(got.map((g) => [g.setId, g.dir, g.fillLevel, g.originEndTime])).toEqual([
      ["on", "down", 99, on.endTime],
      ["rth", "up", 105, Date.parse("2024-01-03T21:00:00Z")],
    ]);
  });
});
