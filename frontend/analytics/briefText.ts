// The Morning Brief as clean plain text (for a chat message or a daily post), and
// the plan draft a row of the brief proposes when the trader arms it.

import type { ScenarioArm } from "./dayType";
import type { GamePlan, PlanCondition, PlanLevel } from "./gamePlans";
import type { MorningBrief } from "./morningBrief";

export const briefSignature = "Charted with Vellamont · Tolvane Traders";

export function briefText(brief: MorningBrief): string {
  const lines = [`MORNING BRIEF · ${brief.symbol}${brief.generatedAt !== "" ? ` · ${brief.generatedAt}` : ""}`];
  for (const section of brief.sections) {
    lines.push("", section.title.toUpperCase());
    for (const line of section.lines) lines.push(line.label ? `${line.label} ${line.text}` : `- ${line.text}`);
    if (section.footnote) lines.push(`(${section.footnote})`);
  }
  lines.push("", brief.disclaimer, briefSignature);
  return lines.join("\n");
}

/** The fields a brief row sets on the next new plan. */
export type BriefPlanDraft = Pick<GamePlan, "title" | "direction" | "trigger" | "targets" | "source" | "state">;

/**
 * A brief row as a plan draft: a cross above the arm's `crossAbove`, then a cross
 * below its `crossBelow` (each only when finite), its target when finite, and the
 * row's text before the first "→" as the title.
 */
export function briefPlanDraft(arm: ScenarioArm, text: string): BriefPlanDraft {
  const trigger: PlanCondition[] = [];
  const price = (p: number): PlanLevel => ({ kind: "price", price: p });
  if (Number.isFinite(arm.crossAbove)) trigger.push({ kind: "cross", dir: "above", level: price(arm.crossAbove!) });
  if (Number.isFinite(arm.crossBelow)) trigger.push({ kind: "cross", dir: "below", level: price(arm.crossBelow!) });
  const cut = text.indexOf("→");
  const title = (cut >= 0 ? text.slice(0, cut) : text).trim();
  return {
    title: title !== "" ? title : "Brief scenario",
    direction: arm.direction,
    trigger,
    targets: Number.isFinite(arm.target) ? [price(arm.target)] : [],
    source: "brief",
    state: "draft",
  };
}
