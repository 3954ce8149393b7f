import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import type { GamePlan, PlanCondition, PlanLevel } from "../../analytics";
import {
  byTimeText,
  clampHoldMinutes,
  conditionKinds,
  defaultCondition,
  defaultTrendOf,
  levelFromOption,
  levelOptionOf,
  levelPickerOptions,
  newInvalidationCondition,
  newTarget,
  newTriggerCondition,
  openWhereOptions,
  parseByTime,
  parsePriceField,
  planDirections,
  priceFieldPlaceholder,
  priceFieldText,
  repairOptions,
  trendOptions,
  type PlanConditionKind,
  type PlanTrend,
} from "./planRules";
import "./tabs.css";

export function LevelPicker({
  value,
  onChange,
  p,
}: {
  value: PlanLevel;
  onChange: (level: PlanLevel) => void;
  p: number;
}) {
  return (
    <span className="plan-level">
      <select
        aria-label="Level"
        value={levelOptionOf(value)}
        onChange={(e) => onChange(levelFromOption(e.target.value))}
      >
        {levelPickerOptions.map((o) => (
          <option key={o.value} value={o.value}>
            {o.text}
          </option>
        ))}
      </select>
      {value.kind === "price" && (
        <input
          type="number"
          className="plan-price"
          aria-label="Price"
          value={priceFieldText(value.price)}
          placeholder={priceFieldPlaceholder(p)}
          onChange={(e) => onChange({ kind: "price", price: parsePriceField(e.target.value) })}
        />
      )}
    </span>
  );
}

/** The by-time field keeps what the user types and takes only a whole
 *  "H:MM" text; anything else leaves the condition as it was, and leaving
 *  the field shows the condition's time again. */
function ByTimeField({ minuteEt, onChange }: { minuteEt: number; onChange: (minute: number) => void }) {
  const [text, setText] = useState(() => byTimeText(minuteEt));
  return (
    <input
      className="plan-time"
      aria-label="Time"
      title="ET time, HH:MM"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const m = parseByTime(e.target.value);
        if (m !== null) onChange(m);
      }}
      onBlur={() => setText(byTimeText(minuteEt))}
    />
  );
}

export function ConditionEditor({
  c,
  onChange,
  onRemove,
  p,
  defaultTrend,
}: {
  c: PlanCondition;
  onChange: (c: PlanCondition) => void;
  onRemove: () => void;
  p: number;
  defaultTrend: PlanTrend;
}) {
  return (
    <div className="plan-cond" data-cond={c.kind}>
      <select
        aria-label="Condition"
        value={c.kind}
        onChange={(e) => onChange(defaultCondition(e.target.value as PlanConditionKind, defaultTrend))}
      >
        {conditionKinds.map((k) => (
          <option key={k.kind} value={k.kind}>
            {k.text}
          </option>
        ))}
      </select>
      {(c.kind === "cross" || c.kind === "hold") && (
        <>
          <select
            aria-label="Direction"
            value={c.dir}
            onChange={(e) => onChange({ ...c, dir: e.target.value as "above" | "below" })}
          >
            <option value="above">above</option>
            <option value="below">below</option>
          </select>
          <LevelPicker value={c.level} p={p} onChange={(level) => onChange({ ...c, level })} />
        </>
      )}
      {c.kind === "hold" && (
        <>
          <span>for</span>
          <MinutesField minutes={c.minutes} onMinutes={(minutes) => onChange({ ...c, minutes })} />
          <span>min</span>
        </>
      )}
      {c.kind === "open" && (
        <select
          aria-label="Open"
          value={c.where}
          onChange={(e) => onChange({ ...c, where: e.target.value as typeof c.where })}
        >
          {openWhereOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.text}
            </option>
          ))}
        </select>
      )}
      {c.kind === "repair" && (
        <select
          aria-label="Reference"
          value={c.ref}
          onChange={(e) => onChange({ ...c, ref: e.target.value as typeof c.ref })}
        >
          {repairOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.text}
            </option>
          ))}
        </select>
      )}
      {c.kind === "trend-cessation" && (
        <select
          aria-label="Trend"
          title="A run ceases when a period trades two letters through the prior period's extreme (the chip rule)"
          value={c.trend}
          onChange={(e) => onChange({ ...c, trend: e.target.value as PlanTrend })}
        >
          {trendOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.text}
            </option>
          ))}
        </select>
      )}
      {c.kind === "by-time" && <ByTimeField minuteEt={c.minuteEt} onChange={(m) => onChange({ ...c, minuteEt: m })} />}
      <button type="button" className="plan-x" aria-label="Remove condition" onClick={onRemove}>
        ×
      </button>
    </div>
  );
}

const replaceAt = <T,>(list: readonly T[], i: number, v: T) => list.map((x, j) => (j === i ? v : x));
const removeAt = <T,>(list: readonly T[], i: number) => list.filter((_, j) => j !== i);

export function ScenarioEditor({
  draft,
  p,
  onCancel,
  onSave,
  onArm,
}: {
  draft: GamePlan;
  p: number;
  onCancel: () => void;
  onSave: (plan: GamePlan) => void;
  onArm: (plan: GamePlan) => void;
}) {
  const [plan, setPlan] = useState(draft);
  const [given, setGiven] = useState(draft);
  if (given !== draft) {
    // A new draft handed in replaces the edits of the previous one.
    setGiven(draft);
    setPlan(draft);
  }
  const title = useRef<HTMLInputElement>(null);
  useEffect(() => title.current?.focus(), [draft]);
  const trend = defaultTrendOf(plan.direction);
  const set = (patch: Partial<GamePlan>) => setPlan((cur) => ({ ...cur, ...patch }));

  const submit = (e: FormEvent) => {
    e.preventDefault();
    onArm(plan);
  };
  const keyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };
  const conditions = (field: "trigger" | "invalidation") =>
    plan[field].map((c, i) => (
      <ConditionEditor
        key={`${plan.id}:${i}`}
        c={c}
        p={p}
        defaultTrend={trend}
        onChange={(next) => set({ [field]: replaceAt(plan[field], i, next) })}
        onRemove={() => set({ [field]: removeAt(plan[field], i) })}
      />
    ));

  return (
    <form className="plan-editor" aria-label="Scenario editor" onSubmit={submit} onKeyDown={keyDown}>
      <div className="plan-editor-top">
        <input
          ref={title}
          className="plan-title"
          aria-label="Scenario title"
          placeholder="Scenario title"
          value={plan.title}
          onChange={(e) => set({ title: e.target.value })}
        />
        <select aria-label="Side" value={plan.direction} onChange={(e) => set({ direction: e.target.value })}>
          {planDirections.map((d) => (
            <option key={d} value={d}>
              {d}
            </option>
          ))}
        </select>
      </div>
      <div className="plan-editor-head">If (all must hold)</div>
      {conditions("trigger")}
      <button
        type="button"
        className="plan-add"
        onClick={() => set({ trigger: [...plan.trigger, newTriggerCondition()] })}
      >
        + condition
      </button>
      <div className="plan-editor-head">Out (any kills it)</div>
      {conditions("invalidation")}
      <button
        type="button"
        className="plan-add"
        onClick={() => set({ invalidation: [...plan.invalidation, newInvalidationCondition()] })}
      >
        + condition
      </button>
      <div className="plan-editor-head">Targets</div>
      {plan.targets.map((t, i) => (
        <div key={i} className="plan-cond">
          <LevelPicker value={t} p={p} onChange={(level) => set({ targets: replaceAt(plan.targets, i, level) })} />
          <button
            type="button"
            className="plan-x"
            aria-label="Remove target"
            onClick={() => set({ targets: removeAt(plan.targets, i) })}
          >
            ×
          </button>
        </div>
      ))}
      <button type="button" className="plan-add" onClick={() => set({ targets: [...plan.targets, newTarget()] })}>
        + target
      </button>
      <input
        className="plan-note"
        aria-label="Note"
        placeholder="Note (optional)"
        value={plan.note}
        onChange={(e) => set({ note: e.target.value })}
      />
      <div className="plan-editor-buttons">
        <button type="submit" className="plan-btn plan-btn-gold">
          Arm (Enter)
        </button>
        <button type="button" className="plan-btn" onClick={() => onSave(plan)}>
          Save draft
        </button>
        <button type="button" className="plan-btn" onClick={onCancel}>
          Cancel (Esc)
        </button>
      </div>
    </form>
  );
}

/**
 * The hold minutes: every edit stores the clamped number, but the field keeps the text as
 * typed while it has the focus, so clearing it and typing "30" gives 30 rather than 130.
 */
function MinutesField({ minutes, onMinutes }: { minutes: number; onMinutes: (minutes: number) => void }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      className="plan-minutes"
      aria-label="Minutes"
      min={1}
      max={240}
      value={typed ?? minutes}
      onChange={(e) => {
        setTyped(e.target.value);
        onMinutes(clampHoldMinutes(e.target.value));
      }}
      onBlur={() => setTyped(null)}
    />
  );
}
