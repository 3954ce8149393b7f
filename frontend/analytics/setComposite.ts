// One volume profile summed over several sessions and profile sets (the
// cumulative profiles drawn behind the day profiles), with its value area.

import { cachedProfile, computeValueArea, type Profile } from "./profile";
import type { ProfileConfigInput } from "./profileConfig";
import { sessionBars, type Session } from "./sessions";
import type { ProfileSetWindow } from "./sessionWindows";
import { asPrice, asRowIndex } from "./units";

export interface CompositeLevel {
  readonly price: number;
  readonly volume: number;
  readonly inValueArea: boolean;
}

export interface CompositeProfile {
  readonly levels: readonly CompositeLevel[];
  readonly maxVolume: number;
  readonly totalVolume: number;
  /** NaN when there are no levels. */
  readonly poc: number;
  readonly vah: number;
  readonly val: number;
}

export interface PriceVolume {
  readonly price: number;
  readonly volume: number;
}

const emptyComposite: CompositeProfile = Object.freeze({
  levels: Object.freeze([]) as readonly CompositeLevel[],
  maxVolume: 0,
  totalVolume: 0,
  poc: NaN,
  vah: NaN,
  val: NaN,
});

/** Volume summed per tick index (round(price / step)), skipping rows that are not finite or carry no volume. */
function addVolumes(into: Map<number, number>, rows: readonly PriceVolume[], step: number, sign = 1): void {
  for (const r of rows) {
    if (!Number.isFinite(r.price) || !Number.isFinite(r.volume) || !(r.volume > 0)) continue;
    const k = Math.round(r.price / step);
    into.set(k, (into.get(k) ?? 0) + sign * r.volume);
  }
}

function compositeOfTotals(
  totals: ReadonlyMap<number, number>,
  step: number,
  valueAreaPercent: number,
): CompositeProfile {
  const keys: number[] = [];
  // Subtracting a replaced session can leave a rounding crumb where a price had volume only there.
  for (const [k, v] of totals) if (v > 1e-9) keys.push(k);
  if (keys.length === 0) return emptyComposite;
  keys.sort((a, b) => a - b);
  const rows = keys.map((k) => ({
    tickIndex: asRowIndex(k),
    tpoCount: 0,
    volume: totals.get(k)!,
    price: asPrice(k * step),
  }));
  let maxVolume = 0;
  let totalVolume = 0;
  for (const r of rows) {
    maxVolume = Math.max(maxVolume, r.volume);
    totalVolume += r.volume;
  }
  const va = computeValueArea(rows, valueAreaPercent, "volume", "pair");
  return {
    levels: rows.map((r, i) => ({ price: r.price, volume: r.volume, inValueArea: i >= va.valPos && i <= va.vahPos })),
    maxVolume,
    totalVolume,
    poc: va.poc,
    vah: va.vah,
    val: va.val,
  };
}

/** The rows summed per price step (0.25 unless above 0) with a volume value area by pair expansion (70 % unless given). */
export function compositeFromVolumes(
  rows: readonly PriceVolume[],
  options: { readonly priceStep?: number; readonly valueAreaPercent?: number } = {},
): CompositeProfile {
  const step = options.priceStep !== undefined && options.priceStep > 0 ? options.priceStep : 0.25;
  const totals = new Map<number, number>();
  addVolumes(totals, rows, step);
  return compositeOfTotals(totals, step, options.valueAreaPercent ?? 0.7);
}

export interface SetCompositeInput {
  readonly sessions: readonly Session[];
  readonly sets: readonly ProfileSetWindow[];
  /** Empty: every enabled set. */
  readonly fromSetIds: readonly string[];
  /** Sessions summed when no range is given (the newest). */
  readonly days: number;
  /** Day keys (YYYY-MM-DD), either end may be open. */
  readonly range?: { readonly start?: string; readonly end?: string };
  /** Value-area share, a fraction. */
  readonly vaPercent: number;
  readonly tickMult: number;
  readonly baseCfg: ProfileConfigInput;
  readonly sessionZone?: string;
  readonly tickSize: number;
}

/** The multiplier as whole ticks per row, at least one, as the chart's own rows are. */
function wholeTicks(tickMult: number): number {
  return Math.max(1, Math.round(tickMult) || 1);
}

function chosenSessions(input: SetCompositeInput): number[] {
  const { sessions, range } = input;
  const out: number[] = [];
  if (range !== undefined && (range.start || range.end)) {
    sessions.forEach((s, i) => {
      if ((!range.start || s.key >= range.start) && (!range.end || s.key <= range.end)) out.push(i);
    });
    return out;
  }
  const n = Math.max(1, Math.floor(Number.isFinite(input.days) ? input.days : 1));
  for (let i = Math.max(0, sessions.length - n); i < sessions.length; i++) out.push(i);
  return out;
}

/** The day profiles a set composite sums: every chosen session in every chosen set's window. */
function memberProfiles(input: SetCompositeInput): Profile[] | null {
  const enabled = input.sets.filter((s) => s.enabled);
  const sets = input.fromSetIds.length > 0 ? enabled.filter((s) => input.fromSetIds.includes(s.id)) : enabled;
  if (sets.length === 0 || input.sessions.length === 0) return null;
  const picked = chosenSessions(input);
  if (picked.length === 0) return null;
  const ticks = wholeTicks(input.tickMult);
  const out: Profile[] = [];
  for (const i of picked) {
    for (const set of sets) {
      const config: ProfileConfigInput = {
        ...input.baseCfg,
        periodMinutes: set.periodMinutes,
        ticksPerLevel: ticks,
        valueAreaPercent: input.vaPercent,
        valueAreaMetric: "volume",
        valueAreaExpansion: "pair",
        initialBalancePeriods: 2,
        sessionStartMinuteUtc: set.sessionStart,
        sessionEndMinuteUtc: set.sessionEnd,
        sessionZone: input.sessionZone,
      };
      out.push(
        cachedProfile(sessionBars(input.sessions, i, set.sessionStart, set.sessionEnd, input.sessionZone), config),
      );
    }
  }
  return out;
}

/** The volume of the chosen sessions in the chosen sets, summed per row; null when nothing is chosen or nothing traded. */
export function buildSetComposite(input: SetCompositeInput): CompositeProfile | null {
  const members = memberProfiles(input);
  if (members === null) return null;
  const step = input.tickSize * wholeTicks(input.tickMult);
  const totals = new Map<number, number>();
  for (const p of members) addVolumes(totals, p.levels, step);
  const c = compositeOfTotals(totals, step, input.vaPercent);
  return c.levels.length === 0 ? null : c;
}

/**
 * `buildSetComposite` that keeps its running sums between calls: a live batch
 * changes only the newest session's profiles, so only those are taken out and
 * put back instead of summing every day again. Members are compared by identity
 * (the profile cache answers the identical profile for unchanged bars).
 */
export function createSetCompositeBuilder(): (input: SetCompositeInput) => CompositeProfile | null {
  let step = NaN;
  let totals = new Map<number, number>();
  let held = new Map<Profile, number>();
  return (input) => {
    const members = memberProfiles(input);
    if (members === null) return null;
    const nextStep = input.tickSize * wholeTicks(input.tickMult);
    const counts = new Map<Profile, number>();
    for (const p of members) counts.set(p, (counts.get(p) ?? 0) + 1);
    if (nextStep !== step) {
      step = nextStep;
      totals = new Map();
      held = new Map();
    }
    for (const [p, n] of held) {
      const want = counts.get(p) ?? 0;
      if (want < n) for (let j = want; j < n; j++) addVolumes(totals, p.levels, step, -1);
    }
    for (const [p, n] of counts) {
      const had = held.get(p) ?? 0;
      for (let j = had; j < n; j++) addVolumes(totals, p.levels, step);
    }
    held = counts;
    const c = compositeOfTotals(totals, step, input.vaPercent);
    return c.levels.length === 0 ? null : c;
  };
}

export interface CompositeViewLevel {
  readonly price: number;
  readonly volume: number;
  readonly inVA: boolean;
}

export type CompositeView<O extends object> = O & {
  readonly levels: readonly CompositeViewLevel[];
  readonly maxVolume: number;
  readonly poc: number;
  readonly vah: number;
  readonly val: number;
};

/** The drawn form of a composite: its levels with the value-area flag, and the chart's drawing options. */
export function compositeView<O extends object>(
  composite: CompositeProfile | null,
  options: O,
): CompositeView<O> | null {
  if (composite === null) return null;
  return {
    ...options,
    levels: composite.levels.map((l) => ({ price: l.price, volume: l.volume, inVA: l.inValueArea })),
    maxVolume: composite.maxVolume,
    poc: composite.poc,
    vah: composite.vah,
    val: composite.val,
  };
}
