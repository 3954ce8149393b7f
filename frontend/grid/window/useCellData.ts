// Everything a grid cell draws and says about its data: the source its
// timeframe's kind picks (the lane's daily history for a listed cell on a day,
// week or month timeframe; else the lane's hub, the CSV feed or the sample), the
// timeframe's bars built incrementally, the join time of IB's continuous days,
// the session reference levels of the "levels" indicator and the statuses.

import { useCallback, useMemo, useState, useSyncExternalStore } from "react";
import { adaptColor } from "../../chart/themes";
import type { GridRenderSettings } from "../cell/plot/appearance";
import type { GridLevelLine } from "../cell/plot/paintSeries";
import type { DailyStatus } from "../feeds/dailyHistory";
import type { FeedHubStatus } from "../feeds/feedHub";
import { liveFeedId, type GridFeeds, type GridLane } from "../feeds/gridFeeds";
import { useDailyHistoryOf } from "../feeds/useDailyHistory";
import { useDatabentoDailyOf } from "../feeds/useDatabentoDaily";
import { useFeedBarsOf, type FeedBars } from "../feeds/useFeedBars";
import type { IndicatorInstance } from "../indicators/indicatorEntry";
import { sessionRefLevels } from "../indicators/sessionLevels";
import { createTimeframeBuilder, type TimeframeUpdate } from "../series/timeframeSeries";
import { timeframeOf, type GridTimeframe } from "../series/timeframes";
import type { GridCellState } from "./gridLayout";
import { useHubStatus } from "./useHubStatus";

export interface CellData {
  readonly tf: GridTimeframe;
  readonly series: TimeframeUpdate;
  readonly dataset: FeedBars | null;
  /** The lane's daily status of a listed day, week or month cell; null otherwise. */
  readonly dailyStatus: DailyStatus | null;
  /** Daily bars are in use (a daily status that is not "failed"). */
  readonly dailyInUse: boolean;
  readonly dailyFirstLoad: boolean;
  /** The hub entry's status while the cell reads intraday bars of its lane. */
  readonly hubStatus: FeedHubStatus | null;
  readonly databentoNote: string | null;
  readonly joinTime: number | null;
  readonly levels: readonly GridLevelLine[];
}

const noDaily = () => () => undefined;

function levelLines(
  dataset: FeedBars | null,
  tf: GridTimeframe,
  indicators: readonly IndicatorInstance[],
  look: GridRenderSettings,
): readonly GridLevelLine[] {
  const inst = indicators.find((i) => i.type === "levels");
  if (!inst || tf.kind !== "intraday" || dataset === null || dataset.sessions.length === 0) return [];
  const windowOf = "window" in dataset ? (dataset.window ?? null) : null;
  return sessionRefLevels(dataset.sessions, windowOf, inst.levels ?? []).map((l) => {
    const s = inst.styles?.[l.key];
    const color = s?.color ?? l.color;
    return {
      price: l.price,
      label: l.label,
      color: look.grey ? adaptColor(color, "grey") : color,
      dash: s?.dash ?? "dashed",
      width: s?.width ?? 1,
    };
  });
}

export function useCellData(feeds: GridFeeds, cell: GridCellState, lane: GridLane, look: GridRenderSettings): CellData {
  const { feedId, symbol } = cell;
  const tf = timeframeOf(cell.timeframe);
  const kind = tf.kind;
  const databento = lane === "databento";

  const ibDaily = useDailyHistoryOf(feeds, feedId, symbol, kind, !databento);
  const dbDaily = useDatabentoDailyOf(feeds, feedId, symbol, kind, databento);
  // The status changes without the bars (a run starts, fails): it listens on its own.
  const dailyListen = feedId === liveFeedId && kind !== "intraday";
  const subscribeDaily = useCallback(
    (onChange: () => void) =>
      databento
        ? feeds.databentoDaily.subscribeDatabentoDaily(symbol, onChange)
        : feeds.ibDaily.subscribeDaily(symbol, onChange),
    [feeds, databento, symbol],
  );
  const dailyStatusNow = useCallback(
    () =>
      databento
        ? feeds.databentoDaily.databentoDailyStatus(feedId, symbol, kind)
        : feeds.ibDaily.dailyHistoryStatus(feedId, symbol, kind),
    [feeds, databento, feedId, symbol, kind],
  );
  const dailyStatus = useSyncExternalStore(dailyListen ? subscribeDaily : noDaily, dailyStatusNow, dailyStatusNow);
  const dailyInUse = dailyStatus !== null && dailyStatus !== "failed";
  const dailyBars = dailyInUse ? (databento ? dbDaily : ibDaily) : null;

  const dataset = useFeedBarsOf(feeds, feedId, symbol, !dailyInUse, lane);
  const hubStatus = useHubStatus(feeds, feedId, symbol, !dailyInUse, lane);

  // One builder per cell: a live update re-reads only the newest minutes.
  const [builder] = useState(createTimeframeBuilder);
  const series = useMemo(
    () => builder.update(dataset, cell.timeframe, dailyBars),
    [builder, dataset, cell.timeframe, dailyBars],
  );
  const levels = useMemo(() => levelLines(dataset, tf, cell.indicators, look), [dataset, tf, cell.indicators, look]);

  return {
    tf,
    series,
    dataset,
    dailyStatus,
    dailyInUse,
    dailyFirstLoad: !databento && feeds.ibDaily.dailyFirstLoad(feedId, symbol, kind),
    hubStatus: dailyInUse ? null : hubStatus,
    databentoNote: databento ? feeds.databentoDaily.databentoDailyNote(feedId, symbol) : null,
    joinTime: dailyInUse && !databento ? feeds.ibDaily.dailyJoinTime(feedId, symbol) : null,
    levels,
  };
}
