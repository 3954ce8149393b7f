// Prior-period levels: the high, low, value area and points of control of the
// prior day, the prior (ISO) week and the prior month, relative to the newest
// loaded session, each flagged when a later session traded through it; the set
// they come from, which of them the chart draws and how, and the prior week's
// references for the confluence list. Pure.

import { buildCompositeProfile } from "../analytics/composite";
import { dayKeyToUtcMs, tradingDayKey } from "../analytics/exchangeTime";
import { periodOutlineOf, rowOutlineOf, type Profile } from "../analytics/profile";
import { formatPrice } from "../market/format";
import type { ProfileSet } from "./profileSets";

export type PriorPeriod = "day" | "week" | "month";
export type PriorLevelKind = "high" | "low" | "vah" | "val" | "poc" | "vpoc";

export const priorLevelKinds: readonly PriorLevelKind[] = Object.freeze(["high", "low", "vah", "val", "poc", "vpoc"]);
export const priorPeriods: readonly PriorPeriod[] = Object.freeze(["day", "week", "month"]);

export const priorPeriodLabels: Readonly<Record<PriorPeriod, string>> = Object.freeze({
  day: "Prior day",
  week: "Prior week",
  month: "Prior month",
});

export const priorKindShort: Readonly<Record<PriorLevelKind, string>> = Object.freeze({
  high: "H",
  low: "L",
  vah: "VAH",
  val: "VAL",
  poc: "POC",
  vpoc: "VPOC",
});

const periodPrefix: Readonly<Record<PriorPeriod, string>> = { day: "pd", week: "pw", month: "pm" };

/** The id of one choice of the References panel's grid: "<period>:<kind>". */
export function priorLevelId(period: PriorPeriod, kind: PriorLevelKind): string {
  return `${period}:${kind}`;
}

export const defaultPriorLevelSet: readonly string[] = Object.freeze([
  "day:high",
  "day:low",
  "day:vah",
  "day:val",
  "day:poc",
]);

/** The regular session: the day set prior levels fall back to. */
export const rthDefaultWindow = Object.freeze({ start: 570, end: 960 });

export interface PriorLevel {
  /** "prior:<period>:<kind>:<origin>". */
  readonly key: string;
  readonly period: PriorPeriod;
  readonly kind: PriorLevelKind;
  readonly price: number;
  readonly label: string;
  readonly originIndex: number;
  readonly originEnd: number;
  /** A later profile with data has the price within its range, bounds included. */
  readonly crossed: boolean;
  /** Set-scoped levels only. */
  readonly setColor?: string;
}

// Both read the profiles' outlines: these run over every day a chart holds, whose
// row and period records are only made for the days drawn.

/** At least one level and one period. */
export function hasProfileData(p: Profile | undefined | null): p is Profile {
  return !!p && rowOutlineOf(p).rows > 0 && periodOutlineOf(p).periods > 0;
}

/** UTC midnight of the trading day of the profile's first period, or NaN. */
export function sessionDayStartMs(p: Profile): number {
  const { periods, firstStart } = periodOutlineOf(p);
  if (periods === 0) return NaN;
  return dayKeyToUtcMs(tradingDayKey(firstStart)) ?? NaN;
}

/** ISO 8601 week of the UTC date: year of the week's Thursday x 100 + week number. */
export function isoWeekId(ms: number): number {
  const d = new Date(ms);
  const day = Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
  const weekday = (new Date(day).getUTCDay() + 6) % 7; // Monday 0
  const thursday = new Date(day + (3 - weekday) * 86_400_000);
  const year = thursday.getUTCFullYear();
  const jan4 = Date.UTC(year, 0, 4);
  const jan4Weekday = (new Date(jan4).getUTCDay() + 6) % 7;
  const week1Monday = jan4 - jan4Weekday * 86_400_000;
  const week = Math.floor((thursday.getTime() - week1Monday) / (7 * 86_400_000)) + 1;
  return year * 100 + week;
}

/** UTC year x 100 + month of the date. */
export function monthIdOf(ms: number): number {
  const d = new Date(ms);
  return d.getUTCFullYear() * 100 + d.getUTCMonth() + 1;
}

/** The price of a level kind in a profile: range high and low, value area, TPO and volume POC. */
export function priorLevelPrice(p: Profile, kind: PriorLevelKind): number {
  switch (kind) {
    case "high":
      return p.rangeHigh;
    case "low":
      return p.rangeLow;
    case "vah":
      return p.vah;
    case "val":
      return p.val;
    case "poc":
      return p.tpoc;
    case "vpoc":
      return p.vpoc;
  }
}

function precisionOf(p: Profile): number {
  const n = p.config?.pricePrecision;
  return typeof n === "number" && Number.isFinite(n) ? n : 2;
}

function crossedLater(price: number, profiles: readonly Profile[], after: number): boolean {
  for (let i = after + 1; i < profiles.length; i++) {
    const p = profiles[i];
    if (hasProfileData(p) && p.rangeLow <= price && price <= p.rangeHigh) return true;
  }
  return false;
}

/** The finite levels of one period's profile, in kind order. */
export function periodPriorLevels(
  profile: Profile,
  period: PriorPeriod,
  origin: number,
  originIndex: number,
  originEnd: number,
  later: readonly Profile[],
): PriorLevel[] {
  const out: PriorLevel[] = [];
  const precision = precisionOf(profile);
  for (const kind of priorLevelKinds) {
    const price = priorLevelPrice(profile, kind);
    if (!Number.isFinite(price)) continue;
    out.push({
      key: `prior:${period}:${kind}:${origin}`,
      period,
      kind,
      price,
      label: `${periodPrefix[period]}${priorKindShort[kind]} ${formatPrice(price, precision)}`,
      originIndex,
      originEnd,
      crossed: crossedLater(price, later, originEnd),
    });
  }
  return out;
}

export interface PeriodComposite {
  readonly profile: Profile;
  readonly id: number;
  readonly first: number;
  readonly last: number;
}

/**
 * Composites kept by their first member: a live batch makes a new list of
 * profiles whose prior week and month are the same objects, so their composites
 * are not built again.
 */
const memberComposites = new WeakMap<Profile, { name: string; members: readonly Profile[]; profile: Profile }[]>();

function compositeOfMembers(members: readonly Profile[], name: string): Profile {
  let kept = memberComposites.get(members[0]);
  if (kept === undefined) {
    kept = [];
    memberComposites.set(members[0], kept);
  }
  const found = kept.find(
    (k) => k.name === name && k.members.length === members.length && k.members.every((m, i) => m === members[i]),
  );
  if (found !== undefined) return found.profile;
  const profile = buildCompositeProfile(members, {}, name);
  // A member is first of a week and of a month at most: a few entries, the oldest dropped.
  if (kept.length >= 4) kept.shift();
  kept.push({ name, members, profile });
  return profile;
}

/** The composite of the period before the newest one, grouping the profiles with data by `idOf` of their day. */
function priorPeriodComposite(
  profiles: readonly Profile[],
  idOf: (dayMs: number) => number,
  name: string,
): PeriodComposite | null {
  const byId = new Map<number, number[]>();
  profiles.forEach((p, i) => {
    if (!hasProfileData(p)) return;
    const day = sessionDayStartMs(p);
    if (!Number.isFinite(day)) return;
    const id = idOf(day);
    const list = byId.get(id);
    if (list === undefined) byId.set(id, [i]);
    else list.push(i);
  });
  if (byId.size < 2) return null;
  const ids = [...byId.keys()].sort((a, b) => b - a);
  const id = ids[1];
  const indices = byId.get(id)!;
  const profile = compositeOfMembers(
    indices.map((i) => profiles[i]),
    name,
  );
  return { profile, id, first: indices[0], last: indices[indices.length - 1] };
}

/** The prior ISO week's composite, or null with fewer than two weeks. */
export function priorWeekComposite(profiles: readonly Profile[]): PeriodComposite | null {
  return priorPeriodComposite(profiles, isoWeekId, "Prior week");
}

/** The prior month's composite, or null with fewer than two months. */
export function priorMonthComposite(profiles: readonly Profile[]): PeriodComposite | null {
  return priorPeriodComposite(profiles, monthIdOf, "Prior month");
}

/**
 * The prior day's, week's and month's levels. Fewer than two day profiles give
 * none. The prior day is the newest day profile with data before the last one;
 * weeks and months are taken over the span profiles (the day profiles when none
 * are given).
 */
export function priorLevels(
  dayProfiles: readonly Profile[],
  spanProfiles: readonly Profile[] = dayProfiles,
): PriorLevel[] {
  if (dayProfiles.length < 2) return [];
  const out: PriorLevel[] = [];
  for (let i = dayProfiles.length - 2; i >= 0; i--) {
    const p = dayProfiles[i];
    if (!hasProfileData(p)) continue;
    out.push(...periodPriorLevels(p, "day", periodOutlineOf(p).firstStart, i, i, dayProfiles));
    break;
  }
  const week = priorWeekComposite(spanProfiles);
  if (week) out.push(...periodPriorLevels(week.profile, "week", week.id, week.first, week.last, spanProfiles));
  const month = priorMonthComposite(spanProfiles);
  if (month) out.push(...periodPriorLevels(month.profile, "month", month.id, month.first, month.last, spanProfiles));
  return out;
}

/**
 * The day set prior-day levels come from: among the enabled sets without span, the
 * chosen one, else the first over 09:30-16:00, else the first; null when none.
 */
export function priorDaySetFor(sets: readonly ProfileSet[], chosenId: string | null | undefined): ProfileSet | null {
  const days = sets.filter((s) => s.enabled && s.span === undefined);
  return (
    days.find((s) => s.id === chosenId) ??
    days.find((s) => s.sessionStart === rthDefaultWindow.start && s.sessionEnd === rthDefaultWindow.end) ??
    days[0] ??
    null
  );
}

/** A set's own prior-day levels, keyed and labelled with the set and coloured with it. */
export function setScopedPriorLevels(
  set: Pick<ProfileSet, "id" | "name" | "color">,
  profiles: readonly Profile[],
  kinds: readonly string[],
): PriorLevel[] {
  return priorLevels(profiles, profiles)
    .filter((l) => l.period === "day" && kinds.includes(l.kind))
    .map((l) => ({ ...l, key: `${set.id}:${l.key}`, label: `${set.name} ${l.label}`, setColor: set.color }));
}

// ---------------------------------------------------------------------------
// What the chart draws

export const priorLevelColor = "#8fb3d9";

const kindColorKey: Readonly<Record<PriorLevelKind, string>> = {
  high: "priorHigh",
  low: "priorLow",
  vah: "priorVah",
  val: "priorVal",
  poc: "priorPoc",
  vpoc: "priorVpoc",
};

export type PriorCrossedRule = "keep" | "remove" | "dim";

export interface PriorLevelLine {
  readonly key: string;
  readonly price: number;
  readonly label: string;
  readonly color: string;
  readonly width: number;
  readonly dash: "solid" | "dashed" | "dotted";
  readonly dimmed: boolean;
  readonly level: PriorLevel;
}

export interface PriorLevelChoice {
  readonly priorLevelsOn: boolean;
  readonly priorLevelSet: readonly string[];
  readonly priorCrossed: PriorCrossedRule;
  readonly priorLineWidth: number;
  readonly refLineColors: Readonly<Record<string, string>>;
}

/** The drawn lines of the chosen levels: crossed ones removed or dimmed as the rule says. */
export function priorLevelLines(
  levels: readonly PriorLevel[],
  setLevels: readonly PriorLevel[],
  choice: PriorLevelChoice,
): PriorLevelLine[] {
  if (!choice.priorLevelsOn) return [];
  const chosen = levels.filter((l) => choice.priorLevelSet.includes(priorLevelId(l.period, l.kind)));
  const out: PriorLevelLine[] = [];
  for (const level of [...chosen, ...setLevels]) {
    if (level.crossed && choice.priorCrossed === "remove") continue;
    const kindColor = choice.refLineColors[kindColorKey[level.kind]];
    const color =
      level.setColor ?? (typeof kindColor === "string" && kindColor.startsWith("#") ? kindColor : priorLevelColor);
    out.push({
      key: level.key,
      price: level.price,
      label: level.label,
      color,
      width: choice.priorLineWidth,
      dash: level.period === "week" ? "dashed" : level.period === "month" ? "dotted" : "solid",
      dimmed: level.crossed && choice.priorCrossed === "dim",
      level,
    });
  }
  return out;
}

export interface WeeklyReference {
  readonly key: string;
  readonly kind: "weekly";
  readonly price: number;
  readonly label: string;
}

/** The prior week's VAH, POC and VAL as references of the confluence list (finite ones only). */
export function priorPeriodRefs(spanProfiles: readonly Profile[]): WeeklyReference[] {
  const week = priorWeekComposite(spanProfiles);
  if (week === null) return [];
  const p = week.profile;
  const precision = precisionOf(p);
  const out: WeeklyReference[] = [];
  const add = (name: string, text: string, price: number) => {
    if (Number.isFinite(price)) {
      out.push({
        key: `weekly:${week.id}:${name}`,
        kind: "weekly",
        price,
        label: `Prior week ${text} ${formatPrice(price, precision)}`,
      });
    }
  };
  add("vah", "VAH", p.vah);
  add("poc", "POC", p.poc);
  add("val", "VAL", p.val);
  return out;
}
