// The colours and tier cuts one column's style gives its letters and numbers.

import type { ProfileLevel } from "../../analytics/rawProfile";
import { tierCuts, volumeTierColor, type ProfileStyle, type TierColors, type TierCuts } from "../style";
import type { ChartTheme } from "../themes";
import type { ProfileStats } from "./profileStats";

export interface ColumnLook {
  readonly cLetter: string;
  readonly cSingle: string;
  readonly cOut: string;
  readonly showTpoc: boolean;
  readonly tpoc: string;
  readonly trail: string;
  readonly scheme: string;
  readonly letterTiers: TierColors;
  readonly letterCuts: TierCuts;
  readonly dataTiered: boolean;
  readonly dataTiers: TierColors;
  readonly dataCuts: TierCuts;
  readonly cpTiered: boolean;
  readonly cpTiers: TierColors;
  readonly cpCuts: TierCuts;
}

const looks = new WeakMap<ProfileStyle, WeakMap<ChartTheme, ColumnLook>>();

/** The look of a style under a theme, made once per style and theme value. */
export function lookOf(style: ProfileStyle, theme: ChartTheme): ColumnLook {
  let perTheme = looks.get(style);
  if (perTheme === undefined) looks.set(style, (perTheme = new WeakMap()));
  let look = perTheme.get(theme);
  if (look === undefined) {
    look = makeLook(style, theme);
    perTheme.set(theme, look);
  }
  return look;
}

function makeLook(style: ProfileStyle, theme: ChartTheme): ColumnLook {
  const volHigh = style.cVolHigh ?? "#ff0000";
  const volMid = style.cVolMid ?? "#ff2ea8";
  const volLow = style.cVolLow ?? "#f0f0f0";
  const tiers = (h?: string, m?: string, l?: string): TierColors => ({
    high: h ?? volHigh,
    mid: m ?? volMid,
    low: l ?? volLow,
  });
  const tierVolume = style.tierVolume ?? true;
  return {
    cLetter: style.cLetter ?? theme.tpoIn,
    cSingle: style.cSingle ?? theme.tpoSingle,
    cOut: style.cOut ?? theme.tpoOut,
    showTpoc: style.showTpoc !== false,
    tpoc: style.tpocColor ?? theme.poc,
    trail: style.tpocTrailColor ?? theme.dynamicPoc,
    scheme: style.tpoColorScheme ?? "classic",
    letterTiers: tiers(style.cTpoHigh, style.cTpoMid, style.cTpoLow),
    letterCuts: tierCuts(style.tpoTierTopPct ?? style.tierTopPct, style.tpoTierBotPct ?? style.tierBotPct),
    dataTiered: style.dataTiered ?? tierVolume,
    dataTiers: tiers(style.cDataHigh, style.cDataMid, style.cDataLow),
    dataCuts: tierCuts(style.dataTierTopPct ?? style.tierTopPct, style.dataTierBotPct ?? style.tierBotPct),
    cpTiered: style.cpTiered ?? tierVolume,
    cpTiers: tiers(style.cCpHigh, style.cCpMid, style.cCpLow),
    cpCuts: tierCuts(style.cpTierTopPct ?? style.tierTopPct, style.cpTierBotPct ?? style.tierBotPct),
  };
}

/**
 * The colour of one letter of a row: the TPO point of control's row, then its
 * trail (unless `showTpoc` is false), then the scheme: volume tiers, one colour, or
 * single prints / value area / outside.
 */
export function letterColor(
  look: ColumnLook,
  stats: ProfileStats,
  level: ProfileLevel,
  letter: string,
  trailHere: ReadonlySet<string> | undefined,
): string {
  if (look.showTpoc) {
    if (level.tickIndex === stats.tpocRow) return look.tpoc;
    if (trailHere !== undefined && trailHere.has(letter)) return look.trail;
  }
  if (look.scheme === "volume")
    return volumeTierColor(level.volume, stats.sortedVolumes, look.letterTiers, look.letterCuts);
  if (look.scheme === "tolvane") return look.cLetter;
  if (level.tpoCount === 1) return look.cSingle;
  return level.inValueArea ? look.cLetter : look.cOut;
}
