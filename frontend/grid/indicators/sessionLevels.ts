// The "levels" overlay: the prior session's high, low and close, the overnight
// high and low, today's open and the initial balance, found from a cell's sessions.

import { exchangeTimeZone, inSessionWindow } from "../../analytics/exchangeTime";
import type { Price } from "../../analytics/profileUnits";
import type { Session, SessionWindowConfig } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";

export type SessionLevelKey = "pdh" | "pdl" | "pdc" | "onh" | "onl" | "open" | "ibh" | "ibl";

export interface SessionRefLine {
  readonly key: SessionLevelKey;
  readonly label: string;
  readonly color: string;
}

export interface SessionLevel extends SessionRefLine {
  readonly price: Price;
}

/** The eight levels in the order of the editor's options, of stored keys and of drawing. */
export const sessionRefLines: readonly SessionRefLine[] = Object.freeze(
  (
    [
      ["pdh", "PDH", "#3a86ff"],
      ["pdl", "PDL", "#3a86ff"],
      ["pdc", "PDC", "#8a8a8a"],
      ["onh", "ONH", "#00d0d0"],
      ["onl", "ONL", "#00d0d0"],
      ["open", "OPEN", "#e8b04b"],
      ["ibh", "IBH", "#c77dff"],
      ["ibl", "IBL", "#c77dff"],
    ] as const
  ).map(([key, label, color]) => Object.freeze({ key, label, color })),
);

export const defaultLevelKeys: readonly SessionLevelKey[] = Object.freeze(["pdh", "pdl", "pdc", "open"]);

/** Minutes after the first bar's start that make up the initial balance. */
export const initialBalanceMinutes = 60;

/** Stored level keys: the known ones once each in table order; a non-list gives the defaults. */
export function normalizeLevelKeys(stored: unknown): SessionLevelKey[] {
  if (!Array.isArray(stored)) return [...defaultLevelKeys];
  const wanted = new Set(stored);
  return sessionRefLines.filter((l) => wanted.has(l.key)).map((l) => l.key);
}

function extremes(bars: readonly Bar[]): { high: number; low: number } {
  let high = -Infinity;
  let low = Infinity;
  for (const b of bars) {
    if (b.high > high) high = b.high;
    if (b.low < low) low = b.low;
  }
  return { high, low };
}

/** The chosen levels whose price is finite, in table order. */
export function sessionRefLevels(
  sessions: readonly Session[],
  window: SessionWindowConfig | null | undefined,
  keys: readonly string[],
): SessionLevel[] {
  if (sessions.length === 0) return [];
  const start = window?.sessionStartMinuteUtc;
  const end = window?.sessionEndMinuteUtc;
  const windowed = typeof start === "number" && typeof end === "number" && Number.isFinite(start + end);
  const inWindow = (s: Session): readonly Bar[] =>
    windowed ? s.bars.filter((b) => inSessionWindow(b.time, start, end, exchangeTimeZone)) : s.bars;

  const prices = new Map<SessionLevelKey, number>();
  const today = sessions[sessions.length - 1];
  if (sessions.length >= 2) {
    const prior = inWindow(sessions[sessions.length - 2]);
    if (prior.length > 0) {
      const { high, low } = extremes(prior);
      prices
        .set("pdh", high)
        .set("pdl", low)
        .set("pdc", prior[prior.length - 1].close);
    }
  }
  if (today.overnight && today.overnight.length > 0) {
    const { high, low } = extremes(today.overnight);
    prices.set("onh", high).set("onl", low);
  }
  const bars = inWindow(today);
  if (bars.length > 0) {
    prices.set("open", bars[0].open);
    const ibEnd = bars[0].time + initialBalanceMinutes * 60_000;
    const { high, low } = extremes(bars.filter((b) => b.time < ibEnd));
    prices.set("ibh", high).set("ibl", low);
  }

  const chosen = new Set(keys);
  const out: SessionLevel[] = [];
  for (const line of sessionRefLines) {
    const price = prices.get(line.key);
    if (chosen.has(line.key) && price !== undefined && Number.isFinite(price)) {
      out.push({ ...line, price: price as Price });
    }
  }
  return out;
}
