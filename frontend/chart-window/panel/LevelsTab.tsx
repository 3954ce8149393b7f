import type { ConfluenceReport, DayTypeRead, MagnetLadder, RateRow, SessionPhase } from "../../analytics";
import type { BalanceAreaBox } from "./statsRules";
import "./tabs.css";

/** The chart window's add-line action: price, label, a flag the levels rows
 *  set to true (all but the key levels), and an optional note. */
export type OnLevelClick = (price: number, label: string, flag?: boolean, note?: string) => void;

export interface LevelsTabProps {
  /** The read of the day, or null (the Multi view has no single read). */
  read: DayTypeRead | null;
  /** Price decimals. */
  p: number;
  onLevelClick: OnLevelClick;
  /** The magnet ladder and the base-rate rows of the magnet kinds. */
  magnet?: { map: MagnetLadder; odds: readonly RateRow[] } | null;
  livePhase?: SessionPhase | null;
  confluence: ConfluenceReport | null;
  balanceAreas?: { current?: BalanceAreaBox | null; previous?: BalanceAreaBox | null } | null;
}

export function LevelsTab(_props: LevelsTabProps) {
  return <div className="nest-tab nest-levels" />;
}
