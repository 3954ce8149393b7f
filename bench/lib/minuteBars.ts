// Minute bars of whole trading days (18:00 to 17:00 exchange time, a random walk on
// a 0.25 tick) with optional minute volume-at-price rows for every tick of every
// bar, buyer and seller split: the data of the profile-engine and TPO paint
// benchmarks.

import {
  exchangeTimeZone,
  mulberry32,
  zoneOffsetMinutes,
  type Bar,
  type VapRow,
  type VapSource,
} from "../../frontend/analytics";

const MIN = 60_000;
const DAY = 86_400_000;
const BARS_PER_DAY = 1380; // 18:00 to 17:00 exchange time
const TICK = 0.25;

export interface Dataset {
  bars: Bar[];
  vap: VapSource | undefined;
  vapRows: number;
}

/** Weekday sessions of 1,380 one-minute bars each, ending on 2026-06-19, with optional volume at price. */
export function makeDataset(sessions: number, withVap: boolean): Dataset {
  const rand = mulberry32(20260619);
  const days: number[] = [];
  for (let day = Math.floor(Date.UTC(2026, 5, 19) / DAY); days.length < sessions; day--) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) days.unshift(day);
  }
  const bars: Bar[] = [];
  const byMinute = withVap ? new Map<number, VapRow[]>() : undefined;
  let vapRows = 0;
  let ticks = Math.round(5300 / TICK);
  for (const day of days) {
    // The session opens at 18:00 exchange time on the evening before.
    const evening = (day - 1) * DAY + 18 * 3_600_000;
    const open = evening - zoneOffsetMinutes(exchangeTimeZone, evening, -240) * MIN;
    for (let i = 0; i < BARS_PER_DAY; i++) {
      const time = open + i * MIN;
      const rth = i >= 930 && i < 1320;
      const step = Math.round((rand() - 0.5) * (rth ? 6 : 3));
      const o = ticks;
      const c = ticks + step;
      const hi = Math.max(o, c) + Math.floor(rand() * (rth ? 4 : 2));
      const lo = Math.min(o, c) - Math.floor(rand() * (rth ? 4 : 2));
      const volume = Math.max(1, Math.round((rth ? 1800 : 400) * (0.5 + rand())));
      bars.push({ time, open: o * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume });
      if (byMinute) {
        const rows: VapRow[] = [];
        const n = hi - lo + 1;
        for (let p = lo; p <= hi; p++) {
          const v = Math.round(volume / n);
          const bv = Math.round(v * rand());
          rows.push({ t: time, p, v, bv, av: v - bv });
        }
        vapRows += rows.length;
        byMinute.set(time, rows);
      }
      ticks = c;
    }
  }
  const vap: VapSource | undefined = byMinute ? { key: `bench-${sessions}`, at: (t) => byMinute.get(t) } : undefined;
  return { bars, vap, vapRows };
}
