// The grid's indicator types in menu order, each one entry (see indicatorEntry.ts)
// in its own file under entries/. A new indicator is its entry file and a line here.

import { atrIndicator } from "./entries/atrIndicator";
import { bollingerIndicator } from "./entries/bollingerIndicator";
import { cvdIndicator } from "./entries/cvdIndicator";
import { emaIndicator } from "./entries/emaIndicator";
import { keltnerIndicator } from "./entries/keltnerIndicator";
import { levelsIndicator } from "./entries/levelsIndicator";
import { macdIndicator } from "./entries/macdIndicator";
import { rsiIndicator } from "./entries/rsiIndicator";
import { smaIndicator } from "./entries/smaIndicator";
import { stochIndicator } from "./entries/stochIndicator";
import { supertrendIndicator } from "./entries/supertrendIndicator";
import { volumeDeltaIndicator } from "./entries/volumeDeltaIndicator";
import { volumeIndicator } from "./entries/volumeIndicator";
import { vwapIndicator } from "./entries/vwapIndicator";
import type { IndicatorEntry } from "./indicatorEntry";

export const indicatorRegistry: readonly IndicatorEntry[] = Object.freeze([
  vwapIndicator,
  emaIndicator,
  smaIndicator,
  bollingerIndicator,
  keltnerIndicator,
  supertrendIndicator,
  levelsIndicator,
  volumeIndicator,
  volumeDeltaIndicator,
  cvdIndicator,
  rsiIndicator,
  stochIndicator,
  macdIndicator,
  atrIndicator,
]);

const byType = new Map(indicatorRegistry.map((e) => [e.type, e]));

/** The entry of a type, or undefined for a type outside the registry. */
export function indicatorEntry(type: string): IndicatorEntry | undefined {
  return byType.get(type);
}
