// The small rules and texts of a chart's ticker: how a typed ticker is read, under
// which owner a chart holds a live stream, which other chart already streams a
// ticker (one ticker streams in one chart only), and the texts of the sample banner
// and of an empty chart.

import { invoke, isDesktop } from "../core/core";

export const sampleDataNotice = "You are viewing generated sample data.";
export const connectPrompt = "Connect IB Gateway or Databento, or import a CSV, to chart your market.";
export const connectTitle = "Connect your data";
export const tickerMissingText = "Type a ticker first.";
export const emptyChartHeading = "Type a ticker to start";
export const emptyChartBody = "Use the symbol button at the top.";
export const emptyChartName = "Pick a ticker";

export function tickerInUseText(ticker: string): string {
  return `${ticker} is already being used by another chart. Pick a different ticker.`;
}

/** A live subscription as the status commands list it (the fields read here). */
export interface LiveSub {
  owner?: string | null;
  storeKey?: string | null;
}

/** The ticker trimmed and upper-cased, or null when nothing is left. */
export function normalizeTicker(text: string | null | undefined): string | null {
  const t = String(text ?? "")
    .trim()
    .toUpperCase();
  return t === "" ? null : t;
}

/**
 * Window label + "/" + chart label, for every chart, the first tab's too: releasing
 * an owner also releases every owner under it, so a bare window label would end the
 * subscriptions of the window's other charts.
 */
export function chartOwner(windowLabel: string, tabLabel: string): string {
  return `${windowLabel}/${tabLabel}`;
}

/** The owner of another chart's subscription to the ticker's root, or null. */
export function tickerOwner(
  subs: readonly LiveSub[] | null | undefined,
  ticker: string | null | undefined,
  ownOwner: string,
): string | null {
  const t = normalizeTicker(ticker);
  if (!t || !subs) return null;
  for (const sub of subs) {
    const owner = sub?.owner;
    if (typeof owner !== "string" || owner === "" || owner === ownOwner) continue;
    const key = typeof sub.storeKey === "string" ? sub.storeKey : "";
    const colon = key.indexOf(":");
    if ((colon < 0 ? key : key.slice(0, colon)) === t) return owner;
  }
  return null;
}

export function showSampleBanner(source: string, dismissed: boolean): boolean {
  return source === "sample" && !dismissed;
}

/** A window or tab other than "main" opened without a boot record starts with no sessions. */
export function startsEmpty(label: string, bootFound: boolean): boolean {
  return label !== "main" && !bootFound;
}

export type LiveFeed = "rithmic" | "databento";

const statusCommand: Record<LiveFeed, string> = { rithmic: "rth_live_status", databento: "db_live_status" };

export interface TickerCheckDeps {
  invoke?: <T>(cmd: string) => Promise<T>;
  desktop?: () => boolean;
}

/**
 * Whether a chart may start a live stream of the ticker on the feed: null when it may,
 * else the error text to show. A failed status call never blocks.
 */
export async function liveTickerRefusal(
  feed: LiveFeed,
  ticker: string | null | undefined,
  ownOwner: string,
  deps: TickerCheckDeps = {},
): Promise<string | null> {
  const t = normalizeTicker(ticker);
  if (!t) return tickerMissingText;
  if (!(deps.desktop ?? isDesktop)()) return null;
  let subs: LiveSub[] | undefined;
  try {
    const status = await (deps.invoke ?? ((cmd: string) => invoke(cmd)))<{ subs?: LiveSub[] }>(statusCommand[feed]);
    subs = Array.isArray(status?.subs) ? status.subs : undefined;
  } catch {
    return null;
  }
  return tickerOwner(subs, t, ownOwner) === null ? null : tickerInUseText(t);
}
