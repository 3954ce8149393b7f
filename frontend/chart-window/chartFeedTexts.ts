// Small rules of the chart window around its feeds: the ticker a typed text
// resolves to and the error that stops a symbol switch, the Rithmic live status as
// the chart reads it, the chart's copy of the Rithmic interface switch, and the
// tones of the header's signal chips.

import type { ChipTone } from "../analytics/statusChips";
import { ibContractChecked, ibContractOf } from "../market/contracts";
import { rithmicUiOn } from "../feeds/launch";

/** The chart window's copy of the Rithmic interface switch. */
export const chartRithmicUiOn = rithmicUiOn;

/** Trimmed and upper-cased; the IB contract symbol when the text resolves, else the text itself. */
export function resolveTickerSymbol(text: string, nowMs: number): string {
  const t = String(text ?? "")
    .trim()
    .toUpperCase();
  if (t === "") return "";
  try {
    return ibContractOf(t, nowMs).symbol || t;
  } catch {
    return t;
  }
}

/** Null for empty text or a tradable IB contract; else the resolver's message. */
export function tickerResolveError(text: string, nowMs: number): string | null {
  const t = String(text ?? "").trim();
  if (t === "") return null;
  try {
    ibContractChecked(t, nowMs);
    return null;
  } catch (e) {
    const message = e instanceof Error ? e.message : "";
    return message || "Could not resolve that symbol.";
  }
}

export interface RithmicSubStatus {
  readonly symbol: string;
  readonly storeKey: string;
  readonly subscribed: boolean;
  readonly rejected: string | null;
  readonly lastTradeMs: number;
}

export interface RithmicStatus {
  readonly running: boolean;
  readonly connected: boolean;
  readonly loggedIn: boolean;
  readonly systemName: string;
  readonly forcedLogout: boolean;
  readonly lastError: string | null;
  readonly lastTradeMs: number;
  readonly subs: readonly RithmicSubStatus[];
}

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => !!v && typeof v === "object" && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v : "");
const ms = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The `rth_live_status` answer with every field present; flags true only when the answer says exactly true. */
export function rithmicStatusOf(answer: unknown): RithmicStatus {
  const a = isRecord(answer) ? answer : {};
  return {
    running: a.running === true,
    connected: a.connected === true,
    loggedIn: a.loggedIn === true,
    systemName: str(a.systemName),
    forcedLogout: a.forcedLogout === true,
    lastError: typeof a.lastError === "string" ? a.lastError : null,
    lastTradeMs: ms(a.lastTradeMs),
    subs: (Array.isArray(a.subs) ? a.subs : []).filter(isRecord).map((s) => ({
      symbol: str(s.symbol),
      storeKey: str(s.storeKey),
      subscribed: s.subscribed === true,
      rejected: typeof s.rejected === "string" ? s.rejected : null,
      lastTradeMs: ms(s.lastTradeMs),
    })),
  };
}

/** Chips kept out of the header and handed to the insights panel as the day's character. */
export const dayCharacterChipIds: readonly string[] = Object.freeze([
  "inside",
  "value",
  "anom-range",
  "anom-volume",
  "anom-vaw",
  "anom-ibw",
  "tempo-pace",
]);

/** A header chip's text and border colour by its tone, in the shell's colour variables. */
export function signalChipTone(tone: ChipTone | string): { color: string; borderColor: string } {
  const coloured = (name: string, pct: number) => ({
    color: `var(--color-${name})`,
    borderColor: `color-mix(in srgb, var(--color-${name}) ${pct}%, transparent)`,
  });
  switch (tone) {
    case "up":
      return coloured("kelp", 40);
    case "down":
      return coloured("blood", 40);
    case "warn":
      return coloured("gold", 40);
    case "live":
      return coloured("fog", 50);
    default:
      return { color: "var(--color-mist)", borderColor: "var(--color-swell)" };
  }
}

/**
 * The feed line of a feedback report: the IB feed's health and its last error while
 * IB is live ("live (<error>)", the health alone without an error), else the
 * dataset's source.
 */
export function feedbackFeedStatus(
  ib: { readonly live: boolean; readonly health: string; readonly lastError: string | null },
  source: string | null,
): string {
  if (ib.live) return ib.lastError ? `${ib.health} (${ib.lastError})` : ib.health;
  return source ?? "none";
}
