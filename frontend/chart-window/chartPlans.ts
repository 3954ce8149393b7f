// The game plans of one chart: the plans of the plan day for the chart's store
// symbol, read when the symbol changes and written after every later change; the
// day rollover that expires the old day's plans under the old day's key; the plan
// operations of the plan tab; the stepping of armed plans by every ingested price
// span and by repaired references; the announcement of their transitions; the
// outcome backlog; and the plan lines the chart draws.
//
// A plain module: the clock, the stores, the events log and the notification are
// passed in, so that tests drive it with a fake clock. `useChartPlans` wraps it.

import type { AlertEvent } from "../analytics/alerts";
import { tradingDayKey } from "../analytics/exchangeTime";
import {
  evaluatePlans,
  expirePlans,
  firstUnratedPlanDay,
  nextTradingDay,
  normalizeDayPlans,
  onReferenceRepaired,
  planConditionText,
  planOpenWhere,
  planOutcomeNote,
  planStoreKey,
  recordPlanOutcome,
  type EvaluationContext,
  type GamePlan,
  type PlanCall,
  type PlanLevelContext,
  type PlanRepairRef,
  type PlanTransition,
} from "../analytics/gamePlans";
import type { LevelLine } from "../analytics/levelLines";
import type { Profile } from "../analytics/profile";
import type { ScenarioArm } from "../analytics/dayType";
import { nextId, type LoggedEvent } from "../feeds/events-log";
import { formatPrice } from "../market/format";
import type { ToastFn } from "../shell/ui/toast";
import {
  armStoredPlan,
  disarmPlan as disarmIn,
  duplicatePlan as duplicateIn,
  removePlan as removeIn,
  savePlan as saveIn,
} from "./panel/planRules";

const DAY_MS = 86_400_000;
/** How often the plan day is checked against the clock. */
export const planDayCheckMs = 5_000;

// ---------------------------------------------------------------------------
// Values the plans are resolved and evaluated against

const finite = (v: number | undefined): v is number => typeof v === "number" && Number.isFinite(v);

/** The values of the plan handles, from the newest main profile and its overnight profile. */
export function planLevelValues(o: {
  newest: Profile | undefined;
  overnight: Profile | undefined;
  weakAbove?: number;
  weakBelow?: number;
  bracket?: { top: number; bottom: number } | null;
}): PlanLevelContext {
  const ctx: PlanLevelContext = {};
  const put = (key: keyof PlanLevelContext, v: number | undefined) => {
    if (finite(v)) ctx[key] = v;
  };
  const on = o.overnight;
  if (on !== undefined && on.levels.length > 0) {
    put("onHigh", on.rangeHigh);
    put("onLow", on.rangeLow);
    put("onVah", on.vah);
    put("onVal", on.val);
  }
  const p = o.newest;
  if (p !== undefined && p.levels.length > 0) {
    put("vah", p.vah);
    put("val", p.val);
    put("tpoc", p.tpoc);
    put("vpoc", p.vpoc);
    put("sessionHigh", p.rangeHigh);
    put("sessionLow", p.rangeLow);
    // The initial balance counts once it is complete: more periods than it spans.
    const ibPeriods = p.config.initialBalancePeriods || 2;
    if (p.ibHigh > p.ibLow && p.periods.length > ibPeriods) {
      put("ibHigh", p.ibHigh);
      put("ibLow", p.ibLow);
    }
  }
  put("weakAbove", o.weakAbove);
  put("weakBelow", o.weakBelow);
  if (o.bracket) {
    put("bracketTop", o.bracket.top);
    put("bracketBottom", o.bracket.bottom);
  }
  return ctx;
}

/** The VWAP of the newest profile and where it opened against the one before. */
export function planEvalContext(newest: Profile | undefined, prior: Profile | undefined): EvaluationContext {
  const ctx: EvaluationContext = {};
  if (newest === undefined || newest.levels.length === 0) return ctx;
  if (Number.isFinite(newest.vwap)) ctx.vwap = newest.vwap;
  if (prior !== undefined && prior.levels.length > 0 && Number.isFinite(newest.open)) {
    const where = planOpenWhere(newest.open, {
      high: prior.rangeHigh,
      low: prior.rangeLow,
      vah: prior.vah,
      val: prior.val,
    });
    if (where !== undefined) ctx.openWhere = where;
  }
  return ctx;
}

// ---------------------------------------------------------------------------
// Drafts

export type BriefDraft = Partial<Pick<GamePlan, "title" | "direction" | "trigger" | "targets" | "source">>;

/** A new plan of the day, with the pending brief draft laid over it. */
export function makePlanDraft(o: {
  day: string;
  symbol: string;
  now: number;
  random: () => number;
  pending?: BriefDraft | null;
}): GamePlan {
  return {
    id: `bp:${o.now}:${Math.floor(o.random() * 1_000_000)}`,
    day: o.day,
    symbol: o.symbol,
    title: "",
    direction: "long",
    trigger: [{ kind: "cross", dir: "above", level: { kind: "handle", handle: "vah" } }],
    invalidation: [],
    targets: [],
    note: "",
    source: "manual",
    state: "draft",
    stateAt: {},
    runtime: { levels: {}, latched: {}, holdSince: {} },
    ...(o.pending ?? {}),
  };
}

/** The fields a Morning Brief scenario proposes for the next new plan. */
export function draftFromBrief(scenario: ScenarioArm, text: string): BriefDraft {
  // The title is what the row says before its first arrow: the whole row when it has none.
  const cut = text.indexOf("→");
  const title = (cut >= 0 ? text.slice(0, cut) : text).trim();
  const trigger: GamePlan["trigger"] = [];
  if (finite(scenario.crossAbove))
    trigger.push({ kind: "cross", dir: "above", level: { kind: "price", price: scenario.crossAbove } });
  if (finite(scenario.crossBelow))
    trigger.push({ kind: "cross", dir: "below", level: { kind: "price", price: scenario.crossBelow } });
  return {
    title: title !== "" ? title : "Brief scenario",
    direction: scenario.direction,
    trigger,
    targets: finite(scenario.target) ? [{ kind: "price", price: scenario.target }] : [],
    source: "brief",
  };
}

// ---------------------------------------------------------------------------
// Lines, events, backlog

/** The level lines of the armed and active plans. */
export function planLines(
  plans: readonly GamePlan[],
  o: { colors: { muted: string; down: string; up: string }; precision: number | null; now: number },
): LevelLine[] {
  const precision = o.precision ?? 2;
  const fmt = (v: number) => formatPrice(v, precision);
  const out: LevelLine[] = [];
  for (const plan of plans) {
    if (plan.state !== "armed" && plan.state !== "active") continue;
    const t = plan.title || "Plan";
    const createdAt = plan.stateAt.armed ?? o.now;
    const levels = plan.runtime.levels;
    const at = (slot: string) => (typeof levels[slot] === "number" ? (levels[slot] as number) : null);
    const common = { source: "auto" as const, kind: "custom", createdAt };
    plan.trigger.forEach((c, i) => {
      const price = at(`t${i}`);
      if (price !== null)
        out.push({
          ...common,
          id: `plan:${plan.id}:t${i}`,
          price,
          label: `${t} trigger`,
          color: o.colors.muted,
          style: "dashed",
          note: planConditionText(c, fmt, price),
        });
    });
    plan.invalidation.forEach((c, i) => {
      const price = at(`i${i}`);
      if (price !== null)
        out.push({
          ...common,
          id: `plan:${plan.id}:i${i}`,
          price,
          label: `${t} out`,
          color: o.colors.down,
          style: "dashed",
          note: planConditionText(c, fmt, price),
        });
    });
    plan.targets.forEach((_, i) => {
      const price = at(`g${i}`);
      if (price !== null)
        out.push({
          ...common,
          id: `plan:${plan.id}:g${i}`,
          price,
          label: `${t} target`,
          color: o.colors.up,
          style: "solid",
          note: `Target: ${fmt(price)}`,
        });
    });
  }
  return out;
}

const announced: Readonly<Partial<Record<string, { kind: string; word?: string }>>> = Object.freeze({
  armed: { kind: "scenario-armed" },
  active: { kind: "scenario-active", word: "trigger met" },
  achieved: { kind: "scenario-achieved", word: "target traded" },
  invalidated: { kind: "scenario-invalidated", word: "invalidated" },
});

/** The kind of a repaired plan reference that a fired reference event stands for. */
export function repairRefOf(e: Pick<AlertEvent, "kind" | "label">): PlanRepairRef | null {
  if (e.kind === "virgin") return "virgin-vpoc";
  if (e.kind === "poor" && e.label.includes("Poor High")) return "poor-high";
  if (e.kind === "poor" && e.label.includes("Poor Low")) return "poor-low";
  return null;
}

/** The trading days of 1 to 7 calendar days before now, without today's, newest first. */
export function backlogDays(now: number): string[] {
  const today = tradingDayKey(now);
  const days: string[] = [];
  for (let i = 1; i <= 7; i++) {
    const d = tradingDayKey(now - i * DAY_MS);
    if (d !== today && !days.includes(d)) days.push(d);
  }
  return days;
}

// ---------------------------------------------------------------------------
// The store

export interface PlansView {
  readonly symbol: string | null;
  readonly day: string;
  readonly plans: readonly GamePlan[];
  readonly backlog: { readonly day: string; readonly scenarios: readonly GamePlan[] } | null;
  readonly pendingDraft: BriefDraft | null;
}

export interface ChartPlansDeps {
  now(): number;
  random(): number;
  read(key: string): unknown;
  /** Writes one day's plans; false when the storage refused them. */
  save(symbol: string, day: string, plans: readonly GamePlan[]): boolean;
  publish(event: LoggedEvent): void;
  /** The plan notification (toast, tone, desktop notice, journal entry, unseen fires). */
  planAlert(text: string, day: string): void;
  /** A journal note on a day. */
  addNote(day: string, text: string): void;
  toast: ToastFn;
}

export interface ChartPlansInputs {
  /** The chart's store symbol; null while it has none. */
  symbol: string | null;
  /** The symbol put into plans and events. */
  symbolKey: string;
  levelValues(): PlanLevelContext;
  evalContext(): EvaluationContext;
  /** A replay (debrief or camera) runs: plans are not evaluated by price. */
  replayOn(): boolean;
  outcomesOn: boolean;
}

export function createChartPlans(deps: ChartPlansDeps, inputs: () => ChartPlansInputs) {
  let view: PlansView = { symbol: null, day: nextTradingDay(deps.now()), plans: [], backlog: null, pendingDraft: null };
  const listeners = new Set<() => void>();
  const patch = (p: Partial<PlansView>) => {
    view = { ...view, ...p };
    for (const l of listeners) l();
  };

  const readPlans = (symbol: string, day: string) => normalizeDayPlans(deps.read(planStoreKey(symbol, day)));

  /** A change of the plans: kept, then written under the plan day. */
  function setPlans(plans: readonly GamePlan[]): void {
    patch({ plans });
    if (view.symbol !== null) deps.save(view.symbol, view.day, plans);
  }

  function refreshBacklog(): void {
    const { symbol } = view;
    if (!inputs().outcomesOn || symbol === null) {
      if (view.backlog !== null) patch({ backlog: null });
      return;
    }
    patch({ backlog: firstUnratedPlanDay(deps.read, symbol, backlogDays(deps.now())) });
  }

  /** Reads the stores of a symbol; nothing read is written back. */
  function load(symbol: string | null): void {
    const day = nextTradingDay(deps.now());
    patch({ symbol, day, plans: symbol === null ? [] : readPlans(symbol, day) });
    refreshBacklog();
  }

  function publish(transitions: readonly PlanTransition[], plans: readonly GamePlan[]): void {
    for (const t of transitions) {
      const plan = plans.find((p) => p.id === t.scenarioId);
      const what = announced[t.to];
      if (plan === undefined || what === undefined) continue;
      const name = plan.title || "scenario";
      deps.publish({
        id: nextId(t.at),
        kind: what.kind,
        at: t.at,
        day: plan.day,
        symbol: inputs().symbolKey,
        label: `Plan: ${name} (${t.reason})`,
        meta: { scenarioId: plan.id },
      });
      if (what.word !== undefined) deps.planAlert(`Plan: ${name}, ${what.word}`, plan.day);
    }
  }

  /** The day rollover: the old day's live plans expire under the old day's key. */
  function checkDay(): boolean {
    const today = nextTradingDay(deps.now());
    if (today === view.day) return false;
    const { symbol, day } = view;
    if (symbol !== null) {
      const r = expirePlans(view.plans, deps.now());
      if (r.transitions.length > 0) {
        deps.save(symbol, day, r.scenarios);
        publish(r.transitions, r.scenarios);
      }
    }
    patch({ day: today, plans: symbol === null ? [] : readPlans(symbol, today) });
    refreshBacklog();
    return true;
  }

  const someLive = () => view.plans.some((p) => p.state === "armed" || p.state === "active");

  /**
   * The plan part of a swept span: repaired references latch their conditions (also
   * in a replay); the price span evaluates the plans unless a replay runs.
   */
  function stepSpan(o: {
    lo: number;
    hi: number;
    close: number;
    prevClose: number | null;
    fired: readonly AlertEvent[];
  }) {
    if (o.fired.length > 0 && someLive()) {
      let plans = view.plans;
      for (const e of o.fired) {
        const ref = repairRefOf(e);
        if (ref === null) continue;
        const r = onReferenceRepaired(plans, ref, e.at);
        if (r.transitions.length > 0) {
          plans = r.scenarios;
          publish(r.transitions, plans);
        } else if (r.scenarios.some((p, i) => p !== plans[i])) {
          plans = r.scenarios;
        }
      }
      if (plans !== view.plans) setPlans(plans);
    }
    if (o.prevClose === null || !someLive()) return;
    if (checkDay()) return;
    const inp = inputs();
    if (inp.replayOn()) return;
    const close = Number.isFinite(o.close) ? o.close : o.prevClose;
    const r = evaluatePlans(
      view.plans,
      { lo: Math.min(o.lo, o.prevClose), hi: Math.max(o.hi, o.prevClose), close, atMs: deps.now() },
      inp.evalContext(),
    );
    if (r.transitions.length > 0) {
      setPlans(r.scenarios);
      publish(r.transitions, r.scenarios);
    } else if (r.scenarios.some((p, i) => p !== view.plans[i])) {
      setPlans(r.scenarios);
    }
  }

  /** Another chart or window wrote a store key of this symbol: read it again, never write it back. */
  function reread(key: string): void {
    const { symbol, day } = view;
    if (symbol === null || !key.startsWith(`plan:${symbol}:`)) return;
    if (key === planStoreKey(symbol, day)) {
      if (nextTradingDay(deps.now()) === day) patch({ plans: readPlans(symbol, day) });
    } else if (view.backlog !== null && key === planStoreKey(symbol, view.backlog.day)) {
      patch({ backlog: { day: view.backlog.day, scenarios: readPlans(symbol, view.backlog.day) } });
    }
  }

  function arm(plans: readonly GamePlan[], id: string): boolean {
    const old = plans.find((p) => p.id === id);
    const r = armStoredPlan(plans, id, inputs().levelValues(), deps.now());
    if (r.armed === null || old === undefined) {
      deps.toast(r.toast.text, "error");
      return false;
    }
    setPlans(r.scenarios);
    publish([{ scenarioId: id, from: old.state, to: "armed", at: deps.now(), reason: "armed" }], r.scenarios);
    deps.toast(r.toast.text, "success");
    return true;
  }

  function outcomeOn(
    plans: readonly GamePlan[],
    id: string,
    call: PlanCall,
  ): { scenarios: GamePlan[]; note: { day: string; text: string } | null } | null {
    const before = plans.find((p) => p.id === id);
    const r = recordPlanOutcome(plans, id, call, deps.now());
    if (r.recorded === null) return null;
    const note =
      before !== undefined && !before.outcome ? { day: r.recorded.day, text: planOutcomeNote(r.recorded, call) } : null;
    return { scenarios: r.scenarios, note };
  }

  return {
    subscribe(l: () => void): () => void {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    getView: (): PlansView => view,
    load,
    checkDay,
    stepSpan,
    reread,
    refreshBacklog,
    makePlanDraft(): GamePlan {
      checkDay();
      const draft = makePlanDraft({
        day: view.day,
        symbol: inputs().symbolKey,
        now: deps.now(),
        random: deps.random,
        pending: view.pendingDraft,
      });
      if (view.pendingDraft !== null) patch({ pendingDraft: null });
      return draft;
    },
    draftFromBrief(scenario: ScenarioArm, text: string): void {
      patch({ pendingDraft: draftFromBrief(scenario, text) });
    },
    savePlan(plan: GamePlan): void {
      checkDay();
      setPlans(saveIn(view.plans, { ...plan, day: view.day }));
    },
    armPlan(id: string): boolean {
      return arm(view.plans, id);
    },
    saveAndArmPlan(plan: GamePlan): boolean {
      checkDay();
      const saved = saveIn(view.plans, { ...plan, day: view.day });
      setPlans(saved);
      return arm(saved, plan.id);
    },
    disarmPlan(id: string): void {
      setPlans(disarmIn(view.plans, id));
    },
    duplicatePlan(id: string): void {
      setPlans(duplicateIn(view.plans, id, `bp:${deps.now()}:${Math.floor(deps.random() * 1_000_000)}`));
    },
    removePlan(id: string): void {
      setPlans(removeIn(view.plans, id));
    },
    recordOutcome(id: string, call: PlanCall): void {
      const r = outcomeOn(view.plans, id, call);
      if (r === null) return;
      setPlans(r.scenarios);
      if (r.note !== null) deps.addNote(r.note.day, r.note.text);
    },
    recordBacklogOutcome(id: string, call: PlanCall): void {
      const { backlog, symbol } = view;
      if (backlog === null || symbol === null) return;
      const r = outcomeOn(backlog.scenarios, id, call);
      if (r === null) return;
      deps.save(symbol, backlog.day, r.scenarios);
      if (r.note !== null) deps.addNote(r.note.day, r.note.text);
      refreshBacklog();
    },
  };
}

export type ChartPlans = ReturnType<typeof createChartPlans>;
