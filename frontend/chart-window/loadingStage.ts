// The stage line of the loading notice shown while a chart's days load.

import { historyProgressLine } from "../feeds/databento";

export type LoadingStage = "check" | "update" | "load" | "catchup" | "ib" | "history";

export interface LoadingProgress {
  readonly stage: LoadingStage;
  readonly done?: number;
  readonly total?: number;
  readonly root?: string;
  readonly leftMs?: number;
}

export function loadingStageText(progress: LoadingProgress): string {
  const done = progress.done ?? 0;
  const total = progress.total ?? 0;
  switch (progress.stage) {
    case "check":
      return "Checking for new days (free)...";
    case "update":
      return `Updating stored days: ${done} of ${total}...`;
    case "load":
      return "Loading your stored days...";
    case "catchup":
      return "Catching up to live...";
    case "ib":
      return "Connecting to IB Gateway and loading the last 10 days...";
    case "history":
      return historyProgressLine(progress.root ?? "", done, total, progress.leftMs ?? null);
  }
}
