// What the chart window's header shows, computed from plain inputs: the feed pill's
// tone and status line, the symbol pill's name, the statistics of the focus
// profile, the signal chips kept in the header, the recent symbols and the widths
// the window's regions share.

import type { Profile } from "../analytics/profile";
import type { StatusChip } from "../analytics/statusChips";
import type { ChartDataset } from "../chart/chartDefaults";
import { crowsNestMaxWidth, crowsNestMinWidth } from "../chart/chartDefaults";
import { formatDuration } from "../chart/formatDuration";
import { classifyIbError, type IbHealth } from "../feeds/ib-guidance";
import { formatPrice, formatVolume } from "../market/format";
import type { FeedTone } from "../shell/connections/FeedPill";
import { dayCharacterChipIds } from "./chartFeedTexts";

// ---------------------------------------------------------------------------
// Feed pill

export interface HeaderStatus {
  readonly tone: FeedTone;
  readonly line: string;
  /** Whether the pill offers the connection doctor. */
  readonly doctor: boolean;
}

type DatasetFacts = Pick<ChartDataset, "source" | "feed">;

export interface IbHeaderInput {
  readonly feed: "ib";
  readonly dataset: DatasetFacts;
  /** The IB live flag: set from a connect until it is turned off. */
  readonly live: boolean;
  readonly health: IbHealth;
  readonly lastError: string | null;
  readonly delayed: boolean;
  /** When the last IB bar arrived, or null before any. */
  readonly lastBarMs: number | null;
  readonly nowMs: number;
}

export interface TickHeaderInput {
  readonly feed: "databento" | "rithmic";
  readonly dataset: DatasetFacts;
  readonly starting: boolean;
  readonly loading: boolean;
  readonly tickMode: boolean;
  readonly connected: boolean;
  readonly stream: "ok" | "reconnecting" | "stopped";
  /** The last trade of the chart's subscription, or null before any. */
  readonly lastTradeMs: number | null;
  readonly nowMs: number;
}

const liveAgeFromMs = 15_000;
const tickLiveWithinMs = 90_000;

function ibOffLine(dataset: DatasetFacts): string {
  if (dataset.source === "sample") return "IB off. Sample data on screen.";
  if (dataset.feed === "ib") return "IB off. The last bars stay on screen.";
  if (dataset.source === "tick") return "IB off.";
  return "IB off. Imported data on screen.";
}

/** The pill's tone, status line and doctor offer; first matching row wins. */
export function headerFeedStatus(input: IbHeaderInput | TickHeaderInput): HeaderStatus {
  return input.feed === "ib" ? ibStatus(input) : tickStatus(input);
}

function ibStatus(s: IbHeaderInput): HeaderStatus {
  const quiet = (line: string): HeaderStatus => ({ tone: "quiet", line, doctor: false });
  if (!s.live && s.health !== "connecting" && s.health !== "down")
    return { tone: "off", line: ibOffLine(s.dataset), doctor: false };
  const verdict = classifyIbError({ health: s.health, lastError: s.lastError, nowMs: s.nowMs });
  if (verdict.id === "market-closed") return quiet(verdict.title);
  const age = s.lastBarMs === null ? null : s.nowMs - s.lastBarMs;
  if (s.health === "live" && s.delayed) return quiet("Delayed ~15m");
  if (s.health === "live") {
    const tail = age !== null && age >= liveAgeFromMs ? ` · ${formatDuration(age)}` : "";
    return { tone: "live", line: `IB live${tail}`, doctor: false };
  }
  if (s.health === "idle") return quiet(age === null ? "IB idle" : `IB idle · last bar ${formatDuration(age)} ago`);
  if (s.health === "connecting") return { tone: "loading", line: "IB connecting...", doctor: false };
  return { tone: "trouble", line: s.live ? "IB disconnected · retrying" : "IB connect failed", doctor: true };
}

function tickStatus(s: TickHeaderInput): HeaderStatus {
  const f = s.feed === "rithmic" ? "Rithmic" : "Databento";
  const row = (tone: FeedTone, line: string): HeaderStatus => ({ tone, line, doctor: false });
  if (s.starting || s.loading) return row("loading", `${f} loading...`);
  if (!s.tickMode)
    return row("off", s.dataset.source === "tick" ? `${f} off. The last data stays on screen.` : `${f} off.`);
  if (!s.connected) return row("quiet", `${f} connecting...`);
  if (s.stream === "stopped") return row("trouble", `${f} stopped`);
  if (s.stream === "reconnecting") return row("trouble", `${f} reconnecting`);
  const age = s.lastTradeMs === null ? null : s.nowMs - s.lastTradeMs;
  if (age !== null && age < tickLiveWithinMs) return row("live", `${f} live`);
  return row("quiet", age === null ? `${f} idle` : `${f} idle · last trade ${formatDuration(age)} ago`);
}

// ---------------------------------------------------------------------------
// Symbol pill

/** The symbol pill's text: the part of the dataset's name before the first " · ". */
export function displayNameOf(dataset: Pick<ChartDataset, "source" | "name" | "instrument" | "sessions">): string {
  let name: string;
  if (dataset.source === "sample") name = dataset.sessions.length === 0 ? "Pick a ticker" : "ES (sample)";
  else if (dataset.source === "tick") name = dataset.instrument !== "" ? dataset.instrument : dataset.name;
  else name = dataset.name;
  const cut = name.indexOf(" · ");
  return cut === -1 ? name : name.slice(0, cut);
}

/** The blank sample: a chart that starts without a ticker. */
export function isBlankSample(dataset: Pick<ChartDataset, "source" | "sessions">): boolean {
  return dataset.source === "sample" && dataset.sessions.length === 0;
}

/** The connect ribbon shows over the sample with sessions until dismissed. */
export function showsConnectRibbon(dataset: Pick<ChartDataset, "source" | "sessions">, dismissed: boolean): boolean {
  return dataset.source === "sample" && dataset.sessions.length > 0 && !dismissed;
}

// ---------------------------------------------------------------------------
// Statistics

export interface StatsInput {
  readonly profile: Profile;
  readonly composite: boolean;
  /** A live price under a minute old, while a feed is live; else null. */
  readonly livePrice: number | null;
  /** Whether the selected session is the newest. */
  readonly selectedIsNewest: boolean;
  readonly precision: number;
}

export interface HeaderStats {
  readonly headline: { readonly label: string; readonly value: string };
  readonly change: { readonly up: boolean; readonly text: string } | null;
  readonly tiles: readonly { label: string; value: string; sub?: string; accent?: "gold" | "sea" }[];
}

/** The statistics block's values; null when the profile has no levels. */
export function headerStats(s: StatsInput): HeaderStats | null {
  const p = s.profile;
  if (p.levels.length === 0) return null;
  const fmt = (v: number) => formatPrice(v, s.precision);
  const useLive = !s.composite && s.livePrice !== null;
  const last = s.composite ? p.poc : useLive ? (s.livePrice as number) : p.close;
  let change: HeaderStats["change"] = null;
  if (!s.composite) {
    const ref = useLive && !s.selectedIsNewest ? p.close : p.open;
    const diff = last - ref;
    const pct = ref === 0 ? 0 : (diff / ref) * 100;
    const up = diff >= 0;
    change = { up, text: `${up ? "+" : ""}${fmt(diff)} (${pct.toFixed(2)}%)` };
  }
  const tiles: HeaderStats["tiles"][number][] = [];
  if (!s.composite) tiles.push({ label: "POC", value: fmt(p.poc), accent: "gold" });
  tiles.push({ label: "Value", value: `${fmt(p.val)}–${fmt(p.vah)}`, accent: "sea" });
  tiles.push({ label: "Range", value: fmt(p.rangeHigh - p.rangeLow), sub: "pts" });
  tiles.push({ label: "Volume", value: formatVolume(p.totalVolume) });
  return { headline: { label: s.composite ? "Composite POC" : "Last", value: fmt(last) }, change, tiles };
}

/**
 * The read chips kept in the header, and the day-character chips handed to the
 * insights panel (only while the newest session is shown outside the composite view).
 */
export function splitSignalChips(
  chips: readonly StatusChip[],
  shown: boolean,
): { header: StatusChip[]; dayCharacter: StatusChip[] } {
  if (!shown) return { header: [], dayCharacter: [] };
  const isDay = (c: StatusChip) => dayCharacterChipIds.includes(c.id);
  return { header: chips.filter((c) => !isDay(c)), dayCharacter: chips.filter(isDay) };
}

/** "1 alert" or "<n> alerts". */
export function alertChipText(n: number): string {
  return n === 1 ? "1 alert" : `${n} alerts`;
}

// ---------------------------------------------------------------------------
// Recent symbols

export {
  noteRecentSymbol,
  readRecentSymbols,
  recentSymbolsKey,
  recentSymbolsMax,
  withRecentSymbol,
} from "../store/recentSymbols";

// ---------------------------------------------------------------------------
// Widths

/** From this window width the header keeps one line. */
export const headerOneLineFrom = 1536;
/** From this window width the header shows the word mark. */
export const wordMarkFrom = 1280;
export const railWidth = 256;
export const dockResetWidth = 288;

export interface FrameWidths {
  readonly rail: number;
  /** The dock's on-screen width. */
  readonly dock: number;
  readonly chart: number;
}

/** How the body row shares the window width. */
export function frameWidths(s: {
  readonly windowWidth: number;
  readonly railShown: boolean;
  readonly readingZoom: number;
  readonly dockShown: boolean;
  readonly insightsW: number;
  readonly crowsNestZoom: number;
}): FrameWidths {
  const rail = s.railShown ? railWidth * s.readingZoom : 0;
  const dock = s.dockShown ? clampDockWidth(s.insightsW) * s.crowsNestZoom : 0;
  return { rail, dock, chart: Math.max(0, s.windowWidth - rail - dock) };
}

export function clampDockWidth(w: number): number {
  return Math.min(crowsNestMaxWidth, Math.max(crowsNestMinWidth, Math.round(w)));
}

/** The dock's width while its grip is dragged: dragging left widens it. */
export function dragDockWidth(widthAtPress: number, xAtPress: number, x: number): number {
  return clampDockWidth(widthAtPress + (xAtPress - x));
}
