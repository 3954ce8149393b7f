// A chart's alerts engine: its price alerts and reference alerts per ticker, the
// sweeps of every new price span against them, and the announcement of a fire
// (toast, tone, desktop notification, journal entry, unseen count, events log).
// Plain module: the clock, storage, sound and notifications come in as deps.

import {
  alertDuration,
  bracketAlerts,
  bracketAlertKinds,
  bracketEdgeTestAlerts,
  bracketEdgeTicks,
  firePriceAlerts,
  newPriceAlert,
  normalizeRefAlertSettings,
  referenceAlertsFired,
  type AlertEvent,
  type AlertRef,
  type PriceAlert,
  type RefAlertSettings,
} from "../analytics/alerts";
import type { Bracket } from "../analytics/balanceAreas";
import { compassVeto, type CompassRead } from "../analytics/compass";
import { addJournalEntry, alertFiredText, journalDayKey, type Journal } from "../analytics/journal";
import { roundToTick } from "../market/contracts";
import { nextId, type LoggedEvent } from "../feeds/events-log";
import { formatPrice } from "../market/format";
import { readStore, tickerStoreKey } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import { saveTickerValue, type TickerWriter } from "./user-stores";

export const refFiredKept = 500;
export const refEventsKept = 20;

export interface Ref<T> {
  current: T;
}

export interface NotificationsPort {
  /** "granted", "denied", "default", or "unsupported". */
  permission(): string;
  request(): Promise<unknown>;
  show(title: string, body: string): void;
}

export interface AlertsEngineDeps {
  symbolKey: () => string;
  storeSymbol: () => string | null;
  storeToken: string;
  toast: ToastFn;
  now: () => number;
  /** The focused bar's close, used to arm a new alert before any sweep. */
  focusClose: () => number | null;
  /** The symbol put into events. */
  ibContract: () => string;
  setJournal: (update: (j: Journal) => Journal) => void;
  setUnseenFires: (update: (m: Record<string, number>) => Record<string, number>) => void;
  liveDayKey: () => string | null;
  compass: () => CompassRead | null;
  brackets: () => { active: Bracket | null; brackets: readonly Bracket[] } | null;
  debriefOn: () => boolean;
  replayOn: () => boolean;
  getSweepLevels: () => readonly AlertRef[];
  getPrecision: () => number;
  getTickSize: () => number;
  publish: (event: LoggedEvent) => void;
  /** The tone id of chart alerts, and how to play one. */
  tone: () => string;
  play: (id: string) => unknown;
  /** Seconds a reference banner stays (0 = until dismissed). */
  refKeepSeconds: () => number;
  notifications: NotificationsPort;
  write?: TickerWriter;
  read?: (key: string) => unknown;
  /** Called after every change of the engine's visible state. */
  onChange?: () => void;
}

interface RefAlertsRecord {
  fired: string[];
  events: AlertEvent[];
}

function readRefAlerts(v: unknown): RefAlertsRecord {
  const rec = v && typeof v === "object" && !Array.isArray(v) ? (v as Partial<RefAlertsRecord>) : {};
  return {
    fired: Array.isArray(rec.fired) ? rec.fired.filter((k): k is string => typeof k === "string") : [],
    events: Array.isArray(rec.events) ? rec.events.filter((e) => !!e && typeof e === "object") : [],
  };
}

function readAlerts(v: unknown): PriceAlert[] {
  return Array.isArray(v)
    ? v.filter((a): a is PriceAlert => !!a && typeof a === "object" && typeof (a as PriceAlert).price === "number")
    : [];
}

export class AlertsEngine {
  alerts: PriceAlert[] = [];
  refEvents: AlertEvent[] = [];
  refAlertCfg: RefAlertSettings;
  alertPriceInput = "";
  readonly refFiredRef: Ref<Set<string>> = { current: new Set() };
  readonly bracketFiredRef: Ref<Set<string>> = { current: new Set() };
  readonly bracketBaselineRef: Ref<boolean> = { current: false };
  readonly prevSweepCloseRef: Ref<number | null> = { current: null };
  readonly alertsSkipSaveRef: Ref<boolean> = { current: false };
  readonly refAlertsSkipSaveRef: Ref<boolean> = { current: false };
  private root: string | null = null;
  private askedPermission = false;

  constructor(
    private readonly deps: AlertsEngineDeps,
    initialRefAlerts?: unknown,
  ) {
    this.refAlertCfg = normalizeRefAlertSettings(initialRefAlerts);
  }

  private changed(): void {
    this.deps.onChange?.();
  }

  private read(key: string): unknown {
    return (this.deps.read ?? readStore)(key);
  }

  // -------------------------------------------------------------------------
  // Loading and saving

  /** Loads both stores of the root (the next save of each is skipped); a new ticker empties the bracket keys. */
  load(root: string | null): void {
    if (root !== this.root) {
      this.bracketFiredRef.current = new Set();
      this.bracketBaselineRef.current = false;
    }
    this.root = root;
    this.reloadAlerts();
    this.reloadRefAlerts();
  }

  reloadAlerts(): void {
    this.alerts = this.root ? readAlerts(this.read(tickerStoreKey("alerts", this.root))) : [];
    this.alertsSkipSaveRef.current = true;
    this.saveAlerts();
    this.changed();
  }

  reloadRefAlerts(): void {
    const rec = this.root
      ? readRefAlerts(this.read(tickerStoreKey("refalerts", this.root)))
      : { fired: [], events: [] };
    this.refFiredRef.current = new Set(rec.fired);
    this.refEvents = rec.events.slice(0, refEventsKept);
    this.refAlertsSkipSaveRef.current = true;
    this.saveRefAlerts();
    this.changed();
  }

  private saveAlerts(): void {
    if (this.alertsSkipSaveRef.current) {
      this.alertsSkipSaveRef.current = false;
      return;
    }
    if (!this.root) return;
    const { storeToken, toast, write } = this.deps;
    saveTickerValue(tickerStoreKey("alerts", this.root), this.alerts, storeToken, toast, "Alerts", write);
  }

  private saveRefAlerts(): void {
    if (this.refAlertsSkipSaveRef.current) {
      this.refAlertsSkipSaveRef.current = false;
      return;
    }
    if (!this.root) return;
    const record: RefAlertsRecord = {
      fired: [...this.refFiredRef.current].slice(-refFiredKept),
      events: this.refEvents.slice(0, refEventsKept),
    };
    const { storeToken, toast, write } = this.deps;
    saveTickerValue(tickerStoreKey("refalerts", this.root), record, storeToken, toast, "Reference alerts", write);
  }

  setAlerts(next: PriceAlert[] | ((prev: PriceAlert[]) => PriceAlert[])): void {
    this.alerts = typeof next === "function" ? next(this.alerts) : next;
    this.saveAlerts();
    this.changed();
  }

  setRefEvents(next: AlertEvent[] | ((prev: AlertEvent[]) => AlertEvent[])): void {
    this.refEvents = (typeof next === "function" ? next(this.refEvents) : next).slice(0, refEventsKept);
    this.saveRefAlerts();
    this.changed();
  }

  setRefAlertCfg(cfg: RefAlertSettings): void {
    this.refAlertCfg = normalizeRefAlertSettings(cfg);
    this.changed();
  }

  setAlertPriceInput(text: string): void {
    this.alertPriceInput = text;
    this.changed();
  }

  // -------------------------------------------------------------------------
  // Adding

  private fmt(price: number): string {
    return formatPrice(price, this.deps.getPrecision());
  }

  addAlertAt(price: number): PriceAlert | null {
    if (!Number.isFinite(price)) return null;
    const rounded = roundToTick(price, this.deps.getTickSize());
    const from = this.prevSweepCloseRef.current ?? this.deps.focusClose();
    const alert = newPriceAlert(rounded, from === null ? {} : { armedFrom: from }, this.deps.now());
    this.setAlerts((list) => [...list, alert]);
    if (!this.askedPermission) {
      this.askedPermission = true;
      try {
        if (this.deps.notifications.permission() === "default")
          this.deps.notifications.request().catch(() => undefined);
      } catch {
        // no desktop notifications here; the alert works without them
      }
    }
    this.deps.toast(`Alert set at ${this.fmt(rounded)}`, "success");
    return alert;
  }

  addAlertFromInput(): void {
    const text = this.alertPriceInput.trim();
    const price = text === "" ? NaN : Number(text);
    if (!Number.isFinite(price) || !(price > 0)) {
      this.deps.toast("Enter a price for the alert", "error");
      return;
    }
    this.addAlertAt(price);
    this.setAlertPriceInput("");
  }

  // -------------------------------------------------------------------------
  // Sweeps

  private span(low: number, high: number, close: number | null | undefined) {
    if (typeof close !== "number" || !Number.isFinite(close)) return null;
    return { lo: Math.min(low, close), hi: Math.max(high, close), at: this.deps.now() };
  }

  private liveDay(): string {
    return this.deps.liveDayKey() ?? "";
  }

  sweepPriceAlertsSpan(low: number, high: number, close: number | null | undefined): PriceAlert[] {
    const range = this.span(low, high, close);
    if (!range) return [];
    this.prevSweepCloseRef.current = close as number;
    if (!this.alerts.some((a) => a.enabled && a.triggeredAt === undefined)) return [];
    const { fired, next } = firePriceAlerts(this.alerts, range);
    if (fired.length === 0) return [];
    this.setAlerts(next as PriceAlert[]);
    for (const a of fired) {
      const text = `${this.deps.symbolKey()} touched ${this.fmt(a.price)}`;
      this.announce(`Alert: ${text}`, { persist: true }, alertFiredText(text), a.price, null);
      this.deps.publish({
        id: nextId(range.at),
        kind: "alert-fired",
        at: range.at,
        day: this.liveDay(),
        symbol: this.deps.ibContract(),
        price: a.price,
        label: `Alert at ${this.fmt(a.price)}`,
      });
    }
    return fired;
  }

  private refSweepsOn(): boolean {
    return this.refAlertCfg.enabled && !this.deps.debriefOn() && !this.deps.replayOn();
  }

  sweepRefEventAlerts(low: number, high: number, close: number | null | undefined): AlertEvent[] {
    const range = this.span(low, high, close);
    if (!range || !this.refSweepsOn()) return [];
    const events = referenceAlertsFired(this.deps.getSweepLevels(), this.refAlertCfg, this.refFiredRef.current, range);
    if (events.length === 0) return [];
    for (const e of events) this.refFiredRef.current.add(e.key);
    this.setRefEvents((list) => [...events.slice().reverse(), ...list]);
    for (const e of events) {
      this.announceRef(e, null);
      this.deps.publish({
        id: nextId(e.at),
        kind: "ref-event",
        at: e.at,
        day: this.liveDay(),
        symbol: this.deps.ibContract(),
        price: e.price,
        label: e.label,
        meta: { refKind: e.kind, key: e.key },
      });
    }
    return events;
  }

  sweepBracketAlerts(low: number, high: number, close: number | null | undefined): AlertEvent[] {
    const range = this.span(low, high, close);
    const kinds = this.refAlertCfg.kinds;
    if (!range || !this.refSweepsOn() || !bracketAlertKinds.some((k) => kinds[k])) return [];
    const known = this.deps.brackets();
    if (!known) return [];
    const fired = this.bracketFiredRef.current;
    const fmt = (p: number) => this.fmt(p);
    if (!this.bracketBaselineRef.current) {
      // Events the brackets held when first computed are history, not news.
      for (const e of bracketAlerts(known.brackets, range.at, fired, fmt)) fired.add(e.key);
      this.bracketBaselineRef.current = true;
    }
    const events: AlertEvent[] = [];
    if (kinds["bracket-edge-test"]) {
      const day = { ...range, day: this.liveDay() };
      events.push(...bracketEdgeTestAlerts(known.active, day, this.deps.getTickSize(), bracketEdgeTicks, fired, fmt));
    }
    for (const e of bracketAlerts(known.brackets, range.at, fired, fmt)) if (kinds[e.kind]) events.push(e);
    if (events.length === 0) return [];
    for (const e of events) fired.add(e.key);
    this.setRefEvents((list) => [...events.slice().reverse(), ...list]);
    for (const e of events) {
      this.announceRef(e, e.day || null);
      this.deps.publish({
        id: nextId(e.at),
        kind: e.kind,
        at: e.at,
        day: e.day ?? this.liveDay(),
        symbol: this.deps.ibContract(),
        price: e.price,
        level: e.price,
        label: e.label,
        meta: { bracketId: e.bracketId, side: e.side, key: e.key },
      });
    }
    return events;
  }

  // -------------------------------------------------------------------------
  // Announcements

  private announceRef(e: AlertEvent, day: string | null): void {
    const keep = alertDuration("reference", this.refAlertCfg.keepSeconds ?? this.deps.refKeepSeconds());
    this.announce(`Reference touched: ${e.label}`, keep, alertFiredText(e.label), e.price, day);
  }

  private announce(
    message: string,
    keep: { persist: true } | { ms: number },
    journalText: string,
    price: number,
    day: string | null,
  ): void {
    const d = this.deps;
    d.toast(message, "success", keep);
    try {
      const tone = d.tone();
      if (tone !== "none") Promise.resolve(d.play(tone)).catch(() => undefined);
    } catch {
      // a tone that cannot play never stops the alert
    }
    try {
      if (d.notifications.permission() === "granted")
        d.notifications.show("Vellamont alert", message.replace(/^Alert: /, ""));
    } catch {
      // desktop notifications are optional
    }
    const now = d.now();
    const onDay = day ?? d.liveDayKey() ?? journalDayKey(now);
    const read = d.compass();
    const compass = read ? compassVeto(read) : undefined;
    d.setJournal((j) => addJournalEntry(j, onDay, { at: now, kind: "alert", text: journalText, price, compass }));
    d.setUnseenFires((m) => ({ ...m, [onDay]: (m[onDay] ?? 0) + 1 }));
  }
}

/** The desktop notifications of the page, or none where the browser has none. */
export const pageNotifications: NotificationsPort = {
  permission() {
    return typeof Notification === "undefined" ? "unsupported" : Notification.permission;
  },
  request() {
    return typeof Notification === "undefined" ? Promise.resolve("unsupported") : Notification.requestPermission();
  },
  show(title, body) {
    if (typeof Notification !== "undefined") new Notification(title, { body });
  },
};
