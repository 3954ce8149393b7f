// The contract a grid symbol stands for: a dated code ("ESM6") names its own
// contract, a root ("ES") today's contract by the root's roll schedule.

import { ibContractFor, storeKeyOf } from "../../market/contracts";

export interface GridContract {
  /** The root. */
  symbol: string;
  /** YYYYMM */
  contractMonth: string;
  /** Root, month code and one year digit. */
  datedCode: string;
}

/** The symbol's contract as of now, or null when it does not resolve. */
export function gridContractOf(symbol: string, now: number): GridContract | null {
  try {
    const c = ibContractFor(String(symbol ?? "").trim(), now);
    return { symbol: c.symbol, contractMonth: c.contractMonth, datedCode: c.datedCode };
  } catch {
    return null;
  }
}

/** The store key of the symbol's contract (root ":" YYYYMM), or null. */
export function gridStoreKeyOf(symbol: string, now: number): string | null {
  const c = gridContractOf(symbol, now);
  return c === null ? null : storeKeyOf(c.symbol, c.contractMonth);
}
