// What the Data tab reads of the chart's feeds: the IB side the backfill and the
// splice use, which tick feed reads the chart, and the Databento download controls.

import type { FeedId } from "../../market/contracts";
import type { TickFillControls } from "../rail/TickFillSection";
import type { ChartFeedsApi } from "../useChartFeeds";
import type { IbFeedSide } from "./ibHistory";

export interface DataFeedSide {
  readonly ib: IbFeedSide;
  readonly ibLive: boolean;
  readonly feedHealth: string;
  /** "Databento" or "Rithmic" while a tick feed reads the chart, else null. */
  readonly tickFeed: string | null;
  readonly tickFillRunning: boolean;
  readonly tick: TickFillControls;
  /** Changes when a tick feed connects or disconnects or live turns on or off. */
  readonly tickConnection: string;
}

export function dataFeedSideOf(api: ChartFeedsApi, feed: FeedId): DataFeedSide {
  const { view, feeds, ib } = api;
  const tickName =
    (view.liveFeed ?? (feed === "rithmic" ? "rithmic" : "databento")) === "rithmic" ? "Rithmic" : "Databento";
  return {
    ib,
    ibLive: ib.ibLive,
    feedHealth: ib.feedHealth,
    tickFeed: view.tickFeedOn ? tickName : null,
    tickFillRunning: view.tickWorkRunning || view.fillStatus?.running === true,
    tick: {
      fill: view.fillStatus,
      days: view.databentoDays,
      setDays: feeds.setDatabentoDays,
      costChecking: view.costChecking,
      plan: view.tickFillPlan,
      checkCost: () => void feeds.checkTickFillCost(),
      startFill: () => void feeds.runTickFill(),
      stop: feeds.requestFillStop,
      liveFeed: view.tickFeedOn ? (view.liveFeed ?? (feed === "rithmic" ? "rithmic" : "databento")) : null,
      liveLine: view.statusLine ?? view.liveLine,
      unsavedMinutes: view.unsavedMinutes,
    },
    tickConnection: `${view.tickFeedOn ? "tick" : "bars"}|${view.liveOn ? "live" : "off"}|${view.liveFeed ?? ""}`,
  };
}
