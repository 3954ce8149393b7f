import { memo } from "react";
import {
  confluenceHint,
  phaseTexts,
  type ConfluenceReport,
  type DayTypeRead,
  type Magnet,
  type MagnetLadder,
  type RateRow,
  type SessionPhase,
} from "../../analytics";
import { formatPrice } from "../../market/format";
import { Icon } from "../../shell/icons";
import { HistoryNote } from "../../shell/ui";
import { FoldSection } from "./FoldSection";
import {
  balanceAreaRows,
  clusterView,
  hasWeakStack,
  magnetMapRows,
  magnetOddsLines,
  magnetRowView,
  weakStackHint,
  type BalanceAreaBox,
  type MagnetRowView,
} from "./statsRules";
import { sameData } from "./sameData";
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

const plus = <Icon name="plus" size={12} className="nest-plus" />;

// The sections compare their records by value: the chart hands in fresh ones on every live batch.
const BalanceAreas = memo(function BalanceAreas({
  areas,
  p,
  onLevelClick,
}: {
  areas: NonNullable<LevelsTabProps["balanceAreas"]>;
  p: number;
  onLevelClick: OnLevelClick;
}) {
  const { edges, extremes } = balanceAreaRows(areas);
  if (edges.length === 0) return null;
  const row = (r: (typeof edges)[number]) => (
    <button
      key={r.label}
      type="button"
      className="nest-level"
      data-level={r.label}
      onClick={() => onLevelClick(r.price, r.label, true)}
    >
      <span className={r.extreme ? "nest-level-label nest-dim" : "nest-level-label"}>{r.label}</span>
      <span className={r.extreme ? "nest-level-price nest-dim" : "nest-level-price nest-gold"}>
        {formatPrice(r.price, p)}
      </span>
      {plus}
    </button>
  );
  return (
    <FoldSection id="levels.balanceAreas" title="Balance areas">
      {edges.map(row)}
      <div className="nest-rule" />
      <div className="nest-subhead">Balance range price extremes</div>
      {extremes.map(row)}
    </FoldSection>
  );
}, sameData);

const Confluence = memo(function Confluence({
  report,
  p,
  onLevelClick,
}: {
  report: ConfluenceReport | null;
  p: number;
  onLevelClick: OnLevelClick;
}) {
  const clusters = report?.clusters ?? [];
  return (
    <FoldSection id="levels.confluence" title="Confluence score">
      <p className="nest-dim nest-para">{confluenceHint}</p>
      {clusters.length === 0 ? (
        <p className="nest-dim nest-para">No clusters right now.</p>
      ) : (
        clusters.map((c) => {
          const v = clusterView(c, p);
          return (
            <button
              key={c.key}
              type="button"
              className="nest-cluster"
              title="Drop a line at the cluster center"
              data-level={v.lineLabel}
              onClick={() => onLevelClick(c.center, v.lineLabel, true)}
            >
              <span className="nest-cluster-line">
                <span className="nest-gold">{v.range}</span>
                <span className="nest-dim">{v.count}</span>
              </span>
              <span className="nest-cluster-kinds nest-dim">{v.kinds}</span>
            </button>
          );
        })
      )}
    </FoldSection>
  );
}, sameData);

const MagnetRow = memo(function MagnetRow({
  v,
  price,
  onLevelClick,
}: {
  v: MagnetRowView;
  price: number;
  onLevelClick: OnLevelClick;
}) {
  return (
    <button
      type="button"
      className={v.inCluster ? "nest-magnet nest-magnet-cluster" : "nest-magnet"}
      title={v.title ?? undefined}
      data-level={v.lineLabel}
      onClick={() => onLevelClick(price, v.lineLabel, true)}
    >
      <span className="nest-magnet-kinds">{v.kinds}</span>
      <span className="nest-level-price nest-gold">{v.price}</span>
      <span className="nest-magnet-dist">{v.distance}</span>
      <span className="nest-magnet-tail">
        {v.firstInPath && <span className="nest-gold">first in path · </span>}
        {v.tail}
      </span>
      {plus}
    </button>
  );
}, sameData);

export const MagnetMap = memo(function MagnetMap({
  magnet,
  p,
  onLevelClick,
  livePhase,
}: {
  magnet: NonNullable<LevelsTabProps["magnet"]>;
  p: number;
  onLevelClick: OnLevelClick;
  livePhase?: SessionPhase | null;
}) {
  const ladder = magnet.map;
  const rows = magnetMapRows(ladder);
  if (!rows) return null;
  const odds = magnetOddsLines(magnet.odds);
  // Keyed by side and position: two kinds can sit at one price.
  const row = (m: Magnet, i: number) => (
    <MagnetRow key={`${m.side}${i}`} v={magnetRowView(m, ladder, p)} price={m.price} onLevelClick={onLevelClick} />
  );
  return (
    <FoldSection id="levels.magnet" title="Magnet map · untested levels">
      {livePhase && <p className="nest-gold nest-para">{phaseTexts[livePhase].magnetLine}</p>}
      {hasWeakStack(ladder) && <p className="nest-dim nest-para">{weakStackHint}</p>}
      {rows.moreAbove && <div className="nest-more nest-dim">{rows.moreAbove}</div>}
      {rows.above.map(row)}
      <div className="nest-divider">
        <span>last {formatPrice(ladder.refPrice, p)}</span>
      </div>
      {rows.below.map(row)}
      {rows.moreBelow && <div className="nest-more nest-dim">{rows.moreBelow}</div>}
      {odds.length > 0 && (
        <div className="nest-odds">
          {odds.map((line) => (
            <div key={line} className="nest-dim">
              {line}
            </div>
          ))}
          <HistoryNote />
        </div>
      )}
    </FoldSection>
  );
}, sameData);

const KeyLevels = memo(function KeyLevels({
  levels,
  p,
  onLevelClick,
}: {
  levels: DayTypeRead["levels"] | null;
  p: number;
  onLevelClick: OnLevelClick;
}) {
  return (
    <FoldSection id="levels.keyLevels" title="Key levels · click to drop a line">
      {levels ? (
        levels.map((l) => (
          <button
            key={`${l.kind}:${l.label}`}
            type="button"
            className="nest-key-level"
            data-level={l.label}
            onClick={() => onLevelClick(l.price, l.label)}
          >
            <span className="nest-key-label">{l.label}</span>
            <span className="nest-level-price nest-gold">{formatPrice(l.price, p)}</span>
            <span className="nest-key-note nest-dim">{l.note}</span>
            {plus}
          </button>
        ))
      ) : (
        <p className="nest-dim nest-para">
          Key levels come from one day&apos;s read. Switch to the Multi view to see them.
        </p>
      )}
    </FoldSection>
  );
}, sameData);

/** The levels worth a line on the chart; every row drops one. Memoised by its
 *  input records, as the panel re-renders on every live batch. */
export const LevelsTab = memo(function LevelsTab({
  read,
  p,
  onLevelClick,
  magnet,
  livePhase,
  confluence,
  balanceAreas,
}: LevelsTabProps) {
  return (
    <div className="nest-tab nest-levels">
      {balanceAreas && <BalanceAreas areas={balanceAreas} p={p} onLevelClick={onLevelClick} />}
      <Confluence report={confluence} p={p} onLevelClick={onLevelClick} />
      {magnet && <MagnetMap magnet={magnet} p={p} onLevelClick={onLevelClick} livePhase={livePhase} />}
      <KeyLevels levels={read ? read.levels : null} p={p} onLevelClick={onLevelClick} />
    </div>
  );
});
