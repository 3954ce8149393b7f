// Minute bars with volume at price for the footprint and CVD tests and pictures:
// a seeded walk on a 0.25 tick, each minute's volume spread over its ticks with a
// buy share of its own.

import { mulberry32 } from "../../analytics/sample";
import { buildProfile, type Profile } from "../../analytics/profile";
import type { ProfileConfigInput, VapSource } from "../../analytics/profileConfig";
import type { Bar, VapRow } from "../../analytics/types";

const MIN = 60_000;
const TICK = 0.25;

export interface MinuteData {
  readonly bars: Bar[];
  readonly vap: VapSource;
}

/** `minutes` one-minute bars from `startMs` with their rows; `sides` false leaves bv and av at 0. */
export function minuteData(startMs: number, minutes: number, seed = 7, basePrice = 5300, sides = true): MinuteData {
  const rand = mulberry32(seed);
  const bars: Bar[] = [];
  const rows = new Map<number, VapRow[]>();
  let t = Math.round(basePrice / TICK);
  for (let i = 0; i < minutes; i++) {
    const time = startMs + i * MIN;
    const step = Math.round((rand() - 0.5) * 4);
    const o = t;
    const c = t + step;
    const hi = Math.max(o, c) + Math.floor(rand() * 3);
    const lo = Math.min(o, c) - Math.floor(rand() * 3);
    const list: VapRow[] = [];
    let volume = 0;
    const buyShare = 0.2 + 0.6 * rand();
    for (let p = lo; p <= hi; p++) {
      const v = 20 + Math.round(rand() * 180);
      const bv = sides ? Math.round(v * Math.min(1, Math.max(0, buyShare + (rand() - 0.5) * 0.4))) : 0;
      list.push({ t: time, p, v, bv, av: sides ? v - bv : 0 });
      volume += v;
    }
    rows.set(time, list);
    bars.push({ time, open: o * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume });
    t = c;
  }
  return { bars, vap: { key: `minutes-${seed}-${startMs}-${minutes}-${sides}`, at: (m) => rows.get(m) } };
}

/** A profile of the minute data (30-minute periods, tick 0.25). */
export function minuteProfile(data: MinuteData, config: ProfileConfigInput = {}): Profile {
  return buildProfile(data.bars, { tickSize: TICK, pricePrecision: 2, vap: data.vap, ...config });
}
