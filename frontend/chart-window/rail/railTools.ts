// What the rail's Tools tab edits besides the preferences: the chart's drawings
// store, its alerts engine (the reference-alert settings also written into the
// `refAlerts` preference on each edit), the IB zones' statistics, the last price
// and the anchored VWAP's window state.

import type { AlertEvent, PriceAlert, RefAlertSettings } from "../../analytics/alerts";
import { normalizeRefAlertSettings } from "../../analytics/alerts";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { ChartDrawingsStore } from "../drawings/drawings-store";
import type { IbConeRead } from "../reads/chartReads";

export interface RailAlerts {
  readonly alerts: readonly PriceAlert[];
  readonly alertPriceInput: string;
  readonly refAlertCfg: RefAlertSettings;
  readonly refEvents: readonly AlertEvent[];
  readonly setAlerts: (next: PriceAlert[]) => void;
  readonly setAlertPriceInput: (text: string) => void;
  readonly setRefAlertCfg: (cfg: RefAlertSettings) => void;
  readonly setRefEvents: (next: AlertEvent[]) => void;
  readonly addAlertFromInput: () => void;
}

/** The anchored VWAP: a window-state switch and the period it starts from. */
export interface VwapAnchorState {
  readonly on: boolean;
  readonly period: number;
}

export interface RailTools {
  readonly drawings: ChartDrawingsStore;
  /** Absent while the chart has no alerts engine. */
  readonly alerts?: RailAlerts;
  /** The IB zones' statistics, null while none can be built. */
  readonly ibCone: IbConeRead | null;
  /** The newest price the chart knows (a fired alert re-arms from it). */
  readonly lastPrice: number | null;
  readonly vwapAnchor: VwapAnchorState;
  readonly setVwapAnchor: (anchor: VwapAnchorState) => void;
}

/**
 * The tab's alerts over an engine: an edit of the reference-alert settings goes to
 * the engine and into the `refAlerts` preference; the engine re-reading its stores
 * writes nothing.
 */
export function railAlertsOf(engine: RailAlerts, setPrefs: (patch: Partial<ChartViewPrefs>) => void): RailAlerts {
  return {
    ...engine,
    setRefAlertCfg: (cfg) => {
      const next = normalizeRefAlertSettings(cfg);
      engine.setRefAlertCfg(next);
      setPrefs({ refAlerts: { ...next } });
    },
  };
}
