// Game plans: the trader's if-then scenarios for one symbol and one trading day.
// Every operation takes a list of plans and answers a new list with the
// transitions it made; the chart window stores the list and announces them.

import {
  DAY_MS,
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  dayNumberOf,
  exchangeWallMs,
  tradingDayKey,
  weekdayOfDayNumber,
} from "./exchangeTime";
import { dayKeyBoundaryMinute } from "./exchangeTime";
import { isClosedHoliday } from "./holidays";

const MINUTE_MS = 60_000;

export type PlanHandle =
  | "on-high"
  | "on-low"
  | "on-vah"
  | "on-val"
  | "vah"
  | "val"
  | "session-high"
  | "session-low"
  | "weak-above"
  | "weak-below"
  | "tpoc"
  | "vpoc"
  | "ib-high"
  | "ib-low"
  | "bracket-top"
  | "bracket-bottom"
  | "vwap";

export type PlanLevel = { kind: "price"; price: number } | { kind: "handle"; handle: PlanHandle };

export type PlanOpenWhere = "above-value" | "below-value" | "inside-value" | "above-range" | "below-range";
export type PlanRepairRef = "virgin-vpoc" | "poor-high" | "poor-low";

export type PlanCondition =
  | { kind: "cross"; dir: "above" | "below"; level: PlanLevel }
  | { kind: "hold"; dir: "above" | "below"; level: PlanLevel; minutes: number }
  | { kind: "open"; where: PlanOpenWhere }
  | { kind: "by-time"; minuteEt: number }
  | { kind: "repair"; ref: PlanRepairRef }
  | { kind: "trend-cessation"; trend: "either" | "up" | "down" };

export type PlanState = "draft" | "armed" | "active" | "achieved" | "invalidated" | "expired";
export type PlanCall = "took" | "skipped" | "faded";

export interface PlanRuntime {
  levels: Record<string, number | "dynamic">;
  latched: Record<string, true>;
  holdSince: Record<string, number>;
}

export interface GamePlan {
  id: string;
  day: string;
  symbol: string;
  title: string;
  direction: string;
  trigger: PlanCondition[];
  invalidation: PlanCondition[];
  targets: PlanLevel[];
  note: string;
  source: "manual" | "brief";
  state: PlanState;
  stateAt: Partial<Record<PlanState, number>>;
  runtime: PlanRuntime;
  outcome?: { call: PlanCall; at: number };
}

export interface PlanTransition {
  scenarioId: string;
  from: PlanState;
  to: PlanState;
  at: number;
  reason: string;
}

export interface PlanSummary {
  id: string;
  title: string;
  direction: string;
  source: GamePlan["source"];
  state: PlanState;
  resolvedAt: number | null;
  outcome: GamePlan["outcome"] | null;
}

/** What the chart window knows when a plan is armed; an unknown value is simply absent. */
export type PlanLevelContext = Partial<
  Record<
    | "onHigh"
    | "onLow"
    | "onVah"
    | "onVal"
    | "vah"
    | "val"
    | "sessionHigh"
    | "sessionLow"
    | "weakAbove"
    | "weakBelow"
    | "tpoc"
    | "vpoc"
    | "ibHigh"
    | "ibLow"
    | "bracketTop"
    | "bracketBottom",
    number
  >
>;

export interface PriceUpdate {
  lo: number;
  hi: number;
  close: number;
  atMs: number;
}

export interface EvaluationContext {
  vwap?: number;
  openWhere?: PlanOpenWhere;
}

export interface PlansResult {
  scenarios: GamePlan[];
  transitions: PlanTransition[];
}

export const planHandles: Readonly<Record<PlanHandle, { key: keyof PlanLevelContext | null; text: string }>> =
  Object.freeze({
    "on-high": { key: "onHigh", text: "the overnight high" },
    "on-low": { key: "onLow", text: "the overnight low" },
    "on-vah": { key: "onVah", text: "the ON VAH" },
    "on-val": { key: "onVal", text: "the ON VAL" },
    vah: { key: "vah", text: "the VAH" },
    val: { key: "val", text: "the VAL" },
    "session-high": { key: "sessionHigh", text: "the session high" },
    "session-low": { key: "sessionLow", text: "the session low" },
    "weak-above": { key: "weakAbove", text: "the 1st weak reference above" },
    "weak-below": { key: "weakBelow", text: "the 1st weak reference below" },
    tpoc: { key: "tpoc", text: "the TPOC" },
    vpoc: { key: "vpoc", text: "the VPOC" },
    "ib-high": { key: "ibHigh", text: "the IB high" },
    "ib-low": { key: "ibLow", text: "the IB low" },
    "bracket-top": { key: "bracketTop", text: "the balance area high" },
    "bracket-bottom": { key: "bracketBottom", text: "the balance area low" },
    vwap: { key: null, text: "VWAP" },
  });

export const finishedPlanStates: readonly PlanState[] = ["achieved", "invalidated", "expired"];
export const planCallLabels: Readonly<Record<PlanCall, string>> = Object.freeze({
  took: "took it",
  skipped: "skipped",
  faded: "faded it",
});

/** The name a price level without a usable value is reported under. */
export const missingPriceName = "price";

/** A stored price level: 0 or a non-finite value is an empty field, never a level. */
function usablePrice(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v) && v !== 0;
}

function isFinished(state: PlanState): boolean {
  return finishedPlanStates.includes(state);
}

function isLive(plan: GamePlan): boolean {
  return plan.state === "armed" || plan.state === "active";
}

function hasLevel(c: PlanCondition): c is Extract<PlanCondition, { level: PlanLevel }> {
  return c.kind === "cross" || c.kind === "hold";
}

/**
 * Where the session opened against the prior session: beyond its range first, then
 * beyond its value area, else inside value; undefined while a price is unknown.
 */
export function planOpenWhere(
  open: number,
  prior: { high: number; low: number; vah: number; val: number },
): PlanOpenWhere | undefined {
  if (![open, prior.high, prior.low, prior.vah, prior.val].every(Number.isFinite)) return undefined;
  if (open > prior.high) return "above-range";
  if (open < prior.low) return "below-range";
  if (open > prior.vah) return "above-value";
  if (open < prior.val) return "below-value";
  return "inside-value";
}

// ---------------------------------------------------------------------------
// Arming

export type ResolveResult = { ok: false; missing: string[] } | { ok: true; scenario: GamePlan };

export function resolvePlanLevels(plan: GamePlan, ctx: PlanLevelContext, now: number): ResolveResult {
  const levels: Record<string, number | "dynamic"> = {};
  const missing: string[] = [];
  const resolve = (slot: string, level: PlanLevel) => {
    if (level.kind === "price") {
      if (usablePrice(level.price)) levels[slot] = level.price;
      else if (!missing.includes(missingPriceName)) missing.push(missingPriceName);
      return;
    }
    if (level.handle === "vwap") {
      levels[slot] = "dynamic";
      return;
    }
    const key = planHandles[level.handle]?.key;
    const value = key ? ctx[key] : undefined;
    if (typeof value === "number" && Number.isFinite(value)) levels[slot] = value;
    else if (!missing.includes(level.handle)) missing.push(level.handle);
  };
  plan.trigger.forEach((c, i) => hasLevel(c) && resolve(`t${i}`, c.level));
  plan.invalidation.forEach((c, i) => hasLevel(c) && resolve(`i${i}`, c.level));
  plan.targets.forEach((l, i) => resolve(`g${i}`, l));
  if (missing.length > 0) return { ok: false, missing };
  return {
    ok: true,
    scenario: {
      ...plan,
      state: "armed",
      stateAt: { ...plan.stateAt, armed: now },
      runtime: { levels, latched: {}, holdSince: {} },
    },
  };
}

/** "Cannot arm yet: no value for the VAH, a price" style text of a refused arming. */
export function planArmRefusalText(missing: readonly string[]): string {
  const names = missing.map((m) => (m === missingPriceName ? "a price" : m.replace(/-/g, " ")));
  return `Cannot arm yet: no value for ${names.join(", ")}`;
}

// ---------------------------------------------------------------------------
// The by-time deadline

/**
 * Whether the instant is not past a by-time deadline of the plan's trading day. The
 * trading day starts at 16:00 the evening before, so a minute from 16:00 on lies on
 * the previous calendar date; the deadline is met until its minute ends. Compared on
 * the exchange wall clock, so a clock change between the two moments does not move it.
 */
export function beforePlanDeadline(day: string, minuteEt: number, atMs: number): boolean {
  if (!Number.isFinite(minuteEt) || !Number.isFinite(atMs)) return false;
  const dayStart = dayKeyToUtcMs(day) ?? dayKeyToUtcMs(tradingDayKey(atMs));
  if (dayStart === null) return false;
  const evening = minuteEt >= dayKeyBoundaryMinute ? DAY_MS : 0;
  const deadlineWall = dayStart - evening + Math.floor(minuteEt) * MINUTE_MS;
  return exchangeWallMs(atMs) < deadlineWall + MINUTE_MS;
}

// ---------------------------------------------------------------------------
// Evaluation

function slotLevel(runtime: PlanRuntime, slot: string, ctx: EvaluationContext): number | null {
  const v = runtime.levels[slot];
  if (v === "dynamic") return typeof ctx.vwap === "number" && Number.isFinite(ctx.vwap) ? ctx.vwap : null;
  return usablePrice(v) ? v : null;
}

interface Work {
  day: string;
  levels: PlanRuntime["levels"];
  latched: Record<string, true>;
  holdSince: Record<string, number>;
}

function conditionMet(c: PlanCondition, slot: string, w: Work, u: PriceUpdate, ctx: EvaluationContext): boolean {
  if (w.latched[slot]) return true;
  const runtime = { levels: w.levels, latched: w.latched, holdSince: w.holdSince };
  switch (c.kind) {
    case "cross": {
      const level = slotLevel(runtime, slot, ctx);
      if (level === null) return false;
      const met = c.dir === "above" ? u.hi >= level : u.lo <= level;
      if (met) w.latched[slot] = true;
      return met;
    }
    case "hold": {
      const level = slotLevel(runtime, slot, ctx);
      const beyond = level !== null && (c.dir === "above" ? u.close > level : u.close < level);
      if (!beyond) {
        delete w.holdSince[slot];
        return false;
      }
      const since = w.holdSince[slot] ?? u.atMs;
      w.holdSince[slot] = since;
      const met = u.atMs - since >= c.minutes * MINUTE_MS;
      if (met) w.latched[slot] = true;
      return met;
    }
    case "open": {
      const met = ctx.openWhere !== undefined && ctx.openWhere === c.where;
      if (met) w.latched[slot] = true;
      return met;
    }
    case "by-time":
      return beforePlanDeadline(w.day, c.minuteEt, u.atMs);
    default:
      return false;
  }
}

function transition(plan: GamePlan, to: PlanState, at: number, reason: string, out: PlanTransition[]): GamePlan {
  out.push({ scenarioId: plan.id, from: plan.state, to, at, reason });
  return { ...plan, state: to, stateAt: { ...plan.stateAt, [to]: at } };
}

function targetTraded(plan: GamePlan, runtime: PlanRuntime, u: PriceUpdate, ctx: EvaluationContext): boolean {
  for (let i = 0; i < plan.targets.length; i++) {
    const level = slotLevel(runtime, `g${i}`, ctx);
    if (level === null) continue;
    const up = u.hi >= level;
    const down = u.lo <= level;
    if (plan.direction === "long" ? up : plan.direction === "short" ? down : up || down) return true;
  }
  return false;
}

export function evaluatePlans(plans: readonly GamePlan[], u: PriceUpdate, ctx: EvaluationContext): PlansResult {
  const transitions: PlanTransition[] = [];
  const scenarios = plans.map((plan) => {
    if (!isLive(plan)) return plan;
    const rt = plan.runtime ?? { levels: {}, latched: {}, holdSince: {} };
    const w: Work = {
      day: plan.day,
      levels: rt.levels ?? {},
      latched: { ...rt.latched },
      holdSince: { ...rt.holdSince },
    };
    const invalid = plan.invalidation.map((c, i) => conditionMet(c, `i${i}`, w, u, ctx));
    const trig = plan.trigger.map((c, i) => conditionMet(c, `t${i}`, w, u, ctx));
    const runtime: PlanRuntime = { levels: w.levels, latched: w.latched, holdSince: w.holdSince };
    let next: GamePlan = { ...plan, runtime };
    if (invalid.some(Boolean))
      return transition(next, "invalidated", u.atMs, "invalidation condition met", transitions);
    if (next.state === "armed" && trig.length > 0 && trig.every(Boolean)) {
      next = transition(next, "active", u.atMs, "all trigger conditions met", transitions);
    }
    if (next.state === "active" && targetTraded(next, runtime, u, ctx)) {
      next = transition(next, "achieved", u.atMs, "target traded", transitions);
    }
    return next;
  });
  return { scenarios, transitions };
}

function latchEvent(
  plans: readonly GamePlan[],
  matches: (c: PlanCondition) => boolean,
  at: number,
  reason: string,
): PlansResult {
  const transitions: PlanTransition[] = [];
  const scenarios = plans.map((plan) => {
    if (!isLive(plan)) return plan;
    const rt = plan.runtime ?? { levels: {}, latched: {}, holdSince: {} };
    const latched: Record<string, true> = { ...rt.latched };
    let fresh = false;
    const mark = (list: PlanCondition[], prefix: string) =>
      list.forEach((c, i) => {
        const slot = `${prefix}${i}`;
        if (!latched[slot] && matches(c)) {
          latched[slot] = true;
          fresh = true;
        }
      });
    mark(plan.invalidation, "i");
    mark(plan.trigger, "t");
    if (!fresh) return plan;
    const met = (c: PlanCondition, slot: string) =>
      latched[slot] === true || (c.kind === "by-time" && beforePlanDeadline(plan.day, c.minuteEt, at));
    const next: GamePlan = { ...plan, runtime: { ...rt, latched } };
    if (plan.invalidation.some((c, i) => met(c, `i${i}`)))
      return transition(next, "invalidated", at, reason, transitions);
    if (plan.state === "armed" && plan.trigger.length > 0 && plan.trigger.every((c, i) => met(c, `t${i}`))) {
      return transition(next, "active", at, reason, transitions);
    }
    return next;
  });
  return { scenarios, transitions };
}

export function onReferenceRepaired(plans: readonly GamePlan[], ref: PlanRepairRef, at: number): PlansResult {
  return latchEvent(plans, (c) => c.kind === "repair" && c.ref === ref, at, `${ref} repaired`);
}

export function onTrendCeased(plans: readonly GamePlan[], direction: "up" | "down", at: number): PlansResult {
  return latchEvent(
    plans,
    (c) => c.kind === "trend-cessation" && (c.trend === "either" || c.trend === direction),
    at,
    `${direction} trend ceased`,
  );
}

export function expirePlans(plans: readonly GamePlan[], at: number): PlansResult {
  const transitions: PlanTransition[] = [];
  const scenarios = plans.map((p) => (isLive(p) ? transition(p, "expired", at, "session ended", transitions) : p));
  return { scenarios, transitions };
}

export function recordPlanOutcome(
  plans: readonly GamePlan[],
  id: string,
  call: PlanCall,
  at: number,
): { scenarios: GamePlan[]; recorded: GamePlan | null } {
  const i = plans.findIndex((p) => p.id === id);
  if (i < 0 || !isFinished(plans[i].state)) return { scenarios: plans as GamePlan[], recorded: null };
  const recorded = { ...plans[i], outcome: { call, at } };
  const scenarios = plans.slice();
  scenarios[i] = recorded;
  return { scenarios, recorded };
}

/** The journal note of a first outcome: "Plan 'Fade the VAH': achieved. Outcome: took it." */
export function planOutcomeNote(plan: GamePlan, call: PlanCall): string {
  return `Plan '${plan.title || "scenario"}': ${plan.state}. Outcome: ${planCallLabels[call]}.`;
}

export function finishedPlans(plans: readonly GamePlan[]): PlanSummary[] {
  return plans
    .filter((p) => isFinished(p.state))
    .map((p) => ({
      id: p.id,
      title: p.title,
      direction: p.direction,
      source: p.source,
      state: p.state,
      resolvedAt: p.stateAt?.[p.state] ?? null,
      outcome: p.outcome ?? null,
    }))
    .sort((a, b) => (a.resolvedAt ?? 0) - (b.resolvedAt ?? 0));
}

// ---------------------------------------------------------------------------
// Stored lists

/** The per-ticker key of one day's plans. */
export function planStoreKey(symbol: string, day: string): string {
  return `plan:${symbol}:${day}`;
}

const olderHandles: Readonly<Record<string, PlanHandle>> = Object.freeze({
  "prior-poc": "tpoc",
  "prior-vah": "vah",
  "prior-val": "val",
});

function renewLevel(level: PlanLevel): PlanLevel {
  if (level?.kind === "handle" && olderHandles[level.handle])
    return { kind: "handle", handle: olderHandles[level.handle] };
  return level;
}

function renewCondition(c: PlanCondition): PlanCondition {
  return hasLevel(c) ? { ...c, level: renewLevel(c.level) } : c;
}

/** A stored day list: absent or unreadable reads as empty; older handles read as today's. */
export function normalizeDayPlans(value: unknown): GamePlan[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((p): p is GamePlan => !!p && typeof p === "object" && typeof (p as GamePlan).id === "string")
    .map((p) => ({
      ...p,
      trigger: Array.isArray(p.trigger) ? p.trigger.map(renewCondition) : [],
      invalidation: Array.isArray(p.invalidation) ? p.invalidation.map(renewCondition) : [],
      targets: Array.isArray(p.targets) ? p.targets.map(renewLevel) : [],
      stateAt: p.stateAt && typeof p.stateAt === "object" ? p.stateAt : {},
      runtime: p.runtime && typeof p.runtime === "object" ? p.runtime : { levels: {}, latched: {}, holdSince: {} },
    }));
}

export type StoreReader = (key: string) => unknown;

export function readDayPlans(read: StoreReader, symbol: string, day: string): PlanSummary[] {
  return finishedPlans(normalizeDayPlans(read(planStoreKey(symbol, day))));
}

export function firstUnratedPlanDay(
  read: StoreReader,
  symbol: string,
  days: readonly string[],
): { day: string; scenarios: GamePlan[] } | null {
  for (const day of days) {
    const scenarios = normalizeDayPlans(read(planStoreKey(symbol, day)));
    if (scenarios.some((p) => isFinished(p.state) && !p.outcome)) return { day, scenarios };
  }
  return null;
}

/** The plan's day: the trading day of the instant, moved past weekends and closed holidays. */
export function nextTradingDay(atMs: number): string {
  const key = tradingDayKey(atMs);
  const start = dayKeyToUtcMs(key);
  if (start === null) return key;
  let day = dayNumberOf(start);
  for (let step = 0; step < 7; step++) {
    const wd = weekdayOfDayNumber(day);
    if (wd !== 0 && wd !== 6 && !isClosedHoliday(dayKeyOfDayNumber(day))) break;
    day += 1;
  }
  return dayKeyOfDayNumber(day);
}

// ---------------------------------------------------------------------------
// Texts

export type PriceFormatter = (price: number) => string;

const openTexts: Readonly<Record<PlanOpenWhere, string>> = Object.freeze({
  "above-value": "above the prior day's value",
  "below-value": "below the prior day's value",
  "inside-value": "inside the prior day's value",
  "above-range": "above the prior day's range",
  "below-range": "below the prior day's range",
});
const repairTexts: Readonly<Record<PlanRepairRef, string>> = Object.freeze({
  "virgin-vpoc": "a naked VPOC repairs",
  "poor-high": "the poor high repairs",
  "poor-low": "the poor low repairs",
});
const cessationTail = "ceases: an exit event, not a reversal";

export function planLevelText(level: PlanLevel, fmt: PriceFormatter, resolved?: number): string {
  if (level.kind === "price") return fmt(level.price);
  const text = planHandles[level.handle]?.text ?? level.handle;
  return typeof resolved === "number" && Number.isFinite(resolved) ? `${text} (${fmt(resolved)})` : text;
}

export function planConditionText(c: PlanCondition, fmt: PriceFormatter, resolved?: number): string {
  switch (c.kind) {
    case "open":
      return `the session opens ${openTexts[c.where] ?? c.where}`;
    case "cross":
      return `price crosses ${c.dir} ${planLevelText(c.level, fmt, resolved)}`;
    case "hold":
      return `price holds ${c.dir} ${planLevelText(c.level, fmt, resolved)} for ${c.minutes} min`;
    case "repair":
      return repairTexts[c.ref] ?? c.ref;
    case "by-time": {
      const m = Math.floor(c.minuteEt);
      return `by ${Math.floor(m / 60)}:${String(m % 60).padStart(2, "0")} ET`;
    }
    case "trend-cessation":
      return c.trend === "either" ? `the trend ${cessationTail}` : `the ${c.trend} trend ${cessationTail}`;
  }
}
