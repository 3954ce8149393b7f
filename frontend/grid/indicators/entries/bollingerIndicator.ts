// Bollinger Bands over the price plot: the mean of the closes ± a multiple of
// their standard deviation.

import { lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { BollingerFold } from "../volatility";
import { channelParts, type ChannelColumns } from "./channel";

export const bollingerIndicator: IndicatorEntry<ChannelColumns> = {
  type: "bollinger",
  label: "Bollinger Bands",
  short: "BB",
  kind: "overlay",
  repeatable: true,
  defaultLength: 20,
  hint: null,
  params: [
    numberParam("length", "Length", 1, 5000, 20),
    numberParam("mult", "StdDev ×", 0.1, 10, 2, 0.5),
    lineParam("basis", "Basis (mid)", "#888888"),
    lineParam("upper", "Upper band", "#7aa2ff"),
    lineParam("lower", "Lower band", "#7aa2ff"),
  ],
  colour: "palette",
  primaryLine: "basis",
  labelByLength: true,
  calculation: {
    settings: (p) => [p("length", 20), p("mult", 2)],
    fold: ([n, mult]) => {
      const fold = new BollingerFold(n, mult);
      return { update: (bars, _deltas, from) => fold.update(bars, from) };
    },
  },
  ...channelParts("#7aa2ff"),
};
