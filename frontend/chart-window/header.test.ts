// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { Profile } from "../analytics/profile";
import type { StatusChip } from "../analytics/statusChips";
import { asPrice } from "../analytics/profileUnits";
import {
  displayNameOf,
  dragDockWidth,
  frameWidths,
  headerFeedStatus,
  headerStats,
  noteRecentSymbol,
  readRecentSymbols,
  showsConnectRibbon,
  splitSignalChips,
  withRecentSymbol,
  type IbHeaderInput,
  type TickHeaderInput,
} from "./header";

// A Wednesday afternoon in New York: the market is open.
const NOW = Date.UTC(2026, 11, 16, 17, 0, 0);
// A Saturday: the market is closed.
const SATURDAY = Date.UTC(2026, 11, 19, 17, 0, 0);

const sample = { source: "sample" as const };
const ib = (over: Partial<IbHeaderInput>): IbHeaderInput => ({
  feed: "ib",
  dataset: sample,
  live: true,
  health: "live",
  lastError: null,
  delayed: false,
  lastBarMs: NOW - 1_000,
  nowMs: NOW,
  ...over,
});
const tick = (over: Partial<TickHeaderInput>): TickHeaderInput => ({
  feed: "databento",
  dataset: { source: "tick" },
  starting: false,
  loading: false,
  tickMode: true,
  connected: true,
  stream: "ok",
  lastTradeMs: NOW - 1_000,
  nowMs: NOW,
  ...over,
});

describe("headerFeedStatus", () => {
  it.each<[string, IbHeaderInput | TickHeaderInput, string, string, boolean]>([
    ["IB off over the sample", ib({ live: false, health: "off" }), "off", "IB off. Sample data on screen.", false],
    [
      "IB off over IB bars",
      ib({ live: false, health: "idle", dataset: { source: "imported", feed: "ib" } }),
      "off",
      "IB off. The last bars stay on screen.",
      false,
    ],
    ["IB off over ticks", ib({ live: false, health: "off", dataset: { source: "tick" } }), "off", "IB off.", false],
    [
      "IB off over a CSV",
      ib({ live: false, health: "off", dataset: { source: "imported" } }),
      "off",
      "IB off. Imported data on screen.",
      false,
    ],
    ["IB live, bar 14 s old", ib({ lastBarMs: NOW - 14_000 }), "live", "IB live", false],
    ["IB live, bar 15 s old", ib({ lastBarMs: NOW - 15_000 }), "live", "IB live · 15s", false],
    ["IB live and delayed", ib({ delayed: true }), "quiet", "Delayed ~15m", false],
    [
      "IB idle with a bar",
      ib({ health: "idle", lastBarMs: NOW - 90_000 }),
      "quiet",
      "IB idle · last bar 2m ago",
      false,
    ],
    ["IB idle without a bar", ib({ health: "idle", lastBarMs: null }), "quiet", "IB idle", false],
    ["IB connecting", ib({ health: "connecting", live: false }), "loading", "IB connecting...", false],
    ["IB down while live", ib({ health: "down" }), "trouble", "IB disconnected · retrying", true],
    ["IB down after a failed connect", ib({ health: "down", live: false }), "trouble", "IB connect failed", true],
    ["Databento starting", tick({ starting: true }), "loading", "Databento loading...", false],
    ["Rithmic loading", tick({ feed: "rithmic", loading: true }), "loading", "Rithmic loading...", false],
    [
      "tick mode off over ticks",
      tick({ tickMode: false }),
      "off",
      "Databento off. The last data stays on screen.",
      false,
    ],
    ["tick mode off over the sample", tick({ tickMode: false, dataset: sample }), "off", "Databento off.", false],
    ["not connected", tick({ connected: false }), "quiet", "Databento connecting...", false],
    ["stopped", tick({ stream: "stopped" }), "trouble", "Databento stopped", false],
    ["reconnecting", tick({ feed: "rithmic", stream: "reconnecting" }), "trouble", "Rithmic reconnecting", false],
    ["trade 89 s ago", tick({ lastTradeMs: NOW - 89_000 }), "live", "Databento live", false],
    [
      "trade exactly 90 s ago",
      tick({ lastTradeMs: NOW - 90_000 }),
      "quiet",
      "Databento idle · last trade 2m ago",
      false,
    ],
    ["no trade yet", tick({ lastTradeMs: null }), "quiet", "Databento idle", false],
  ])("%s", (_name, input, tone, line, doctor) => {
    expect(headerFeedStatus(input)).toEqual({ tone, line, doctor });
  });

  it("reads a closed market as quiet with the verdict's title, without the doctor", () => {
    const s = headerFeedStatus(ib({ health: "idle", nowMs: SATURDAY, lastBarMs: SATURDAY - 60_000 }));
    expect(s.tone).toBe("quiet");
    expect(s.doctor).toBe(false);
    expect(s.line).not.toMatch(/^IB idle/);
    expect(s.line.length).toBeGreaterThan(0);
  });
});

describe("displayNameOf", () => {
  const base = { instrument: "@ES#", sessions: [{}] as never[] };
  it.each([
    [{ ...base, source: "sample" as const, name: "No ticker", sessions: [] }, "Pick a ticker"],
    [{ ...base, source: "sample" as const, name: "Sample · 20 sessions" }, "ES (sample)"],
    [{ ...base, source: "tick" as const, name: "NQ · ticks", instrument: "NQZ6" }, "NQZ6"],
    [{ ...base, source: "tick" as const, name: "CL · 3 days", instrument: "" }, "CL"],
    [{ ...base, source: "imported" as const, name: "ES · Dec 26 · 30 days" }, "ES"],
    [{ ...base, source: "imported" as const, name: "bars.csv" }, "bars.csv"],
  ])("%#", (dataset, name) => {
    expect(displayNameOf(dataset)).toBe(name);
  });

  it("shows the connect ribbon only over the sample with sessions, until dismissed", () => {
    expect(showsConnectRibbon({ source: "sample", sessions: [] }, false)).toBe(false);
    expect(showsConnectRibbon({ source: "sample", sessions: [{}] as never[] }, false)).toBe(true);
    expect(showsConnectRibbon({ source: "sample", sessions: [{}] as never[] }, true)).toBe(false);
    expect(showsConnectRibbon({ source: "imported", sessions: [{}] as never[] }, false)).toBe(false);
  });
});

function profile(over: Partial<Profile>): Profile {
  return {
    levels: [{}],
    open: 100,
    close: 102,
    poc: 101,
    val: 100.5,
    vah: 101.75,
    rangeHigh: 103,
    rangeLow: 99.5,
    totalVolume: 1_234_567,
    ...over,
  } as unknown as Profile;
}

describe("headerStats", () => {
  it("shows the close, the change from the open and the four tiles", () => {
    const s = headerStats({
      profile: profile({}),
      composite: false,
      livePrice: null,
      selectedIsNewest: true,
      precision: 2,
    });
    expect(s).toEqual({
      headline: { label: "Last", value: "102.00" },
      change: { up: true, text: "+2.00 (2.00%)" },
      tiles: [
        { label: "POC", value: "101.00", accent: "gold" },
        { label: "Value", value: "100.50–101.75", accent: "sea" },
        { label: "Range", value: "3.50", sub: "pts" },
        { label: "Volume", value: "1.23M" },
      ],
    });
  });

  it.each([
    ["live price on the newest: from the open", 99, true, { up: false, text: "-1.00 (-1.00%)" }],
    ["live price on an older session: from its close", 103, false, { up: true, text: "+1.00 (0.98%)" }],
  ])("%s", (_n, live, newest, change) => {
    const s = headerStats({
      profile: profile({}),
      composite: false,
      livePrice: live,
      selectedIsNewest: newest,
      precision: 2,
    });
    expect(s?.change).toEqual(change);
    expect(s?.headline.value).toBe(live.toFixed(2));
  });

  it("reads a zero reference as a zero percent change", () => {
    const s = headerStats({
      profile: profile({ open: asPrice(0), close: asPrice(5) }),
      composite: false,
      livePrice: null,
      selectedIsNewest: true,
      precision: 1,
    });
    expect(s?.change).toEqual({ up: true, text: "+5.0 (0.00%)" });
  });

  it("in the composite view heads with the composite POC, without change and POC tile", () => {
    const s = headerStats({
      profile: profile({}),
      composite: true,
      livePrice: 99,
      selectedIsNewest: true,
      precision: 2,
    });
    expect(s?.headline).toEqual({ label: "Composite POC", value: "101.00" });
    expect(s?.change).toBeNull();
    expect(s?.tiles.map((t) => t.label)).toEqual(["Value", "Range", "Volume"]);
  });

  it("has nothing for a profile without levels", () => {
    expect(
      headerStats({
        profile: profile({ levels: [] }),
        composite: false,
        livePrice: null,
        selectedIsNewest: true,
        precision: 2,
      }),
    ).toBeNull();
  });
});

describe("signal chips", () => {
  const chip = (id: string): StatusChip => ({ id, text: id, tone: "neutral", tip: "" }) as StatusChip;
  it("keeps the day-character chips out of the header, and shows none when not the newest", () => {
    const chips = ["gap", "inside", "otf-up", "tempo-pace", "anom-vaw"].map(chip);
    const split = splitSignalChips(chips, true);
    expect(split.header.map((c) => c.id)).toEqual(["gap", "otf-up"]);
    expect(split.dayCharacter.map((c) => c.id)).toEqual(["inside", "tempo-pace", "anom-vaw"]);
    expect(splitSignalChips(chips, false)).toEqual({ header: [], dayCharacter: [] });
  });
});

describe("recent symbols", () => {
  beforeEach(() => localStorage.clear());

  it("moves a repeat to the front and drops the oldest past eight", () => {
    const eight = ["A", "B", "C", "D", "E", "F", "G", "H"];
    expect(withRecentSymbol(eight, "E")).toEqual(["E", "A", "B", "C", "D", "F", "G", "H"]);
    expect(withRecentSymbol(eight, "NQ")).toEqual(["NQ", "A", "B", "C", "D", "E", "F", "G"]);
  });

  it("stores the list in the envelope and reads it back", () => {
    noteRecentSymbol("ES");
    noteRecentSymbol("NQ");
    expect(noteRecentSymbol("ES")).toEqual(["ES", "NQ"]);
    expect(JSON.parse(localStorage.getItem("tp:recentSymbols")!)).toEqual({ v: 1, data: ["ES", "NQ"] });
    localStorage.setItem("tp:recentSymbols", "not json");
    expect(readRecentSymbols()).toEqual([]);
  });
});

describe("frame widths", () => {
  it("shares the width between rail, chart and dock", () => {
    const w = {
      windowWidth: 1600,
      railShown: true,
      readingZoom: 1.25,
      dockShown: true,
      insightsW: 288,
      crowsNestZoom: 1.25,
    };
    expect(frameWidths(w)).toEqual({ rail: 320, dock: 360, chart: 920 });
    expect(frameWidths({ ...w, railShown: false, dockShown: false })).toEqual({ rail: 0, dock: 0, chart: 1600 });
    expect(frameWidths({ ...w, windowWidth: 500 }).chart).toBe(0);
    expect(frameWidths({ ...w, insightsW: 900, crowsNestZoom: 1 }).dock).toBe(560);
  });

  it("widens the dock when its grip moves left, within 240..560", () => {
    expect(dragDockWidth(288, 1000, 900)).toBe(388);
    expect(dragDockWidth(288, 1000, 600)).toBe(560);
    expect(dragDockWidth(288, 1000, 1200)).toBe(240);
  });
});
