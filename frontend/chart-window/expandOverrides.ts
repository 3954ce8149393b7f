// The per-day choice to show or hide a set's expanded part (from the canvas's
// context menu), with the last choice offered for "keep" or "undo". Lives as long
// as the chart; never stored.

export interface PendingExpand {
  readonly setId: string;
  readonly date: string;
  /** The override before the toggle; undefined when there was none. */
  readonly prev: boolean | undefined;
}

export interface ExpandState {
  /** "<set id>|<M/D/YY>" -> shown. */
  readonly overrides: ReadonlyMap<string, boolean>;
  readonly pending: PendingExpand | null;
}

export const noExpandChoices: ExpandState = Object.freeze({ overrides: new Map(), pending: null });

export function expandKey(setId: string, date: string): string {
  return `${setId}|${date}`;
}

/** Sets the day's override to the opposite of what the column shows, remembering the one before. */
export function toggleExpand(state: ExpandState, setId: string, date: string, shown: boolean): ExpandState {
  const key = expandKey(setId, date);
  const overrides = new Map(state.overrides);
  const prev = state.overrides.get(key);
  overrides.set(key, !shown);
  return { overrides, pending: { setId, date, prev } };
}

export function keepExpand(state: ExpandState): ExpandState {
  return state.pending === null ? state : { overrides: state.overrides, pending: null };
}

/** Puts the override of the pending choice back (deleting it when there was none). */
export function undoExpand(state: ExpandState): ExpandState {
  const p = state.pending;
  if (p === null) return state;
  const overrides = new Map(state.overrides);
  const key = expandKey(p.setId, p.date);
  if (p.prev === undefined) overrides.delete(key);
  else overrides.set(key, p.prev);
  return { overrides, pending: null };
}
