import { memo } from "react";
import type { Profile } from "../../analytics";
import { FoldSection, SectionLabel } from "./FoldSection";
import { KeyValueRow } from "./rows";
import { sameData } from "./sameData";
import { sessionStatsView, type KeyValue, type SessionStatsView } from "./statsRules";
import "./tabs.css";

// A live batch brings a fresh profile whose figures mostly stay as they were: each
// section is memoised by its rows' texts, and each period row by its own, so only
// the figures that moved render again.
const KeyValueFold = memo(function KeyValueFold({
  id,
  title,
  rows,
}: {
  id: string;
  title: string;
  rows: readonly KeyValue[];
}) {
  return (
    <FoldSection id={id} title={title}>
      {rows.map((r) => (
        <KeyValueRow key={r.k} k={r.k} v={r.v} />
      ))}
    </FoldSection>
  );
}, sameData);

type PeriodRowView = SessionStatsView["periods"][number];

const PeriodRow = memo(function PeriodRow({ letter, high, low, range, volume }: PeriodRowView) {
  return (
    <tr>
      <td className="nest-gold">{letter}</td>
      <td>{high}</td>
      <td>{low}</td>
      <td>{range}</td>
      <td>{volume}</td>
    </tr>
  );
});

const periodHead = (
  <thead>
    <tr>
      <th>P</th>
      <th>High</th>
      <th>Low</th>
      <th>Rng</th>
      <th>Vol</th>
    </tr>
  </thead>
);

const Periods = memo(function Periods({ rows }: { rows: readonly PeriodRowView[] }) {
  return (
    <FoldSection id="read.periods" title="Periods">
      <div className="nest-periods">
        <table>
          {periodHead}
          <tbody>
            {rows.map((r, i) => (
              <PeriodRow key={i} {...r} />
            ))}
          </tbody>
        </table>
      </div>
    </FoldSection>
  );
}, sameData);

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
      <KeyValueFold id="read.auction" title="Auction" rows={v.auction} />
      <KeyValueFold id="read.value" title="Value" rows={v.value} />
      {v.balance && <KeyValueFold id="read.balance" title="Balance" rows={v.balance} />}
      {v.periods.length > 0 && <Periods rows={v.periods} />}
    </div>
  );
});
