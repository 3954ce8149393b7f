// Daily bars of a live day, week or month cell from IB: the load runs now, on
// every "vm-ib-join" and whenever presence turns IB on; the cell re-renders on
// every change of its root.

import type { Bar } from "../../analytics/types";
import type { GridFeeds } from "./gridFeeds";
import { gridFeeds } from "./gridFeedsWindow";
import { useDailyBarsOf, type DailyBarsSource } from "./useDailyBars";

const ibDailySource = (feeds: GridFeeds): DailyBarsSource => ({
  load: (symbol) => void feeds.ibDaily.dailyHistory(symbol),
  subscribe: (symbol, onChange) => feeds.ibDaily.subscribeDaily(symbol, onChange),
  bars: (symbol) => feeds.ibDaily.dailyBars(symbol),
  reloadOn: (run) => {
    const offJoin = feeds.onIbJoin(run);
    const offPresence = feeds.onFeedPresence((previous, next) => {
      if (!previous.ib && next.ib) run();
    });
    return () => {
      offJoin();
      offPresence();
    };
  },
});

export function useDailyHistoryOf(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  return useDailyBarsOf(feeds, ibDailySource, feedId, symbol, kind, enabled);
}

export function useDailyHistory(feedId: string, symbol: string, kind: string, enabled: boolean): readonly Bar[] | null {
  return useDailyHistoryOf(gridFeeds, feedId, symbol, kind, enabled);
}
