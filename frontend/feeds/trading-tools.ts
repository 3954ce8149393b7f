// What remains in use of the trading desk's client side: the remembered contract
// and quantity, the guard against moving a working order to the wrong side of the
// market, the rule that lets the remembered contract follow the chart, and the
// name of the channel to the desk's own window. No order is ever sent from here.

import { catalogEntry, parseContractCode } from "../market/contracts";

export const helmKey = "vm:helm";
export const tessmoorChannel = "vm-tessmoor";
/** The message on `tessmoorChannel` that says the desk's window has closed. */
export const tessmoorClosedMessage = "child-closed";

export interface Helm {
  contract: string;
  qty: number;
}

export const defaultHelm: Readonly<Helm> = Object.freeze({ contract: "ESU6", qty: 1 });

/** The remembered contract and quantity (plain JSON, no envelope). */
export function readHelm(): Helm {
  let rec: unknown = null;
  try {
    rec = JSON.parse(localStorage.getItem(helmKey) ?? "null");
  } catch {
    rec = null;
  }
  if (!rec || typeof rec !== "object" || Array.isArray(rec)) return { ...defaultHelm };
  const { contract, qty } = rec as { contract?: unknown; qty?: unknown };
  if (typeof contract !== "string") return { ...defaultHelm };
  return { contract, qty: typeof qty === "number" && Number.isFinite(qty) && qty > 0 ? qty : 1 };
}

export function writeHelm(helm: Helm): void {
  try {
    localStorage.setItem(helmKey, JSON.stringify({ contract: helm.contract, qty: helm.qty }));
  } catch {
    // the helm keeps its previous contract
  }
}

export type OrderAction = "BUY" | "SELL";
export type OrderKind = "LMT" | "STP";

/** The warning for an order placed on the wrong side of the market, or null. */
export function orderWarning(
  action: OrderAction,
  kind: OrderKind,
  price: number,
  marketPrice: number | null | undefined,
): string | null {
  if (typeof marketPrice !== "number" || !Number.isFinite(marketPrice) || marketPrice <= 0) return null;
  const below = price < marketPrice;
  const valid = below
    ? (action === "BUY" && kind === "LMT") || (action === "SELL" && kind === "STP")
    : (action === "BUY" && kind === "STP") || (action === "SELL" && kind === "LMT");
  if (valid) return null;
  const side = action === "BUY" ? "buy" : "sell";
  const type = kind === "LMT" ? "limit" : "stop";
  const place = (action === "BUY") === (kind === "LMT") ? "at or above" : "below";
  const verb = kind === "LMT" ? "fill" : "fire";
  return `A ${side} ${type} ${place} the market would ${verb} at once. Not moved.`;
}

type Parsed = { root: string; month: string };

function parsed(code: string, now: number): Parsed | null {
  try {
    const p = parseContractCode(code, now);
    return { root: p.symbol, month: p.contractMonth };
  } catch {
    return null;
  }
}

/**
 * The chart's contract code when the helm should follow it (same root, another
 * month, or a helm holding only the root), else null.
 */
export function helmContractFor(
  helmContract: string | null | undefined,
  chartCode: string | null | undefined,
  now: number,
): string | null {
  if (!chartCode) return null;
  const code = chartCode.trim().toUpperCase();
  const chart = parsed(code, now);
  if (!chart) return null;
  const helmText = String(helmContract ?? "")
    .trim()
    .toUpperCase();
  const helm = catalogEntry(helmText) ? null : parsed(helmText, now);
  const helmRoot = catalogEntry(helmText) ? helmText : helm?.root;
  if (!helmRoot || helmRoot !== chart.root) return null;
  if (helm && helm.month === chart.month) return null;
  return code;
}

const noEngineState: readonly never[] = Object.freeze([]);

/** The desk engine's working orders: there is no engine here, so always the same empty list. */
export function useEngineState(..._args: unknown[]): readonly never[] {
  return noEngineState;
}
