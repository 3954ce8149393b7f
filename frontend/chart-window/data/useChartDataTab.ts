// Everything the rail's Data tab shows of one chart, gathered in one hook: the
// CSV, sample and picture tools, and the IB minute history.

import { useMemo, type RefObject } from "react";
import type { ChartDataset } from "../../chart/chartDefaults";
import { ibContractChecked, type IbContract } from "../../market/contracts";
import type { ToastFn } from "../../shell/ui/toast";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { RailData } from "../rail/DataTab";
import type { IbFeedSide, IbHistory } from "./ibHistory";
import { useChartData } from "./useChartData";
import { useIbHistory } from "./useIbHistory";

export interface UseChartDataTabArgs {
  readonly dataset: ChartDataset;
  readonly setDataset: (dataset: ChartDataset) => void;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly toast: ToastFn;
  readonly area: RefObject<HTMLElement | null>;
  readonly loadSample: () => void;
  /** The chart's IB feed, once it has one. */
  readonly ib?: IbFeedSide | null;
  readonly ibLive?: boolean;
  readonly feedHealth?: string;
  /** "Rithmic" or "Databento" while a tick feed is shown. */
  readonly tickFeed?: string | null;
  readonly tickFillRunning?: boolean;
}

function validContract(text: string): IbContract | null {
  if (text.trim() === "") return null;
  try {
    return ibContractChecked(text, Date.now());
  } catch {
    return null;
  }
}

export function useChartDataTab(args: UseChartDataTabArgs): { rail: RailData; history: IbHistory } {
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
  const { history, view } = useIbHistory({
    continuousRoots: prefs.continuousRoots,
    setContinuousRoots: (continuousRoots) => setPrefs({ continuousRoots }),
    toast: args.toast,
    ib: args.ib ?? null,
    tickFeed: args.tickFeed ?? null,
    tickFillRunning: args.tickFillRunning === true,
    feedHealth: args.feedHealth,
  });
  const ibContract = useMemo(() => validContract(prefs.ibContract), [prefs.ibContract]);
  const rail: RailData = { tools, history, historyView: view, ibContract, ibLive: args.ibLive === true };
  return { rail, history };
}
