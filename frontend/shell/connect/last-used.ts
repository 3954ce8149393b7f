// The under-lines of the returning connect screen: what each feed was last used
// for, and whether the Databento key is saved here.

import type { FeedId } from "../../feeds/feeds-record";
import { lastUsedText, mainChartFeed, mainPrefsKey, type LegacyLaunchState } from "../../feeds/launch";
import { readStore } from "../../store/stores";
import { tabsKey } from "../tabs/tabs-model";

export interface LastUsedInputs {
  tabs: unknown[];
  gridFeeds: string[];
  prefs: unknown;
}

const gridFeedPrefix = "tp:grid-feed:";

/** Reads the stored tabs, every grid window's feed and the main chart's preferences. */
export function readLastUsedInputs(): LastUsedInputs {
  const record = readStore<{ tabs?: unknown }>(tabsKey);
  const tabs = Array.isArray(record?.tabs)
    ? record.tabs.filter((t: unknown) => typeof t === "object" && t !== null && !Array.isArray(t))
    : [];
  const gridFeeds: string[] = [];
  try {
    for (let i = 0; i < localStorage.length; i += 1) {
      const k = localStorage.key(i);
      if (k === null || !k.startsWith(gridFeedPrefix)) continue;
      const v = localStorage.getItem(k);
      if (v) gridFeeds.push(v);
    }
  } catch {
    // what was collected so far stands
  }
  return { tabs, gridFeeds, prefs: readStore(mainPrefsKey) };
}

/** The line under each feed, or null when there is nothing to name. */
export function lastUsedLines(
  inputs: LastUsedInputs,
  legacy: LegacyLaunchState | null,
  databentoKeySaved: boolean | null | undefined,
): Record<FeedId, string | null> {
  const info = { tabs: inputs.tabs, gridFeeds: inputs.gridFeeds, main: mainChartFeed(inputs.prefs, legacy) };
  const lines: Record<FeedId, string | null> = {
    ib: lastUsedText("ib", info),
    databento: lastUsedText("databento", info),
    rithmic: lastUsedText("rithmic", info),
  };
  if (databentoKeySaved === true) {
    lines.databento = lines.databento === null ? "Key saved on this computer" : `${lines.databento} · key saved`;
  }
  return lines;
}
