// The words and marks of each feed, and the small label rules charts and grid
// cells use to put a feed's name beside a ticker.

import type { FeedId } from "../../feeds/feeds-record";
import type { FeedLight } from "../../feeds/presence";

export interface FeedTexts {
  name: string;
  short: string;
  kind: string;
  icon: string;
  /** The line under a feed that is not connected. */
  underLine: string;
}

export const feedTexts: Readonly<Record<FeedId, FeedTexts>> = Object.freeze({
  ib: {
    name: "IB Gateway",
    short: "IB",
    kind: "1-minute bars",
    icon: "bank",
    underLine: "Interactive Brokers, through IB Gateway or TWS. Open it and log in first.",
  },
  databento: {
    name: "Databento",
    short: "Databento",
    kind: "Tick data",
    icon: "activity",
    underLine: "Every trade, for true volume at price. Needs your Databento API key.",
  },
  rithmic: {
    name: "Rithmic",
    short: "Rithmic",
    kind: "Tick data",
    icon: "activity",
    underLine: "Connect from the Rithmic block in the Data rail for now.",
  },
});

/** The feeds with a connection row; Rithmic's login lives in the chart window. */
export const connectableFeeds: readonly FeedId[] = Object.freeze(["ib", "databento"]);

/** first + separator + second when the first is shown (first alone when second is empty); else second. */
export function feedLabel(first: string, separator: string, second: string, showFirst: boolean): string {
  if (!showFirst) return second;
  return second === "" ? first : `${first}${separator}${second}`;
}

export function feedLightText(light: FeedLight): string {
  if (light === "on") return "live";
  if (light === "connecting") return "connecting";
  return "not connected";
}

/** The ticker of a label such as "ES · IB": the text before a " · " found after the first character. */
export function tickerPart(label: string): string {
  const at = label.indexOf(" · ");
  return at > 0 ? label.slice(0, at) : label;
}
