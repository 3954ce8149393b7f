// Profile sets with a span (week, month, year) draw one volume-only composite per
// period, placed on the period's last session: the grouping of sessions by span,
// the memo that keeps each period's composite while its members are unchanged, and
// the style such a column is drawn with. Pure.

import { periodOutlineOf, WeakMemo, type Profile } from "../analytics/profile";
import { buildCompositeProfile } from "../analytics/composite";
import type { ValueAreaMetric } from "../analytics/profileConfig";
import { periodStartOf } from "./compositeRanges";
import { volumeColumns, type ProfileStyle, type VolumeColumnStyle } from "./style";

export interface SpanGroup {
  /** The period's key: the start of its period (the session key itself for "day"). */
  readonly key: string;
  /** Indices of the member sessions, in order. */
  readonly indices: readonly number[];
  /** The last of them. */
  readonly last: number;
}

/**
 * The sessions' keys grouped by span, in order of first appearance. Week groups
 * run Sunday to Saturday of trading-day keys.
 */
export function groupSessionsBySpan(keys: readonly string[], span: string): SpanGroup[] {
  const byKey = new Map<string, number[]>();
  const order: string[] = [];
  keys.forEach((k, i) => {
    const g = span === "day" ? k : periodStartOf(k, span);
    let list = byKey.get(g);
    if (list === undefined) {
      list = [];
      byKey.set(g, list);
      order.push(g);
    }
    list.push(i);
  });
  return order.map((key) => {
    const indices = byKey.get(key)!;
    return { key, indices, last: indices[indices.length - 1] };
  });
}

interface SpanMemoEntry {
  readonly members: readonly Profile[];
  readonly valueAreaPercent: number;
  readonly metric: ValueAreaMetric;
  readonly label: string;
  readonly composite: Profile;
}

/** Shared by every chart of the page; emptied when it reaches this many entries. */
export const spanMemoLimit = 4096;
const spanMemo = new Map<string, SpanMemoEntry>();

function sameMembers(a: readonly Profile[], b: readonly Profile[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The composite of a span group, labelled with the set's name. Reused while the
 * members are the same profile objects in the same order and the value-area
 * settings and the label are equal.
 */
export function spanComposite(
  memoKey: string,
  members: readonly Profile[],
  opts: { valueAreaPercent: number; metric: ValueAreaMetric; label: string },
): Profile {
  const hit = spanMemo.get(memoKey);
  if (
    hit !== undefined &&
    sameMembers(hit.members, members) &&
    hit.valueAreaPercent === opts.valueAreaPercent &&
    hit.metric === opts.metric &&
    hit.label === opts.label
  ) {
    return hit.composite;
  }
  const built = buildCompositeProfile(
    members,
    { valueAreaPercent: opts.valueAreaPercent, valueAreaMetric: opts.metric },
    opts.label,
  );
  const composite: Profile = { ...built, label: opts.label };
  if (!spanMemo.has(memoKey) && spanMemo.size >= spanMemoLimit) spanMemo.clear();
  spanMemo.set(memoKey, { members: [...members], ...opts, composite });
  return composite;
}

/** The latest end time of a member's last period (0 when none has periods). */
export function lastPeriodEnd(members: readonly Profile[]): number {
  let end = 0;
  for (const p of members) {
    const outline = periodOutlineOf(p);
    if (outline.periods > 0 && outline.lastEnd > end) end = outline.lastEnd;
  }
  return end;
}

const volumeOnly = new WeakMemo<ProfileStyle, ProfileStyle>();

/**
 * A span column's style: no letters, expanded part, current-period volume,
 * initial balance, singles, tails or TPO POC; total volume only, the volume columns
 * without footprints, each of one session.
 */
export function volumeOnlyStyle(style: ProfileStyle): ProfileStyle {
  return volumeOnly.get(style, "", () => ({
    ...style,
    showTpo: false,
    showExpanded: false,
    showCurrentVol: false,
    showCpData: false,
    showIb: false,
    showSingles: false,
    showBuyTail: false,
    showSellTail: false,
    showTpoc: false,
    volMode: "total",
    volumes: volumeColumns(style)
      .filter((c) => !c.footprint)
      .map((c): VolumeColumnStyle => ({ ...c, mode: "total", split: "session" })),
  }));
}
