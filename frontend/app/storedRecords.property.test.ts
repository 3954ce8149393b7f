// @vitest-environment jsdom
// The readers of what the program stored earlier, against any stored text: local
// storage is shared by every window and every version of the program, and the
// cache's packed rows come back from the database. Whatever is stored, a reader
// answers a record of the documented shape (or none) and never throws.

import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readCalibration } from "../analytics/knobs";
import { normalizeIndicators, normalizeSigmaBands, sanitizeLineStyles } from "../grid/indicators/indicatorList";
import { normalizeLevelKeys } from "../grid/indicators/sessionLevels";
import { normalizeWatchSymbols } from "../chart-window/watchboard/watchList";
import { lastUsedLines, readLastUsedInputs } from "../shell/connect/last-used";
import { restoreTabs, tabsKey } from "../shell/tabs/tabs-model";
import { feedIds, feedsKey, normalizeFeeds, readFeedNotice, readFeeds } from "../feeds/feeds-record";
import { decodeBarRows, decodeVapRows } from "../store/historyCache";
import { mainPrefsKey } from "../feeds/launch";
import { readStore, storeEnvelopeVersion } from "../store/stores";
import { bootKey, bootMaxFillDays, bootMaxRootLength, bootSources, readBootRecord } from "../store/windowRecords";

const NOW = Date.UTC(2026, 5, 18, 14, 0);

// ---------------------------------------------------------------------------
// What may be stored

/** Field names the readers look for, so that generated records reach past their first check. */
const fieldNames = [
  "v",
  "data",
  "tabs",
  "active",
  "next",
  "id",
  "label",
  "custom",
  "kind",
  "root",
  "source",
  "restore",
  "fillDays",
  "at",
  "auto",
  "order",
  "ibEndpoint",
  "onboarded",
  "feed",
  "n",
  "from",
  "type",
  "length",
  "color",
  "bands",
  "levels",
  "styles",
  "autoConnect",
  "chartFeed",
  "ib",
  "databento",
  "rithmic",
];

const leaf = fc.oneof(
  fc.constantFrom(
    ...feedIds,
    ...bootSources,
    "main",
    "tab-2",
    "tab-99",
    "grid",
    "ES",
    " nq ",
    "",
    "ema",
    "vwap",
    "sma",
    "levels",
    "__proto__",
    "constructor",
  ),
  fc.string({ maxLength: 12 }),
  fc.integer({ min: -5, max: 5 }),
  fc.constantFrom(NOW, NOW - 1_000, NOW + 1e12, 1e308, -0, 0.5, 401),
  fc.boolean(),
  fc.constant(null),
);

const { value: storedValue } = fc.letrec<{ value: unknown }>((tie) => ({
  value: fc.oneof(
    { depthSize: "small", withCrossShrink: true },
    leaf,
    fc.array(tie("value"), { maxLength: 4 }),
    fc.dictionary(fc.constantFrom(...fieldNames), tie("value"), { maxKeys: 6 }),
  ),
}));

/** A stored text: JSON of a record, of an envelope around one, or anything at all. */
const storedText = fc.oneof(
  { weight: 3, arbitrary: storedValue.map((v) => JSON.stringify(v) ?? "null") },
  {
    weight: 3,
    arbitrary: fc
      .tuple(fc.constantFrom(storeEnvelopeVersion, 0, 2, -1, 1.5), storedValue)
      .map(([v, data]) => JSON.stringify({ v, data })),
  },
  { weight: 1, arbitrary: fc.string({ unit: "binary", maxLength: 80 }) },
  { weight: 1, arbitrary: fc.constantFrom("", "{", "null", "[]", '{"v":1}', '{"v":"1","data":{}}') },
);

// ---------------------------------------------------------------------------
// Local storage records

beforeEach(() => {
  localStorage.clear();
  // readStore names each record an upgrade step could not read.
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("stored records in local storage", () => {
  it("read back as records of their shape or as nothing, whatever text is stored", () => {
    fc.assert(
      fc.property(
        fc.record({ tabs: storedText, prefs: storedText, feeds: storedText, boot: storedText, grid: storedText }),
        (texts) => {
          localStorage.clear();
          localStorage.setItem(tabsKey, texts.tabs);
          localStorage.setItem(mainPrefsKey, texts.prefs);
          localStorage.setItem(feedsKey, texts.feeds);
          localStorage.setItem(bootKey("tab-2"), texts.boot);
          localStorage.setItem("tp:grid-feed:chart-2", texts.grid);

          // An upgrade step that cannot read an older record leaves it absent.
          const migrated = readStore(tabsKey, () => {
            throw new Error("unreadable");
          });
          const current = texts.tabs.startsWith(`{"v":${storeEnvelopeVersion},`);
          if (!current) expect(migrated).toBeNull();

          const tabs = restoreTabs(readStore(tabsKey), NOW);
          if (tabs) {
            expect(tabs.state.tabs.length).toBeGreaterThan(0);
            expect(tabs.state.tabs.some((t) => t.id === tabs.state.active)).toBe(true);
            expect(Number.isInteger(tabs.state.next) && tabs.state.next >= 2).toBe(true);
            for (const t of tabs.state.tabs) expect(typeof t.label === "string" && t.label !== "").toBe(true);
          }

          const lines = lastUsedLines(readLastUsedInputs(), null, false);
          for (const id of feedIds) expect(lines[id] === null || typeof lines[id] === "string").toBe(true);

          const feeds = readFeeds();
          for (const key of Object.keys(feeds)) expect(["auto", "order", "ibEndpoint", "onboarded"]).toContain(key);
          for (const id of feeds.order ?? []) expect(feedIds).toContain(id);

          const boot = readBootRecord("tab-2", NOW);
          if (boot) {
            expect(boot.root).toBe(boot.root.trim().toUpperCase());
            expect(boot.root.length).toBeGreaterThan(0);
            expect(boot.root.length).toBeLessThanOrEqual(bootMaxRootLength);
            if (boot.fillDays !== null) {
              expect(Number.isInteger(boot.fillDays)).toBe(true);
              expect(boot.fillDays).toBeGreaterThanOrEqual(0);
              expect(boot.fillDays).toBeLessThanOrEqual(bootMaxFillDays);
            }
            if (boot.source !== undefined) expect(bootSources).toContain(boot.source);
          }

          const notice = readFeedNotice(texts.feeds);
          if (notice) expect(feedIds).toContain(notice.feed);
        },
      ),
      { numRuns: 300 },
    );
  });

  it("read any stored value as lists of known entries", () => {
    fc.assert(
      fc.property(storedValue, (value) => {
        for (const key of Object.keys(normalizeFeeds(value)))
          expect(["auto", "order", "ibEndpoint", "onboarded"]).toContain(key);
        for (const s of normalizeWatchSymbols(value)) expect(typeof s).toBe("string");
        for (const b of normalizeSigmaBands(value)) expect(Number.isInteger(b) && b >= 1 && b <= 5).toBe(true);
        expect(Array.isArray(normalizeLevelKeys(value))).toBe(true);
        const styles = sanitizeLineStyles(value);
        expect(styles === undefined || typeof styles === "object").toBe(true);
        for (const inst of normalizeIndicators(value)) expect(typeof inst.id === "string" && inst.id !== "").toBe(true);
        for (const v of Object.values(readCalibration(() => value))) expect(Number.isFinite(v)).toBe(true);
      }),
      { numRuns: 400 },
    );
  });
});

// ---------------------------------------------------------------------------
// The cache's packed rows

const numberPiece = fc.oneof(
  fc.integer({ min: 0, max: 2_000_000_000_000 }).map(String),
  fc.double({ noNaN: false }).map(String),
  fc.constantFrom("", " ", "x", "1e999", "-", "0x1f", "1,5"),
);
const packedText = fc.oneof(
  fc
    .array(
      fc.array(numberPiece, { maxLength: 7 }).map((f) => f.join(",")),
      { maxLength: 12 },
    )
    .map((p) => p.join(";")),
  fc.string({ unit: "binary", maxLength: 120 }),
);

describe("packed cache rows", () => {
  it("decode into finite rows in time order, whatever the text", () => {
    fc.assert(
      fc.property(packedText, (packed) => {
        let last = -Infinity;
        for (const b of decodeBarRows(packed)) {
          for (const v of [b.time, b.open, b.high, b.low, b.close, b.volume]) expect(Number.isFinite(v)).toBe(true);
          expect(b.time).toBeGreaterThanOrEqual(last);
          last = b.time;
        }
        let prev: [number, number] = [-Infinity, -Infinity];
        for (const r of decodeVapRows(packed)) {
          for (const v of [r.t, r.p, r.v, r.bv, r.av]) expect(Number.isFinite(v)).toBe(true);
          expect(r.t > prev[0] || (r.t === prev[0] && r.p >= prev[1])).toBe(true);
          prev = [r.t, r.p];
        }
      }),
      { numRuns: 400 },
    );
  });

  it("give back the rows they were packed from", () => {
    const bar = fc.record({
      time: fc.integer({ min: 0, max: 2e12 }),
      open: fc.integer({ min: 0, max: 40_000 }).map((n) => n / 4),
      high: fc.integer({ min: 0, max: 40_000 }).map((n) => n / 4),
      low: fc.integer({ min: 0, max: 40_000 }).map((n) => n / 4),
      close: fc.integer({ min: 0, max: 40_000 }).map((n) => n / 4),
      volume: fc.nat(),
    });
    fc.assert(
      fc.property(fc.uniqueArray(bar, { selector: (b) => b.time, maxLength: 20 }), (bars) => {
        const packed = bars.map((b) => [b.time, b.open, b.high, b.low, b.close, b.volume].join(",")).join(";");
        expect(decodeBarRows(packed)).toEqual([...bars].sort((a, b) => a.time - b.time));
      }),
      { numRuns: 100 },
    );
  });
});
