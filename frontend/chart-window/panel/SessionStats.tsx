import { memo } from "react";
import type { Profile } from "../../analytics";
import { FoldSection, SectionLabel } from "./FoldSection";
import { KeyValueRow } from "./rows";
import { sessionStatsView, type KeyValue } from "./statsRules";
import "./tabs.css";

const rows = (list: readonly KeyValue[]) => list.map((r) => <KeyValueRow key={r.k} k={r.k} v={r.v} />);

/** The figures of the session on screen (or of the composite) under the read. */
export const SessionStats = memo(function SessionStats({
  profile,
  p,
  metric,
  isComposite,
}: {
  profile: Profile;
  p: number;
  metric: string;
  isComposite?: boolean;
}) {
  const v = sessionStatsView(profile, p, metric, !!isComposite);
  return (
    <div className="nest-session-stats">
      <SectionLabel>{v.heading}</SectionLabel>
      <FoldSection id="read.auction" title="Auction">
        {rows(v.auction)}
      </FoldSection>
      <FoldSection id="read.value" title="Value">
        {rows(v.value)}
      </FoldSection>
      {v.balance && (
        <FoldSection id="read.balance" title="Balance">
          {rows(v.balance)}
        </FoldSection>
      )}
      {v.periods.length > 0 && (
        <FoldSection id="read.periods" title="Periods">
          <div className="nest-periods">
            <table>
              <thead>
                <tr>
                  <th>P</th>
                  <th>High</th>
                  <th>Low</th>
                  <th>Rng</th>
                  <th>Vol</th>
                </tr>
              </thead>
              <tbody>
                {v.periods.map((r, i) => (
                  <tr key={i}>
                    <td className="nest-gold">{r.letter}</td>
                    <td>{r.high}</td>
                    <td>{r.low}</td>
                    <td>{r.range}</td>
                    <td>{r.volume}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </FoldSection>
      )}
    </div>
  );
});
