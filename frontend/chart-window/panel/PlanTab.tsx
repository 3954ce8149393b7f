import type { GamePlan, PlanCall } from "../../analytics";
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

export function PlanTab(_props: PlanTabProps) {
  return <div className="nest-tab nest-plan" />;
}
