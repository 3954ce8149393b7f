// The alerts engine of one chart as a hook: the engine module with the chart's
// latest inputs, reloading when the ticker changes or another chart instance of
// the same ticker writes its stores.

import { useEffect, useReducer, useRef, type MutableRefObject } from "react";
import type { AlertRef } from "../analytics/alerts";
import type { Bracket } from "../analytics/balanceAreas";
import type { CompassRead } from "../analytics/compass";
import type { Journal } from "../analytics/journal";
import { alertKeepSeconds, alertTone, playAlertSound } from "../feeds/alert-sounds";
import { eventsLog, type LoggedEvent } from "../feeds/events-log";
import { watchTickerStores } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import { AlertsEngine, pageNotifications, type NotificationsPort } from "./alerts-engine";

type ReadRef<T> = { readonly current: T };

export interface AlertsEngineInputs {
  symbolKey: string;
  storeSymbol: string | null;
  toast: ToastFn;
  focus: { close: number } | null;
  ibContract: string;
  setJournal: (update: (j: Journal) => Journal) => void;
  setUnseenFires: (update: (m: Record<string, number>) => Record<string, number>) => void;
  liveDayKeyRef: ReadRef<string | null>;
  compassRef: ReadRef<CompassRead | null>;
  bracketsRef: ReadRef<{ active: Bracket | null; brackets: readonly Bracket[] } | null>;
  debriefOnRef: ReadRef<boolean>;
  camReplayRef: ReadRef<boolean>;
  getSweepLevels: () => readonly AlertRef[];
  getPrecision: () => number;
  getTickSize: () => number;
  storeToken: string;
  initialRefAlerts?: unknown;
  /** Test seams: the clock, the events log, the tone player and notifications. */
  now?: () => number;
  publish?: (event: LoggedEvent) => void;
  play?: (id: string) => unknown;
  notifications?: NotificationsPort;
}

export function useAlertsEngine(inputs: AlertsEngineInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const engineRef = useRef<AlertsEngine | null>(null) as MutableRefObject<AlertsEngine | null>;
  if (engineRef.current === null) {
    const l = () => latest.current;
    engineRef.current = new AlertsEngine(
      {
        symbolKey: () => l().symbolKey,
        storeSymbol: () => l().storeSymbol,
        storeToken: inputs.storeToken,
        toast: (...args) => l().toast(...args),
        now: () => (l().now ?? Date.now)(),
        focusClose: () => l().focus?.close ?? null,
        ibContract: () => l().ibContract,
        setJournal: (u) => l().setJournal(u),
        setUnseenFires: (u) => l().setUnseenFires(u),
        liveDayKey: () => l().liveDayKeyRef.current,
        compass: () => l().compassRef.current,
        brackets: () => l().bracketsRef.current,
        debriefOn: () => l().debriefOnRef.current,
        replayOn: () => l().camReplayRef.current,
        getSweepLevels: () => l().getSweepLevels(),
        getPrecision: () => l().getPrecision(),
        getTickSize: () => l().getTickSize(),
        publish: (e) => (l().publish ?? ((ev: LoggedEvent) => eventsLog.publish(ev)))(e),
        tone: alertTone,
        play: (id) => (l().play ?? playAlertSound)(id),
        refKeepSeconds: () => alertKeepSeconds(),
        notifications: {
          permission: () => (l().notifications ?? pageNotifications).permission(),
          request: () => (l().notifications ?? pageNotifications).request(),
          show: (t, b) => (l().notifications ?? pageNotifications).show(t, b),
        },
        onChange: rerender,
      },
      inputs.initialRefAlerts,
    );
  }
  const engine = engineRef.current;
  const root = inputs.storeSymbol;

  useEffect(() => {
    engine.load(root);
    return watchTickerStores({
      token: latest.current.storeToken,
      root: () => latest.current.storeSymbol,
      onReload: (kind) => {
        if (kind === "alerts") engine.reloadAlerts();
        else if (kind === "refalerts") engine.reloadRefAlerts();
      },
    });
  }, [engine, root]);

  const api = useRef<ReturnType<typeof actions> | null>(null);
  if (api.current === null) api.current = actions(engine);
  return {
    alerts: engine.alerts,
    alertPriceInput: engine.alertPriceInput,
    refAlertCfg: engine.refAlertCfg,
    refEvents: engine.refEvents,
    prevSweepCloseRef: engine.prevSweepCloseRef,
    bracketFiredRef: engine.bracketFiredRef,
    bracketBaselineRef: engine.bracketBaselineRef,
    alertsSkipSaveRef: engine.alertsSkipSaveRef,
    refAlertsSkipSaveRef: engine.refAlertsSkipSaveRef,
    refFiredRef: engine.refFiredRef,
    ...api.current,
  };
}

/** The engine's actions, bound once so that their identities stay stable across renders. */
function actions(engine: AlertsEngine) {
  return {
    setAlerts: engine.setAlerts.bind(engine),
    setAlertPriceInput: engine.setAlertPriceInput.bind(engine),
    setRefAlertCfg: engine.setRefAlertCfg.bind(engine),
    setRefEvents: engine.setRefEvents.bind(engine),
    addAlertAt: engine.addAlertAt.bind(engine),
    addAlertFromInput: engine.addAlertFromInput.bind(engine),
    sweepPriceAlertsSpan: engine.sweepPriceAlertsSpan.bind(engine),
    sweepRefEventAlerts: engine.sweepRefEventAlerts.bind(engine),
    sweepBracketAlerts: engine.sweepBracketAlerts.bind(engine),
  };
}
