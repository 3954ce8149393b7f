import { briefText } from "./briefText";
import { newBaseRateCache } from "./baseRates";
import { magnetLadder, type Magnet, type MagnetLadder } from "./magnets";
import {
  briefMagnetSection,
  buildMorningBrief,
  plainGap,
  shortVolume,
  spikeOpenPlace,
  type BriefSection,
  type MorningBrief,
} from "./morningBrief";
import { cachedProfile, type Profile } from "./profile";
import type { ProfileConfigInput } from "./profileConfig";
import { sampleSessions } from "./sample";
import { testBars, testBox, type TestPeriod } from "./testProfiles";

const day = (i: number, periods: readonly TestPeriod[] | null, config: ProfileConfigInput = {}): Profile =>
  cachedProfile(periods === null ? [] : testBars(i, periods), config, `Jan ${5 + i}`);

/** 13 half-hour periods: eleven inside 100-101, then the last hour runs to 103 and closes there. */
const upSpikeDay: TestPeriod[] = [
  ...testBox(100, 101, { periods: 11, close: 100.5 }),
  [100.5, 102, 100.5, 102],
  [102, 103, 102, 103],
];

const section = (b: MorningBrief | null, id: BriefSection["id"]) => b?.sections.find((s) => s.id === id);
const lineText = (b: MorningBrief | null, id: BriefSection["id"], label: string) =>
  section(b, id)?.lines.find((l) => l.label === label)?.text;

describe("buildMorningBrief: which session is yesterday", () => {
  it.each([
    ["no profiles", [] as Profile[], false],
    ["one profile that is still developing", [day(0, testBox(100, 101))], true],
    ["only empty profiles", [day(0, null), day(1, null)], false],
  ])("%s: no brief", (_, profiles, lastIsDeveloping) => {
    expect(buildMorningBrief(profiles, { lastIsDeveloping })).toBeNull();
  });

  it("skips an empty last session and reviews the one before it", () => {
    const b = buildMorningBrief([day(0, testBox(100, 102)), day(1, testBox(101, 103)), day(2, null)], {
      symbol: "ES",
    });
    expect(b?.dateLabel).toBe("Jan 6");
    expect(b?.sections[0].title).toBe("Yesterday's auction (Jan 6)");
  });

  it("names the symbol from the option, else from yesterday's label", () => {
    const profiles = [day(0, testBox(100, 102)), day(1, testBox(101, 103))];
    expect(buildMorningBrief(profiles, { symbol: "NQ", now: "Jan 7, 08:15" })).toMatchObject({
      symbol: "NQ",
      generatedAt: "Jan 7, 08:15",
      disclaimer: "Descriptive statistics about market structure. History, not a signal, never trade advice.",
    });
    expect(buildMorningBrief(profiles)).toMatchObject({ symbol: "Jan 6", generatedAt: "" });
  });
});

describe("buildMorningBrief: yesterday's auction", () => {
  const prior = day(0, testBox(99, 101, { periods: 13 }));

  it("writes levels, range and volume with the decimals, and the late spike without a today part", () => {
    const y = day(1, upSpikeDay);
    const b = buildMorningBrief([prior, y], { precision: 2, sessionBars: [null, testBars(1, upSpikeDay)] });
    expect(lineText(b, "yesterday", "Session")).toBe(
      `Range 100.00–103.00 (3.00 pts) · IB ${y.ibLow.toFixed(2)}–${y.ibHigh.toFixed(2)} · Volume 39k`,
    );
    expect(lineText(b, "yesterday", "Levels")).toBe(
      `POC ${y.poc.toFixed(2)} · Value ${y.val.toFixed(2)}–${y.vah.toFixed(2)} · VWAP ${y.vwap.toFixed(2)}`,
    );
    const spike = section(b, "yesterday")?.lines.find((l) => l.label === "Spike");
    expect(spike).toEqual({ label: "Spike", text: "Late spike up 2.00 pts to 103.00 (after 3 PM)", tone: "up" });
    expect(section(b, "overnight")).toBeUndefined();
    // The spike's three openings close the if/then list, without arm records.
    const plan = section(b, "gameplan")!.lines.slice(-3);
    expect(plan).toEqual([
      { text: "Open below the spike base 101.00 → slightly bullish" },
      { text: "Open inside the spike 101.00–103.00 → bullish" },
      { text: "Gap up beyond 103.00 → most bullish" },
    ]);
  });

  it.each([
    [101, "inside the spike, bullish"],
    [103.25, "gap up beyond the spike, most bullish"],
    [103, "inside the spike, bullish"],
    [100.75, "below the spike base, slightly bullish"],
  ])("today opening at %s after an up spike: %s", (open, words) => {
    const today: TestPeriod[] = [[open, open + 0.5, open - 0.5, open]];
    const b = buildMorningBrief([prior, day(1, upSpikeDay), day(2, today)], {
      lastIsDeveloping: true,
      sessionBars: [null, testBars(1, upSpikeDay), testBars(2, today)],
    });
    expect(lineText(b, "yesterday", "Spike")).toBe(
      `Late spike up 2.00 pts to 103.00 (after 3 PM); today opened ${words}`,
    );
  });

  it.each([
    ["up", 101, 103, 103.25, "beyond"],
    ["up", 101, 103, 101, "inside"],
    ["up", 101, 103, 100.99, "behind"],
    ["down", 99, 97, 96.75, "beyond"],
    ["down", 99, 97, 99, "inside"],
    ["down", 99, 97, 97, "inside"],
    ["down", 99, 97, 99.25, "behind"],
  ] as const)("a %s spike from %s to %s, open %s: %s", (dir, base, extreme, open, place) => {
    expect(spikeOpenPlace({ dir, base: base as never, extreme: extreme as never }, open)).toBe(place);
  });
});

describe("buildMorningBrief: overnight", () => {
  // Yesterday ranged 100-110 and closed at 105: the inventory margin is 0.2 x 10 = 2.
  const y = day(1, testBox(100, 110, { close: 105, periods: 13 }));
  const briefWith = (today: TestPeriod[], yesterday = y) =>
    buildMorningBrief([day(0, testBox(95, 105, { periods: 13 })), yesterday, day(2, today)], {
      lastIsDeveloping: true,
    });
  // The same range, with value around 104-106.
  const valued = day(1, [
    [100, 110, 100, 105],
    [105, 110, 100, 105],
    ...testBox(104, 106, { periods: 11, close: 105 }),
  ]);

  it.each([
    [106, 108, "roughly balanced", "neutral"], // midpoint 107 = close + margin exactly
    [106.25, 108.25, "net long", "up"],
    [102, 104, "roughly balanced", "neutral"], // midpoint 103 = close - margin exactly
    [101.75, 103.75, "net short", "down"],
  ])("ranging %s-%s: %s", (low, high, words, tone) => {
    const b = briefWith([[low, high, low, low]]);
    expect(section(b, "overnight")?.lines.find((l) => l.label === "Inventory")).toEqual({
      label: "Inventory",
      text: `Overnight inventory ${words}`,
      tone,
    });
  });

  it("tells the range so far against yesterday's close, and where the open sits", () => {
    const b = briefWith([[106, 107, 104, 104.5]]);
    const lines = section(b, "overnight")!.lines;
    expect(lines[0]).toEqual({
      label: "So far",
      text: "Ranged 104.00–107.00 · last 104.50 (-0.50 vs yesterday's close)",
      tone: "down",
    });
    expect(section(b, "overnight")?.footnote).toBe("Inventory reads the overnight midpoint against yesterday’s close.");
    expect(lineText(b, "overnight", "POC")).toMatch(
      /^Developing POC \d+\.\d\d · opening (above|below) it \(momentum first at the open; the POC matters after cessation\)$/,
    );
  });

  it.each([
    [
      110.5,
      "up",
      "Opening out of balance, above yesterday's range; yesterday's high 110.00 is the change in the market level: " +
        "holding above it argues higher, failing back inside argues lower",
    ],
    [
      99.5,
      "down",
      "Opening out of balance, below yesterday's range; yesterday's low 100.00 is the change in the market level: " +
        "holding below it argues lower, failing back inside argues higher",
    ],
    [valued.vah + 0.25, "neutral", "Opening in range, above value"],
    [valued.val - 0.25, "neutral", "Opening in range, below value"],
    [valued.vah, "neutral", "Opening in balance, inside value"],
    [valued.val, "neutral", "Opening in balance, inside value"],
  ])("opening at %s: %s", (open, tone, text) => {
    const b = briefWith([[open, open + 0.25, open - 0.25, open]], valued);
    expect(section(b, "overnight")?.lines.find((l) => l.label === "Balance")).toEqual({ label: "Balance", tone, text });
  });

  it("writes a flat change as +0.00", () => {
    const b = briefWith([[105, 106, 104, 105]]);
    expect(section(b, "overnight")!.lines[0]).toMatchObject({
      text: "Ranged 104.00–106.00 · last 105.00 (+0.00 vs yesterday's close)",
      tone: "neutral",
    });
  });
});

describe("the gap line without a gap clock", () => {
  // Ticks of 0.01: 78.02 - 78.00 is 0.0199999... in floating point, still 2 ticks.
  const cents = { tickSize: 0.01, pricePrecision: 2 };
  const y = day(1, testBox(77.5, 78, { periods: 13 }), cents);

  it.each([
    [78.02, 77.98],
    [77.48, 77.5],
  ])("plainGap finds the exact 2-tick gap at %s", (open) => {
    const g = plainGap(open, 78, 77.5, 0.01);
    expect(g).not.toBeNull();
    expect(Math.round(g!.size / 0.01)).toBe(2);
  });

  it("finds no gap at 1 tick", () => {
    expect(plainGap(78.01, 78, 77.5, 0.01)).toBeNull();
    expect(plainGap(77.49, 78, 77.5, 0.01)).toBeNull();
  });

  it.each([
    [
      [78.02, 78.06, 78.02, 78.05] as TestPeriod,
      { label: "Gap", tone: "warn", text: "Gap up 0.02 pts in play (fill target 78.00)" },
    ],
    [
      [78.02, 78.06, 77.99, 78.05] as TestPeriod,
      { label: "Gap", tone: "neutral", text: "Opening gap up 0.02 pts already traded back to 78.00" },
    ],
  ])("today %j, with no session bars for a clock", (period, line) => {
    const b = buildMorningBrief([day(0, testBox(77, 78, { periods: 13 }), cents), y, day(2, [period], cents)], {
      lastIsDeveloping: true,
    });
    expect(section(b, "overnight")?.lines.find((l) => l.label === "Gap")).toEqual(line);
  });
});

function magnet(price: number, side: "above" | "below", over: Partial<Magnet> = {}): Magnet {
  return {
    kinds: ["poc"],
    price,
    side,
    distance: Math.abs(price - 100),
    distanceTicks: Math.round(Math.abs(price - 100) / 0.25),
    ageSessions: 2,
    originIndex: 0,
    originLabel: undefined,
    evidence: 0,
    ...over,
  };
}

describe("the magnet section", () => {
  const fmt = (v: number) => v.toFixed(2);
  const ladder = (over: Partial<MagnetLadder>): MagnetLadder => ({
    above: [],
    below: [],
    moreAbove: 0,
    moreBelow: 0,
    refPrice: 100,
    ...over,
  });

  it("shows three levels above (farthest first), the reference line, and counts the rest for the Levels tab", () => {
    const s = briefMagnetSection(
      ladder({
        above: [101, 102, 103, 104, 105].map((p) => magnet(p, "above")),
        below: [magnet(99, "below", { kinds: ["poorLow", "gap"], originLabel: "Jan 5", ageSessions: 1 })],
      }),
      fmt,
    );
    expect(s?.lines.map((l) => [l.label, l.text.split(" · ")[0], l.tone])).toEqual([
      ["▲", "103.00", "up"],
      ["▲", "102.00", "up"],
      ["▲", "101.00", "up"],
      ["·", "last 100.00", "neutral"],
      ["▼", "99.00", "down"],
    ]);
    expect(s?.lines[4].text).toBe("99.00 · poor low + gap fill (Jan 5) · 1.00 pts away · 1 session old");
    expect(s?.footnote).toBe("+2 more in the Zare'v Udiv Levels tab.");
  });

  it("adds the ladder's own cut to the hidden count and explains a weak stack", () => {
    const s = briefMagnetSection(
      ladder({
        above: [magnet(100.5, "above", { ageSessions: 0, cluster: 1, weakStack: 4, kinds: ["poc", "vpoc"] })],
        below: [98, 97, 96, 95].map((p) => magnet(p, "below")),
        moreAbove: 1,
        moreBelow: 2,
      }),
      fmt,
    );
    expect(s?.lines[0].text).toBe("100.50 · nPOC + nVPOC · 0.50 pts away · today · confluence · weak stack 4");
    expect(s?.footnote).toBe(
      "A lone weak reference is no magnet; a stack pulls, and the pull compounds with each added member. " +
        "+4 more in the Zare'v Udiv Levels tab.",
    );
  });

  it("is left out when the ladder is empty", () => {
    expect(briefMagnetSection(ladder({}), fmt)).toBeNull();
  });
});

describe("buildMorningBrief over the sample sessions", () => {
  const sessions = sampleSessions(42, Date.UTC(2026, 0, 9, 21));
  const rth = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: "America/New_York" };
  const profiles = sessions.map((s) => cachedProfile(s.bars, rth, s.label));
  const sessionBars = sessions.map((s) => s.bars);

  it("has its sections in order and a magnet footnote that counts what the ladder holds beyond three a side", () => {
    const b = buildMorningBrief(profiles, { symbol: "ES", sessionBars })!;
    expect(b.sections.map((s) => s.id)).toEqual(["yesterday", "balance", "magnets", "history", "gameplan"]);
    const l = magnetLadder(profiles);
    const hidden = l.moreAbove + Math.max(0, l.above.length - 3) + l.moreBelow + Math.max(0, l.below.length - 3);
    expect(hidden).toBeGreaterThan(0);
    expect(section(b, "magnets")?.footnote).toContain(`+${hidden} more in the Zare'v Udiv Levels tab.`);
    const shown = Math.min(3, l.above.length) + 1 + Math.min(3, l.below.length);
    expect(section(b, "magnets")?.lines).toHaveLength(shown);
    expect(section(b, "history")!.lines.length).toBeLessThanOrEqual(6);
    expect(section(b, "history")?.footnote).toBe("Base rates over the loaded history. History, not a signal.");
  });

  it("carries the day-type read's arm records on its if/then rows", () => {
    const b = buildMorningBrief(profiles, { sessionBars })!;
    const rows = section(b, "gameplan")!.lines;
    for (const r of rows) expect(r.text).toContain(" → ");
    expect(rows.some((r) => r.arm !== undefined)).toBe(true);
  });

  it("counts the base rates again only for the last day when opened again on the same sessions", () => {
    const cache = newBaseRateCache();
    buildMorningBrief(profiles, { sessionBars, baseRateCache: cache });
    const first = cache.entries.slice();
    buildMorningBrief(profiles, { sessionBars, baseRateCache: cache });
    const reused = cache.entries.filter((e, i) => e === first[i]).length;
    expect(first).toHaveLength(profiles.length);
    expect(reused).toBe(profiles.length - 1);
  });

  it.each([
    [7, "Small history (7 sessions): treat these as anecdotes, not rates."],
    [8, "Base rates over the loaded history. History, not a signal."],
  ])("with %i profiles loaded the history footnote reads %j", (count, footnote) => {
    const b = buildMorningBrief(profiles.slice(0, count), { sessionBars: sessionBars.slice(0, count) });
    expect(section(b, "history")?.footnote).toBe(footnote);
  });
});

describe("briefText", () => {
  const brief: MorningBrief = {
    symbol: "ES",
    dateLabel: "Jan 6",
    generatedAt: "",
    sections: [
      {
        id: "yesterday",
        title: "Yesterday's auction (Jan 6)",
        lines: [{ label: "Read", text: "Trend day up" }, { text: "Open above 101 → long" }],
        footnote: "A note.",
      },
    ],
    disclaimer: "Descriptive only.",
  };

  it("writes the heading, each section, the disclaimer and the signature", () => {
    expect(briefText(brief).split("\n")).toEqual([
      "MORNING BRIEF · ES",
      "",
      "YESTERDAY'S AUCTION (JAN 6)",
      "Read Trend day up",
      "- Open above 101 → long",
      "(A note.)",
      "",
      "Descriptive only.",
      "Charted with Vellamont · Tolvane Traders",
    ]);
    expect(briefText({ ...brief, generatedAt: "Jan 7, 08:00" }).split("\n")[0]).toBe(
      "MORNING BRIEF · ES · Jan 7, 08:00",
    );
  });
});

describe("shortVolume", () => {
  it.each([
    [1_250_000, "1.25M"],
    [1_000_000, "1.00M"],
    [999_499, "999k"],
    [1_000, "1k"],
    [999.6, "1000"],
    [640, "640"],
  ])("%d -> %s", (v, text) => expect(shortVolume(v)).toBe(text));
});
