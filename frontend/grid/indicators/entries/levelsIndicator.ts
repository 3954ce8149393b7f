// Session levels over the price plot: the chosen reference levels, drawn by the
// cell as level lines (see sessionLevels.ts); the entry holds the choice.

import type { IndicatorEntry, LevelSetField } from "../indicatorEntry";
import { sessionRefLines } from "../sessionLevels";

export const levelsIndicator: IndicatorEntry = {
  type: "levels",
  label: "Session levels",
  short: "Levels",
  kind: "overlay",
  repeatable: false,
  defaultLength: null,
  hint: "prior-day / overnight / open / IB · intraday",
  params: [
    Object.freeze({ kind: "levelset", key: "levels", label: "Levels", options: sessionRefLines }) as LevelSetField,
  ],
  colour: "none",
  primaryLine: "line",
  labelByLength: false,
  swatch: () => "#3a86ff",
};
