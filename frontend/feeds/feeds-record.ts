// The feeds record every window shares through local storage ("tp:feeds"):
// which feeds connect when the program opens, the order in which feeds first
// came up, the user's IB Gateway address and whether the first-run screen was
// passed. Also the two cross-window notices, "tp:feeds:stop" and "tp:feeds:up",
// and the same-window events around them.

import { useSyncExternalStore } from "react";
import { currentWindowLabel } from "../core/core";
import { isStoreEnvelope, readStoreText, wrapStoreValue, writeStoreText } from "../store/stores";
import type { FeedId } from "../market/contracts";

export type { FeedId };

export const feedIds: readonly FeedId[] = Object.freeze(["ib", "databento", "rithmic"]);
export const feedsKey = "tp:feeds";
export const feedStopKey = "tp:feeds:stop";
export const feedUpKey = "tp:feeds:up";
export const feedsEvent = "vm-feeds";
export const feedStopEvent = "vm-feed-stop";
export const maxIbEndpointLength = 120;

export interface FeedsRecord {
  auto?: Partial<Record<FeedId, boolean>>;
  order?: FeedId[];
  ibEndpoint?: string;
  onboarded?: boolean;
}

export interface FeedNotice {
  feed: FeedId;
  at: number;
  n: number;
  from: string;
}

export function isFeedId(value: unknown): value is FeedId {
  return typeof value === "string" && (feedIds as readonly string[]).includes(value);
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The record with every field checked; anything unknown or malformed is dropped. */
export function normalizeFeeds(value: unknown): FeedsRecord {
  if (!isObject(value)) return {};
  const out: FeedsRecord = {};
  if (isObject(value.auto)) {
    const auto: Partial<Record<FeedId, boolean>> = {};
    for (const id of feedIds) if (typeof value.auto[id] === "boolean") auto[id] = value.auto[id] as boolean;
    if (Object.keys(auto).length > 0) out.auto = auto;
  }
  if (Array.isArray(value.order)) {
    const order: FeedId[] = [];
    for (const id of value.order) if (isFeedId(id) && !order.includes(id)) order.push(id);
    if (order.length > 0) out.order = order;
  }
  if (typeof value.ibEndpoint === "string") {
    const ep = value.ibEndpoint.trim().slice(0, maxIbEndpointLength);
    if (ep !== "") out.ibEndpoint = ep;
  }
  if (typeof value.onboarded === "boolean") out.onboarded = value.onboarded;
  return out;
}

function parseFeedsText(text: string | null): FeedsRecord {
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isStoreEnvelope(parsed) ? normalizeFeeds(parsed.data) : {};
  } catch {
    return {};
  }
}

let seenText: string | null | undefined;
let seenRecord: FeedsRecord = {};

/** The current record; the same object as before until the stored text changes. */
export function readFeeds(): FeedsRecord {
  const text = readStoreText(feedsKey);
  if (seenText === undefined || text !== seenText) {
    seenRecord = parseFeedsText(text);
    seenText = text;
  }
  return seenRecord;
}

export interface FeedsPatch {
  auto?: Partial<Record<FeedId, boolean>>;
  order?: readonly FeedId[];
  ibEndpoint?: string | undefined;
  onboarded?: boolean;
}

function fire(name: string, detail?: unknown): void {
  try {
    if (typeof window === "undefined") return;
    window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
  } catch {
    // an event nobody can receive is no failure
  }
}

/** Merges a patch into the record and writes it only when its text changes; answers the record as read back. */
export function patchFeeds(patch: FeedsPatch): FeedsRecord {
  const current = readFeeds();
  const merged: Record<string, unknown> = { ...current, ...patch };
  if ("auto" in patch) merged.auto = { ...(current.auto ?? {}), ...(patch.auto ?? {}) };
  if (patch.order !== undefined) merged.order = [...patch.order];
  const text = wrapStoreValue(normalizeFeeds(merged));
  if (text !== readStoreText(feedsKey) && writeStoreText(feedsKey, text).ok) fire(feedsEvent);
  return readFeeds();
}

function subscribeFeeds(onChange: () => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const onStorage = (e: StorageEvent) => {
    if (e.key === feedsKey || e.key === null) onChange();
  };
  window.addEventListener(feedsEvent, onChange);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(feedsEvent, onChange);
    window.removeEventListener("storage", onStorage);
  };
}

/** The feeds record for a component, re-read when this or another window changes it. */
export function useFeeds(): FeedsRecord {
  return useSyncExternalStore(subscribeFeeds, readFeeds, readFeeds);
}

// ---------------------------------------------------------------------------
// Notices

let stopCount = 0;
let upCount = 0;

function writeNotice(key: string, feed: FeedId, n: number, now: number): void {
  const notice: FeedNotice = { feed, at: now, n, from: currentWindowLabel() };
  writeStoreText(key, JSON.stringify(notice));
}

/** Tells this window (at once) and the others (through storage) that a feed was stopped. */
export function announceFeedStop(feed: FeedId, now: number = Date.now()): void {
  fire(feedStopEvent, { feed });
  stopCount += 1;
  writeNotice(feedStopKey, feed, stopCount, now);
}

/** Tells the other windows that a feed came up here. */
export function announceFeedUp(feed: FeedId, now: number = Date.now()): void {
  upCount += 1;
  writeNotice(feedUpKey, feed, upCount, now);
}

/** A notice's text read back; null for unreadable JSON or an unknown feed. */
export function readFeedNotice(text: string | null): FeedNotice | null {
  if (text === null) return null;
  try {
    const v: unknown = JSON.parse(text);
    if (!isObject(v) || !isFeedId(v.feed)) return null;
    return {
      feed: v.feed,
      at: typeof v.at === "number" ? v.at : 0,
      n: typeof v.n === "number" ? v.n : 0,
      from: typeof v.from === "string" ? v.from : "",
    };
  } catch {
    return null;
  }
}

/** Calls the listener with each feed stopped in this window or announced by another. */
export function onFeedStop(listener: (feed: FeedId) => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const h = (e: Event) => {
    const feed = (e as CustomEvent<{ feed?: unknown }>).detail?.feed;
    if (isFeedId(feed)) listener(feed);
  };
  window.addEventListener(feedStopEvent, h);
  return () => window.removeEventListener(feedStopEvent, h);
}
