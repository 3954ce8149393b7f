// The settings of a profile and the price-to-row rule every analysis shares.

import type { SessionWindowConfig } from "./sessions";
import type { VapRow } from "./types";
import { asPrice, asRowIndex, asTickIndex, round8, type Price, type RowIndex, type TickIndex } from "./profileUnits";

/** Minute volume-at-price rows behind a profile; `key` changes whenever the rows behind `at` change. */
export interface VapSource {
  readonly key: string;
  at(minuteStart: number): readonly VapRow[] | null | undefined;
}

export type ValueAreaMetric = "tpo" | "volume";

/** Settings of one profile. Every field is optional for callers; `resolveProfileConfig` lays them over the defaults. */
export interface ProfileConfig extends SessionWindowConfig {
  /** Minimum price increment of the contract. */
  readonly tickSize: number;
  /** Decimals shown for prices (labels and texts only). */
  readonly pricePrecision: number;
  /** Length of one TPO period in minutes. */
  readonly periodMinutes: number;
  /** Share of the metric the value area captures (0.7, a fraction). */
  readonly valueAreaPercent: number;
  /** "volume" selects volume; any other value means TPO counts. */
  readonly valueAreaMetric: ValueAreaMetric | string;
  /** "pair" adds two rows per step; any other value adds one. */
  readonly valueAreaExpansion: "pair" | "single" | string;
  /** Periods that form the initial balance. */
  readonly initialBalancePeriods: number;
  /** Ticks per price row; below 1 or absent counts as 1. */
  readonly ticksPerLevel: number;
  /** Period letters in order. */
  readonly tpoCharacters: string;
  /** Minute volume-at-price rows, when the source has them. */
  readonly vap?: VapSource;
}

/** What a caller may pass: any subset of the fields. */
export type ProfileConfigInput = Partial<ProfileConfig>;

/** The 48 period letters: A-X, then a-x. */
export const DEFAULT_TPO_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx";
/** The letters used when no alphabet is given at all: A-Z, then a-z. */
export const FALLBACK_TPO_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

export const defaultProfileConfig: ProfileConfig = Object.freeze({
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  valueAreaPercent: 0.7,
  valueAreaMetric: "tpo",
  valueAreaExpansion: "pair",
  initialBalancePeriods: 2,
  ticksPerLevel: 1,
  tpoCharacters: DEFAULT_TPO_CHARACTERS,
});

const resolved = new WeakSet<object>();
export const PROFILE_CONFIG_FIELDS = [
  "tickSize",
  "pricePrecision",
  "periodMinutes",
  "valueAreaPercent",
  "valueAreaMetric",
  "valueAreaExpansion",
  "initialBalancePeriods",
  "ticksPerLevel",
  "tpoCharacters",
  "sessionStartMinuteUtc",
  "sessionEndMinuteUtc",
  "sessionZone",
  "vap",
] as const;
const FIELDS = PROFILE_CONFIG_FIELDS;

/**
 * The value a field takes once the input is laid over the defaults: a field given
 * as undefined keeps the default, and so does an empty letter alphabet or a
 * period length that is not a positive number (either would letter or slot every
 * bar as not-a-number).
 */
export function effectiveConfigField<K extends (typeof FIELDS)[number]>(
  input: ProfileConfigInput | undefined,
  field: K,
): ProfileConfig[K] {
  const given = input?.[field];
  const value = (given !== undefined ? given : defaultProfileConfig[field]) as ProfileConfig[K];
  if (field === "tpoCharacters") {
    return (typeof value === "string" && value.length > 0 ? value : DEFAULT_TPO_CHARACTERS) as ProfileConfig[K];
  }
  if (field === "periodMinutes") {
    return (
      typeof value === "number" && value > 0 && value < Infinity ? value : defaultProfileConfig.periodMinutes
    ) as ProfileConfig[K];
  }
  return value;
}

// The effective fields of the settings being resolved, and the configs resolved
// last (see `resolveProfileConfig`).
const effectiveScratch: unknown[] = [];
// Each kept config with its effective fields in the order of FIELDS: comparing
// two arrays by position reads elements, where reading the frozen config by
// field name is a lookup per field (a chart resolves thousands of settings).
const recentResolved: { readonly config: ProfileConfig; readonly values: readonly unknown[] }[] = [];
const RECENT_RESOLVED = 16;
const VAP_FIELD = FIELDS.indexOf("vap");

/**
 * Lays a caller's settings over the defaults field by field (see
 * `effectiveConfigField`). Fields a profile does not read are not carried over.
 * The answer is frozen, and settings equal field by field (without volume at
 * price) answer the same object.
 */
export function resolveProfileConfig(input: ProfileConfigInput | undefined = {}): ProfileConfig {
  if (input && resolved.has(input)) return input as ProfileConfig;
  const values = effectiveScratch;
  for (let i = 0; i < FIELDS.length; i++) values[i] = effectiveConfigField(input, FIELDS[i]);
  // Settings equal field by field share one resolved config: a chart asks for
  // the same few settings for every day it holds, often in a new object each time.
  // Not with volume at price: the kept configs would hold on to its rows.
  const shared = values[VAP_FIELD] === undefined;
  for (let e = 0; shared && e < recentResolved.length; e++) {
    const kept = recentResolved[e].values;
    let same = true;
    for (let i = 0; i < FIELDS.length && same; i++) same = Object.is(kept[i], values[i]);
    if (same) return recentResolved[e].config;
  }
  const out: Record<string, unknown> = {};
  for (let i = 0; i < FIELDS.length; i++) if (values[i] !== undefined) out[FIELDS[i]] = values[i];
  const config = Object.freeze(out) as unknown as ProfileConfig;
  resolved.add(config);
  if (shared) {
    if (recentResolved.length >= RECENT_RESOLVED) recentResolved.shift();
    recentResolved.push({ config, values: values.slice() });
  }
  return config;
}

/** Ticks per row as used: a whole number of at least 1. */
export function ticksPerLevelOf(config: Pick<ProfileConfig, "ticksPerLevel"> | undefined): number {
  const k = config?.ticksPerLevel;
  return typeof k === "number" && k >= 1 && k < Infinity ? Math.round(k) : 1;
}

/** Row height of a profile: tick size x ticks per row (0.25 x 1 when absent). */
export function rowHeightOf(config: Partial<Pick<ProfileConfig, "tickSize" | "ticksPerLevel">> | undefined): number {
  const tick = config?.tickSize;
  return (typeof tick === "number" && tick > 0 ? tick : 0.25) * ticksPerLevelOf(config as ProfileConfig);
}

/** Price / tick size rounded to the nearest integer, halves up (toward +infinity). */
export function tickIndexOf(price: number, tickSize: number): TickIndex {
  // Math.round rounds halves toward +infinity, and unlike floor(x + 0.5) it does
  // not turn 0.49999999999999994 into 1.
  return asTickIndex(Math.round(price / tickSize));
}

/**
 * Tick index / k rounded half up, in integer arithmetic so that no division
 * error can move a tick across a row boundary: floor((2t + k) / 2k).
 */
export function levelIndexOfTick(tick: TickIndex | number, k: number): RowIndex {
  if (k === 1) return asRowIndex(Math.round(tick));
  return asRowIndex(Math.floor((2 * tick + k) / (2 * k)));
}

/** Level (row) index of a price with k ticks per row. */
export function levelIndexOf(price: number, tickSize: number, k: number): RowIndex {
  return levelIndexOfTick(tickIndexOf(price, tickSize), k);
}

/** Price of a level: level x tick size x k, to 8 decimals. */
export function levelPrice(level: RowIndex, tickSize: number, k: number): Price {
  return asPrice(round8(level * tickSize * k));
}

/** Row arithmetic for references drawn on a profile's rows. */
export interface RowFunctions {
  /** Tick used (the tick size when positive, else the row height). */
  readonly tick: number;
  /** Ticks per row (the row height divided by the tick, rounded, at least 1). */
  readonly ticksPerRow: number;
  rowOf(price: number): RowIndex;
  /** Lowest price of a row (its lowest tick). */
  rowBottom(row: RowIndex): Price;
  /** Highest price of a row (its highest tick). */
  rowTop(row: RowIndex): Price;
}

/** Row functions from a row height and a tick size. With 4 ticks per row, row r covers ticks 4r - 2 .. 4r + 1. */
export function rowFunctions(rowHeight: number, tickSize: number): RowFunctions {
  const tick = tickSize > 0 ? tickSize : rowHeight;
  const k = Math.max(1, Math.round(rowHeight / tick)) || 1;
  return {
    tick,
    ticksPerRow: k,
    rowOf: (price) => levelIndexOf(price, tick, k),
    rowBottom: (row) => asPrice(round8(Math.ceil(row * k - k / 2) * tick)),
    rowTop: (row) => asPrice(round8((Math.ceil(row * k + k / 2) - 1) * tick)),
  };
}
