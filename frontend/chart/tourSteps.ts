// The onboarding tour: its seven steps and where a step's card sits over the window.

export interface TourStep {
  /** The "data-tour" value of the element to highlight. */
  readonly anchor?: string;
  readonly placement?: "right" | "bottom";
  readonly title: string;
  /** `<mod>` stands for the platform's shortcut modifier. */
  readonly body: string;
  /** Appended when the chart shows sample data. */
  readonly sampleTail?: string;
  readonly action?: string;
}

export const tourSteps: readonly TourStep[] = Object.freeze([
  { title: "Welcome to Vellamont", body: "A fast TPO profile workstation. Here’s the 20-second tour." },
  {
    anchor: "rail",
    placement: "right",
    title: "Controls, grouped",
    body: "The left rail is organised into Chart · Style · Tools · Data. Collapse it with [ to focus on the chart.",
  },
  {
    anchor: "tools",
    placement: "right",
    title: "Draw on the chart",
    body: "Pick a category here for trend lines, shapes, long/short positions, notes and more. Manage them under Tools.",
  },
  {
    anchor: "insights",
    placement: "bottom",
    title: "The Zare’v Udiv reads the day",
    body: "The right panel reads the day: the day type, the directional read, the key levels, and an if/then plan. Educational, not advice.",
  },
  {
    title: "Debrief a session",
    body: "After a close, the Debrief picks the moments that mattered, shows only what was knowable at each one, and takes your read before the reveal.",
    sampleTail: "It runs on the sample day right now.",
    action: "Try a debrief",
  },
  {
    anchor: "data",
    placement: "right",
    title: "Connect your data",
    body: "You are on sample data. Connect Interactive Brokers, Databento, or a CSV in the Data tab when you are ready.",
  },
  {
    anchor: "command",
    placement: "bottom",
    title: "Move fast",
    body: "Press <mod>K for the command palette and ? for every shortcut.",
  },
]);

/** The body as shown: the modifier filled in and the sample tail on sample data. */
export function tourBodyOf(step: TourStep, isSample: boolean, modKey: string): string {
  const body = step.body.replace("<mod>", modKey);
  return isSample && step.sampleTail !== undefined ? `${body} ${step.sampleTail}` : body;
}

export interface TourRect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

export const tourCardWidth = 288;
const edge = 12;

/**
 * The card's top-left corner. Without an anchor rectangle it is centred with its top
 * 80 px above the middle; with one it sits right of or below it, kept 12 px inside
 * the window and its top at most 200 px from the bottom.
 */
export function tourCardPlace(
  rect: TourRect | null,
  placement: "right" | "bottom" | undefined,
  win: { readonly width: number; readonly height: number } | null,
): { left: number; top: number } {
  const w = win ?? { width: 1440, height: 900 };
  if (rect === null) return { left: (w.width - tourCardWidth) / 2, top: w.height / 2 - 80 };
  const maxLeft = w.width - tourCardWidth - edge;
  const left = placement === "bottom" ? Math.min(rect.left, maxLeft) : Math.min(rect.right + edge, maxLeft);
  const top = placement === "bottom" ? rect.bottom + edge : rect.top;
  return { left: Math.max(edge, left), top: Math.max(edge, Math.min(top, w.height - 200)) };
}
