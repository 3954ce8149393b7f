// The one text a grid cell shows while it has no bars: the first that applies of
// the cases below, in this order. Pure.

import type { FeedId } from "../../market/contracts";
import type { FeedPresence } from "../../feeds/presence";
import type { DailyStatus } from "../feeds/dailyHistory";
import type { FeedHubStatus } from "../feeds/feedHub";
import { feedMenuNames, gridFeedLabel, noSavedHistoryText } from "./feedLanes";

export interface PlaceholderInput {
  readonly feedId: string;
  readonly symbol: string;
  /** The daily status of a day, week or month cell whose daily history is in use; null otherwise. */
  readonly dailyStatus: DailyStatus | null;
  /** True while the root's daily history is being stored for the first time. */
  readonly dailyFirstLoad: boolean;
  /** The hub entry's status while the cell reads intraday bars; null otherwise. */
  readonly hubStatus: FeedHubStatus | null;
  readonly presence: FeedPresence;
  readonly waitingFor: FeedId | null;
  readonly switchTo: readonly FeedId[];
}

export type Placeholder =
  | { readonly kind: "csv"; readonly text: string }
  | { readonly kind: "switch"; readonly text: string; readonly switchTo: readonly FeedId[] }
  | { readonly kind: "text"; readonly text: string };

export const firstLoadText = (symbol: string) =>
  `First time loading ${symbol.trim().toUpperCase()}: getting its history from IB. This can take a minute. After this it opens instantly.`;

export function cellPlaceholder(c: PlaceholderInput): Placeholder {
  if (c.feedId === "csv") return { kind: "csv", text: `Drop the CSV for "${c.symbol}" here` };
  const hub = c.hubStatus;
  if (hub?.state === "waiting" && c.waitingFor !== null && c.switchTo.length > 0)
    return { kind: "switch", text: `Waiting for ${feedMenuNames[c.waitingFor]}`, switchTo: c.switchTo };
  if (c.dailyStatus === "waiting" || hub?.state === "waiting")
    return { kind: "text", text: noSavedHistoryText(c.presence) };
  if (hub?.state === "error")
    return { kind: "text", text: hub.error || `${gridFeedLabel(hub.feed, c.presence)} feed error` };
  const streaming = hub?.feed === "databento" || hub?.feed === "rithmic";
  const firstIntraday = hub?.state === "loading" && hub.noneStored === true;
  if (!streaming && (c.dailyFirstLoad || firstIntraday)) return { kind: "text", text: firstLoadText(c.symbol) };
  return { kind: "text", text: "loading\u2026" };
}
