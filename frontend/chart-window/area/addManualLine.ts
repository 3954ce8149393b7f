// A manual line added from a price (the chart's context menu, a level clicked in
// the panel): rounded to the instrument's tick, appended to the chart's lines,
// announced "Line added at <price>".

import type { LevelLine } from "../../analytics/levelLines";
import { formatPrice } from "../../market/format";
import type { ToastFn } from "../../shell/ui/toast";
import { manualLineAt } from "../reads/chartReads";

export interface ManualLinesPort {
  readonly setManualLines: (update: (lines: LevelLine[]) => LevelLine[]) => void;
}

export function addManualLine(
  lines: ManualLinesPort,
  price: number,
  o: { tickSize: number; precision: number; toast: ToastFn; now: number; label?: string; note?: string },
): LevelLine | null {
  const line = manualLineAt(price, o.tickSize, o.now, o.label, o.note);
  if (line === null) return null;
  lines.setManualLines((list) => [...list, line as LevelLine]);
  o.toast(`Line added at ${formatPrice(line.price, o.precision)}`, "success");
  return line as LevelLine;
}
