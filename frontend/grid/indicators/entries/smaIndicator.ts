// The simple moving average of closes over the price plot.

import { SmaFold } from "../movingAverages";
import { movingAverageEntry } from "./movingAverage";

export const smaIndicator = movingAverageEntry("sma", "SMA", 20, 20, (n) => new SmaFold(n));
