// The chart's written material as a hook: its journal (`useJournal`), its alerts
// engine (`useAlertsEngine`), its game plans (the plans module) with their day
// check and cross-window sync, the plan notification, the unseen fires, the body
// of the sweep that every newly ingested price span runs, and the trading-tool
// link that lets the remembered contract follow the chart.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { AlertRef } from "../analytics/alerts";
import type { Bracket } from "../analytics/balanceAreas";
import type { CompassRead } from "../analytics/compass";
import { compassVeto } from "../analytics/compass";
import { addJournalEntry, journalDayKey } from "../analytics/journal";
import type { ChartDerived } from "../chart/derive/pipeline";
import { alertDuration } from "../analytics/alerts";
import { alertKeepSeconds, alertTone, playAlertSound } from "../feeds/alert-sounds";
import { eventsLog } from "../feeds/events-log";
import { helmContractFor, readHelm, writeHelm } from "../feeds/trading-tools";
import { readStore, symbolStoreEvent } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import { pageNotifications, type NotificationsPort } from "./alerts-engine";
import { createChartPlans, planDayCheckMs, planEvalContext, planLevelValues, type ChartPlans } from "./chartPlans";
import { useAlertsEngine } from "./useAlertsEngine";
import { useJournal } from "./useJournal";
import { saveDayPlans } from "./user-stores";

type ReadRef<T> = { readonly current: T };

export interface UseChartPlansArgs {
  /** The chart's store symbol (its root), null while it has none. */
  readonly storeSymbol: string | null;
  /** The symbol put into plans, alerts and events. */
  readonly symbolKey: string;
  readonly storeToken: string;
  readonly toast: ToastFn;
  readonly ibContract: string;
  readonly outcomesOn: boolean;
  /** The chart's derived view of the last render. */
  readonly derivedRef: ReadRef<ChartDerived | null>;
  /** The day key of the live feed, null when none runs. */
  readonly liveDayKeyRef: ReadRef<string | null>;
  /** The contract the chart reads live now (tick feed or IB), or null. */
  readonly liveCodeRef: ReadRef<string | null>;
  readonly precision: number;
  readonly tickSize: number;
  /** The nearest weak references above and below the price, and the balance brackets (given by their owners). */
  readonly weakRef?: ReadRef<{ above?: number; below?: number } | null>;
  readonly bracketsRef?: ReadRef<{ active: Bracket | null; brackets: readonly Bracket[] } | null>;
  readonly compassRef?: ReadRef<CompassRead | null>;
  readonly sweepLevels?: () => readonly AlertRef[];
  /** A replay runs (debrief or camera): no plan price check. */
  readonly debriefOnRef?: ReadRef<boolean>;
  readonly camReplayRef?: ReadRef<boolean>;
  /** The stored reference-alert settings the engine starts from. */
  readonly initialRefAlerts?: unknown;
  /** Test seams. */
  readonly now?: () => number;
  readonly notifications?: NotificationsPort;
}

const nullRef = { current: null };
const falseRef = { current: false };
const noLevels = () => [];

/** The unseen fires: how many alerts and plan notices the trader has not looked at, and their day. */
export interface UnseenFires {
  readonly count: number;
  readonly dayKey: string;
}

export function useChartPlans(args: UseChartPlansArgs) {
  const latest = useRef(args);
  latest.current = args;
  const now = useCallback(() => (latest.current.now ?? Date.now)(), []);
  const { storeSymbol, storeToken, toast } = args;

  const [journal, setJournal] = useJournal(storeSymbol, storeToken, toast);
  const setJournalRef = useRef(setJournal);
  setJournalRef.current = setJournal;

  // The engine counts fires per day; the chart shows the newest day's count.
  const [unseen, setUnseen] = useState<UnseenFires | null>(null);
  const setUnseenFires = useCallback((update: (m: Record<string, number>) => Record<string, number>) => {
    setUnseen((u) => {
      const before = u === null ? {} : { [u.dayKey]: u.count };
      const after = update(before);
      const changed = Object.keys(after).find((d) => after[d] !== before[d]);
      if (changed === undefined) return u;
      return { count: (u?.count ?? 0) + (after[changed] - (before[changed] ?? 0)), dayKey: changed };
    });
  }, []);

  const focusClose = () => {
    const p = args.derivedRef.current?.dayFocusProfile;
    return p !== undefined && p.levels.length > 0 ? { close: p.close } : null;
  };
  const engine = useAlertsEngine({
    symbolKey: args.symbolKey,
    storeSymbol,
    toast,
    focus: focusClose(),
    ibContract: args.ibContract,
    setJournal,
    setUnseenFires,
    liveDayKeyRef: args.liveDayKeyRef,
    compassRef: args.compassRef ?? nullRef,
    bracketsRef: args.bracketsRef ?? nullRef,
    debriefOnRef: args.debriefOnRef ?? falseRef,
    camReplayRef: args.camReplayRef ?? falseRef,
    getSweepLevels: args.sweepLevels ?? noLevels,
    getPrecision: () => latest.current.precision,
    getTickSize: () => latest.current.tickSize,
    storeToken,
    initialRefAlerts: args.initialRefAlerts,
    now: args.now,
    notifications: args.notifications,
  });

  // -- The plans.
  const made = useRef<ChartPlans | null>(null);
  if (made.current === null) {
    const l = () => latest.current;
    made.current = createChartPlans(
      {
        now,
        random: Math.random,
        read: readStore,
        save: (symbol, day, plans) => saveDayPlans(symbol, day, plans, l().storeToken, l().toast),
        publish: (e) => eventsLog.publish(e),
        planAlert: (text, day) => planAlert(text, day),
        addNote: (day, text) =>
          setJournalRef.current((j) => addJournalEntry(j, day, { at: now(), kind: "note", text })),
        toast: (...a) => l().toast(...a),
      },
      () => {
        const a = l();
        const d = a.derivedRef.current;
        const newest = d?.mainProfiles[d.newestIndex];
        return {
          symbol: a.storeSymbol,
          symbolKey: a.symbolKey,
          outcomesOn: a.outcomesOn,
          replayOn: () => (a.debriefOnRef?.current ?? false) || (a.camReplayRef?.current ?? false),
          levelValues: () => {
            const bracket = a.bracketsRef?.current?.active ?? null;
            return planLevelValues({
              newest,
              overnight: d?.overnightProfiles()[d.newestIndex],
              weakAbove: a.weakRef?.current?.above,
              weakBelow: a.weakRef?.current?.below,
              bracket: bracket !== null ? { top: bracket.valueHigh, bottom: bracket.valueLow } : null,
            });
          },
          evalContext: () => planEvalContext(newest, d?.mainProfiles[d.newestIndex - 1]),
        };
      },
    );
  }
  const plans = made.current;

  /** The plan notification: toast, tone, desktop notice, journal entry and unseen fires. */
  function planAlert(text: string, day: string): void {
    const a = latest.current;
    a.toast(text, "success", alertDuration("plan", alertKeepSeconds()));
    try {
      const tone = alertTone();
      if (tone !== "none") void playAlertSound(tone).catch(() => undefined);
    } catch {
      // a tone that cannot play never stops the notice
    }
    try {
      const n = a.notifications ?? pageNotifications;
      if (n.permission() === "granted") n.show("Vellamont plan", text);
    } catch {
      // desktop notifications are optional
    }
    const at = now();
    const onDay = day || a.liveDayKeyRef.current || journalDayKey(at);
    const read = a.compassRef?.current ?? null;
    const compass = read !== null ? compassVeto(read) : undefined;
    setJournalRef.current((j) => addJournalEntry(j, onDay, { at, kind: "alert", text, compass }));
    setUnseen((u) => ({ count: (u?.count ?? 0) + 1, dayKey: onDay }));
  }

  const view = useSyncExternalStore(plans.subscribe, plans.getView, plans.getView);
  useEffect(() => plans.load(storeSymbol), [plans, storeSymbol]);
  const outcomesOn = args.outcomesOn;
  useEffect(() => plans.refreshBacklog(), [plans, outcomesOn]);
  // The day check, and the re-read of a plan key another chart or window wrote.
  useEffect(() => {
    const timer = setInterval(() => plans.checkDay(), planDayCheckMs);
    const onStorage = (e: StorageEvent) => {
      if (e.key !== null && e.newValue !== null) plans.reread(e.key);
    };
    const onSymbolStore = (e: Event) => {
      const detail = (e as CustomEvent<{ key?: unknown; from?: unknown }>).detail;
      if (typeof detail?.key === "string" && detail.from !== latest.current.storeToken) plans.reread(detail.key);
    };
    window.addEventListener("storage", onStorage);
    window.addEventListener(symbolStoreEvent, onSymbolStore);
    return () => {
      clearInterval(timer);
      window.removeEventListener("storage", onStorage);
      window.removeEventListener(symbolStoreEvent, onSymbolStore);
    };
  }, [plans]);

  // -- The sweep of one newly ingested span (lo, hi, its last close).
  const engineRef = useRef(engine);
  engineRef.current = engine;
  const sweepIngestedSpan = useCallback(
    (lo: number, hi: number, close: number) => {
      if (!Number.isFinite(lo)) return;
      const e = engineRef.current;
      const prevClose = e.prevSweepCloseRef.current;
      e.sweepPriceAlertsSpan(lo, hi, prevClose);
      const fired = e.sweepRefEventAlerts(lo, hi, prevClose);
      plans.stepSpan({ lo, hi, close, prevClose, fired });
      e.sweepBracketAlerts(lo, hi, prevClose);
      if (Number.isFinite(close)) e.prevSweepCloseRef.current = close;
    },
    [plans],
  );

  // -- The trading-tool link: the remembered contract follows the chart's contract.
  const seenCode = useRef<string | null>(null);
  useEffect(() => {
    const timer = setInterval(() => {
      const code = latest.current.liveCodeRef.current;
      if (code === seenCode.current) return;
      seenCode.current = code;
      if (code === null) return;
      const helm = readHelm();
      const next = helmContractFor(helm.contract, code, now());
      if (next === null) return;
      writeHelm({ contract: next, qty: helm.qty });
      latest.current.toast(`Tessmoor moved to ${next} with the chart.`, "info");
    }, 1_000);
    return () => clearInterval(timer);
  }, [now]);

  const clearUnseen = useCallback(() => setUnseen(null), []);
  const api = useMemo(
    () => ({
      makePlanDraft: plans.makePlanDraft,
      draftFromBrief: plans.draftFromBrief,
      savePlan: plans.savePlan,
      armPlan: plans.armPlan,
      saveAndArmPlan: plans.saveAndArmPlan,
      disarmPlan: plans.disarmPlan,
      duplicatePlan: plans.duplicatePlan,
      removePlan: plans.removePlan,
      recordOutcome: plans.recordOutcome,
      recordBacklogOutcome: plans.recordBacklogOutcome,
    }),
    [plans],
  );

  return {
    journal,
    setJournal,
    engine,
    plans: view,
    planOps: api,
    unseenFires: unseen,
    clearUnseen,
    sweepIngestedSpan,
  };
}
