// The exponential moving average of closes over the price plot.

import { EmaFold } from "../movingAverages";
import { movingAverageEntry } from "./movingAverage";

export const emaIndicator = movingAverageEntry("ema", "EMA", 9, 20, (n) => new EmaFold(n));
