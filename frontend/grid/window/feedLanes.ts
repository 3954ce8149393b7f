// Which feed a grid reads (its lane), the rows and tone of the grid's feed menu,
// and the texts of a cell's status line and empty state. Decided without the
// DOM: the window hands in the feeds' presence, connection lights and the user's
// feed order.

import { minuteOfDay } from "../../analytics/exchangeTime";
import type { FeedId } from "../../market/contracts";
import type { FeedLight, FeedPresence } from "../../feeds/presence";
import type { DailyStatus } from "../feeds/dailyHistory";
import type { FeedHubStatus } from "../feeds/feedHub";
import { loadingDaysText } from "../feeds/minuteHistory";

export type GridLaneId = FeedId | "none";

export interface FeedLaneDecision {
  readonly lane: GridLaneId;
  /** The lane when it can be read now, else null. */
  readonly reading: FeedId | null;
  /** Feeds readable now, in the order ib, databento, rithmic. */
  readonly readable: readonly FeedId[];
  /** The chosen feed the grid waits for, or null. */
  readonly waitingFor: FeedId | null;
  /** Readable feeds offered instead. */
  readonly switchTo: readonly FeedId[];
}

export type FeedTone = "live" | "off" | "loading" | "trouble";

export interface FeedMenuRow {
  readonly id: FeedId;
  readonly status: string;
  readonly pickable: boolean;
  readonly current: boolean;
}

/** Feed names in menus and buttons. */
export const feedMenuNames: Readonly<Record<FeedId, string>> = Object.freeze({
  ib: "IB Gateway",
  databento: "Databento",
  rithmic: "Rithmic",
});

/** The feeds a grid's menu offers; Rithmic is never offered for choosing. */
export const gridMenuFeeds: readonly FeedId[] = Object.freeze(["ib", "databento"]);

export const gridFeedMenuNote = "Only this grid. Other grids keep their own.";
export const listedFuturesNote = "The grid takes the listed futures for now.";

const feedOrder: readonly FeedId[] = ["ib", "databento", "rithmic"];

/** The stored choice of a grid: exactly "ib", "databento" or "rithmic"; anything else is no choice. */
export function readFeedChoice(text: string | null | undefined): FeedId | null {
  return text === "ib" || text === "databento" || text === "rithmic" ? text : null;
}

/** "ib" when IB is usable, then Databento and Rithmic while running. */
export function readableFeeds(ibReady: boolean, presence: FeedPresence): FeedId[] {
  const out: FeedId[] = [];
  if (ibReady) out.push("ib");
  if (presence.databento) out.push("databento");
  if (presence.rithmic) out.push("rithmic");
  return out;
}

/** The first feed of the user's order that is readable, else the first readable. */
export function firstFeedInOrder(order: readonly FeedId[] | undefined, readable: readonly FeedId[]): FeedId | null {
  for (const id of order ?? []) if (readable.includes(id)) return id;
  return readable[0] ?? null;
}

export function decideFeedLane(
  choice: FeedId | null,
  readable: readonly FeedId[],
  lastReading: FeedId | null,
  order: readonly FeedId[] | undefined,
): FeedLaneDecision {
  const list = feedOrder.filter((id) => readable.includes(id));
  if (choice !== null) {
    if (list.includes(choice)) return { lane: choice, reading: choice, readable: list, waitingFor: null, switchTo: [] };
    const others = list.filter((id) => id !== choice);
    return {
      lane: choice,
      reading: null,
      readable: list,
      waitingFor: others.length > 0 ? choice : null,
      switchTo: others,
    };
  }
  const lane = lastReading !== null && list.includes(lastReading) ? lastReading : firstFeedInOrder(order, list);
  if (lane === null) return { lane: "none", reading: null, readable: list, waitingFor: null, switchTo: [] };
  return { lane, reading: lane, readable: list, waitingFor: null, switchTo: [] };
}

const sameIds = (a: readonly FeedId[], b: readonly FeedId[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function sameDecision(a: FeedLaneDecision, b: FeedLaneDecision): boolean {
  return (
    a.lane === b.lane &&
    a.reading === b.reading &&
    a.waitingFor === b.waitingFor &&
    sameIds(a.readable, b.readable) &&
    sameIds(a.switchTo, b.switchTo)
  );
}

/** The menu's rows: a feed whose light is on but which cannot be read now is "not streaming". */
export function feedRows(
  ids: readonly FeedId[],
  decision: FeedLaneDecision,
  light: (id: FeedId) => FeedLight,
  lightText: (light: FeedLight) => string,
): FeedMenuRow[] {
  return ids.map((id) => {
    const l = light(id);
    const status = l === "on" && !decision.readable.includes(id) ? "not streaming" : lightText(l);
    return { id, status, pickable: l === "on", current: decision.lane === id };
  });
}

export function feedTone(decision: FeedLaneDecision, light: (id: FeedId) => FeedLight): FeedTone {
  if (decision.reading !== null) return "live";
  if (decision.lane === "none") return "off";
  const l = light(decision.lane);
  if (l === "connecting") return "loading";
  if (l === "failed") return "trouble";
  return "off";
}

/** The feed menu button's tooltip and accessible name. */
export function feedMenuLabel(decision: FeedLaneDecision): string {
  return decision.lane === "none" ? "Feed: none connected" : `Feed: ${feedMenuNames[decision.lane]}`;
}

// ---------------------------------------------------------------------------
// Status line texts

/** A feed's name on a status line. */
export function gridFeedLabel(feed: string | null | undefined, presence: FeedPresence): string {
  if (feed === "rithmic") return presence.rithmicPractice ? "Rithmic Test" : "Rithmic";
  if (feed === "databento") return "Databento";
  return "IB";
}

function streamFeedNames(presence: FeedPresence): string[] {
  const out: string[] = [];
  if (presence.databento) out.push("Databento");
  if (presence.rithmic) out.push("Rithmic");
  return out;
}

export function savedHistoryOnlyText(presence: FeedPresence): string {
  const names = streamFeedNames(presence);
  return names.length === 0
    ? "Waiting for a chart to connect"
    : `${names.join(" and ")} connected: saved history only for now`;
}

export function noSavedHistoryText(presence: FeedPresence): string {
  const names = streamFeedNames(presence);
  return names.length === 0
    ? "Waiting for a data feed: connect one in Connections"
    : `${names.join(" and ")} connected: no saved history for this ticker yet`;
}

/** Whole seconds as "m:ss", from one hour on "h:mm:ss". */
export function elapsedClockText(ms: number): string {
  const total = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 1000) : 0;
  const s = total % 60;
  const m = Math.floor(total / 60) % 60;
  const h = Math.floor(total / 3600);
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${Math.floor(total / 60)}:${two(s)}`;
}

function joinShown(feedText: string, separator: string, text: string, show: boolean): string {
  if (!show) return text;
  return text === "" ? feedText : `${feedText}${separator}${text}`;
}

const withNote = (text: string, note: string | undefined) => (note ? `${text}, history: ${note}` : text);

function hourMinute(ms: number, zone: string): string {
  const m = minuteOfDay(ms, zone) as number;
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}

/**
 * The status text of a live cell's hub entry; empty for a cell without one
 * (sample or CSV). The feed's name is shown when asked, and always for a
 * Rithmic practice system.
 */
export function gridFeedStatusText(
  status: FeedHubStatus | null,
  zone: string,
  presence: FeedPresence,
  waitingFor: FeedId | null,
  showFeed: boolean,
): string {
  if (status === null) return "";
  const feedText = gridFeedLabel(status.feed, presence);
  const show = showFeed || feedText === "Rithmic Test";
  const stream = status.feed === "databento" || status.feed === "rithmic";
  switch (status.state) {
    case "error":
      return joinShown(feedText, ": ", status.error || "error", show);
    case "waiting":
      return waitingFor !== null ? `Waiting for ${feedMenuNames[waitingFor]}` : savedHistoryOnlyText(presence);
    case "loading":
      if (stream) return joinShown(feedText, ": ", withNote("joining", status.historyNote), show);
      return joinShown(feedText, ": ", status.askDays ? loadingDaysText(status.askDays) : "loading", show);
    case "live":
      return joinShown(
        feedText,
        " ",
        withNote(status.lastBarAt > 0 ? `live ${hourMinute(status.lastBarAt, zone)}` : "live", status.historyNote),
        show,
      );
    default:
      return "";
  }
}

export function ibDailyStatusText(status: DailyStatus | null, presence: FeedPresence, showFeed: boolean): string {
  if (status === "waiting") return savedHistoryOnlyText(presence);
  if (status === "loading") return joinShown("IB", ": ", "loading", showFeed);
  return "";
}

export function databentoDailyStatusText(
  status: DailyStatus | null,
  presence: FeedPresence,
  waitingFor: FeedId | null,
  note: string | null,
  showFeed: boolean,
): string {
  if (status === "waiting")
    return waitingFor !== null ? `Waiting for ${feedMenuNames[waitingFor]}` : savedHistoryOnlyText(presence);
  if (status === "loading") return joinShown("Databento", ": ", "loading daily bars", showFeed);
  return note ? joinShown("Databento", ": ", note, showFeed) : "";
}

export interface CellStatusInput {
  readonly lane: GridLaneId;
  /** The daily history's status of a day, week or month cell; null otherwise. */
  readonly dailyStatus: DailyStatus | null;
  /** The root's Databento daily note. */
  readonly databentoNote: string | null;
  readonly hubStatus: FeedHubStatus | null;
  readonly zone: string;
  readonly presence: FeedPresence;
  readonly waitingFor: FeedId | null;
}

/** A cell's data status: the daily text while daily history is in use, else the hub's text (with the Databento note). */
export function cellStatusText(c: CellStatusInput, showFeed: boolean): string {
  if (c.dailyStatus !== null && c.dailyStatus !== "failed") {
    return c.lane === "databento"
      ? databentoDailyStatusText(c.dailyStatus, c.presence, c.waitingFor, c.databentoNote, showFeed)
      : ibDailyStatusText(c.dailyStatus, c.presence, showFeed);
  }
  const text = gridFeedStatusText(c.hubStatus, c.zone, c.presence, c.waitingFor, showFeed);
  return c.lane === "databento" && c.databentoNote ? `${text}, ${c.databentoNote}` : text;
}
