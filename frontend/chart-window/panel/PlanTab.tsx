import { memo, useEffect, useRef, useState } from "react";
import type { GamePlan, PlanCall } from "../../analytics";
import {
  isFinishedPlan,
  isNewEditAsk,
  orderPlans,
  planActionLabels,
  planActions,
  planCallButton,
  planCalls,
  planCardText,
  planStateChips,
  type PlanAction,
} from "./planRules";
import { ScenarioEditor } from "./ScenarioEditor";
import "./nest.css";
import "./tabs.css";

/** What the chart window hands the plan tab: the day's scenarios and the
 *  actions it performs on them. */
export interface PlanTabData {
  scenarios: readonly GamePlan[];
  currentPrice: number | null;
  makeDraft: () => GamePlan;
  onSave: (plan: GamePlan) => void;
  onArm: (id: string) => void;
  onSaveAndArm: (plan: GamePlan) => void;
  onDisarm: (id: string) => void;
  onDuplicate: (id: string) => void;
  onRemove: (id: string) => void;
  outcomesOn: boolean;
  onToggleOutcomes: (on: boolean) => void;
  onOutcome: (id: string, call: PlanCall) => void;
  /** An earlier day with finished scenarios still unanswered, or null. */
  backlog: { day: string; scenarios: readonly GamePlan[] } | null;
  onBacklogOutcome: (id: string, call: PlanCall) => void;
}

export interface PlanTabProps {
  data: PlanTabData;
  /** Price decimals. */
  p: number;
  /** The plan request counter; 0 when there is none. */
  editAsk: number;
  /** Reports the request served. */
  onEditTaken: (ask: number) => void;
}

export function OutcomePicker({ s, onPick }: { s: GamePlan; onPick: (call: PlanCall) => void }) {
  return (
    <div className="plan-outcome">
      <span className="nest-dim">Outcome:</span>
      {planCalls.map((c) => (
        <button
          key={c}
          type="button"
          className={s.outcome?.call === c ? "plan-btn plan-btn-gold" : "plan-btn"}
          aria-pressed={s.outcome?.call === c}
          onClick={() => onPick(c)}
        >
          {planCallButton(c)}
        </button>
      ))}
    </div>
  );
}

function StateChip({ plan }: { plan: GamePlan }) {
  const chip = planStateChips[plan.state];
  return <span className={`plan-chip nest-tone-${chip.tone}`}>{chip.label}</span>;
}

const directionClass = (d: string) => (d === "long" ? "plan-long" : d === "short" ? "plan-short" : "nest-dim");

function PlanCard({
  plan,
  data,
  p,
  onEdit,
}: {
  plan: GamePlan;
  data: PlanTabData;
  p: number;
  onEdit: (plan: GamePlan) => void;
}) {
  const t = planCardText(plan, p, data.currentPrice);
  const run: Record<PlanAction, () => void> = {
    arm: () => data.onArm(plan.id),
    edit: () => onEdit(plan),
    disarm: () => data.onDisarm(plan.id),
    duplicate: () => data.onDuplicate(plan.id),
    delete: () => data.onRemove(plan.id),
  };
  const faded = plan.state === "invalidated" || plan.state === "expired";
  return (
    <div className={faded ? "plan-card plan-card-faded" : "plan-card"} data-plan={plan.id} data-state={plan.state}>
      <div className="plan-card-head">
        <span className={`plan-dir ${directionClass(plan.direction)}`}>{plan.direction}</span>
        <span className="plan-card-title">{t.title}</span>
        <StateChip plan={plan} />
      </div>
      {t.trigger && <div className="plan-card-line">{t.trigger}</div>}
      {t.invalidation && <div className="plan-card-line">{t.invalidation}</div>}
      {t.targets && <div className="plan-card-line">{t.targets}</div>}
      {plan.note && <div className="plan-card-line nest-dim">{plan.note}</div>}
      {data.outcomesOn && isFinishedPlan(plan.state) && (
        <OutcomePicker s={plan} onPick={(c) => data.onOutcome(plan.id, c)} />
      )}
      <div className="plan-card-actions">
        {planActions(plan.state).map((a) => (
          <button key={a} type="button" className="plan-btn" onClick={run[a]}>
            {planActionLabels[a]}
          </button>
        ))}
      </div>
    </div>
  );
}

function Backlog({ data }: { data: PlanTabData }) {
  const b = data.backlog;
  const open = b ? b.scenarios.filter((s) => isFinishedPlan(s.state) && !s.outcome) : [];
  if (!b || open.length === 0) return null;
  return (
    <div className="plan-backlog">
      <div className="plan-backlog-head">Unanswered from {b.day}</div>
      {open.map((s) => (
        <div key={s.id} className="plan-backlog-item">
          <div className="plan-card-head">
            <span className={`plan-dir ${directionClass(s.direction)}`}>{s.direction}</span>
            <span className="plan-card-title">{s.title || "Untitled scenario"}</span>
            <StateChip plan={s} />
          </div>
          <OutcomePicker s={s} onPick={(c) => data.onBacklogOutcome(s.id, c)} />
        </div>
      ))}
    </div>
  );
}

/** The battle plan: if/then scenarios built from structured pieces, armed and
 *  followed through the session. */
export const PlanTab = memo(function PlanTab({ data, p, editAsk, onEditTaken }: PlanTabProps) {
  const [draft, setDraft] = useState<GamePlan | null>(null);
  // The last request served lives in a ref so that a second effect run (or a
  // re-render with the same counter) cannot open the editor again.
  const served = useRef(0);
  useEffect(() => {
    if (!isNewEditAsk(editAsk, served.current)) return;
    served.current = editAsk;
    setDraft(data.makeDraft());
    onEditTaken(editAsk);
  }, [editAsk, data, onEditTaken]);

  const close = () => setDraft(null);
  const plans = orderPlans(data.scenarios);
  return (
    <div className="nest-tab plan-tab">
      <div className="plan-top">
        <h3 className="plan-heading">Battle plan</h3>
        {!draft && (
          <button type="button" className="plan-btn plan-btn-gold" onClick={() => setDraft(data.makeDraft())}>
            New scenario
          </button>
        )}
      </div>
      <p className="nest-dim plan-small">Educational read, not advice.</p>
      <label className="plan-toggle">
        <input type="checkbox" checked={data.outcomesOn} onChange={(e) => data.onToggleOutcomes(e.target.checked)} />
        Outcome tracking
      </label>
      {data.outcomesOn && (
        <p className="nest-dim plan-small">
          Resolved plans ask one question: took it, skipped, or faded it. Answers land in the notes and feed the Session
          Debrief.
        </p>
      )}
      {data.outcomesOn && <Backlog data={data} />}
      {draft && (
        <ScenarioEditor
          draft={draft}
          p={p}
          onCancel={close}
          onSave={(plan) => {
            data.onSave(plan);
            close();
          }}
          onArm={(plan) => {
            data.onSaveAndArm(plan);
            close();
          }}
        />
      )}
      {plans.length === 0 && !draft && (
        <p className="nest-dim nest-para">
          No scenarios yet. Build one from structured pieces, arm it, and the app tracks it all session: trigger,
          invalidation, targets. Levels freeze at arm time.
        </p>
      )}
      {plans.map((plan) => (
        <PlanCard key={plan.id} plan={plan} data={data} p={p} onEdit={setDraft} />
      ))}
      <p className="nest-dim plan-small plan-footer">
        Holds confirm on the minute close. Crosses read the swept bar span, so an outage backfill lands late but
        truthful. Levels freeze at arm time; VWAP stays live. Trend cessation follows the chip rule: a period trading
        two letters through the prior period&apos;s extreme ends the run.
      </p>
    </div>
  );
});
