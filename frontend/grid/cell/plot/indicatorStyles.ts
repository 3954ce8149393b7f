// The line styles of the painted indicators: the instance's stored style for a line
// over the default of its type and line, grey-adapted in grey mode.

import { adaptColor, type ChartTheme } from "../../../chart/themes";
import { resolveLineStyle, type IndicatorInstance, type ResolvedLineStyle } from "../../indicators";

type Default = readonly [color: string, dash: ResolvedLineStyle["dash"], width: number];

/** The default of a line; "own" colours use the instance's colour when it has one. */
function defaultStyle(inst: IndicatorInstance, key: string, theme: ChartTheme): Default {
  const own = (fallback: string) => inst.color ?? fallback;
  switch (inst.type) {
    case "vwap":
      return key === "band" ? [own(theme.vwap), "dashed", 1] : [own(theme.vwap), "solid", 1.6];
    case "ema":
    case "sma":
      return [own(theme.text), "solid", 1.5];
    case "bollinger":
      return key === "basis" ? [own(theme.text), "solid", 1.5] : ["#7aa2ff", "solid", 1];
    case "keltner":
      return key === "basis" ? [own(theme.text), "solid", 1.5] : ["#3ecf8e", "solid", 1];
    case "supertrend":
      return key === "down" ? ["#e0564f", "solid", 1.5] : ["#3ecf8e", "solid", 1.5];
    case "rsi":
      return key === "guide" ? ["#5a6472", "dashed", 1] : [own("#e8b04b"), "solid", 1.5];
    case "stoch":
      if (key === "guide") return ["#5a6472", "dashed", 1];
      return key === "d" ? ["#e8b04b", "solid", 1] : [own("#35c5d8"), "solid", 1.5];
    case "macd":
      return key === "signalLine" ? ["#e8b04b", "solid", 1] : [own("#35c5d8"), "solid", 1.5];
    case "atr":
      return [own("#3ecf8e"), "solid", 1.5];
    default:
      return [own(theme.text), "solid", 1.5];
  }
}

export function indicatorLineStyle(
  inst: IndicatorInstance,
  key: string,
  theme: ChartTheme,
  grey: boolean,
): ResolvedLineStyle {
  const [color, dash, width] = defaultStyle(inst, key, theme);
  const s = resolveLineStyle(inst, key, { color, dash, width });
  return grey ? { ...s, color: adaptColor(s.color, "grey") } : s;
}
