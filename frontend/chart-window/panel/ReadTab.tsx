import { memo } from "react";
import { structureTermId, type CompassRead, type DayTypeRead, type Profile, type ProfileMetric } from "../../analytics";
import { formatPrice } from "../../feeds/format";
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

/** The read of the day, top to bottom: state, notes, day type, open and close, the folded sections, the numbers. */
export function ReadBody(props: ReadBodyProps) {
  const { read, profile, p, onOpenTerm } = props;
  const state = stateLine(read);
  const bias = biasWord(read.bias);
  const link = (text: string) => linkTerms(text, onOpenTerm);
  return (
    <div className="nest-read-body">
      <div className="nest-state">
        <span>
          {state.label}
          <span className="nest-tone-gold">.</span> {state.line}
        </span>
        {read.dayState === "trend" && props.cessationLine && (
          <span className="nest-state-cessation nest-tone-gold">{props.cessationLine}</span>
        )}
      </div>
      {props.convergenceNote && <p className="nest-note nest-dim">{props.convergenceNote}</p>}
      {props.vetoNotes.map((text, i) => (
        <p key={i} className="nest-note nest-note-gold" data-veto-note>
          {text}
        </p>
      ))}
      <div className="nest-daytype">
        <button
          type="button"
          className="nest-daytype-button"
          title="What’s a day type?"
          onClick={() => onOpenTerm(dayTypeTermId(read.dayTypeTag))}
        >
          {read.dayType}
          {read.developing ? " (so far)" : ""}
        </button>
        <span className={`nest-bias nest-tone-${bias.tone}`}>{bias.word}</span>
      </div>
      <div className="nest-disclaimer">Educational read, not advice.</div>
      <LabeledValue label="Open" value={link(read.openDisplay)} />
      {!props.timeTravel && <LabeledValue label={read.developing ? "Now" : "Close"} value={link(read.closeLocation)} />}
      {read.valueMigration && <LabeledValue label="Value" value={link(read.valueMigration)} />}
      {props.dayCharacter && props.dayCharacter.length > 0 && (
        <FoldSection id="read.dayCharacter" title="Day character">
          {props.dayCharacter.map((r, i) => (
            <div key={i} className="nest-row">
              <span className="nest-dim">{r.label}</span>
              <span>{r.value}</span>
            </div>
          ))}
        </FoldSection>
      )}
      {read.structures.length > 0 && (
        <FoldSection id="read.structures" title="Structures">
          <div className="nest-chips">
            {read.structures.map((s, i) => {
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
      )}
      {read.singlesFreshness.length > 0 && (
        <FoldSection id="read.singlePrints" title="Single prints">
          {read.singlesFreshness.map((s, i) => {
            const w = singlePrintStateWords[s.state];
            return (
              <div key={i} className="nest-single">
                <span className={`nest-tone-${w.tone}`}>{w.word}</span>
                {singlePrintRest(s, p)}
              </div>
            );
          })}
          {read.dayTypeTag === "trend" && <p className="nest-small nest-dim">{trendSinglesNote}</p>}
        </FoldSection>
      )}
      <FoldSection id="read.ifThen" title="If / then, from the structure">
        {read.scenarios.map((s, i) => (
          <div key={i} className="nest-scenario">
            {link(s.trigger)}
            <span className="nest-dim"> → {link(s.then)}</span>
          </div>
        ))}
      </FoldSection>
      <button type="button" className="nest-copy" onClick={props.onCopy}>
        <Icon name="copy" size={12} />
        Copy read
      </button>
      <p className="nest-summary">{link(summaryText(read.summary, read.biasText))}</p>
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
