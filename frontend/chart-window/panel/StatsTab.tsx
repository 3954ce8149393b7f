import type { AnalogReport, BracketStatRow, RateRow } from "../../analytics";
import "./tabs.css";

export interface StatsTabProps {
  /** Price decimals. */
  p: number;
  spliceNote?: string | null;
  whatNext: { rows: readonly RateRow[]; sessions: number } | null;
  analogs: AnalogReport | null;
  bracketStats: { rows: readonly BracketStatRow[]; brackets: number } | null;
  /** Replays the session at this index on the chart. */
  onJumpToSession: (index: number) => void;
}

export function StatsTab(_props: StatsTabProps) {
  return <div className="nest-tab nest-stats" />;
}
