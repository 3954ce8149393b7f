// The plan tab's own rules: list order, chips, the actions each state allows,
// the defaults and clamps of the condition editor, the card texts, and the
// edit requests that must be served once each. The plans and their evaluation
// live in the analytics; the chart window performs the actions.

import {
  finishedPlanStates,
  planCallLabels,
  planHandles,
  planArmRefusalText,
  planConditionText,
  planLevelText,
  resolvePlanLevels,
  type GamePlan,
  type PlanCall,
  type PlanCondition,
  type PlanHandle,
  type PlanLevel,
  type PlanLevelContext,
  type PlanOpenWhere,
  type PlanRepairRef,
  type PlanState,
} from "../../analytics";
import { formatPrice } from "../../market/format";

const stateRank: Readonly<Record<PlanState, number>> = {
  active: 0,
  armed: 1,
  draft: 2,
  achieved: 3,
  invalidated: 4,
  expired: 5,
};

/** Active, armed, draft, then the finished states; ties by id in text order. */
export function orderPlans(plans: readonly GamePlan[]): GamePlan[] {
  return [...plans].sort((a, b) => stateRank[a.state] - stateRank[b.state] || a.id.localeCompare(b.id));
}

/** A chip's colour, one of the panel's tones (`nest-tone-*`). */
export type ChipTone = "dim" | "text" | "gold" | "up" | "downFaint" | "faint";

export const planStateChips: Readonly<Record<PlanState, { label: string; tone: ChipTone }>> = Object.freeze({
  draft: { label: "Draft", tone: "dim" },
  armed: { label: "Armed", tone: "text" },
  active: { label: "Trigger met", tone: "gold" },
  achieved: { label: "Target traded", tone: "up" },
  invalidated: { label: "Invalidated", tone: "downFaint" },
  expired: { label: "Expired", tone: "faint" },
});

export const isFinishedPlan = (s: PlanState) => finishedPlanStates.includes(s);

export const planCalls: readonly PlanCall[] = ["took", "skipped", "faded"];

/** "Took it", "Skipped", "Faded it". */
export const planCallButton = (c: PlanCall) => planCallLabels[c].charAt(0).toUpperCase() + planCallLabels[c].slice(1);

export type PlanAction = "arm" | "edit" | "disarm" | "duplicate" | "delete";

/** The card's buttons in order. A live plan cannot be deleted, only disarmed. */
export function planActions(state: PlanState): PlanAction[] {
  if (state === "draft") return ["arm", "edit", "duplicate", "delete"];
  if (state === "armed" || state === "active") return ["disarm", "duplicate"];
  return ["duplicate", "delete"];
}

export const planActionLabels: Readonly<Record<PlanAction, string>> = Object.freeze({
  arm: "Arm",
  edit: "Edit",
  disarm: "Disarm",
  duplicate: "Duplicate",
  delete: "Delete",
});

export type PlanConditionKind = PlanCondition["kind"];

export const conditionKinds: readonly { kind: PlanConditionKind; text: string }[] = [
  { kind: "cross", text: "cross" },
  { kind: "hold", text: "hold" },
  { kind: "open", text: "open" },
  { kind: "repair", text: "repair" },
  { kind: "trend-cessation", text: "trend cessation" },
  { kind: "by-time", text: "by time" },
];

export type PlanTrend = "up" | "down" | "either";

export const defaultTrendOf = (direction: string): PlanTrend =>
  direction === "long" ? "up" : direction === "short" ? "down" : "either";

/** The condition a kind starts as when it is chosen in the editor. */
export function defaultCondition(kind: PlanConditionKind, defaultTrend: PlanTrend): PlanCondition {
  switch (kind) {
    case "cross":
      return { kind, dir: "above", level: { kind: "handle", handle: "vah" } };
    case "hold":
      return { kind, dir: "above", level: { kind: "handle", handle: "vah" }, minutes: 10 };
    case "open":
      return { kind, where: "above-value" };
    case "repair":
      return { kind, ref: "poor-high" };
    case "trend-cessation":
      return { kind, trend: defaultTrend };
    case "by-time":
      return { kind, minuteEt: 630 };
  }
}

export const newTriggerCondition = (): PlanCondition => defaultCondition("cross", "either");
export const newInvalidationCondition = (): PlanCondition => ({
  kind: "cross",
  dir: "below",
  level: { kind: "handle", handle: "val" },
});
export const newTarget = (): PlanLevel => ({ kind: "handle", handle: "tpoc" });

/** The hold minutes from the field's text: not a number counts as 0, then 1..240. */
export function clampHoldMinutes(text: string): number {
  const n = Number(text);
  const v = Number.isFinite(n) ? Math.round(n) : 0;
  return Math.min(240, Math.max(1, v));
}

export function byTimeText(minuteEt: number): string {
  const m = Math.floor(minuteEt);
  return `${Math.floor(m / 60)}:${String(m % 60).padStart(2, "0")}`;
}

/** The minute of day from "H:MM" or "HH:MM" (trimmed), at most 1439; null
 *  for any other text, which leaves the condition as it was. */
export function parseByTime(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  return Math.min(1439, Number(m[1]) * 60 + Number(m[2]));
}

/** A price level's field is empty for 0 or a value that is not finite. */
// The raw number, not a fixed-decimals text: the field is controlled, and
// reformatting while the user types "7500.1" would fight the caret.
export const priceFieldText = (price: number) => (price === 0 || !Number.isFinite(price) ? "" : String(price));

export const priceFieldPlaceholder = (p: number) => (p >= 2 ? "7500.00" : "7500");

/** The typed price; text that is not a number sets 0, an empty level. */
export function parsePriceField(text: string): number {
  const n = Number(text);
  return text.trim() !== "" && Number.isFinite(n) ? n : 0;
}

const frozen = (plan: GamePlan, key: string): number | undefined => {
  const v = plan.runtime?.levels?.[key];
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
};

export interface PlanCardText {
  title: string;
  trigger: string | null;
  invalidation: string | null;
  targets: string | null;
}

export function planCardText(plan: GamePlan, p: number, currentPrice: number | null): PlanCardText {
  const fmt = (v: number) => formatPrice(v, p);
  const cond = (c: PlanCondition, key: string) => planConditionText(c, fmt, frozen(plan, key));
  const target = (level: PlanLevel, i: number) => {
    const f = frozen(plan, `g${i}`);
    const text = planLevelText(level, fmt, f);
    const value = f ?? (level.kind === "price" ? level.price : undefined);
    if (value === undefined || currentPrice === null || !Number.isFinite(currentPrice)) return text;
    const d = value - currentPrice;
    return `${text} (${d >= 0 ? "+" : ""}${formatPrice(d, p)} from here)`;
  };
  return {
    title: plan.title || "Untitled scenario",
    trigger: plan.trigger.length ? `If ${plan.trigger.map((c, i) => cond(c, `t${i}`)).join(" and ")}` : null,
    invalidation: plan.invalidation.length
      ? `Out if ${plan.invalidation.map((c, i) => cond(c, `i${i}`)).join(" or ")}`
      : null,
    targets: plan.targets.length ? `Targets: ${plan.targets.map(target).join(" · ")}` : null,
  };
}

/** Edit requests arrive as a rising counter. Answers whether this one opens
 *  the editor: above 0 and not the last one served. */
export const isNewEditAsk = (ask: number, lastServed: number) => ask > 0 && ask !== lastServed;

export interface PlanToast {
  text: string;
  tone: "error" | "success";
}

/** Stores a plan: replaces the one with the same id or appends it. */
export function savePlan(plans: readonly GamePlan[], plan: GamePlan): GamePlan[] {
  const i = plans.findIndex((p) => p.id === plan.id);
  return i < 0 ? [...plans, plan] : plans.map((p, j) => (j === i ? plan : p));
}

/** Arms a stored draft. A handle without a value yet refuses the arming and
 *  leaves the list untouched, so the plan stays a draft. */
export function armStoredPlan(
  plans: readonly GamePlan[],
  id: string,
  ctx: PlanLevelContext,
  now: number,
): { scenarios: readonly GamePlan[]; toast: PlanToast; armed: GamePlan | null } {
  const plan = plans.find((p) => p.id === id);
  if (!plan || plan.state !== "draft")
    return { scenarios: plans, toast: { text: "Nothing to arm", tone: "error" }, armed: null };
  const r = resolvePlanLevels(plan, ctx, now);
  if (!r.ok) return { scenarios: plans, toast: { text: planArmRefusalText(r.missing), tone: "error" }, armed: null };
  return {
    scenarios: savePlan(plans, r.scenario),
    toast: { text: `Armed: ${plan.title || "scenario"}`, tone: "success" },
    armed: r.scenario,
  };
}

const clearedRuntime = () => ({ levels: {}, latched: {}, holdSince: {} });

export function disarmPlan(plans: readonly GamePlan[], id: string): GamePlan[] {
  return plans.map((p) => (p.id === id ? { ...p, state: "draft" as const, runtime: clearedRuntime() } : p));
}

/** Appends a draft copy with a new id; an empty title stays empty. */
export function duplicatePlan(plans: readonly GamePlan[], id: string, newId: string): GamePlan[] {
  const plan = plans.find((p) => p.id === id);
  if (!plan) return [...plans];
  const { outcome: _outcome, ...rest } = plan;
  const copy: GamePlan = {
    ...rest,
    id: newId,
    title: plan.title ? `${plan.title} (copy)` : "",
    state: "draft",
    stateAt: {},
    runtime: clearedRuntime(),
  };
  return [...plans, copy];
}

export const removePlan = (plans: readonly GamePlan[], id: string) => plans.filter((p) => p.id !== id);

/** The level picker's options in the handle table's order; "price" is the
 *  last option, "a price...". */
export const levelPickerOptions: readonly { value: PlanHandle | "price"; text: string }[] = [
  ...(Object.keys(planHandles) as PlanHandle[]).map((h) => ({ value: h, text: planHandles[h].text })),
  { value: "price", text: "a price..." },
];

export function levelFromOption(value: string): PlanLevel {
  return value === "price" ? { kind: "price", price: 0 } : { kind: "handle", handle: value as PlanHandle };
}

export const levelOptionOf = (level: PlanLevel) => (level.kind === "price" ? "price" : level.handle);

export const openWhereOptions: readonly { value: PlanOpenWhere; text: string }[] = [
  { value: "above-value", text: "above prior value" },
  { value: "below-value", text: "below prior value" },
  { value: "inside-value", text: "inside prior value" },
  { value: "above-range", text: "above prior range" },
  { value: "below-range", text: "below prior range" },
];

export const repairOptions: readonly { value: PlanRepairRef; text: string }[] = [
  { value: "poor-high", text: "poor high" },
  { value: "poor-low", text: "poor low" },
  { value: "virgin-vpoc", text: "naked VPOC" },
];

export const trendOptions: readonly { value: PlanTrend; text: string }[] = [
  { value: "up", text: "of the up run" },
  { value: "down", text: "of the down run" },
  { value: "either", text: "either direction" },
];

export const planDirections = ["long", "short", "watch"] as const;
