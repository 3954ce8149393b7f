// The feed decision a grid window hands its cells, and the view of it outside a
// grid window (no choice, no memory, the user's feed order, a choose that does
// nothing). Both follow the feeds' presence and the same-window "vm-ib-join".

import { createContext, useContext, useEffect, useReducer, useRef } from "react";
import type { FeedId } from "../../market/contracts";
import { useFeeds } from "../../feeds/feeds-record";
import { useFeedPresence } from "../../feeds/presence";
import { onIbJoin } from "../../store/stores";
import type { GridFeeds } from "../feeds/gridFeeds";
import { decideFeedLane, readableFeeds, sameDecision, type FeedLaneDecision } from "./feedLanes";

export interface GridFeedValue {
  readonly decision: FeedLaneDecision;
  choose(feed: FeedId): void;
}

export const GridFeedContext = createContext<GridFeedValue | null>(null);

/**
 * The lane decision of a grid: recomputed on every render from the choice, the
 * readable feeds, the lane read last and the feed order, but the same object
 * while its parts stay the same (so cells re-render only when it changes). The
 * lane read last is remembered after each render that reads one.
 */
export function useFeedDecision(feeds: GridFeeds, choice: FeedId | null): FeedLaneDecision {
  const presence = useFeedPresence();
  const order = useFeeds().order;
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => onIbJoin(bump), []);
  const lastReading = useRef<FeedId | null>(null);
  const held = useRef<FeedLaneDecision | null>(null);
  const next = decideFeedLane(choice, readableFeeds(feeds.ibLinkReady(), presence), lastReading.current, order);
  const decision = held.current !== null && sameDecision(held.current, next) ? held.current : next;
  useEffect(() => {
    held.current = decision;
    if (decision.reading !== null) lastReading.current = decision.reading;
  }, [decision]);
  return decision;
}

const choosesNothing = () => undefined;

/** A grid window's value, or outside one a decision of its own. */
export function useGridFeedOf(feeds: GridFeeds): GridFeedValue {
  const given = useContext(GridFeedContext);
  const own = useFeedDecision(feeds, null);
  return given ?? { decision: own, choose: choosesNothing };
}
