// The debrief of the replayed day: its read moments, what the quiz card reads of
// the day, the card's callbacks into the replay, the moment log and the journal,
// the end of a debrief without a readable moment, and the "Debrief ready" notice
// once a live session closes.

import { useCallback, useEffect, useMemo, useRef } from "react";
import { computeBaseRates, newBaseRateCache, previousProfile, type RateRow } from "../../analytics/baseRates";
import { exchangeTimeZone, minuteOfDay, tradingDayKey } from "../../analytics/exchangeTime";
import type { PlanSummary } from "../../analytics/gamePlans";
import { addJournalEntry, profileDayKey, type Journal } from "../../analytics/journal";
import type { LiqKnobs, TempoKnobs } from "../../analytics/knobs";
import { profileTails } from "../../analytics/composite";
import {
  detectReadMoments,
  normalizeMomentLog,
  putMomentDay,
  type MomentDay,
  type ReadMoment,
} from "../../analytics/readMoments";
import { sessionBars, type Session } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import { shortUsDate } from "../../chart/chartDefaults";
import { overnightBarsOf, type ChartDerived } from "../../chart/derive/pipeline";
import { readStore, tickerStoreKey } from "../../store/stores";
import type { ToastFn } from "../../shell/ui/toast";
import type { MomentQuizCardProps } from "../MomentQuizCard";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { saveTickerValue } from "../user-stores";
import type { ChartReplay } from "./useReplay";
import type { ReplayTape } from "./replayRules";

export const noMomentText = "The debrief needs a session with at least one readable moment";
export const debriefReadyText = "Debrief ready: the session is closed";

export interface UseDebriefArgs {
  readonly replay: ChartReplay;
  readonly tape: ReplayTape | null;
  readonly derived: ChartDerived | null;
  readonly sessions: readonly Session[];
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly precision: number;
  readonly liqKnobs: LiqKnobs;
  readonly tempoKnobs: TempoKnobs;
  readonly pushawayLetters: number | undefined;
  readonly toast: ToastFn;
  /** The per-ticker root of the moment log ("debrief:<root>"), null while the chart has none. */
  readonly storeRoot: string | null;
  readonly storeToken: string;
  /** The chart's journal setter; without it a drafted note cannot be added. */
  readonly setJournal?: (update: (j: Journal) => Journal) => void;
  /** The plan summaries of the reviewed day. */
  readonly planRows?: readonly PlanSummary[];
  /** The chart's IB feed is live: the "Debrief ready" check runs. */
  readonly ibLive?: boolean;
  readonly now?: () => number;
}

/** What the card is given, without its callbacks; `key` makes a new card for each replayed day. */
export type DebriefCard = MomentQuizCardProps & { readonly key: string };

/** Stores a finished review in the ticker's moment log. */
export function saveDebriefMoments(root: string, review: MomentDay, token: string, toast: ToastFn): boolean {
  const key = tickerStoreKey("debrief", root);
  const log = putMomentDay(normalizeMomentLog(readStore(key)), review);
  return saveTickerValue(key, log, token, toast, "Debrief");
}

/** Whether the exchange minute lies at or after the session end and less than 5 minutes past it. */
export function debriefReadyDue(minuteEt: number, sessionEnd: number): boolean {
  const past = (((minuteEt - sessionEnd) % 1440) + 1440) % 1440;
  return past < 5;
}

const noBars: readonly Bar[] = Object.freeze([]);

export function useDebrief(args: UseDebriefArgs): DebriefCard | null {
  const { replay, tape, derived, sessions, prefs, precision } = args;
  const latest = useRef(args);
  latest.current = args;
  const { debriefOn } = replay.state;
  const focus = derived?.focusIndex ?? -1;
  const profiles = derived?.mainProfiles;
  const w = derived?.activeWindow;
  const cfgP = profiles?.[focus]?.config;
  const prior = profiles ? previousProfile(profiles, focus) : null;
  const session = sessions[focus];
  const overnightBars = useMemo(
    () => (session !== undefined && w !== undefined ? overnightBarsOf(session, w) : noBars),
    [session, w],
  );
  const overnight = debriefOn ? derived?.focusOvernight() : undefined;
  const onHigh = overnight && overnight.levels.length > 0 ? overnight.rangeHigh : null;
  const onLow = overnight && overnight.levels.length > 0 ? overnight.rangeLow : null;
  const { openFramework } = prefs;
  const { liqKnobs } = args;

  const moments = useMemo<readonly ReadMoment[] | null>(() => {
    if (!debriefOn || tape === null || cfgP === undefined) return null;
    const tails = prior ? profileTails(prior) : null;
    return detectReadMoments(tape.bars, cfgP, {
      openFramework,
      priorHigh: prior?.rangeHigh ?? null,
      priorLow: prior?.rangeLow ?? null,
      priorVah: prior?.vah ?? null,
      priorVal: prior?.val ?? null,
      priorPoorHigh: prior && tails?.poorHigh ? prior.rangeHigh : null,
      priorPoorLow: prior && tails?.poorLow ? prior.rangeLow : null,
      onHigh,
      onLow,
      overnightBars,
      liqKnobs,
    });
  }, [debriefOn, tape, cfgP, prior, openFramework, onHigh, onLow, overnightBars, liqKnobs]);

  // A day without one readable moment has nothing to ask: the debrief ends.
  const none = moments !== null && moments.length === 0;
  useEffect(() => {
    if (!none) return;
    latest.current.toast(noMomentText, "info");
    latest.current.replay.controller.stopDebriefReplay();
  }, [none]);

  // The base rates of the sessions before the reviewed day, kept for the chart's life.
  const cache = useRef(newBaseRateCache());
  const { lvnInteriorMax, lvnEdgeMax, afterCloseOn } = prefs;
  const { pushawayLetters } = args;
  const historyRows = useMemo<readonly RateRow[]>(() => {
    if (!debriefOn || !profiles || w === undefined || focus <= 0) return [];
    const before = profiles.slice(0, focus);
    const bars = before.map((_, i) => sessionBars(sessions, i, w.start, w.end, exchangeTimeZone, !afterCloseOn));
    return computeBaseRates(
      before,
      { bars, lvnThresholds: { interiorMax: lvnInteriorMax, edgeMax: lvnEdgeMax }, pushawayLetters },
      cache.current,
    ).rows;
  }, [debriefOn, profiles, sessions, w, focus, afterCloseOn, lvnInteriorMax, lvnEdgeMax, pushawayLetters]);

  const days = useMemo(
    () => sessions.flatMap((s, index) => (s.bars.length > 0 ? [{ label: s.label || shortUsDate(s.key), index }] : [])),
    [sessions],
  );

  const controller = replay.controller;
  const onPickDay = useCallback(
    (index: number) => {
      controller.pause();
      latest.current.setPrefs({ selIndex: index });
    },
    [controller],
  );
  const onComplete = useCallback((review: MomentDay) => {
    const l = latest.current;
    if (l.storeRoot !== null) saveDebriefMoments(l.storeRoot, review, l.storeToken, l.toast);
  }, []);
  const focusProfile = profiles?.[focus];
  const noteDay = profileDayKey(focusProfile) ?? session?.key ?? null;
  const onAddNote = useCallback(
    (text: string) => {
      const l = latest.current;
      if (noteDay === null || l.setJournal === undefined) return;
      const at = (l.now ?? Date.now)();
      l.setJournal((j) => addJournalEntry(j, noteDay, { at, kind: "note", text }));
      l.toast("Added to Notes", "success");
    },
    [noteDay],
  );

  // While the IB feed is live, the session's close is announced once per trading day.
  const toldDay = useRef<string | null>(null);
  const sessionEnd = w?.end;
  const ibLive = args.ibLive === true;
  useEffect(() => {
    if (!ibLive || sessionEnd === undefined) return;
    const check = () => {
      const now = (latest.current.now ?? Date.now)();
      const day = tradingDayKey(now);
      if (toldDay.current === day || !debriefReadyDue(minuteOfDay(now, exchangeTimeZone), sessionEnd)) return;
      toldDay.current = day;
      latest.current.toast(debriefReadyText, "info");
    };
    const id = window.setInterval(check, 30_000);
    return () => window.clearInterval(id);
  }, [ibLive, sessionEnd]);

  if (!debriefOn || moments === null || moments.length === 0 || tape === null || cfgP === undefined) return null;
  if (prefs.view === "composite" || session === undefined) return null;
  return {
    key: String(replay.state.clipStart ?? tape.sessionStart),
    moments,
    bars: tape.bars,
    cfgP,
    precision,
    overnightBars,
    liqKnobs,
    tempoKnobs: args.tempoKnobs,
    dayLabel: session.label || shortUsDate(session.key),
    dayKey: session.key,
    days,
    dayIndex: focus,
    historyRows,
    planRows: args.planRows,
    openFramework,
    prior,
    onPickDay,
    onJump: (t) => controller.seekReplayTo(t),
    onRevealPlay: () => controller.play(),
    onLock: (locked) => controller.setScrubbing(locked),
    onComplete,
    onAddNote,
    onClose: () => controller.stopDebriefReplay(),
  };
}
