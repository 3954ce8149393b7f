// The built-in sample source: a deterministic synthetic history of E-mini-like
// futures, so that every chart and read works without a data service. The same
// seed always gives the same bars.

import { DAY_MS, dayKeyOfDayNumber, exchangeTimeZone, weekdayOfDayNumber, zoneOffsetMinutes } from "./exchangeTime";
import { splitSessions, type Session } from "./sessions";
import type { Bar } from "./types";

/** Mulberry32: a 32-bit state seeded with the seed as an unsigned integer; draws lie in [0, 1). */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface GeneratorSettings {
  readonly seed: number;
  /** UTC date YYYY-MM-DD. */
  readonly date: string;
  readonly basePrice: number;
  readonly tickSize: number;
  readonly minutes: number;
  readonly openMinuteUtc: number;
  readonly baseVolume: number;
  readonly volatilityTicks: number;
  readonly directionalOpen: boolean;
  readonly meanReversion: number;
}

export const generatorDefaults: GeneratorSettings = Object.freeze({
  seed: 1,
  date: "2026-06-18",
  basePrice: 7730,
  tickSize: 0.25,
  minutes: 390,
  openMinuteUtc: 810,
  baseVolume: 2200,
  volatilityTicks: 6,
  directionalOpen: true,
  meanReversion: 0.04,
});

function settingsOf(input: Partial<GeneratorSettings>, minutes?: number): GeneratorSettings {
  const out: Record<string, unknown> = { ...generatorDefaults };
  if (minutes !== undefined) out.minutes = minutes;
  for (const [k, v] of Object.entries(input)) if (v !== undefined) out[k] = v;
  return out as unknown as GeneratorSettings;
}

function utcDayStart(date: string): number {
  const [y, m, d] = date.split("-").map(Number);
  return Date.UTC(y, m - 1, d);
}

/** A centred draw: four draws summed, less 2, halved: in [-1, 1]. */
function centred(rand: () => number): number {
  return (rand() + rand() + rand() + rand() - 2) / 2;
}

/** The bars of one UTC day with a regular-session activity pattern (1440 minutes unless set). */
export function generateFullDay(input: Partial<GeneratorSettings> = {}): Bar[] {
  const bars: Bar[] = [];
  walkFullDay(input, bars);
  return bars;
}

/**
 * The day's random walk: its bars into `out` when given, and its last close. The
 * walk draws the same numbers with or without `out`, so a day's close is known
 * without making its bars.
 */
function walkFullDay(input: Partial<GeneratorSettings>, out: Bar[] | null): number {
  const s = settingsOf(input, 1440);
  const tick = s.tickSize;
  const round = (x: number) => Math.round(x / tick) * tick;
  const rand = mulberry32(s.seed);
  const dayStart = utcDayStart(s.date);
  const offset = zoneOffsetMinutes(exchangeTimeZone, dayStart, -240);
  const open = 570 - offset;
  const close = 960 - offset;
  const activity = (x: number): number => {
    if (x < 360) return 0.35;
    if (x < open) return 0.6;
    if (x < close) {
      const q = (x - open) / (close - open);
      return 1 + 0.6 * (4 * (q - 0.5) ** 2);
    }
    return 0.4;
  };

  let p = s.basePrice;
  let m = s.basePrice;
  const bias = (rand() - 0.5) * 0.9;
  for (let x = 0; x < s.minutes; x++) {
    const a = activity(x);
    const v = s.volatilityTicks * (0.4 + 0.6 * a);
    const drift = x >= open && x < open + 60 ? bias * v * 0.5 * tick : (m - p) * 0.03;
    const noise = centred(rand) * v * tick;
    const c = round(p + drift + noise);
    const o = p;
    const wickDraw = centred(rand);
    const volumeDraw = rand();
    if (out !== null) {
      const wick = Math.abs(wickDraw) * v * 0.6 * tick;
      const high = round(Math.max(o, c) + wick);
      const low = round(Math.min(o, c) - wick);
      const volume = Math.max(1, Math.round(s.baseVolume * a * (0.6 + 0.8 * volumeDraw)));
      out.push({ time: dayStart + x * 60_000, open: o, high, low, close: c, volume });
    }
    p = c;
    m = m + (p - m) * 0.02;
  }
  return p;
}

/** One session of `minutes` bars from `openMinuteUtc`, busiest at its open and close. */
export function generateSession(input: Partial<GeneratorSettings> = {}): Bar[] {
  const s = settingsOf(input);
  const tick = s.tickSize;
  const round = (x: number) => Math.round(x / tick) * tick;
  const rand = mulberry32(s.seed);
  const start = utcDayStart(s.date) + s.openMinuteUtc * 60_000;
  let p = s.basePrice;
  let m = s.basePrice;
  const bias = (rand() - 0.5) * 0.9;
  const vol = s.volatilityTicks;
  const bars: Bar[] = [];
  for (let h = 0; h < s.minutes; h++) {
    const f = h / s.minutes;
    const drift = s.directionalOpen && h < 60 ? bias * vol * 0.5 * tick : (m - p) * s.meanReversion;
    const noise = centred(rand) * vol * tick;
    const c = round(p + drift + noise);
    const o = p;
    const wick = Math.abs(centred(rand)) * vol * 0.6 * tick;
    const high = round(Math.max(o, c) + wick);
    const low = round(Math.min(o, c) - wick);
    const volume = Math.max(1, Math.round(s.baseVolume * (1 + 1.6 * 4 * (f - 0.5) ** 2) * (0.6 + 0.8 * rand())));
    bars.push({ time: start + h * 60_000, open: o, high, low, close: c, volume });
    p = c;
    m = m + (p - m) * 0.02;
  }
  return bars;
}

/** The 420 bars of an overnight series (quieter, no directional open). */
export function generateOvernight(input: Partial<GeneratorSettings> = {}): Bar[] {
  const s = settingsOf(input);
  return generateSession({
    ...s,
    seed: (s.seed ^ 2654435769) >>> 0,
    minutes: 420,
    openMinuteUtc: 0,
    baseVolume: Math.round(0.42 * s.baseVolume),
    volatilityTicks: Math.max(2, 0.9 * s.volatilityTicks),
    directionalOpen: false,
    meanReversion: 0.012,
  });
}

export interface GenerateDaysOptions extends Partial<GeneratorSettings> {
  /** Weekdays to generate (default 5). */
  readonly days?: number;
  /** First calendar day, YYYY-MM-DD (default 2026-06-15). */
  readonly startDate?: string;
}

/** Full-day bars of consecutive weekdays, each day starting near the last one's close. */
export function generateDays(options: GenerateDaysOptions = {}): Bar[] {
  const bars: Bar[] = [];
  for (const day of plannedDays(options)) for (const bar of generateFullDay(day)) bars.push(bar);
  return bars;
}

/**
 * The settings of each weekday `generateDays` makes, in order. Each day opens
 * near the last one's close, so every day's walk runs here once (without making
 * its bars) to find the next day's base price.
 */
function plannedDays(options: GenerateDaysOptions): Partial<GeneratorSettings>[] {
  const { days, startDate, ...rest } = options;
  const n = days ?? 5;
  const seed = rest.seed ?? 1;
  const tick = rest.tickSize ?? 0.25;
  let base = rest.basePrice ?? 7730;
  let day = Math.floor(utcDayStart(startDate ?? "2026-06-15") / DAY_MS);
  const planned: Partial<GeneratorSettings>[] = [];
  for (let made = 0, stepped = 0; made < n && stepped < n + 21; stepped++, day++) {
    const wd = weekdayOfDayNumber(day);
    if (wd === 0 || wd === 6) continue;
    const settings = {
      ...rest,
      seed: seed * 100 + made,
      date: dayKeyOfDayNumber(day),
      basePrice: base,
      tickSize: tick,
    };
    planned.push(settings);
    const minutes = settingsOf(settings, 1440).minutes;
    const rand = mulberry32(seed * 7 + made + 1);
    const lastClose = minutes > 0 ? walkFullDay(settings, null) : base;
    base = lastClose + Math.round((rand() - 0.5) * 8) * tick;
    made++;
  }
  return planned;
}

/** Weekdays of the sample history. */
const SAMPLE_DAYS = 26;

/**
 * The sample history in two parts: its newest `recentDays` sessions at once (and
 * how many sessions the whole history holds), and the whole history on request, which makes only the older days and hands back
 * the recent sessions themselves (the same objects, so nothing built from them
 * is built again). A chart shows the recent days before the rest exists.
 */
export function sampleHistory(
  seed: number,
  nowMs: number,
  recentDays: number,
): { readonly recent: readonly Session[]; readonly count: number; all(): readonly Session[] } {
  let lastDay = Math.floor(nowMs / DAY_MS);
  while (weekdayOfDayNumber(lastDay) === 0 || weekdayOfDayNumber(lastDay) === 6) lastDay--;
  let firstDay = lastDay;
  for (let counted = 0; counted < SAMPLE_DAYS - 1;) {
    firstDay--;
    const wd = weekdayOfDayNumber(firstDay);
    if (wd !== 0 && wd !== 6) counted++;
  }
  const planned = plannedDays({ days: SAMPLE_DAYS, startDate: dayKeyOfDayNumber(firstDay), seed, basePrice: 5300 });
  const cut = Math.max(0, planned.length - Math.max(0, Math.floor(recentDays)));
  // One session per UTC date (a split without a boundary minute): a day's bars are its session.
  const sessionsOf = (from: number, to: number): Session[] => {
    const bars: Bar[] = [];
    for (let d = from; d < to; d++) walkFullDay(planned[d], bars);
    return splitSessions(bars).map((session, i) => withOvernight(session, seed, from + i));
  };
  const recent = sessionsOf(cut, planned.length);
  let all: readonly Session[] | null = cut === 0 ? recent : null;
  return {
    recent,
    count: planned.length,
    all: () => (all ??= [...sessionsOf(0, cut), ...recent]),
  };
}

/** A sample session with its overnight series (`h` its place in the history). */
function withOvernight(session: Session, seed: number, h: number): Session {
  let high = -Infinity;
  let low = Infinity;
  for (const bar of session.bars) {
    if (bar.high > high) high = bar.high;
    if (bar.low < low) low = bar.low;
  }
  const mid = session.bars.length > 0 ? (high + low) / 2 : 5300;
  return { ...session, overnight: generateOvernight({ seed: seed * 100 + h, basePrice: mid, tickSize: 0.25 }) };
}

/**
 * The sample history: 26 weekdays ending with today's UTC date (or the Friday
 * before a weekend), one session per UTC date, each with an overnight series.
 */
export function sampleSessions(seed: number, nowMs: number): Session[] {
  return [...sampleHistory(seed, nowMs, SAMPLE_DAYS).all()];
}
