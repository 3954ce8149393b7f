// Keltner Channels over the price plot: an EMA of the closes ± a multiple of the ATR.

import { lineParam, numberParam, type IndicatorEntry } from "../indicatorEntry";
import { KeltnerFold } from "../volatility";
import { channelParts, type ChannelColumns } from "./channel";

export const keltnerIndicator: IndicatorEntry<ChannelColumns> = {
  type: "keltner",
  label: "Keltner Channels",
  short: "KC",
  kind: "overlay",
  repeatable: true,
  defaultLength: 20,
  hint: "EMA basis ± mult × ATR",
  params: [
    numberParam("length", "EMA length", 1, 5000, 20),
    numberParam("atrlen", "ATR length", 1, 1000, 10),
    numberParam("mult", "ATR ×", 0.1, 10, 2, 0.5),
    lineParam("basis", "Basis (mid)", "#888888"),
    lineParam("upper", "Upper band", "#3ecf8e"),
    lineParam("lower", "Lower band", "#3ecf8e"),
  ],
  colour: "palette",
  primaryLine: "basis",
  labelByLength: true,
  calculation: {
    settings: (p) => [p("length", 20), p("atrlen", 10), p("mult", 2)],
    fold: ([n, atrLength, mult]) => {
      const fold = new KeltnerFold(n, atrLength, mult);
      return { update: (bars, _deltas, from) => fold.update(bars, from) };
    },
  },
  ...channelParts("#3ecf8e"),
};
