// One volume profile summed over several sessions and profile sets (the
// cumulative profiles drawn behind the day profiles), with its value area.

import { cachedProfile, computeValueArea, forEachRowVolume, valueAreaOfColumns, type Profile } from "./profile";
import type { ProfileConfigInput } from "./profileConfig";
import { sessionBars, type Session } from "./sessions";
import type { ProfileSetWindow } from "./sessionWindows";
import { asPrice, asRowIndex } from "./profileUnits";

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

/** Volume summed per tick index (round(price / step)), skipping a row that is not finite or carries no volume. */
function addVolume(into: Map<number, number>, price: number, volume: number, step: number, sign: number): void {
  if (!Number.isFinite(price) || !Number.isFinite(volume) || !(volume > 0)) return;
  const k = Math.round(price / step);
  into.set(k, (into.get(k) ?? 0) + sign * volume);
}

function addVolumes(into: Map<number, number>, rows: readonly PriceVolume[], step: number): void {
  for (const r of rows) addVolume(into, r.price, r.volume, step, 1);
}

/** `addVolumes` over a profile's rows, read from its columns: a member's row records are never needed here. */
function addProfileVolumes(into: Map<number, number>, profile: Profile, step: number, sign: number): void {
  forEachRowVolume(profile, (price, volume) => addVolume(into, price, volume, step, sign));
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
  const from = Math.max(0, sessions.length - n);
  const last: number[] = new Array(sessions.length - from);
  for (let i = from; i < sessions.length; i++) last[i - from] = i;
  return last;
}

interface MemberPlan {
  /** Session indexes, oldest first. */
  readonly picked: readonly number[];
  readonly sets: readonly ProfileSetWindow[];
  /** Whole ticks per row. */
  readonly ticks: number;
}

/** Which sessions and sets a set composite sums; null when nothing is chosen. */
function memberPlan(input: SetCompositeInput): MemberPlan | null {
  const enabled = input.sets.filter((s) => s.enabled);
  const sets = input.fromSetIds.length > 0 ? enabled.filter((s) => input.fromSetIds.includes(s.id)) : enabled;
  if (sets.length === 0 || input.sessions.length === 0) return null;
  const picked = chosenSessions(input);
  if (picked.length === 0) return null;
  return { picked, sets, ticks: wholeTicks(input.tickMult) };
}

/** The profile settings of a set's members. */
function setConfig(input: SetCompositeInput, set: ProfileSetWindow, ticks: number): ProfileConfigInput {
  return {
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
}

/** The fields `setConfig` lays over the base settings. */
const SET_CONFIG_FIELDS: ReadonlySet<string> = new Set(
  Object.keys(setConfig({} as SetCompositeInput, {} as ProfileSetWindow, 1)),
);

/**
 * Whether `setConfig` would answer settings equal (as `sameConfig` compares) to
 * `kept`, which has `fields` keys, without making them: each live batch asks.
 */
function keptConfigHolds(
  kept: ProfileConfigInput,
  fields: number,
  input: SetCompositeInput,
  set: ProfileSetWindow,
  ticks: number,
): boolean {
  const same =
    Object.is(kept.periodMinutes, set.periodMinutes) &&
    Object.is(kept.ticksPerLevel, ticks) &&
    Object.is(kept.valueAreaPercent, input.vaPercent) &&
    kept.valueAreaMetric === "volume" &&
    kept.valueAreaExpansion === "pair" &&
    kept.initialBalancePeriods === 2 &&
    Object.is(kept.sessionStartMinuteUtc, set.sessionStart) &&
    Object.is(kept.sessionEndMinuteUtc, set.sessionEnd) &&
    Object.is(kept.sessionZone, input.sessionZone);
  if (!same) return false;
  const base = input.baseCfg as Record<string, unknown>;
  let count = SET_CONFIG_FIELDS.size;
  for (const k in base) {
    if (!Object.prototype.hasOwnProperty.call(base, k) || SET_CONFIG_FIELDS.has(k)) continue;
    if (!Object.is((kept as Record<string, unknown>)[k], base[k])) return false;
    count++;
  }
  return count === fields;
}

function memberProfile(
  input: SetCompositeInput,
  i: number,
  set: ProfileSetWindow,
  config: ProfileConfigInput,
): Profile {
  return cachedProfile(sessionBars(input.sessions, i, set.sessionStart, set.sessionEnd, input.sessionZone), config);
}

/** The volume of the chosen sessions in the chosen sets, summed per row; null when nothing is chosen or nothing traded. */
export function buildSetComposite(input: SetCompositeInput): CompositeProfile | null {
  const plan = memberPlan(input);
  if (plan === null) return null;
  const step = input.tickSize * wholeTicks(input.tickMult);
  const totals = new Map<number, number>();
  const configs = plan.sets.map((set) => setConfig(input, set, plan.ticks));
  for (const i of plan.picked) {
    plan.sets.forEach((set, j) => addProfileVolumes(totals, memberProfile(input, i, set, configs[j]), step, 1));
  }
  const c = compositeOfTotals(totals, step, input.vaPercent);
  return c.levels.length === 0 ? null : c;
}

/** Shallow equality of two profile settings (values compared by identity). */
function sameConfig(a: ProfileConfigInput, b: ProfileConfigInput): boolean {
  const ka = Object.keys(a) as (keyof ProfileConfigInput)[];
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) if (!Object.is(a[k], b[k])) return false;
  return true;
}

/** One session's profile in one set, what it was built from, and the call that last wanted it. */
interface MemberSlot {
  own: readonly unknown[];
  prev: readonly unknown[] | undefined;
  next: readonly unknown[] | undefined;
  config: ProfileConfigInput;
  profile: Profile;
  seen: number;
}

/**
 * Running volume per tick index, answered as a composite. The ascending index
 * list is kept while no new price appears, the rows handed to the value area
 * are typed arrays reused from call to call, and a level whose volume and
 * value-area flag did not change is the previous answer's object: a live batch
 * then allocates little beyond the new answer's list.
 */
class RunningTotals {
  private readonly totals = new Map<number, number>();
  private keys: number[] | null = null;
  private ticks = new Float64Array(0);
  private volumes = new Float64Array(0);
  private levels = new Map<number, CompositeLevel>();

  constructor(readonly step: number) {}

  add(profile: Profile, sign: number): void {
    const before = this.totals.size;
    addProfileVolumes(this.totals, profile, this.step, sign);
    if (this.totals.size !== before) this.keys = null;
  }

  composite(valueAreaPercent: number): CompositeProfile | null {
    if (this.keys === null) this.keys = [...this.totals.keys()].sort((a, b) => a - b);
    if (this.ticks.length < this.keys.length) {
      const size = Math.max(this.keys.length, 2 * this.ticks.length, 256);
      this.ticks = new Float64Array(size);
      this.volumes = new Float64Array(size);
    }
    const { ticks, volumes, step } = this;
    let n = 0;
    let maxVolume = 0;
    let totalVolume = 0;
    // Subtracting a replaced session can leave a rounding crumb where a price had volume only there.
    for (const k of this.keys) {
      const volume = this.totals.get(k)!;
      if (!(volume > 1e-9)) continue;
      ticks[n] = k;
      volumes[n] = volume;
      n++;
      maxVolume = Math.max(maxVolume, volume);
      totalVolume += volume;
    }
    if (n === 0) return null;
    const va = valueAreaOfColumns(ticks, volumes, n, valueAreaPercent, "pair");
    const levels: CompositeLevel[] = new Array(n);
    for (let i = 0; i < n; i++) {
      const k = ticks[i];
      const price = k * step;
      const volume = volumes[i];
      const inValueArea = i >= va.low && i <= va.high;
      const was = this.levels.get(k);
      if (was !== undefined && was.volume === volume && was.inValueArea === inValueArea && was.price === price) {
        levels[i] = was;
      } else {
        levels[i] = { price, volume, inValueArea };
        this.levels.set(k, levels[i]);
      }
    }
    return {
      levels,
      maxVolume,
      totalVolume,
      poc: ticks[va.poc] * step,
      vah: ticks[va.high] * step,
      val: ticks[va.low] * step,
    };
  }
}

/**
 * `buildSetComposite` that keeps its running sums between calls: a live batch
 * changes only the newest session's profiles, so only those are taken out and
 * put back instead of summing every day again.
 *
 * A session's profile in a set depends only on that session's bars, its
 * neighbours' bars and the set's settings; the builder remembers those per
 * session and set, so each of the hundreds of unchanged days costs an identity
 * check instead of a trip through the window and profile caches.
 */
export function createSetCompositeBuilder(): (input: SetCompositeInput) => CompositeProfile | null {
  let sums = new RunningTotals(NaN);
  let slots = new Map<string, Map<Session, MemberSlot>>();
  let configs = new Map<string, { readonly config: ProfileConfigInput; readonly fields: number }>();
  let call = 0;
  return (input) => {
    const plan = memberPlan(input);
    if (plan === null) return null;
    const step = input.tickSize * wholeTicks(input.tickMult);
    if (step !== sums.step) {
      sums = new RunningTotals(step);
      slots = new Map();
    }
    call++;
    // One settings object per set while its settings stay the same, so a slot checks it by identity.
    const nextConfigs: typeof configs = new Map();
    const keys = new Map<string, number>();
    plan.sets.forEach((set) => {
      let kept = configs.get(set.id);
      if (kept === undefined || !keptConfigHolds(kept.config, kept.fields, input, set, plan.ticks)) {
        const made = setConfig(input, set, plan.ticks);
        if (kept === undefined || !sameConfig(kept.config, made))
          kept = { config: made, fields: Object.keys(made).length };
      }
      const config = kept.config;
      nextConfigs.set(set.id, kept);
      // A set listed twice counts twice: its second listing has slots of its own.
      const base = `${set.id}\u0000${set.sessionStart}\u0000${set.sessionEnd}`;
      const repeat = keys.get(base) ?? 0;
      keys.set(base, repeat + 1);
      const key = repeat === 0 ? base : `${base}\u0000${repeat}`;
      let held = slots.get(key);
      if (held === undefined) slots.set(key, (held = new Map()));
      for (const i of plan.picked) {
        const session = input.sessions[i];
        const prev = input.sessions[i - 1]?.bars;
        const next = input.sessions[i + 1]?.bars;
        const slot = held.get(session);
        if (slot === undefined) {
          const profile = memberProfile(input, i, set, config);
          sums.add(profile, 1);
          held.set(session, { own: session.bars, prev, next, config, profile, seen: call });
          continue;
        }
        slot.seen = call;
        if (slot.own === session.bars && slot.prev === prev && slot.next === next && slot.config === config) continue;
        const profile = memberProfile(input, i, set, config);
        if (profile !== slot.profile) {
          sums.add(slot.profile, -1);
          sums.add(profile, 1);
        }
        Object.assign(slot, { own: session.bars, prev, next, config, profile });
      }
    });
    configs = nextConfigs;
    // Sessions and sets no longer summed are taken out. (forEach: no entry pair per member on this hot path.)
    slots.forEach((held, key) => {
      held.forEach((slot, session) => {
        if (slot.seen === call) return;
        sums.add(slot.profile, -1);
        held.delete(session);
      });
      if (held.size === 0) slots.delete(key);
    });
    return sums.composite(input.vaPercent);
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
