// How the program opens, decided once per window: the first-run connect screen,
// the connect screen for a returning user, or straight to the charts while the
// feeds set to "Connect when Vellamont opens" connect behind them. The decision
// also carries the settings of earlier versions (the main chart's auto-connect
// preference, the tick mode in the cache's meta table) into the feeds record.
//
// Also the small rules other screens read from the same inputs: which feed and
// ticker the main chart last used, the "Last used for ..." lines, and whether a
// chart should show its saved history without connecting.

import { isDesktop as coreIsDesktop, currentWindowLabel } from "../core/core";
import { DatabentoKeyStore } from "./databento-key";
import { connectFeed } from "./feed-actions";
import {
  feedIds,
  isFeedId,
  patchFeeds,
  readFeeds,
  type FeedId,
  type FeedsPatch,
  type FeedsRecord,
} from "./feeds-record";
import { openHistoryCache } from "../store/historyCache";
import { readStore } from "../store/stores";

/** Rithmic's tick mode is not offered on this build: a chart's Rithmic tick mode is not connected at launch. */
export const rithmicUiOn = false;

export const mainPrefsKey = "tp:prefs";
export const legacyTickModeMeta = "tick_mode";
export const legacyTickSourceMeta = "tick_source";
export const ignoredRithmicNote = "set in the meta, ignored on a public build";

export interface LegacyLaunchState {
  ibAutoConnect: boolean | null;
  tickMode: string | null;
  tickSource: string | null;
  rithmicUi: boolean;
  databentoKeySaved: boolean | null;
}

export type AutoConnectFrom = "tp:feeds" | "tp:prefs" | "meta" | "none";

export interface AutoConnectSource {
  on: boolean;
  from: AutoConnectFrom;
  note?: string;
}

export type AutoConnectSources = Record<FeedId, AutoConnectSource>;

export type LaunchKind = "first-run" | "returning" | "pass-through";

export interface LaunchDecision {
  kind: LaunchKind;
  feeds: FeedId[];
  line: string;
}

export interface TickerFeed {
  ticker: string;
  feed: FeedId;
}

export const firstRunLine = "first run: the feeds screen";
export const returningLine = "returning: no feed set to connect on launch, the connect screen";

const noLegacy = (rithmicUi: boolean): LegacyLaunchState => ({
  ibAutoConnect: null,
  tickMode: null,
  tickSource: null,
  rithmicUi,
  databentoKeySaved: null,
});

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// ---------------------------------------------------------------------------
// Reading the old settings

/** What `readLegacyLaunchState` reads the meta entries from. */
export interface LegacyMetaStore {
  getMeta(k: string): Promise<string | null>;
  setMeta(k: string, v: string): Promise<void>;
}

export interface LegacyReadOptions {
  desktop?: () => boolean;
  /** The stored main-chart preferences; null when none are stored. */
  prefs?: () => unknown;
  /** The saved Databento key through the key store of the opened cache. */
  readKey?: (store: LegacyMetaStore) => Promise<string>;
}

export async function readLegacyLaunchState(
  openStore: () => Promise<LegacyMetaStore | null> = openHistoryCache,
  rithmicUi: boolean = rithmicUiOn,
  o: LegacyReadOptions = {},
): Promise<LegacyLaunchState> {
  const desktop = o.desktop ?? coreIsDesktop;
  const readPrefs = o.prefs ?? (() => readStore(mainPrefsKey));
  const readKey = o.readKey ?? ((store) => new DatabentoKeyStore(store).read());
  let prefs: unknown = null;
  try {
    prefs = readPrefs();
  } catch {
    prefs = null;
  }
  const ibAutoConnect = prefs === null || prefs === undefined ? null : isObject(prefs) && prefs.autoConnect === true;
  let store: LegacyMetaStore | null = null;
  if (desktop()) {
    try {
      store = await openStore();
    } catch {
      store = null;
    }
  }
  if (store === null) return { ...noLegacy(rithmicUi), ibAutoConnect };
  const [mode, source, key] = await Promise.allSettled([
    store.getMeta(legacyTickModeMeta),
    store.getMeta(legacyTickSourceMeta),
    readKey(store),
  ]);
  const metaText = (r: PromiseSettledResult<string | null>) => (r.status === "fulfilled" ? (r.value ?? "") : null);
  const tickMode = metaText(mode);
  return {
    ibAutoConnect,
    tickMode,
    tickSource: tickMode === null ? null : metaText(source),
    rithmicUi,
    databentoKeySaved: key.status === "fulfilled" ? key.value !== "" : null,
  };
}

// ---------------------------------------------------------------------------
// Pure rules

export function autoConnectSources(record: FeedsRecord, legacy: LegacyLaunchState): AutoConnectSources {
  const auto = record.auto ?? {};
  const fromRecord = (feed: FeedId): AutoConnectSource | null =>
    typeof auto[feed] === "boolean" ? { on: auto[feed] as boolean, from: "tp:feeds" } : null;
  const tickModeSet = legacy.tickMode !== null && legacy.tickMode !== "";

  const ib: AutoConnectSource =
    fromRecord("ib") ??
    (legacy.ibAutoConnect !== null ? { on: legacy.ibAutoConnect, from: "tp:prefs" } : { on: false, from: "none" });

  const databento: AutoConnectSource =
    fromRecord("databento") ??
    (legacy.tickMode === null
      ? { on: false, from: "none" }
      : { on: tickModeSet && legacy.tickSource !== "rithmic", from: "meta" });

  let rithmic = fromRecord("rithmic");
  if (rithmic === null) {
    if (legacy.tickMode === null) rithmic = { on: false, from: "none" };
    else {
      const r = tickModeSet && legacy.tickSource === "rithmic";
      rithmic = { on: r && legacy.rithmicUi, from: "meta" };
      if (r && !legacy.rithmicUi) rithmic.note = ignoredRithmicNote;
    }
  }
  return { ib, databento, rithmic };
}

export function launchDecision(sources: AutoConnectSources, onboarded: boolean): LaunchDecision {
  if (!onboarded) return { kind: "first-run", feeds: [], line: firstRunLine };
  const feeds = feedIds.filter((id) => sources[id].on);
  if (feeds.length === 0) return { kind: "returning", feeds: [], line: returningLine };
  return { kind: "pass-through", feeds, line: `pass through: ${feeds.join(" and ")} connect behind the charts` };
}

/** The ticker and feed of an older tick-mode setting, or null. */
export function tickFeedOf(legacy: LegacyLaunchState | null | undefined): TickerFeed | null {
  if (!legacy || legacy.tickMode === null || legacy.tickMode === "") return null;
  if (legacy.tickSource === "rithmic") return legacy.rithmicUi ? { ticker: legacy.tickMode, feed: "rithmic" } : null;
  return { ticker: legacy.tickMode, feed: "databento" };
}

/** The main chart's last ticker and feed; null without stored main-chart preferences. */
export function mainChartFeed(prefs: unknown, legacy: LegacyLaunchState | null | undefined): TickerFeed | null {
  if (prefs === null || prefs === undefined) return null;
  const p = isObject(prefs) ? prefs : {};
  const ticker = typeof p.ibContract === "string" ? p.ibContract.trim().toUpperCase() : "";
  if (isFeedId(p.feed)) return { ticker, feed: p.feed };
  const tick = tickFeedOf(legacy);
  if (tick !== null) return tick;
  return { ticker, feed: "ib" };
}

export interface LastUsedInfo {
  tabs?: readonly unknown[];
  gridFeeds?: readonly string[];
  main?: TickerFeed | null;
}

function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

/** "Last used for NQ, ES and 2 grids", or null when nothing used the feed. */
export function lastUsedText(feed: FeedId, info: LastUsedInfo): string | null {
  const names: string[] = [];
  for (const tab of info.tabs ?? []) {
    if (!isObject(tab) || tab.kind === "grid" || tab.source !== feed || typeof tab.root !== "string") continue;
    const root = tab.root.trim().toUpperCase();
    if (root !== "" && !names.includes(root)) names.push(root);
  }
  const main = info.main;
  if (names.length === 0 && main && main.feed === feed) {
    const t = String(main.ticker ?? "")
      .trim()
      .toUpperCase();
    if (t !== "") names.push(t);
  }
  const grids = (info.gridFeeds ?? []).filter((f) => f === feed).length;
  if (grids === 1) names.push("the grid");
  else if (grids > 1) names.push(`${grids} grids`);
  return names.length === 0 ? null : `Last used for ${joinNames(names)}`;
}

export interface BootFillQuery {
  desktop: boolean;
  blank: boolean;
  /** Opened with a boot record that is not a restore. */
  plusNote: boolean;
  feed: FeedId;
  up: boolean;
  auto: boolean | null | undefined;
}

/** Whether a chart shows its saved history at start, marked not connected, without connecting. */
export function wantsBootFill(q: BootFillQuery): boolean {
  return !(!q.desktop || q.blank || q.plusNote || q.feed === "rithmic" || q.up || q.auto === true);
}

/** True when storage holds "tp:prefs" or a key beginning "tp:prefs:": a chart was used before. */
export function chartUsedBefore(keys: readonly string[]): boolean {
  return keys.some((k) => k === mainPrefsKey || k.startsWith(`${mainPrefsKey}:`));
}

function storageKeys(): string[] {
  const keys: string[] = [];
  try {
    for (let i = 0; i < localStorage.length; i += 1) {
      const k = localStorage.key(i);
      if (k !== null) keys.push(k);
    }
  } catch {
    // an unreadable storage counts as no keys
  }
  return keys;
}

// ---------------------------------------------------------------------------
// The decision of a window

export interface LaunchOptions {
  readLegacy?: () => Promise<LegacyLaunchState>;
  connect?: (feed: FeedId) => void;
  isMain?: () => boolean;
  desktop?: () => boolean;
}

export interface LaunchDeps extends Required<LaunchOptions> {
  readFeeds: () => FeedsRecord;
  patchFeeds: (patch: FeedsPatch) => FeedsRecord;
  storageKeys: () => string[];
}

export function createLaunch(base: LaunchDeps) {
  let pending: Promise<LaunchDecision> | null = null;
  let last: LaunchDecision | null = null;
  let lastLegacy: LegacyLaunchState | null = null;

  async function decide(deps: LaunchDeps): Promise<LaunchDecision> {
    let legacy: LegacyLaunchState;
    try {
      legacy = await deps.readLegacy();
    } catch {
      legacy = noLegacy(rithmicUiOn);
    }
    lastLegacy = legacy;
    const record = deps.readFeeds();
    const sources = autoConnectSources(record, legacy);

    // Carry the old settings over once: only feeds the record has never been told about.
    const patch: Partial<Record<FeedId, boolean>> = {};
    for (const id of feedIds) {
      if (record.auto?.[id] === undefined && sources[id].from !== "none") patch[id] = sources[id].on;
    }
    if (Object.keys(patch).length > 0) deps.patchFeeds({ auto: patch });

    const onboarded = typeof record.onboarded === "boolean" ? record.onboarded : chartUsedBefore(deps.storageKeys());
    const decision = launchDecision(sources, onboarded);
    last = decision;

    if (decision.kind === "pass-through" && deps.desktop()) {
      for (const feed of decision.feeds) {
        if (feed === "ib" && deps.isMain()) deps.connect("ib");
        else if (feed === "databento") deps.connect("databento");
      }
    }
    return decision;
  }

  return {
    /** The first call decides; later calls in the window answer the same promise. */
    decideLaunch(options: LaunchOptions = {}): Promise<LaunchDecision> {
      pending ??= decide({ ...base, ...options });
      return pending;
    },
    lastLaunchDecision: () => last,
    lastLegacyLaunchState: () => lastLegacy,
  };
}

const windowLaunch = createLaunch({
  readLegacy: () => readLegacyLaunchState(),
  connect: (feed) => connectFeed(feed),
  isMain: () => currentWindowLabel() === "main",
  desktop: coreIsDesktop,
  readFeeds,
  patchFeeds,
  storageKeys,
});

export const { decideLaunch, lastLaunchDecision, lastLegacyLaunchState } = windowLaunch;
