// The line styles of the painted indicators: the instance's stored style for a line
// over its registry entry's default for that line, grey-adapted in grey mode.

import { adaptColor, type ChartTheme } from "../../../chart/themes";
import {
  fallbackLineStyle,
  indicatorEntry,
  resolveLineStyle,
  type IndicatorInstance,
  type ResolvedLineStyle,
} from "../../indicators";

export function indicatorLineStyle(
  inst: IndicatorInstance,
  key: string,
  theme: ChartTheme,
  grey: boolean,
): ResolvedLineStyle {
  // "Own" colours are the instance's colour when it has one.
  const own = (fallback: string) => inst.color ?? fallback;
  const entry = indicatorEntry(inst.type);
  const [color, dash, width] = entry?.lineStyle ? entry.lineStyle(key, own, theme) : fallbackLineStyle(own, theme);
  const s = resolveLineStyle(inst, key, { color, dash, width });
  return grey ? { ...s, color: adaptColor(s.color, "grey") } : s;
}
