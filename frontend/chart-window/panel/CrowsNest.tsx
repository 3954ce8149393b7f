import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  profileTails,
  rotationalPoorWarnings,
  type AnalogReport,
  type BracketStatRow,
  type CompassRead,
  type ConfluenceReport,
  type DayTypeRead,
  type MagnetLadder,
  type Profile,
  type ProfileMetric,
  type RateRow,
  type SessionPhase,
} from "../../analytics";
import { copyText } from "../../shell/connections/use-copied";
import { HelpTip, helpCards, useToast } from "../../shell/ui";
import { useSteadyCallback } from "../../shell/ui/useSteadyCallback";
import { JournalTab, type JournalTabData } from "./JournalTab";
import { LearnTab } from "./LearnTab";
import { LevelsTab, type OnLevelClick } from "./LevelsTab";
import { PlanTab, type PlanTabData } from "./PlanTab";
import { ReadTab, type DayCharacterRow } from "./ReadTab";
import {
  copyReadLines,
  nestTabs,
  routeNestRequests,
  type NestTab,
  type NestTaken,
  type NestTakenKey,
} from "./readRules";
import { StatsTab } from "./StatsTab";
import type { BalanceAreaBox } from "./statsRules";
import "./nest.css";

export interface CrowsNestProps {
  profile: Profile | null;
  isComposite?: boolean;
  precision: number;
  metric: ProfileMetric;
  read: DayTypeRead | null;
  readLoading?: boolean;
  compass?: CompassRead | null;
  compassSignal?: number;
  journalSignal?: number;
  learnSignal?: number;
  planSignal?: number;
  nestTaken?: Partial<NestTaken> | null;
  onNestTaken?: (key: NestTakenKey, value: number) => void;
  onLevelClick: OnLevelClick;
  whatNext?: { rows: readonly RateRow[]; sessions: number } | null;
  magnet?: { map: MagnetLadder; odds: readonly RateRow[] } | null;
  livePhase?: SessionPhase | null;
  cessationLine?: string | null;
  timeTravel?: boolean;
  convergenceNote?: string | null;
  dayCharacter?: readonly DayCharacterRow[] | null;
  confluence?: ConfluenceReport | null;
  analogs?: AnalogReport | null;
  onJumpToSession: (index: number) => void;
  /** The notes tab's day, entries and actions; without it the tab says there is no session for notes. */
  journalTab?: JournalTabData | null;
  planTab?: PlanTabData | null;
  vwapLine?: string | null;
  bracketLine?: string | null;
  bracketStats?: { rows: readonly BracketStatRow[]; brackets: number } | null;
  balanceAreas?: { current?: BalanceAreaBox | null; previous?: BalanceAreaBox | null } | null;
  spliceNote?: string | null;
}

// A list computed afresh with the same texts keeps its identity.
function useSameTexts(list: readonly string[]): readonly string[] {
  const ref = useRef(list);
  if (ref.current.length !== list.length || ref.current.some((t, i) => t !== list[i])) ref.current = list;
  return ref.current;
}

// The stats, levels and plan tabs are memoised where they are defined.
const MemoLearn = memo(LearnTab);

// The tab strip and its help cards render again only when the tab changes, not on a live batch.
const TabStrip = memo(function TabStrip({ tab, onPick }: { tab: NestTab; onPick: (tab: NestTab) => void }) {
  return (
    <div className="nest-tabs" role="tablist" aria-label="Zare’v Udiv">
      {nestTabs.map((t) => (
        <HelpTip key={t.id} card={helpCards[t.card]}>
          <button
            type="button"
            role="tab"
            id={`nest-tab-${t.id}`}
            aria-selected={tab === t.id}
            aria-controls="nest-tab-body"
            className="nest-tab-button"
            onClick={() => onPick(t.id)}
          >
            {t.label}
          </button>
        </HelpTip>
      ))}
    </div>
  );
});

/** The read panel: one tab at a time, opened by the trader or by a request of the chart. */
export function CrowsNest(props: CrowsNestProps) {
  const { profile, precision: p, metric, read, isComposite = false, livePhase = null, magnet = null } = props;
  const [tab, setTab] = useState<NestTab>("read");
  const [pendingTerm, setPendingTerm] = useState<string | null>(null);
  const toast = useToast();
  // The chart hands in fresh actions on every render; the tabs get one steady
  // action each that calls the latest, so a live batch does not re-render them.
  const onNestTaken = useSteadyCallback((key: NestTakenKey, value: number) => props.onNestTaken?.(key, value));
  const onLevelClick: OnLevelClick = useSteadyCallback((price, label, flag, note) =>
    props.onLevelClick(price, label, flag, note),
  );
  const onJumpToSession = useSteadyCallback((index: number) => props.onJumpToSession(index));

  const signals = {
    journalSignal: props.journalSignal,
    learnSignal: props.learnSignal,
    compassSignal: props.compassSignal,
    planSignal: props.planSignal,
  };
  const route = routeNestRequests(signals, props.nestTaken);
  const reportKey = route.reports.map(([k, v]) => `${k}:${v}`).join(" ");
  // Before paint, so that a request opens its tab without a frame of the old one.
  useLayoutEffect(() => {
    if (route.tab) setTab(route.tab);
    for (const [key, value] of route.reports) onNestTaken(key, value);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on reportKey, the reports' own text: the same reports built anew by a render are no new request.
  }, [reportKey, route.tab, onNestTaken]);

  const openTerm = useCallback((id: string) => {
    setTab("learn");
    setPendingTerm(id);
  }, []);
  const consumePending = useCallback(() => setPendingTerm(null), []);
  const onPlanTaken = useCallback((n: number) => onNestTaken("plan", n), [onNestTaken]);

  const readRef = useRef({ read, profile, p, timeTravel: !!props.timeTravel });
  readRef.current = { read, profile, p, timeTravel: !!props.timeTravel };
  const onCopy = useCallback(() => {
    const r = readRef.current;
    if (!r.read) return;
    const text = copyReadLines(r.read, r.profile, r.p, r.timeTravel).join("\n");
    void copyText(text).then((ok) =>
      ok ? toast("Read copied to clipboard", "success") : toast("Could not copy", "error"),
    );
  }, [toast]);

  const warnings = useMemo(() => {
    const day =
      profile && !isComposite
        ? { high: profile.rangeHigh, low: profile.rangeLow, close: profile.close, ...profileTails(profile) }
        : null;
    return rotationalPoorWarnings(livePhase, magnet?.map, p, day);
  }, [livePhase, magnet?.map, p, profile, isComposite]);
  const vetoNotes = useSameTexts(warnings);

  let body;
  switch (tab) {
    case "read":
      body = (
        <ReadTab
          read={read}
          profile={profile}
          metric={metric}
          p={p}
          isComposite={isComposite}
          readLoading={props.readLoading}
          compass={props.compass}
          bracketLine={props.bracketLine}
          vwapLine={props.vwapLine}
          onCopy={onCopy}
          onOpenTerm={openTerm}
          timeTravel={props.timeTravel}
          convergenceNote={props.convergenceNote}
          dayCharacter={props.dayCharacter}
          vetoNotes={vetoNotes}
          cessationLine={props.cessationLine}
        />
      );
      break;
    case "stats":
      body = (
        <StatsTab
          p={p}
          spliceNote={props.spliceNote}
          whatNext={props.whatNext ?? null}
          analogs={props.analogs ?? null}
          bracketStats={props.bracketStats ?? null}
          onJumpToSession={onJumpToSession}
        />
      );
      break;
    case "levels":
      body = (
        <LevelsTab
          read={read}
          p={p}
          onLevelClick={onLevelClick}
          magnet={magnet}
          livePhase={livePhase}
          confluence={props.confluence ?? null}
          balanceAreas={props.balanceAreas}
        />
      );
      break;
    case "plan":
      body = props.planTab ? (
        <PlanTab data={props.planTab} p={p} editAsk={route.planEdit} onEditTaken={onPlanTaken} />
      ) : (
        <p className="nest-empty">The plan needs a live day loaded.</p>
      );
      break;
    case "journal":
      body = props.journalTab ? (
        <JournalTab data={props.journalTab} p={p} onLevelClick={onLevelClick} />
      ) : (
        <p className="nest-empty">No session for notes yet.</p>
      );
      break;
    case "learn":
      body = <MemoLearn pendingTerm={pendingTerm} onConsumePending={consumePending} />;
      break;
  }

  return (
    <div className="nest">
      <TabStrip tab={tab} onPick={setTab} />
      <div className="nest-body" id="nest-tab-body" role="tabpanel" aria-labelledby={`nest-tab-${tab}`} data-tab={tab}>
        {body}
      </div>
    </div>
  );
}
