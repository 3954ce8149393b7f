import { memo } from "react";
import type { AnalogReport, BracketStatRow, RateRow } from "../../analytics";
import { FoldSection } from "./FoldSection";
import {
  analogAggregateText,
  analogIntro,
  analogLabel,
  analogNextText,
  balanceMapLines,
  orderRateRows,
  rateRowView,
  sparklineBars,
  whatNextLines,
} from "./statsRules";
import { sameData } from "./sameData";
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

export function BaseRateRows({ rows }: { rows: readonly RateRow[] }) {
  return (
    <div className="nest-rates">
      {orderRateRows(rows).map((g) => (
        <div key={g.group} className="nest-rate-group">
          <div className="nest-rate-group-name">{g.group}</div>
          {g.rows.map((row) => {
            const v = rateRowView(row);
            return (
              <div key={row.id} className="nest-rate" data-rate={row.id} title={v.title ?? undefined}>
                <div className="nest-rate-line">
                  <span className={v.small ? "nest-rate-label nest-dim" : "nest-rate-label"}>{row.label}</span>
                  <span className="nest-rate-value">
                    {v.percent}
                    {v.percent ? <small> {v.count}</small> : v.count}
                  </span>
                </div>
                {v.barPct !== null && (
                  <div className="nest-rate-bar">
                    <div style={{ width: `${v.barPct}%` }} />
                  </div>
                )}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

export function ShapeSparkline({
  bins,
  w = 26,
  h = 24,
  className,
}: {
  bins: readonly number[];
  w?: number;
  h?: number;
  className?: string;
}) {
  return (
    <svg width={w} height={h} viewBox={`0 0 ${w} ${h}`} className={className} aria-hidden="true">
      {sparklineBars(bins, w, h).map((b, i) => (
        <rect key={i} x={0} y={b.y} width={b.width} height={b.height} fill="currentColor" opacity={0.85} />
      ))}
    </svg>
  );
}

// The sections compare their records by value: the chart hands in fresh ones on every live batch.
export const AnalogDays = memo(function AnalogDays({
  r,
  p,
  onJump,
}: {
  r: AnalogReport;
  p: number;
  onJump: (index: number) => void;
}) {
  const aggregate = analogAggregateText(r);
  return (
    <FoldSection
      id="stats.analogs"
      title="Analog days"
      aside={
        <span className="nest-analog-this">
          this day <ShapeSparkline bins={r.targetBins} w={20} h={18} className="nest-gold" />
        </span>
      }
    >
      <p className="nest-dim nest-para">{analogIntro(r)}</p>
      {r.targetDeveloping && (
        <p className="nest-gold nest-para">This session is still developing: matched on the profile so far.</p>
      )}
      {aggregate && <p className="nest-para">{aggregate}</p>}
      {r.analogs.map((a) => (
        <button
          key={a.index}
          type="button"
          className="nest-analog"
          title="Replay this day on the chart from the 9:30 ET open"
          onClick={() => onJump(a.index)}
        >
          <span className="nest-analog-line">
            <ShapeSparkline bins={a.bins} />
            <span className="nest-analog-label">{analogLabel(a)}</span>
            <span className="nest-analog-match">
              {a.similarity}%<small> match</small>
            </span>
          </span>
          <span className="nest-analog-next nest-dim">{analogNextText(a, p)}</span>
        </button>
      ))}
    </FoldSection>
  );
}, sameData);

const WhatNext = memo(function WhatNext({ rows, sessions }: { rows: readonly RateRow[]; sessions: number }) {
  const next = whatNextLines(sessions);
  return (
    <FoldSection id="stats.whatNext" title="What happened next">
      <p className="nest-dim nest-para">{next.intro}</p>
      {next.small && <p className="nest-gold nest-para">{next.small}</p>}
      <BaseRateRows rows={rows} />
    </FoldSection>
  );
}, sameData);

const BalanceMap = memo(function BalanceMap({ rows, brackets }: { rows: readonly BracketStatRow[]; brackets: number }) {
  const map = balanceMapLines(brackets);
  return (
    <FoldSection id="stats.balanceMap" title="Balance map">
      <p className="nest-dim nest-para">{map.intro}</p>
      {map.small && <p className="nest-gold nest-para">{map.small}</p>}
      <BaseRateRows rows={rows} />
    </FoldSection>
  );
}, sameData);

/** What history says about the day on screen. Memoised: the panel re-renders
 *  on every live batch while these records change only with history. */
export const StatsTab = memo(function StatsTab({
  p,
  spliceNote,
  whatNext,
  analogs,
  bracketStats,
  onJumpToSession,
}: StatsTabProps) {
  return (
    <div className="nest-tab nest-stats">
      {whatNext && whatNext.rows.length > 0 && <WhatNext rows={whatNext.rows} sessions={whatNext.sessions} />}
      {analogs && analogs.analogs.length > 0 && <AnalogDays r={analogs} p={p} onJump={onJumpToSession} />}
      {bracketStats && bracketStats.rows.length > 0 && (
        <BalanceMap rows={bracketStats.rows} brackets={bracketStats.brackets} />
      )}
      {spliceNote && <p className="nest-dim nest-para nest-splice">{spliceNote}</p>}
    </div>
  );
});
