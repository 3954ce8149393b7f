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

/** The most profile sets a chart holds. */
export const maxProfileSets = 8;

/**
 * The sets with a deep copy of the set `id` inserted right after it, carrying
 * `newId` and the name "<name> (copy)"; the list unchanged when there is no such
 * set or it already holds `max`.
 */
export function duplicateProfileSet<S extends { readonly id: string; readonly name: string }>(
  sets: readonly S[],
  id: string,
  newId: string,
  max = maxProfileSets,
): readonly S[] {
  const at = sets.findIndex((s) => s.id === id);
  if (at < 0 || sets.length >= max) return sets;
  // Sets are plain JSON (they are stored as such), so a JSON round trip is a deep copy.
  const copy = { ...(JSON.parse(JSON.stringify(sets[at])) as S), id: newId, name: `${sets[at].name} (copy)` };
  return [...sets.slice(0, at + 1), copy, ...sets.slice(at + 1)];
}
