// Rules over a chart's profile sets that do not depend on drawing.

export interface ShowExpandedInput {
  /** The set style's `showExpanded`. */
  readonly setShowExpanded: boolean | undefined;
  /** The style's `expandRecentDays`: 0 or absent means every day. */
  readonly recentN: number | undefined;
  /** Age of the day in loaded sessions (0 = the newest). */
  readonly daysAgo: number;
  /** The per-day choice of the user, when one was made. */
  readonly override?: boolean;
}

/** Whether a day column shows its expanded part: an override wins, else the style, limited to the recent days. */
export function showExpanded({ setShowExpanded, recentN, daysAgo, override }: ShowExpandedInput): boolean {
  if (override !== undefined) return override;
  if (!setShowExpanded) return false;
  if (recentN === undefined || !(recentN > 0)) return true;
  return daysAgo < recentN;
}
