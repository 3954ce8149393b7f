import { memo, type ReactNode } from "react";
import { structureTermId, type CompassRead, type DayTypeRead, type Profile, type ProfileMetric } from "../../analytics";
import { formatPrice } from "../../market/format";
import { Icon } from "../../shell/icons";
import { Compass } from "./CompassCard";
import { FoldSection } from "./FoldSection";
import {
  biasWord,
  chipTone,
  dayTypeTermId,
  singlePrintRest,
  singlePrintStateWords,
  stateLine,
  summaryText,
  trendSinglesNote,
} from "./readRules";
import { LabeledValue } from "./rows";
import { SessionStats } from "./SessionStats";
import { sameData } from "./sameData";
import { linkTerms } from "./TermLink";
import "./nest.css";

export interface DayCharacterRow {
  label: string;
  value: string;
}

export function CompositeRead({ profile, p, metric }: { profile: Profile; p: number; metric: ProfileMetric }) {
  return (
    <div className="nest-read">
      <p className="nest-framed">
        Multi-session composite. The composite POC at{" "}
        <span className="nest-tone-gold">{formatPrice(profile.poc, p)}</span> is the multi-day fair-value magnet; value{" "}
        {formatPrice(profile.val, p)}–{formatPrice(profile.vah, p)} frames balance across the period. Switch to the
        Multi view for an actionable day read.
      </p>
      <SessionStats profile={profile} p={p} metric={metric} isComposite />
    </div>
  );
}

export interface ReadBodyProps {
  read: DayTypeRead;
  profile: Profile | null;
  metric: ProfileMetric;
  p: number;
  onCopy: () => void;
  onOpenTerm: (id: string) => void;
  timeTravel?: boolean;
  convergenceNote?: string | null;
  dayCharacter?: readonly DayCharacterRow[] | null;
  vetoNotes: readonly string[];
  cessationLine?: string | null;
}

// Every section below is memoised by its own input, compared by value: a live
// batch brings a fresh read whose sections mostly say what they said a minute
// ago, and only the ones whose texts moved render again.
const byValue = <P extends object>(c: (props: P) => ReactNode) => memo(c, sameData);

const StateBox = memo(function StateBox({
  label,
  line,
  cessation,
}: {
  label: string;
  line: string;
  cessation: string | null;
}) {
  return (
    <div className="nest-state">
      <span>
        {label}
        <span className="nest-tone-gold">.</span> {line}
      </span>
      {cessation && <span className="nest-state-cessation nest-tone-gold">{cessation}</span>}
    </div>
  );
});

const VetoNotes = byValue(function VetoNotes({ notes }: { notes: readonly string[] }) {
  return notes.map((text, i) => (
    <p key={i} className="nest-note nest-note-gold" data-veto-note>
      {text}
    </p>
  ));
});

const DayTypeLine = memo(function DayTypeLine({
  dayType,
  developing,
  termId,
  bias,
  onOpenTerm,
}: {
  dayType: string;
  developing: boolean;
  termId: string;
  bias: string;
  onOpenTerm: (id: string) => void;
}) {
  const word = biasWord(bias);
  return (
    <div className="nest-daytype">
      <button
        type="button"
        className="nest-daytype-button"
        title="What’s a day type?"
        onClick={() => onOpenTerm(termId)}
      >
        {dayType}
        {developing ? " (so far)" : ""}
      </button>
      <span className={`nest-bias nest-tone-${word.tone}`}>{word.word}</span>
    </div>
  );
});

const disclaimer = <div className="nest-disclaimer">Educational read, not advice.</div>;

/** A labelled line of read text with its glossary terms as links. */
const LinkedValue = memo(function LinkedValue({
  label,
  text,
  onOpenTerm,
}: {
  label: string;
  text: string;
  onOpenTerm: (id: string) => void;
}) {
  return <LabeledValue label={label} value={linkTerms(text, onOpenTerm)} />;
});

const DayCharacter = byValue(function DayCharacter({ rows }: { rows: readonly DayCharacterRow[] }) {
  return (
    <FoldSection id="read.dayCharacter" title="Day character">
      {rows.map((r, i) => (
        <div key={i} className="nest-row">
          <span className="nest-dim">{r.label}</span>
          <span>{r.value}</span>
        </div>
      ))}
    </FoldSection>
  );
});

const Structures = byValue(function Structures({
  list,
  onOpenTerm,
}: {
  list: DayTypeRead["structures"];
  onOpenTerm: (id: string) => void;
}) {
  return (
    <FoldSection id="read.structures" title="Structures">
      <div className="nest-chips">
        {list.map((s, i) => {
          const id = structureTermId(s.label);
          const cls = `nest-chip nest-chip-${chipTone(s.tone)}`;
          return id ? (
            <button key={i} type="button" className={cls} data-term-chip={id} onClick={() => onOpenTerm(id)}>
              {s.label}
            </button>
          ) : (
            <span key={i} className={cls}>
              {s.label}
            </span>
          );
        })}
      </div>
    </FoldSection>
  );
});

const SinglePrints = byValue(function SinglePrints({
  list,
  p,
  trend,
}: {
  list: DayTypeRead["singlesFreshness"];
  p: number;
  trend: boolean;
}) {
  return (
    <FoldSection id="read.singlePrints" title="Single prints">
      {list.map((s, i) => {
        const w = singlePrintStateWords[s.state];
        return (
          <div key={i} className="nest-single">
            <span className={`nest-tone-${w.tone}`}>{w.word}</span>
            {singlePrintRest(s, p)}
          </div>
        );
      })}
      {trend && <p className="nest-small nest-dim">{trendSinglesNote}</p>}
    </FoldSection>
  );
});

const Scenario = memo(function Scenario({
  trigger,
  then,
  onOpenTerm,
}: {
  trigger: string;
  then: string;
  onOpenTerm: (id: string) => void;
}) {
  return (
    <div className="nest-scenario">
      {linkTerms(trigger, onOpenTerm)}
      <span className="nest-dim"> → {linkTerms(then, onOpenTerm)}</span>
    </div>
  );
});

const Scenarios = byValue(function Scenarios({
  list,
  onOpenTerm,
}: {
  list: DayTypeRead["scenarios"];
  onOpenTerm: (id: string) => void;
}) {
  return (
    <FoldSection id="read.ifThen" title="If / then, from the structure">
      {list.map((s, i) => (
        <Scenario key={i} trigger={s.trigger} then={s.then} onOpenTerm={onOpenTerm} />
      ))}
    </FoldSection>
  );
});

const CopyButton = memo(function CopyButton({ onCopy }: { onCopy: () => void }) {
  return (
    <button type="button" className="nest-copy" onClick={onCopy}>
      <Icon name="copy" size={12} />
      Copy read
    </button>
  );
});

const Summary = memo(function Summary({ text, onOpenTerm }: { text: string; onOpenTerm: (id: string) => void }) {
  return <p className="nest-summary">{linkTerms(text, onOpenTerm)}</p>;
});

/** The read of the day, top to bottom: state, notes, day type, open and close, the folded sections, the numbers. */
export function ReadBody(props: ReadBodyProps) {
  const { read, profile, p, onOpenTerm } = props;
  const state = stateLine(read);
  return (
    <div className="nest-read-body">
      <StateBox
        label={state.label}
        line={state.line}
        cessation={read.dayState === "trend" ? (props.cessationLine ?? null) : null}
      />
      {props.convergenceNote && <p className="nest-note nest-dim">{props.convergenceNote}</p>}
      <VetoNotes notes={props.vetoNotes} />
      <DayTypeLine
        dayType={read.dayType}
        developing={read.developing}
        termId={dayTypeTermId(read.dayTypeTag)}
        bias={read.bias}
        onOpenTerm={onOpenTerm}
      />
      {disclaimer}
      <LinkedValue label="Open" text={read.openDisplay} onOpenTerm={onOpenTerm} />
      {!props.timeTravel && (
        <LinkedValue label={read.developing ? "Now" : "Close"} text={read.closeLocation} onOpenTerm={onOpenTerm} />
      )}
      {read.valueMigration && <LinkedValue label="Value" text={read.valueMigration} onOpenTerm={onOpenTerm} />}
      {props.dayCharacter && props.dayCharacter.length > 0 && <DayCharacter rows={props.dayCharacter} />}
      {read.structures.length > 0 && <Structures list={read.structures} onOpenTerm={onOpenTerm} />}
      {read.singlesFreshness.length > 0 && (
        <SinglePrints list={read.singlesFreshness} p={p} trend={read.dayTypeTag === "trend"} />
      )}
      <Scenarios list={read.scenarios} onOpenTerm={onOpenTerm} />
      <CopyButton onCopy={props.onCopy} />
      <Summary text={summaryText(read.summary, read.biasText)} onOpenTerm={onOpenTerm} />
      {profile && <SessionStats profile={profile} p={p} metric={props.metric} />}
    </div>
  );
}

export interface ReadTabProps extends Omit<ReadBodyProps, "read"> {
  read: DayTypeRead | null;
  isComposite?: boolean;
  readLoading?: boolean;
  compass?: CompassRead | null;
  bracketLine?: string | null;
  vwapLine?: string | null;
}

/** The read tab's body: the composite read, the loading line, the read, or the line that there is none. */
export const ReadTab = memo(function ReadTab({
  isComposite,
  readLoading,
  compass,
  bracketLine,
  vwapLine,
  read,
  ...body
}: ReadTabProps) {
  if (isComposite && body.profile) return <CompositeRead profile={body.profile} p={body.p} metric={body.metric} />;
  if (readLoading) return <p className="nest-empty">Loading your configuration…</p>;
  if (!read) return <p className="nest-empty">No session loaded.</p>;
  return (
    <div className="nest-read">
      {compass && <Compass compass={compass} />}
      {bracketLine && <p className="nest-framed">{bracketLine}</p>}
      {vwapLine && <p className="nest-dim">{vwapLine}</p>}
      <ReadBody read={read} {...body} />
    </div>
  );
});
