// Session anomalies: the latest session's range, volume, value-area width and IB
// width against the trailing completed sessions. Range and volume compare as a
// ratio to the mean; the widths as a z-score.

import type { Profile } from "./profile";

export type AnomalyId = "anom-range" | "anom-volume" | "anom-vaw" | "anom-ibw";

export interface Anomaly {
  readonly id: AnomalyId;
  readonly text: string;
  readonly tone: "warn";
  readonly tip: string;
  readonly severity: number;
}

export const anomalyRatioTip = "Versus the mean of the trailing completed sessions. Descriptive, not a signal.";
export const anomalyZTip =
  "Z-score against the trailing completed sessions (mean and standard deviation). Descriptive, not a signal.";

export const anomalyLimits = Object.freeze({
  trailing: 20,
  minSample: 8,
  ratioHigh: 2.5,
  ratioLow: 0.4,
  z: 2,
  shown: 2,
});

type AnomalyProfile = Pick<
  Profile,
  "levels" | "periods" | "rangeHigh" | "rangeLow" | "totalVolume" | "vah" | "val" | "ibHigh" | "ibLow" | "config"
>;

interface SessionStats {
  readonly range: number;
  readonly volume: number;
  readonly vaw: number;
  readonly ibw: number | null;
}

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function hasLevels(p: AnomalyProfile | null | undefined): p is AnomalyProfile {
  return p != null && Array.isArray(p.levels) && p.levels.length > 0;
}

function statsOf(p: AnomalyProfile): SessionStats {
  const ibPeriods = isNum(p.config?.initialBalancePeriods) ? p.config.initialBalancePeriods : 2;
  return {
    range: p.rangeHigh - p.rangeLow,
    volume: p.totalVolume,
    vaw: Math.max(0, p.vah - p.val),
    ibw: p.periods.length > ibPeriods ? Math.max(0, p.ibHigh - p.ibLow) : null,
  };
}

function mean(values: readonly number[]): number {
  let sum = 0;
  for (const v of values) sum += v;
  return sum / values.length;
}

/** Up to two anomalies of the last session, the most severe first. */
export function sessionAnomalies(
  profiles: readonly (AnomalyProfile | null | undefined)[],
  options: { readonly lastIsDeveloping?: boolean } = {},
): Anomaly[] {
  const last = profiles[profiles.length - 1];
  if (!hasLevels(last)) return [];
  const L = anomalyLimits;
  const trailing: SessionStats[] = [];
  for (let i = profiles.length - 2; i >= 0 && trailing.length < L.trailing; i--) {
    const p = profiles[i];
    if (hasLevels(p)) trailing.push(statsOf(p));
  }
  if (trailing.length < L.minSample) return [];
  const developing = options.lastIsDeveloping === true;
  const now = statsOf(last);
  const out: Anomaly[] = [];

  const ratioRule = (id: AnomalyId, label: string, value: number, pick: (s: SessionStats) => number) => {
    const values = trailing.map(pick).filter(isNum);
    if (values.length === 0 || !isNum(value)) return;
    const m = mean(values);
    if (!(m > 0) || value < 0) return;
    const ratio = value / m;
    // A developing session is small by nature; only a finished one can be unusually small.
    const high = ratio >= L.ratioHigh;
    if (!high && !(ratio <= L.ratioLow && !developing)) return;
    out.push({
      id,
      text: `${label} ${Math.round(ratio * 100)}% of the ${values.length}-session average`,
      tone: "warn",
      tip: anomalyRatioTip,
      severity: high ? ratio / L.ratioHigh : L.ratioLow / Math.max(ratio, 0.000000001),
    });
  };

  const zRule = (
    id: AnomalyId,
    label: string,
    value: number | null,
    pick: (s: SessionStats) => number | null,
    lowCounts: boolean,
  ) => {
    if (value === null || !isNum(value)) return;
    const values = trailing.map(pick).filter(isNum);
    if (values.length < L.minSample) return;
    const m = mean(values);
    let squares = 0;
    for (const v of values) squares += (v - m) * (v - m);
    const sd = Math.sqrt(squares / (values.length - 1));
    if (!(sd > 0)) return;
    const z = (value - m) / sd;
    if (!(z >= L.z) && !(lowCounts && z <= -L.z)) return;
    out.push({
      id,
      text: `${label} ${Math.abs(z).toFixed(1)}σ ${z > 0 ? "wider" : "narrower"} than the ${values.length}-session norm`,
      tone: "warn",
      tip: anomalyZTip,
      severity: Math.abs(z) / L.z,
    });
  };

  ratioRule("anom-range", "Range", now.range, (s) => s.range);
  ratioRule("anom-volume", "Volume", now.volume, (s) => s.volume);
  zRule("anom-vaw", "Value area", now.vaw, (s) => s.vaw, !developing);
  zRule("anom-ibw", "IB", now.ibw, (s) => s.ibw, true);
  return out.sort((a, b) => b.severity - a.severity).slice(0, L.shown);
}
