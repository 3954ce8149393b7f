// Everything the rail's Data tab shows of one chart, gathered in one hook: the
// CSV, sample and picture tools, the IB minute history, the tick downloads and
// the Rithmic block.

import { useEffect, useMemo, type RefObject } from "react";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { RollMark } from "../../chart/paint/overlays";
import { displayContractCode, ibContractChecked, type IbContract } from "../../market/contracts";
import type { ToastFn } from "../../shell/ui/toast";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { RailData } from "../rail/DataTab";
import { rollMarksOf, spliceNoteOf, type IbFeedSide } from "./ibHistory";
import { useChartData } from "./useChartData";
import type { IbHistoryHook } from "./useIbHistory";

export interface UseChartDataTabArgs {
  readonly dataset: ChartDataset;
  readonly setDataset: (dataset: ChartDataset) => void;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly toast: ToastFn;
  readonly area: RefObject<HTMLElement | null>;
  readonly loadSample: () => void;
  /** The chart's IB minute history (made before its feeds). */
  readonly ibHistory: IbHistoryHook;
  /** The chart's IB feed, once it has one. */
  readonly ib?: IbFeedSide | null;
  readonly ibLive?: boolean;
  readonly feedHealth?: string;
  /** "Rithmic" or "Databento" while a tick feed is shown. */
  readonly tickFeed?: string | null;
  readonly tickFillRunning?: boolean;
  /** The Databento tick download of the rail (the tick feeds' own). */
  readonly tick?: RailData["tick"];
  /** Changes when a tick feed connects or disconnects or live turns on or off. */
  readonly tickConnection?: string;
  /** The Rithmic block of the rail. */
  readonly rithmicBlock?: RailData["rithmicBlock"];
}

function validContract(text: string): IbContract | null {
  if (text.trim() === "") return null;
  try {
    return ibContractChecked(text, Date.now());
  } catch {
    return null;
  }
}

export interface ChartDataTab {
  readonly rail: RailData;
  /** The roll marks of a continuous IB history, for the chart canvas. */
  readonly rollMarks: readonly RollMark[];
  /** The read panel's note on the spliced sessions, or null. */
  readonly spliceNote: string | null;
}

const noMarks: readonly RollMark[] = Object.freeze([]);

export function useChartDataTab(args: UseChartDataTabArgs): ChartDataTab {
  const { prefs, setPrefs } = args;
  const tools = useChartData({
    dataset: args.dataset,
    setDataset: args.setDataset,
    setPrefs,
    view: prefs.view,
    toast: args.toast,
    area: args.area,
    loadSample: args.loadSample,
  });
  const { history, view, side } = args.ibHistory;
  const tickFeed = args.tickFeed ?? null;
  const tickFillRunning = args.tickFillRunning === true;
  side.current = { ib: args.ib ?? null, tickFeed, tickFillRunning };

  // A backfill asked for at boot starts once the feed and the cache allow it.
  const { feedHealth } = args;
  const health = view.cacheHealth;
  useEffect(() => {
    history.bootTrigger();
  }, [history, feedHealth, health, tickFeed]);

  const ibContract = useMemo(() => validContract(prefs.ibContract), [prefs.ibContract]);
  // Only the IB history is spliced; another dataset's sessions carry no roll.
  const { dataset } = args;
  const points = view.rollPoints;
  const root = ibContract?.symbol;
  const rollMarks = useMemo(
    () =>
      dataset.feed !== "ib" || root === undefined || points.length === 0
        ? noMarks
        : rollMarksOf(points, dataset.sessions, (month) => displayContractCode(root, month)),
    [dataset, root, points],
  );
  const rail: RailData = {
    tools,
    history,
    historyView: view,
    ibContract,
    ibLive: args.ibLive === true,
    tick: args.tick,
    rithmicBlock: args.rithmicBlock,
    ticksKey: `${args.tickConnection ?? ""}|${tickFeed ?? "none"}`,
    tickFillRunning,
  };
  return { rail, rollMarks, spliceNote: spliceNoteOf(rollMarks.length) };
}
