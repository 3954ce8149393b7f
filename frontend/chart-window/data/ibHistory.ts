// The chart's local history of IB minute bars and what the Data rail does with it:
// the pending minutes written every 2 s with the day summaries and the coverage
// line kept in step, the contracts before the current one spliced in as
// continuous history for the index roots, the backfill (gaps first, then a walk
// back along the roll schedule at IB's pace), and clearing stored history by age.
//
// A plain module: the clock, the pause, the core, the cache, the toast and the
// chart's values of the moment are passed in. `useIbHistory` wraps it for the
// chart window; the IB live hook shares its cache references.

import { tradingDayKey } from "../../analytics/exchangeTime";
import type { Bar } from "../../analytics/types";
import type { InvokeFn } from "../../core/core";
import {
  isNoDataAnswer,
  gapRepairTargets,
  ibBackfillPaceMs,
  connectingWaitMs,
  newDaysInSegment,
  runFillWalk,
  walkScheduleSpan,
  walkSegmentsOf,
  type WalkState,
} from "../../feeds/backfill";
import { storedHistorySummary, type StoredRoot } from "../../feeds/storedHistory";
import {
  rollSchedule,
  stitchRolledBars,
  storeKeyOf,
  tradingDayStartMs,
  type IbContract,
  type RollSchedule,
} from "../../market/contracts";
import { daySummariesOf, ibMinuteTf, tickStoreTf, type DaySummary, type HistoryCache } from "../../store/historyCache";
import {
  addNewBars,
  barDays,
  clearBlockedReason,
  clearChoices,
  daySummariesFor,
  historyCoverage,
  retentionCutoff,
  unchangedDays,
  type ClearChoiceId,
  type ClearScope,
  type StoredDay,
} from "../../store/retention";
import type { ToastFn } from "../../shell/ui/toast";
import type { CacheHealthInfo, ContinuousDepth, FeedHealth, Ref } from "../ib-live";

export const ibCacheFlushMs = 2_000;
/** How far back the continuous splice looks for earlier contracts. */
export const continuousLookbackDays = 750;
export const defaultBackfillDays = 90;
export const maxBackfillDays = 730;
/** The read-back before an answer's first bar that keeps split days' summaries exact. */
const readBackMs = 36 * 3_600_000;
const DAY_MS = 86_400_000;

export const backfillUnavailableText = "Local history is unavailable, so a backfill cannot run.";
export const clearUnavailableText = "Local history is unavailable on this machine, so there is nothing to clear.";

/** A contract roll of the continuous history: the first day of the `to` contract's reign. */
export interface RollPoint {
  readonly day: string;
  readonly from: string;
  readonly to: string;
}

export interface ContinuousRows {
  readonly reignFromDay: string;
  readonly rows: readonly { readonly day: string; readonly barCount: number }[];
}

export interface ClearConfirm {
  readonly scope: ClearScope;
  readonly preset: ClearChoiceId;
  readonly days: number;
  readonly contracts: number;
  readonly root?: string;
}

/** The local-history line's figures: unavailable, or days, gaps and whether it counts the continuous rows. */
export type LocalHistory = "unavailable" | { days: number; gaps: number; continuous: boolean } | null;

export interface IbHistoryView {
  readonly cacheHealth: CacheHealthInfo;
  /** Minutes whose write failed, waiting for the next flush. */
  readonly unsavedBars: number;
  readonly rollPoints: readonly RollPoint[];
  readonly continuousRows: ContinuousRows | null;
  /** What the rail's history line shows. */
  readonly localHistory: LocalHistory;
  readonly backfill: { readonly running: boolean; readonly text: string } | null;
  /** The rail's backfill days field, as typed. */
  readonly backfillDays: string;
  readonly clearPresets: Readonly<Record<ClearScope, ClearChoiceId>>;
  /** The tick clear's ticker ("" for all). */
  readonly tickRoot: string;
  readonly clearConfirm: ClearConfirm | null;
  readonly clearBusy: boolean;
  /** The scope whose blocked reason was asked for by pressing its Clear. */
  readonly clearReasonScope: ClearScope | null;
  /** Stored tick days per root: undefined while first read, null without a cache. */
  readonly storedTicks: readonly StoredRoot[] | null | undefined;
  /** Whether the history cache opened: null before the first try. */
  readonly cacheOpen: boolean | null;
}

/** The IB live hook's side the backfill and the splice use. */
export interface IbFeedSide {
  readonly ibBarsRef: Ref<Map<number, Bar>>;
  readonly ibRebuildRef: Ref<(changed?: readonly Bar[]) => number>;
  readonly feedHealthRef: Ref<FeedHealth>;
}

/** The chart's cache bookkeeping, shared with the IB live hook. */
export interface IbCacheRefs {
  readonly cacheStoreRef: Ref<HistoryCache | null>;
  readonly cacheContractRef: Ref<IbContract | null>;
  readonly cachePendingRef: Ref<Map<number, Bar>>;
  readonly cacheSummariesRef: Ref<Map<string, StoredDay>>;
  readonly continuousDepthRef: Ref<ContinuousDepth | null>;
}

export interface IbHistoryDeps {
  now(): number;
  sleep(ms: number): Promise<void>;
  isDesktop(): boolean;
  invoke: InvokeFn;
  openHistoryCache(): Promise<HistoryCache | null>;
}

/** The chart's values of the moment. */
export interface IbHistoryProps {
  continuousRoots: readonly string[];
  setContinuousRoots(roots: string[]): void;
  toast: ToastFn;
  /** The IB live hook, once the chart has one. */
  ib: IbFeedSide | null;
  /** "Rithmic" or "Databento" while the chart shows a tick feed, else null. */
  tickFeed: string | null;
  tickFillRunning: boolean;
}

const plural = (n: number, word: string, many = `${word}s`) => `${n} ${n === 1 ? word : many}`;

/** Backfill days from the field: its number, 90 when empty or 0, held within 1..730. */
export function backfillDaysOf(field: string): number {
  const n = Math.floor(Number(String(field ?? "").trim()));
  const days = Number.isFinite(n) && n !== 0 ? n : defaultBackfillDays;
  return Math.min(maxBackfillDays, Math.max(1, days));
}

function presetLabel(id: ClearChoiceId): string {
  return clearChoices.find((c) => c.id === id)?.label ?? id;
}

/** The confirmation's question. */
export function clearConfirmText(c: ClearConfirm): string {
  const age = c.preset === "all" ? "every day before today" : `older than ${presetLabel(c.preset)}`;
  const across = `across ${plural(c.contracts, "contract")}`;
  const days = (word: string) => `${c.days} ${word}${c.days === 1 ? "" : "s"}`;
  if (c.scope === "bars") return `Delete ${days("cached day")} ${across}, ${age}? This cannot be undone.`;
  if (c.scope === "daily") {
    return `Delete ${c.days} stored ${c.days === 1 ? "day" : "days"} of daily history ${across}, ${age}? This cannot be undone.`;
  }
  const root = c.root !== undefined ? `${c.root} ` : "";
  return `Delete ${c.days} stored ${root}tick ${c.days === 1 ? "day" : "days"} ${across}, ${age}? This cannot be undone.`;
}

/** "Local history: 12 days cached · no gaps", or null while nothing is known. */
export function localHistoryLine(h: LocalHistory, unsaved: number): string | null {
  if (h === null) return null;
  if (h === "unavailable") return "Local history: unavailable (live only this session).";
  let line = `Local history: ${plural(h.days, "day")} cached`;
  if (h.continuous) line += " (continuous, all contracts)";
  line += ` · ${h.gaps === 0 ? "no gaps" : plural(h.gaps, "gap")}`;
  if (unsaved > 0) line += ` · ${plural(unsaved, "bar")} unsaved, retrying`;
  return line;
}

/**
 * The roll marks of the loaded sessions: per roll point the first session on or
 * after its day that has bars, when some session lies before that day.
 */
export function rollMarksOf(
  points: readonly RollPoint[],
  sessions: readonly { readonly key: string; readonly bars: readonly unknown[] }[],
  label: (month: string) => string,
): { date: string; label: string; key: string }[] {
  const out: { date: string; label: string; key: string }[] = [];
  for (const p of points) {
    const at = sessions.find((s) => s.key >= p.day && s.bars.length > 0);
    if (at === undefined || !sessions.some((s) => s.key < p.day)) continue;
    out.push({ key: at.key, date: shortDate(at.key), label: `${label(p.from)} → ${label(p.to)}` });
  }
  return out;
}

function shortDate(key: string): string {
  const [y, m, d] = key.split("-");
  return `${Number(m)}/${Number(d)}/${y.slice(-2)}`;
}

/** The note of the read panel for n roll marks, or null without marks. */
export function spliceNoteOf(n: number): string | null {
  if (n < 1) return null;
  return `Sessions spliced across ${n} roll ${n === 1 ? "boundary" : "boundaries"} (continuous history). Roll gaps count as normal gaps.`;
}

const initialView: IbHistoryView = Object.freeze({
  cacheHealth: null,
  unsavedBars: 0,
  rollPoints: Object.freeze([]) as readonly RollPoint[],
  continuousRows: null,
  localHistory: null,
  backfill: null,
  backfillDays: String(defaultBackfillDays),
  clearPresets: Object.freeze({ bars: "1y", daily: "1y", tick: "1y" }) as Readonly<Record<ClearScope, ClearChoiceId>>,
  tickRoot: "",
  clearConfirm: null,
  clearBusy: false,
  clearReasonScope: null,
  storedTicks: undefined,
  cacheOpen: null,
});

function errorMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function cleanBars(list: unknown): Bar[] {
  if (!Array.isArray(list)) return [];
  return list.filter(
    (b): b is Bar =>
      typeof b === "object" &&
      b !== null &&
      [b.time, b.open, b.high, b.low, b.close].every((x) => typeof x === "number" && Number.isFinite(x)),
  );
}

export function createIbHistory(deps: IbHistoryDeps, props: () => IbHistoryProps) {
  let view = initialView;
  const listeners = new Set<() => void>();
  const refs: IbCacheRefs = {
    cacheStoreRef: { current: null },
    cacheContractRef: { current: null },
    cachePendingRef: { current: new Map() },
    cacheSummariesRef: { current: new Map() },
    continuousDepthRef: { current: null },
  };
  let stopRequested = false;
  let depthSeq = 0;
  let ticksSeq = 0;
  let pendingBootDays: number | null = null;
  let disposed = false;

  function summaryList(): { day: string; barCount: number }[] {
    return [...refs.cacheSummariesRef.current].map(([day, s]) => ({ day, barCount: s.barCount }));
  }

  /** The rail's figures: the continuous rows joined to the current reign while the splice is on. */
  function localHistoryOf(v: IbHistoryView): LocalHistory {
    const h = v.cacheHealth;
    if (h === null || h === "unavailable" || v.continuousRows === null) {
      return h === null || h === "unavailable" ? h : { ...h, continuous: false };
    }
    const from = v.continuousRows.reignFromDay;
    const own = summaryList().filter((s) => s.day >= from && s.barCount > 0);
    const c = historyCoverage([...v.continuousRows.rows, ...own], tradingDayKey(deps.now()));
    return { days: c.days, gaps: c.gaps.length, continuous: true };
  }

  function sameLocal(a: LocalHistory, b: LocalHistory): boolean {
    if (a === b) return true;
    if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
    return a.days === b.days && a.gaps === b.gaps && a.continuous === b.continuous;
  }

  /** Applies the change; the history line is worked out again every time (the summaries are no view field). */
  function patch(p: Partial<IbHistoryView>): void {
    const next: IbHistoryView = { ...view, ...p };
    const local = localHistoryOf(next);
    const final: IbHistoryView = {
      ...next,
      localHistory: sameLocal(local, view.localHistory) ? view.localHistory : local,
    };
    if ((Object.keys(final) as (keyof IbHistoryView)[]).every((k) => final[k] === view[k])) return;
    view = Object.freeze(final);
    for (const l of [...listeners]) l();
  }

  function setCacheHealthInfo(info: CacheHealthInfo): void {
    const h = view.cacheHealth;
    const same =
      info !== null &&
      info !== "unavailable" &&
      h !== null &&
      h !== "unavailable" &&
      h.days === info.days &&
      h.gaps === info.gaps;
    patch(same ? {} : { cacheHealth: info });
  }

  function ownCoverage(): { days: number; gaps: number } {
    const c = historyCoverage(summaryList(), tradingDayKey(deps.now()));
    return { days: c.days, gaps: c.gaps.length };
  }

  // -------------------------------------------------------------------------
  // The minute cache

  async function flushIbCache(): Promise<void> {
    const cache = refs.cacheStoreRef.current;
    const contract = refs.cacheContractRef.current;
    const taken = refs.cachePendingRef.current;
    if (cache === null || contract === null || taken.size === 0) return;
    const key = storeKeyOf(contract.symbol, contract.contractMonth);
    refs.cachePendingRef.current = new Map();
    const bars = [...taken.values()];
    try {
      await cache.upsertBars(key, ibMinuteTf, bars);
    } catch {
      // Back they go, except where a newer form of the minute arrived meanwhile.
      const pending = refs.cachePendingRef.current;
      for (const [t, b] of taken) if (!pending.has(t)) pending.set(t, b);
      patch({ unsavedBars: pending.size });
      return;
    }
    patch({ unsavedBars: 0 });
    try {
      const today = tradingDayKey(deps.now());
      const source = props().ib?.ibBarsRef.current ?? taken;
      const fresh = daySummariesFor(source, key, ibMinuteTf, barDays(bars));
      const settled = new Set(unchangedDays(refs.cacheSummariesRef.current, fresh, today));
      await cache.upsertDaySummaries(fresh.map((s) => (settled.has(s.day) ? { ...s, complete: true } : s)));
      for (const s of fresh) refs.cacheSummariesRef.current.set(s.day, { barCount: s.barCount, lastT: s.lastT });
      const h = view.cacheHealth;
      if (h !== null && h !== "unavailable") setCacheHealthInfo(ownCoverage());
    } catch {
      // the bars are stored; the summaries catch up at the next flush
    }
  }

  // -------------------------------------------------------------------------
  // Continuous history

  function clearDepth(): void {
    refs.continuousDepthRef.current = null;
    patch({ rollPoints: initialView.rollPoints, continuousRows: null });
  }

  async function loadContinuousDepth(roots: readonly string[] = props().continuousRoots): Promise<void> {
    const seq = ++depthSeq;
    refs.continuousDepthRef.current = null;
    const contract = refs.cacheContractRef.current;
    const cache = refs.cacheStoreRef.current;
    if (contract === null || cache === null || !deps.isDesktop() || !roots.includes(contract.symbol)) {
      clearDepth();
      return;
    }
    try {
      const root = contract.symbol;
      const now = deps.now();
      const schedule = rollSchedule(root, tradingDayKey(now - continuousLookbackDays * DAY_MS), tradingDayKey(now));
      const current = schedule.segments.find((s) => s.contract === contract.contractMonth);
      if (current === undefined) {
        clearDepth();
        return;
      }
      const earlier = schedule.segments.filter((s) => s.toDay < current.fromDay);
      const reignStartMs = tradingDayStartMs(current.fromDay);
      const byContract = new Map<string, Bar[]>();
      const rows: { day: string; barCount: number }[] = [];
      for (const seg of earlier) {
        const key = storeKeyOf(root, seg.contract);
        const bars = await cache.getBars(key, ibMinuteTf, tradingDayStartMs(seg.fromDay), reignStartMs).catch(() => []);
        if (bars.length > 0) byContract.set(seg.contract, bars);
        const sums = await cache.getDaySummaries(key, ibMinuteTf).catch(() => [] as DaySummary[]);
        for (const s of sums) {
          if (s.barCount > 0 && seg.fromDay <= s.day && s.day <= seg.toDay)
            rows.push({ day: s.day, barCount: s.barCount });
        }
      }
      if (seq !== depthSeq) return;
      const stitched = stitchRolledBars({ ...schedule, segments: earlier } as RollSchedule, byContract);
      refs.continuousDepthRef.current = {
        key: storeKeyOf(root, contract.contractMonth),
        reignStartMs,
        bars: stitched.bars,
      };
      const points: RollPoint[] = [...stitched.boundaries];
      const last = earlier[earlier.length - 1];
      if (last !== undefined) points.push({ day: current.fromDay, from: last.contract, to: current.contract });
      patch({ rollPoints: points, continuousRows: { reignFromDay: current.fromDay, rows } });
    } catch {
      if (seq === depthSeq) clearDepth();
    }
  }

  async function setContinuousRoot(root: string, on: boolean): Promise<void> {
    const roots = props().continuousRoots;
    const next = on ? (roots.includes(root) ? [...roots] : [...roots, root]) : roots.filter((r) => r !== root);
    props().setContinuousRoots(next);
    await loadContinuousDepth(next);
    const ib = props().ib;
    if (ib !== null && ib.ibBarsRef.current.size > 0) ib.ibRebuildRef.current();
  }

  // -------------------------------------------------------------------------
  // Backfill

  function setBackfill(running: boolean, text: string): void {
    patch({ backfill: { running, text } });
  }

  function localeDate(ms: number): string {
    return new Date(ms).toLocaleDateString();
  }

  async function runIbBackfill(days: number): Promise<void> {
    if (view.backfill?.running) return;
    const cache = refs.cacheStoreRef.current;
    const contract = refs.cacheContractRef.current;
    if (cache === null || contract === null || !deps.isDesktop()) {
      setBackfill(false, backfillUnavailableText);
      return;
    }
    stopRequested = false;
    let newBars = 0;
    setBackfill(true, "Backfill starting...");
    const { symbol, exchange } = contract;
    const ownKey = storeKeyOf(symbol, contract.contractMonth);
    const stopped = () => stopRequested || disposed;
    const connecting = () => props().ib?.feedHealthRef.current === "connecting";
    const request = async (month: string, endMs: number): Promise<Bar[]> => {
      try {
        return cleanBars(
          await deps.invoke("ib_bars_range", {
            symbol,
            exchange,
            contractMonth: month,
            days: 1,
            endMs: Math.floor(endMs),
          }),
        );
      } catch (e) {
        if (isNoDataAnswer(e)) return [];
        throw e;
      }
    };
    /** Stores an answer under its contract and rebuilds the summaries of the days it touched. */
    const absorb = async (key: string, bars: readonly Bar[]): Promise<DaySummary[]> => {
      await cache.upsertBars(key, ibMinuteTf, bars);
      if (key === ownKey) {
        const ib = props().ib;
        if (ib !== null) newBars += addNewBars(ib.ibBarsRef.current, bars);
      }
      let first = Infinity;
      let last = -Infinity;
      for (const b of bars) {
        if (b.time < first) first = b.time;
        if (b.time > last) last = b.time;
      }
      const touched = barDays(bars);
      const stored = await cache.getBars(key, ibMinuteTf, first - readBackMs, last);
      const sums = daySummariesOf(key, ibMinuteTf, stored).filter((s) => touched.has(s.day));
      await cache.upsertDaySummaries(sums);
      if (key === ownKey) {
        for (const s of sums) refs.cacheSummariesRef.current.set(s.day, { barCount: s.barCount, lastT: s.lastT });
        setCacheHealthInfo(ownCoverage());
      }
      return sums;
    };

    let repaired = 0;
    try {
      const now = deps.now();
      const span = walkScheduleSpan(days, now);
      let schedule: RollSchedule | null;
      try {
        schedule = rollSchedule(symbol, span.fromDay, span.toDay);
      } catch {
        schedule = null;
      }
      const contracts = schedule === null ? [contract.contractMonth] : schedule.segments.map((s) => s.contract);
      const storedDays = new Map<string, DaySummary[]>();
      for (const c of contracts) {
        storedDays.set(c, await cache.getDaySummaries(storeKeyOf(symbol, c), ibMinuteTf).catch(() => []));
      }
      const segments = walkSegmentsOf(schedule, contract.contractMonth, now, (c) => storedDays.get(c) ?? []);
      const daySets = new Map(
        contracts.map((c) => [c, new Set((storedDays.get(c) ?? []).filter((d) => d.barCount > 0).map((d) => d.day))]),
      );

      // Holes inside the chart's own history first, newest first.
      const gaps = gapRepairTargets(historyCoverage(summaryList(), tradingDayKey(now)).gaps);
      for (const gap of gaps) {
        if (stopped()) break;
        if (connecting()) {
          await deps.sleep(connectingWaitMs);
          if (stopped()) break;
        }
        setBackfill(true, `Repairing gaps: ${repaired} of ${gaps.length} filled · ${gap.day}`);
        const bars = await request(contract.contractMonth, gap.endMs);
        if (bars.length > 0) {
          await absorb(ownKey, bars);
          if ((refs.cacheSummariesRef.current.get(gap.day)?.barCount ?? 0) > 0) repaired += 1;
        }
        if (!stopped()) await deps.sleep(ibBackfillPaceMs);
      }

      const result = await runFillWalk({
        segments,
        targetDays: days,
        now: deps.now,
        request: (segment, endMs) => request(segment.contract, endMs),
        absorb: async (segment, bars) => {
          const set = daySets.get(segment.contract) ?? new Set<string>();
          const fresh = newDaysInSegment(bars, set, segment);
          await absorb(storeKeyOf(symbol, segment.contract), bars);
          for (const b of bars) set.add(tradingDayKey(b.time));
          daySets.set(segment.contract, set);
          return fresh;
        },
        sleep: deps.sleep,
        shouldStop: stopped,
        isConnecting: connecting,
        onStep: (state, segment) => {
          const at = segments[state.segIndex] ?? segment;
          setBackfill(
            true,
            `Backfill: ${state.daysAdded} of ${days} days · walking ${localeDate(state.cursorMs)} (${symbol} ${at.contract})`,
          );
        },
      });
      if (result.error !== undefined) throw new Error(result.error);
      const state: WalkState = result.state;
      const place = `${localeDate(state.cursorMs)} (${symbol} ${segments[state.segIndex]?.contract ?? contract.contractMonth})`;
      const added = state.daysAdded;
      let text: string;
      if (result.stopped) text = `Backfill stopped (${added} days added).`;
      else if (state.done === "target") text = `Backfill complete: ${added} days added.`;
      else if (state.done === "exhausted") {
        text = `Backfill stopped: IB served no data for ${state.consecutiveEmpty} straight windows near ${place}. That is usually the edge of IB's history; if the connection was flaky, run Backfill again and it resumes from the cache. (${added} days added.)`;
      } else text = `Backfill covered the whole planned window: ${added} days added.`;
      if (repaired > 0) text += ` Repaired ${plural(repaired, "gap")} inside your history.`;
      setBackfill(false, text);
    } catch (e) {
      setBackfill(false, `Backfill error: ${errorMessage(e)}`);
    }
    try {
      await loadContinuousDepth();
    } catch {
      // the chart keeps what it shows
    }
    const ib = props().ib;
    if (ib !== null && (refs.continuousDepthRef.current !== null || newBars > 0) && ib.ibBarsRef.current.size > 0) {
      ib.ibRebuildRef.current();
    }
  }

  function stopBackfill(): void {
    stopRequested = true;
  }

  /** A new window's boot asked for days: they run once the IB feed is live and the cache known. */
  function setPendingBootBackfill(days: number | null): void {
    pendingBootDays = days !== null && Number.isFinite(days) && days > 0 ? Math.floor(days) : null;
    bootTrigger();
  }

  function bootTrigger(): void {
    const p = props();
    const h = view.cacheHealth;
    if (pendingBootDays === null || p.ib?.feedHealthRef.current !== "live") return;
    if (h === null || h === "unavailable" || p.tickFeed !== null || view.backfill?.running) return;
    const days = pendingBootDays;
    pendingBootDays = null;
    patch({ backfillDays: String(days) });
    void runIbBackfill(days);
  }

  // -------------------------------------------------------------------------
  // Clearing

  async function openCache(): Promise<HistoryCache | null> {
    let cache = refs.cacheStoreRef.current;
    if (cache === null) {
      try {
        cache = await deps.openHistoryCache();
      } catch {
        cache = null;
      }
    }
    if (!disposed) patch({ cacheOpen: cache !== null });
    return cache;
  }

  function blockReason(scope: ClearScope): string | null {
    const p = props();
    return clearBlockedReason(scope, {
      purgeBusy: view.clearBusy,
      otherConfirmOpen: view.clearConfirm !== null && view.clearConfirm.scope !== scope,
      backfillRunning: view.backfill?.running === true,
      tickFillRunning: p.tickFillRunning,
      tickFeed: p.tickFeed,
    });
  }

  /** The tick clear's ticker: the chosen one while it is stored, else all. */
  function tickRootShown(): string {
    const list = view.storedTicks;
    return Array.isArray(list) && list.some((r) => r.root === view.tickRoot) ? view.tickRoot : "";
  }

  async function clearOlderHistory(scope: ClearScope): Promise<void> {
    const p = props();
    const cache = await openCache();
    if (cache === null) {
      p.toast(clearUnavailableText, "error");
      return;
    }
    if (blockReason(scope) !== null) {
      patch({ clearReasonScope: scope });
      return;
    }
    const preset = view.clearPresets[scope];
    const root = scope === "tick" && tickRootShown() !== "" ? tickRootShown() : undefined;
    let preview: { days: number; contracts: number };
    try {
      const { keepFromDay } = retentionCutoff(deps.now(), preset);
      preview = await cache.purgePreview(keepFromDay, scope, root);
    } catch (e) {
      p.toast(`Could not read the cache: ${errorMessage(e)}`, "error");
      return;
    }
    if (preview.days === 0) {
      const text =
        scope === "bars"
          ? "Nothing older than that is cached."
          : root !== undefined
            ? `Nothing older than that is stored for ${root}.`
            : "Nothing older than that is stored.";
      p.toast(text, "success");
      return;
    }
    patch({
      clearConfirm: { scope, preset, days: preview.days, contracts: preview.contracts, ...(root ? { root } : {}) },
      clearReasonScope: null,
    });
  }

  function cancelClear(): void {
    patch({ clearConfirm: null });
  }

  async function deleteStoredHistory(): Promise<void> {
    const confirm = view.clearConfirm;
    patch({ clearConfirm: null });
    if (confirm === null) return;
    const p = props();
    const cache = await openCache();
    if (cache === null) {
      p.toast(clearUnavailableText, "error");
      return;
    }
    if (blockReason(confirm.scope) !== null) {
      patch({ clearReasonScope: confirm.scope });
      return;
    }
    patch({ clearBusy: true });
    try {
      const { keepFromDay, cutoffMs } = retentionCutoff(deps.now(), confirm.preset);
      await cache.purgeBefore(keepFromDay, cutoffMs, confirm.scope, confirm.root);
      const across = `across ${plural(confirm.contracts, "contract")}`;
      if (confirm.scope === "bars") {
        const contract = refs.cacheContractRef.current;
        if (contract !== null) {
          const sums = await cache.getDaySummaries(storeKeyOf(contract.symbol, contract.contractMonth), ibMinuteTf);
          const map = refs.cacheSummariesRef.current;
          map.clear();
          for (const s of sums) map.set(s.day, { barCount: s.barCount, lastT: s.lastT });
          setCacheHealthInfo(ownCoverage());
        }
        await loadContinuousDepth();
        const ib = p.ib;
        if (ib !== null && refs.continuousDepthRef.current !== null && ib.ibBarsRef.current.size > 0) {
          ib.ibRebuildRef.current();
        }
        p.toast(`Deleted ${plural(confirm.days, "cached day")} ${across}.`, "success");
      } else if (confirm.scope === "daily") {
        p.toast(
          `Deleted ${confirm.days} stored ${confirm.days === 1 ? "day" : "days"} of daily history ${across}.`,
          "success",
        );
      } else {
        await refreshStoredTicks();
        const root = confirm.root !== undefined ? `${confirm.root} ` : "";
        p.toast(
          `Deleted ${confirm.days} stored ${root}tick ${confirm.days === 1 ? "day" : "days"} ${across}.`,
          "success",
        );
      }
    } catch (e) {
      p.toast(`Clear old history failed: ${errorMessage(e)}`, "error");
    } finally {
      patch({ clearBusy: false });
    }
  }

  // -------------------------------------------------------------------------
  // Stored tick days

  async function refreshStoredTicks(): Promise<void> {
    const seq = ++ticksSeq;
    const cache = await openCache();
    if (seq !== ticksSeq || disposed) return;
    if (cache === null) {
      patch({ storedTicks: null });
      return;
    }
    try {
      const rows = await cache.dayCountsByContract(tickStoreTf);
      if (seq === ticksSeq && !disposed) patch({ storedTicks: storedHistorySummary(rows) });
    } catch {
      // the list stays as it was
    }
  }

  /** Drops a read in flight (the section was folded). */
  function dropStoredTicksRead(): void {
    ticksSeq += 1;
  }

  return {
    getView: () => view,
    subscribe(onChange: () => void): () => void {
      listeners.add(onChange);
      return () => listeners.delete(onChange);
    },
    refs,
    setCacheHealthInfo,
    flushIbCache,
    loadContinuousDepth: () => loadContinuousDepth(),
    setContinuousRoot,
    runIbBackfill,
    stopBackfill,
    setBackfillDays: (text: string) => patch({ backfillDays: text.replace(/\D/g, "") }),
    setPendingBootBackfill,
    bootTrigger,
    blockReason,
    tickRootShown,
    setClearPreset: (scope: ClearScope, preset: ClearChoiceId) =>
      patch({ clearPresets: { ...view.clearPresets, [scope]: preset } }),
    setTickRoot: (root: string) => patch({ tickRoot: root }),
    clearOlderHistory,
    cancelClear,
    deleteStoredHistory,
    refreshStoredTicks,
    dropStoredTicksRead,
    /** Learns whether the history cache opens (the rail's clear rows need it). */
    probeCache: async (): Promise<void> => {
      await openCache();
    },
    /** The block of the pressed scope lifted: its reason is hidden. */
    forgetClearReason: () => patch({ clearReasonScope: null }),
    /** Closing the chart ends a running walk with it. */
    dispose(): void {
      disposed = true;
      stopRequested = true;
    },
  };
}

export type IbHistory = ReturnType<typeof createIbHistory>;
