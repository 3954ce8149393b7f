// The debrief card: walks through a finished day's read moments, asks the
// trader's read at each with the chart's transport locked, reveals what followed,
// and ends with a summary and a drafted journal entry. The rules live in
// quizRules.ts; this only renders them and calls into the chart window.

import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { planCallLabels, type PlanSummary } from "../analytics/gamePlans";
import {
  momentAnswers,
  momentPrompt,
  scoreCall,
  scoreText,
  type MomentDay,
  type ReadMoment,
} from "../analytics/readMoments";
import {
  clampCardPosition,
  copyDraftText,
  dayHeadline,
  keepCardPosition,
  keptCardPosition,
  momentView,
  quizAnswer,
  quizClock,
  quizDraft,
  quizNext,
  quizReview,
  quizStart,
  scoreMarks,
  scoreMoments,
  type CardPoint,
  type QuizDay,
  type QuizState,
} from "./quizRules";
import "./quizCard.css";

/** The day under review (what the card reads of it), its moments and the card's hooks. */
export interface MomentQuizCardProps extends QuizDay {
  readonly moments: readonly ReadMoment[];
  readonly dayLabel: string;
  readonly dayKey: string;
  readonly days: readonly { readonly label: string; readonly index: number }[];
  readonly dayIndex: number;
  readonly planRows?: readonly PlanSummary[];
  readonly onPickDay: (index: number) => void;
  readonly onJump: (instant: number) => void;
  readonly onRevealPlay: () => void;
  readonly onLock: (locked: boolean) => void;
  readonly onComplete: (review: MomentDay) => void;
  readonly onAddNote: (text: string) => void;
  readonly onClose: () => void;
  /** The clock of the review's finish time (Date.now). */
  readonly now?: () => number;
}

const NO_PLANS: readonly PlanSummary[] = [];

export function MomentQuizCard(props: MomentQuizCardProps) {
  const { moments, bars, cfgP, precision } = props;
  const [quiz, setQuiz] = useState<QuizState>(quizStart);
  const [draft, setDraft] = useState("");
  const [copied, setCopied] = useState(false);
  const [added, setAdded] = useState(false);
  const [position, setPosition] = useState<CardPoint | null>(keptCardPosition);
  const cardRef = useRef<HTMLDivElement>(null);
  const draftRef = useRef<HTMLTextAreaElement>(null);
  const firstAnswerRef = useRef<HTMLButtonElement>(null);
  const nextRef = useRef<HTMLButtonElement>(null);
  const drag = useRef<{ offset: CardPoint; pointer: number } | null>(null);
  const completed = useRef(false);
  // The latest calls, so that effects keyed on the walk do not rerun when the window re-renders.
  const calls = useRef(props);
  calls.current = props;

  const moment = moments[quiz.index];
  const view = useMemo(
    () =>
      momentView(
        {
          bars,
          cfgP,
          overnightBars: props.overnightBars,
          liqKnobs: props.liqKnobs,
          tempoKnobs: props.tempoKnobs,
          precision,
          historyRows: props.historyRows,
          openFramework: props.openFramework,
          prior: props.prior,
        },
        moment,
      ),
    [
      bars,
      cfgP,
      props.overnightBars,
      props.liqKnobs,
      props.tempoKnobs,
      precision,
      props.historyRows,
      props.openFramework,
      props.prior,
      moment,
    ],
  );
  const scored = useMemo(
    () => (quiz.step === "done" ? scoreMoments(moments, bars, quiz.answers) : null),
    [quiz.step, quiz.answers, moments, bars],
  );
  const prior = props.prior ?? null;
  const headline = useMemo(
    () => (quiz.step === "done" ? dayHeadline(bars, cfgP, prior) : ""),
    [quiz.step, bars, cfgP, prior],
  );

  // Each ask jumps the chart to the moment and locks its transport. Keyed on the
  // moment's instant: a new list of the same moments is no new ask.
  const momentAt = moment?.at;
  useEffect(() => {
    if (quiz.step !== "ask" || momentAt === undefined) return;
    calls.current.onJump(momentAt);
    calls.current.onLock(true);
    firstAnswerRef.current?.focus();
  }, [quiz.step, quiz.index, momentAt]);

  useEffect(() => {
    if (quiz.step === "reveal") nextRef.current?.focus();
  }, [quiz.step, quiz.index]);

  // The summary hands over the review once, however often it renders.
  useEffect(() => {
    if (scored === null || completed.current) return;
    completed.current = true;
    const p = calls.current;
    p.onComplete(quizReview(p.dayKey, (p.now ?? Date.now)(), scored));
    setDraft(quizDraft(p.dayLabel, headline, scored, p.planRows ?? NO_PLANS));
  }, [scored, headline]);

  // A card that goes away never leaves the transport locked.
  useEffect(() => () => calls.current.onLock(false), []);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);

  if (moments.length === 0 || (quiz.step !== "done" && view === null)) return null;

  const answer = (call: Parameters<typeof quizAnswer>[1]) => {
    setQuiz((q) => quizAnswer(q, call));
    props.onLock(false);
    props.onRevealPlay();
  };
  const next = () => {
    const after = quizNext(quiz, moments.length);
    if (after.step === "done") props.onLock(false);
    setQuiz(after);
  };
  const close = () => {
    props.onLock(false);
    props.onClose();
  };
  const copy = async () => {
    const ok = await copyDraftText(draft, {
      clipboard: typeof navigator !== "undefined" ? navigator.clipboard : undefined,
      selectAndCopy: () => {
        const area = draftRef.current;
        if (!area) return false;
        area.focus();
        area.select();
        return document.execCommand("copy");
      },
    });
    if (ok) setCopied(true);
  };
  const addNote = () => {
    if (added || draft.trim() === "") return;
    setAdded(true);
    props.onAddNote(draft);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest("button, select")) return;
    const card = cardRef.current;
    if (!card) return;
    const box = card.getBoundingClientRect();
    drag.current = { offset: { x: e.clientX - box.left, y: e.clientY - box.top }, pointer: e.pointerId };
    e.currentTarget.setPointerCapture(e.pointerId);
    e.preventDefault();
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    const card = cardRef.current;
    if (!d || !card || d.pointer !== e.pointerId) return;
    // Placed against the container's padding box, where its absolute children sit.
    const parent = card.offsetParent as HTMLElement | null;
    const rect = parent?.getBoundingClientRect();
    const container =
      parent && rect
        ? {
            left: rect.left + parent.clientLeft,
            top: rect.top + parent.clientTop,
            width: parent.clientWidth,
            height: parent.clientHeight,
          }
        : { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
    const at = clampCardPosition({ x: e.clientX, y: e.clientY }, d.offset, container, {
      width: card.offsetWidth,
      height: card.offsetHeight,
    });
    setPosition(at);
    keepCardPosition(at);
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointer !== e.pointerId) return;
    drag.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };

  const done = quiz.step === "done";
  const place = position === null ? { top: 8, right: 8 } : { left: position.x, top: position.y };
  const plans = props.planRows ?? NO_PLANS;

  return (
    <div ref={cardRef} className="quiz-card" style={place} role="dialog" aria-label="Debrief" data-step={quiz.step}>
      <div
        className="quiz-head"
        title="Drag to move"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
      >
        <span className="quiz-title">Debrief</span>
        {props.days.length > 1 ? (
          <select
            className="quiz-day"
            title="The day under review"
            aria-label="The day under review"
            value={props.dayIndex}
            onChange={(e) => props.onPickDay(Number(e.target.value))}
          >
            {props.days.map((d) => (
              <option key={d.index} value={d.index}>
                {d.label}
              </option>
            ))}
          </select>
        ) : (
          <span className="quiz-day">{props.dayLabel}</span>
        )}
        <span className="quiz-count">{done ? "summary" : `moment ${quiz.index + 1}/${moments.length}`}</span>
        <button type="button" className="quiz-close" aria-label="Close debrief" title="Close debrief" onClick={close}>
          ×
        </button>
      </div>

      {!done && view !== null && moment !== undefined && (
        <div className="quiz-body">
          <div className="quiz-moment-title">{moment.title}</div>
          <div className="quiz-when">{view.when}</div>
          <div className="quiz-facts">
            {view.headline && <div className="quiz-headline">{view.headline}</div>}
            {view.facts.map((f) => (
              <div key={f}>{f}</div>
            ))}
          </div>
          {quiz.step === "ask" ? (
            <>
              <div className="quiz-prompt">{momentPrompt(moment.kind)}</div>
              <div className="quiz-answers">
                {momentAnswers(moment.kind).map((a, i) => (
                  <button
                    key={a.id}
                    type="button"
                    ref={i === 0 ? firstAnswerRef : undefined}
                    className={a.id === "pass" ? "quiz-answer quiz-pass" : "quiz-answer"}
                    data-call={a.id}
                    onClick={() => answer(a.id)}
                  >
                    {a.text}
                  </button>
                ))}
              </div>
              <div className="quiz-note">
                The transport unlocks after your read. The panel shows only what was knowable at this moment.
              </div>
            </>
          ) : (
            <Reveal
              lines={view.revealTexts}
              market={view.marketText}
              score={scoreCall(quiz.answers[quiz.index] ?? "pass", view.actual)}
              history={view.historyLines}
              last={quiz.index + 1 >= moments.length}
              nextRef={nextRef}
              onNext={next}
            />
          )}
        </div>
      )}

      {done && scored !== null && (
        <div className="quiz-body">
          {headline && <div className="quiz-headline">{headline}</div>}
          <ul className="quiz-summary">
            {scored.map((m) => (
              <li key={m.at + m.kind} className={`quiz-score-${m.score}`}>
                <span className="quiz-mark">{scoreMarks[m.score]}</span>
                <span>{m.title}</span>
                <span className="quiz-time">{quizClock(m.at)}</span>
              </li>
            ))}
            {plans.map((p) => (
              <li key={p.id} className="quiz-plan">
                Plan {p.title || "scenario"}: {p.state}
                {p.outcome ? `. Outcome: ${planCallLabels[p.outcome.call]}` : ". Outcome unanswered"}
              </li>
            ))}
          </ul>
          <label className="quiz-draft-label">
            Drafted journal entry
            <textarea ref={draftRef} rows={8} value={draft} onChange={(e) => setDraft(e.target.value)} />
          </label>
          <div className="quiz-actions">
            <button type="button" onClick={() => void copy()}>
              {copied ? "Copied" : "Copy as text"}
            </button>
            <button type="button" onClick={addNote} disabled={added || draft.trim() === ""}>
              {added ? "Added to Notes" : "Add to Notes"}
            </button>
            <button type="button" onClick={close}>
              Close
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function Reveal(props: {
  readonly lines: readonly string[];
  readonly market: string;
  readonly score: "right" | "wrong" | "pass";
  readonly history: readonly string[];
  readonly last: boolean;
  readonly nextRef: RefObject<HTMLButtonElement | null>;
  readonly onNext: () => void;
}) {
  return (
    <div className="quiz-reveal">
      {props.lines.map((l) => (
        <div key={l}>{l}</div>
      ))}
      <div className="quiz-market">{props.market}</div>
      <div className={`quiz-score quiz-score-${props.score}`}>{scoreText[props.score]}</div>
      {props.history.length > 0 && (
        <div className="quiz-history">
          {props.history.map((h) => (
            <div key={h}>{h}</div>
          ))}
          <div className="quiz-footnote">History, not a signal.</div>
        </div>
      )}
      <button type="button" ref={props.nextRef} className="quiz-next" onClick={props.onNext}>
        {props.last ? "Finish" : "Next moment"}
      </button>
    </div>
  );
}
