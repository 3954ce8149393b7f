// The rules behind a chart's alerts: price alerts, reference touches and
// balance-area events, how long a banner stays, and the reference-alert settings.

import type { Bracket } from "./balanceAreas";

export interface PriceAlert {
  id: string;
  price: number;
  label?: string;
  enabled: boolean;
  createdAt: number;
  armedFrom?: number;
  triggeredAt?: number;
}

export interface PriceRange {
  lo: number;
  hi: number;
  at: number;
  /** Trading-day key; bracket edge tests fire once per day. */
  day?: string;
}

export interface AlertRef {
  key: string;
  kind: string;
  price: number;
  label: string;
  span?: { lo: number; hi: number };
}

export interface RefAlertSettings {
  enabled: boolean;
  kinds: Record<string, boolean>;
  keepSeconds?: number;
}

export interface AlertEvent {
  key: string;
  kind: string;
  price: number;
  label: string;
  at: number;
  bracketId?: string;
  side?: "top" | "bottom";
  day?: string;
}

export const alertKeepChoices: readonly number[] = Object.freeze([8, 15, 30, 60, 0]);
export const defaultAlertKeep = 8;
/** Balance-area edges count as tested within this many ticks. */
export const bracketEdgeTicks = 2;

export const bracketAlertKinds = ["bracket-edge-test", "bracket-look-fail", "bracket-acceptance"] as const;

export const defaultRefAlertKinds: Readonly<Record<string, boolean>> = Object.freeze({
  virgin: true,
  poor: true,
  singleprint: true,
  gap: true,
  lvn: true,
  weak: false,
  sessionhilo: false,
  confluence: false,
  prior: false,
  "bracket-edge-test": false,
  "bracket-look-fail": false,
  "bracket-acceptance": false,
});

const base36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** A new enabled alert made at `now`: id "al-" + time in base 36 + "-" + five random base-36 characters. */
export function newPriceAlert(
  price: number,
  opts: { label?: string; armedFrom?: number } = {},
  now: number = Date.now(),
  random: () => number = Math.random,
): PriceAlert {
  let tail = "";
  for (let i = 0; i < 5; i++) tail += base36[Math.floor(random() * 36) % 36];
  const alert: PriceAlert = { id: `al-${now.toString(36)}-${tail}`, price, enabled: true, createdAt: now };
  if (opts.label !== undefined) alert.label = opts.label;
  if (opts.armedFrom !== undefined) alert.armedFrom = opts.armedFrom;
  return alert;
}

function validRange(r: PriceRange | null | undefined): r is PriceRange {
  return (
    !!r &&
    typeof r.lo === "number" &&
    typeof r.hi === "number" &&
    !Number.isNaN(r.lo) &&
    !Number.isNaN(r.hi) &&
    r.hi >= r.lo
  );
}

export function firePriceAlerts(
  alerts: readonly PriceAlert[],
  range: PriceRange,
): { fired: PriceAlert[]; next: readonly PriceAlert[] } {
  if (alerts.length === 0 || !validRange(range)) return { fired: [], next: alerts };
  const fired: PriceAlert[] = [];
  const next = alerts.map((a) => {
    if (!a.enabled || a.triggeredAt !== undefined || !(range.lo <= a.price && a.price <= range.hi)) return a;
    const hit = { ...a, triggeredAt: range.at };
    fired.push(hit);
    return hit;
  });
  return fired.length > 0 ? { fired, next } : { fired, next: alerts };
}

export function armAlert(alert: PriceAlert, from: number): PriceAlert {
  const { triggeredAt: _fired, ...rest } = alert;
  return { ...rest, enabled: true, armedFrom: from };
}

export function isAlertKeep(v: unknown): v is number {
  return typeof v === "number" && alertKeepChoices.includes(v);
}

/** The keep of a stored text: a choice, else the fallback when it is one, else 8. */
export function alertKeepOf(stored: string | null, fallback?: number): number {
  const n = stored === null || stored.trim() === "" ? NaN : Number(stored);
  if (isAlertKeep(n)) return n;
  if (isAlertKeep(fallback)) return fallback;
  return defaultAlertKeep;
}

export function alertDuration(kind: string, seconds: number): { persist: true } | { ms: number } {
  if (kind === "price" || seconds === 0) return { persist: true };
  return { ms: seconds * 1000 };
}

export function normalizeRefAlertSettings(stored?: unknown): RefAlertSettings {
  const rec =
    stored && typeof stored === "object" && !Array.isArray(stored) ? (stored as Partial<RefAlertSettings>) : {};
  const kinds: Record<string, boolean> = { ...defaultRefAlertKinds };
  if (rec.kinds && typeof rec.kinds === "object") {
    for (const [k, v] of Object.entries(rec.kinds)) if (typeof v === "boolean") kinds[k] = v;
  }
  const out: RefAlertSettings = { enabled: typeof rec.enabled === "boolean" ? rec.enabled : false, kinds };
  if (isAlertKeep(rec.keepSeconds)) out.keepSeconds = rec.keepSeconds;
  return out;
}

function touches(ref: AlertRef, range: PriceRange): boolean {
  if (ref.span) return ref.span.lo <= range.hi && ref.span.hi >= range.lo;
  return range.lo <= ref.price && ref.price <= range.hi;
}

export function referenceAlertsFired(
  refs: readonly AlertRef[],
  settings: RefAlertSettings,
  fired: ReadonlySet<string>,
  range: PriceRange,
): AlertEvent[] {
  if (!settings.enabled || refs.length === 0 || !validRange(range)) return [];
  const seen = new Set<string>();
  const out: AlertEvent[] = [];
  for (const ref of refs) {
    if (!settings.kinds[ref.kind] || !Number.isFinite(ref.price) || fired.has(ref.key) || seen.has(ref.key)) continue;
    if (!touches(ref, range)) continue;
    seen.add(ref.key);
    out.push({ key: ref.key, kind: ref.kind, price: ref.price, label: ref.label, at: range.at });
  }
  return out;
}

export function bracketEdgeTestAlerts(
  active: Bracket | null | undefined,
  range: PriceRange,
  tickSize: number,
  toleranceTicks: number,
  fired: ReadonlySet<string>,
  fmt: (price: number) => string,
): AlertEvent[] {
  if (!active || !validRange(range) || !(tickSize > 0)) return [];
  const tol = Math.max(0, toleranceTicks) * tickSize;
  const day = range.day ?? "";
  const out: AlertEvent[] = [];
  for (const [side, edge] of [
    ["top", active.valueHigh],
    ["bottom", active.valueLow],
  ] as const) {
    const key = `bracket-edge-test:${active.id}:${side}:${day}`;
    if (fired.has(key) || !Number.isFinite(edge)) continue;
    // Small slack so an edge exactly two ticks away is not lost to binary noise.
    const eps = tickSize * 1e-6;
    if (edge - tol <= range.hi + eps && edge + tol >= range.lo - eps) {
      out.push({
        key,
        kind: "bracket-edge-test",
        price: edge,
        label: `Balance area ${side} edge ${fmt(edge)} tested`,
        at: range.at,
        bracketId: active.id,
        side,
        day,
      });
    }
  }
  return out;
}

export function bracketAlerts(
  brackets: readonly Bracket[],
  at: number,
  fired: ReadonlySet<string>,
  fmt: (price: number) => string,
): AlertEvent[] {
  const out: AlertEvent[] = [];
  for (const b of brackets) {
    for (const t of b.tests) {
      if (t.outcome !== "rejected") continue;
      const key = `bracket-look-fail:${b.id}:${t.day}:${t.side}`;
      const price = t.side === "top" ? b.priceHigh : b.priceLow;
      if (fired.has(key) || !Number.isFinite(price)) continue;
      out.push({
        key,
        kind: "bracket-look-fail",
        price,
        label: `Look ${t.side === "top" ? "above" : "below"} the balance area ${fmt(price)} failed`,
        at,
        bracketId: b.id,
        side: t.side,
        day: t.day,
      });
    }
    if (b.closedBy) {
      const side = b.closedBy === "acceptance-above" ? "top" : "bottom";
      const broke = b.tests.find((t) => t.outcome === "broke");
      const day = broke?.day ?? b.days[b.days.length - 1] ?? "";
      const price = side === "top" ? b.priceHigh : b.priceLow;
      const key = `bracket-acceptance:${b.id}:${day}:${side}`;
      if (fired.has(key) || !Number.isFinite(price)) continue;
      out.push({
        key,
        kind: "bracket-acceptance",
        price,
        label: `Value accepted ${side === "top" ? "above" : "below"} the balance area ${fmt(price)}`,
        at,
        bracketId: b.id,
        side,
        day,
      });
    }
  }
  return out;
}

/** The key of a sweep level: kind, set id, side and the price with 4 decimals, joined by "|". */
export function sweepLevelKey(kind: string, setId: string, side: string, price: number): string {
  return `${kind}|${setId}|${side}|${price.toFixed(4)}`;
}
