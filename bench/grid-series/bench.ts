// One case of the grid-series benchmark, run in a fresh process so that "cold"
// means nothing compiled yet.
//
//   node --expose-gc bench.mjs cell          the 1m cell: candles, VWAP, EMA 9 and 21, RSI, MACD, volume
//   node --expose-gc bench.mjs tf <id>       one timeframe built from the minutes
//   node --expose-gc bench.mjs type <id>     one chart type over the 1m bars
//   node --expose-gc bench.mjs ind <name>    one indicator over the 1m bars
//
// Data: 90 weekday sessions of 1,380 minutes (18:00 to 17:00 exchange time, a
// seeded random walk on a 0.25 tick), 124,200 bars, split into trading days as a
// live feed's dataset. A live tail change is the last minute replaced, or one
// minute appended; only the last session's bar list is new, the older sessions
// are the identical objects. After the tail updates the resumed result is checked
// against a build from scratch.
//
// Prints one JSON line; run.mjs collects the lines into a table.

import {
  exchangeTimeZone,
  mulberry32,
  splitSessions,
  zoneOffsetMinutes,
  type Bar,
  type Session,
} from "../../frontend/analytics";
import { CvdFold } from "../../frontend/grid/indicators/cvd";
import { EmaFold, SmaFold } from "../../frontend/grid/indicators/movingAverages";
import { MacdFold, RsiFold, StochFold } from "../../frontend/grid/indicators/oscillators";
import { sessionRefLevels } from "../../frontend/grid/indicators/sessionLevels";
import { AtrFold, BollingerFold, KeltnerFold, SupertrendFold } from "../../frontend/grid/indicators/volatility";
import { VwapFold } from "../../frontend/grid/indicators/vwap";
import { createSeriesBuilder } from "../../frontend/grid/series/seriesBuilder";
import { createTimeframeBuilder, type TimeframeUpdate } from "../../frontend/grid/series/timeframeSeries";

const MIN = 60_000;
const DAY = 86_400_000;
const DAYS = 90;
const BARS_PER_DAY = 1380;
const TICK = 0.25;
const TAILS = 41;

function minuteBar(rand: () => number, time: number, openTicks: number): Bar {
  const c = openTicks + Math.round((rand() - 0.5) * 6);
  const hi = Math.max(openTicks, c) + Math.floor(rand() * 4);
  const lo = Math.min(openTicks, c) - Math.floor(rand() * 4);
  const volume = Math.max(1, Math.round(900 * (0.5 + rand())));
  return { time, open: openTicks * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume };
}

/** 90 weekdays of minutes ending on 2026-06-19, each session from 18:00 the evening before. */
function makeMinutes(rand: () => number): Bar[] {
  const days: number[] = [];
  for (let day = Math.floor(Date.UTC(2026, 5, 19) / DAY); days.length < DAYS; day--) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) days.unshift(day);
  }
  const bars: Bar[] = [];
  let ticks = Math.round(5300 / TICK);
  for (const day of days) {
    const evening = (day - 1) * DAY + 18 * 3_600_000;
    const open = evening - zoneOffsetMinutes(exchangeTimeZone, evening, -240) * MIN;
    for (let i = 0; i < BARS_PER_DAY; i++) {
      const bar = minuteBar(rand, open + i * MIN, ticks);
      ticks = Math.round(bar.close / TICK);
      bars.push(bar);
    }
  }
  return bars;
}

/** The next dataset after a live change: the last minute replaced, or one appended. */
function tailChange(rand: () => number, sessions: readonly Session[], append: boolean): Session[] {
  const last = sessions[sessions.length - 1];
  const bars = last.bars.slice();
  const end = bars[bars.length - 1];
  if (append) bars.push(minuteBar(rand, end.time + MIN, Math.round(end.close / TICK)));
  else bars[bars.length - 1] = minuteBar(rand, end.time, Math.round(end.open / TICK));
  return [...sessions.slice(0, -1), { ...last, bars }];
}

const now = () => process.hrtime.bigint();
const ms = (from: bigint) => Number(now() - from) / 1e6;
const gc = () => (globalThis as { gc?: () => void }).gc?.();
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const text = (v: unknown) =>
  JSON.stringify(v, (_k, x) => (x instanceof Map ? [...x] : x instanceof Float64Array ? Array.from(x) : x));

/** A piece of work over the timeframe's output that can resume after a tail change. */
interface Work {
  update(tf: TimeframeUpdate): unknown;
}

const on = (fold: { update(bars: readonly Bar[], from: number): unknown }): Work => ({
  update: (tf) => fold.update(tf.bars, tf.changedFrom),
});

const indicators: Record<string, () => Work> = {
  vwap: () => on(new VwapFold()),
  ema: () => on(new EmaFold(9)),
  sma: () => on(new SmaFold(20)),
  bollinger: () => on(new BollingerFold(20, 2)),
  keltner: () => on(new KeltnerFold(20, 10, 2)),
  supertrend: () => on(new SupertrendFold(10, 3)),
  rsi: () => on(new RsiFold(14)),
  stoch: () => on(new StochFold(14, 3, 3)),
  macd: () => on(new MacdFold(12, 26, 9)),
  atr: () => on(new AtrFold(14)),
  cvd: () => {
    const fold = new CvdFold();
    return { update: (tf) => fold.update(tf.deltas.close, tf.changedFrom) };
  },
};

/**
 * What this machine charges for memory the process touches for the first time: the
 * best of a few fills of a fresh 1 MB column (a full build writes some 12 MB of new
 * columns and lists; on some virtual machines first touches dominate it).
 */
function freshMegabyteMs(): number {
  let best = Infinity;
  for (let r = 0; r < 5; r++) {
    const t = now();
    const column = new Float64Array(131_072);
    for (let i = 0; i < column.length; i++) column[i] = i;
    best = Math.min(best, ms(t));
  }
  return best;
}

function main(): void {
  const [what, id = ""] = process.argv.slice(2);
  const freshMs = freshMegabyteMs();
  const rand = mulberry32(20260619);
  const minutes = makeMinutes(rand);
  let sessions = splitSessions(minutes, {}, 960);
  const tfId = what === "tf" ? id : "1m";

  // What the case builds from the timeframe's bars, fresh (a full build) or kept (tail updates).
  let make: () => Work[];
  if (what === "cell") {
    make = () => {
      const candles = createSeriesBuilder();
      return [
        { update: (tf) => candles.update("candles", tf.bars, tf.changedFrom) },
        indicators.vwap(),
        indicators.ema(),
        on(new EmaFold(21)),
        indicators.rsi(),
        indicators.macd(),
        // The volume pane draws the bars' own volumes: nothing to compute.
      ];
    };
  } else if (what === "type") {
    make = () => {
      const b = createSeriesBuilder();
      return [{ update: (tf) => b.update(id, tf.bars, tf.changedFrom) }];
    };
  } else if (what === "ind" && id === "levels") {
    // Session levels read the sessions, not the bars: no kept state, computed per update.
    make = () => [{ update: () => sessionRefLevels(sessions, null, ["pdh", "pdl", "pdc", "open", "ibh", "ibl"]) }];
  } else if (what === "ind") {
    make = () => [indicators[id]()];
  } else make = () => [];

  // A full build: a new timeframe builder and new series from the dataset.
  const fullBuild = () => {
    const tf = createTimeframeBuilder().update({ sessions }, tfId, null);
    const works = make();
    return { tf, works, outs: works.map((w) => w.update(tf)) };
  };

  gc();
  let t = now();
  const cold = fullBuild();
  const coldMs = ms(t);
  let warmMs = Infinity;
  let warmCpuMs = Infinity;
  for (let r = 0; r < 3; r++) {
    gc();
    const cpu = process.cpuUsage();
    t = now();
    fullBuild();
    warmMs = Math.min(warmMs, ms(t));
    const used = process.cpuUsage(cpu);
    warmCpuMs = Math.min(warmCpuMs, (used.user + used.system) / 1000);
  }

  // Tail updates on kept builders, alternating a replaced and an appended minute.
  const builder = createTimeframeBuilder();
  const first = builder.update({ sessions }, tfId, null);
  const kept = make();
  kept.forEach((w) => w.update(first));
  const replaceMs: number[] = [];
  const appendMs: number[] = [];
  let outs: unknown[] = [];
  let tf: TimeframeUpdate = cold.tf;
  for (let k = 0; k < TAILS; k++) {
    const append = k % 2 === 1;
    sessions = tailChange(rand, sessions, append);
    t = now();
    tf = builder.update({ sessions }, tfId, null);
    outs = kept.map((w) => w.update(tf));
    (append ? appendMs : replaceMs).push(ms(t));
  }

  // The kept result equals a build from scratch of the same data.
  const fresh = fullBuild();
  const same =
    text(tf.bars) === text(fresh.tf.bars) &&
    text(tf.deltas) === text(fresh.tf.deltas) &&
    outs.every((o, i) => text(o) === text(fresh.outs[i]));
  if (!same) throw new Error(`${what} ${id}: the tail update differs from a full rebuild`);

  const replace = median(replaceMs);
  const append = median(appendMs);
  process.stdout.write(
    `${JSON.stringify({
      what: what === "cell" ? "cell 1m" : `${what} ${id}`,
      minutes: minutes.length,
      bars: cold.tf.bars.length,
      coldMs,
      warmMs,
      warmCpuMs,
      replaceMs: replace,
      appendMs: append,
      tailPct: (100 * Math.max(replace, append)) / warmMs,
      same,
      freshMs,
      peakRssMb: process.resourceUsage().maxRSS / 1024,
    })}\n`,
  );
}

main();
