// Per contract root, how many tick days the local history cache holds, for the
// history section of a chart's settings.

import { displayContractCode } from "../market/contracts";

/** One contract's day counts in the cache; `contract` is the store key, root ":" YYYYMM. */
export interface StoredHistoryRow {
  readonly contract: string;
  readonly days: number;
  readonly firstDay: string;
  readonly lastDay: string;
}

export interface StoredRoot {
  readonly root: string;
  readonly days: number;
  readonly contracts: readonly { readonly code: string; readonly contractMonth: string; readonly days: number }[];
  readonly firstDay: string;
  readonly lastDay: string;
}

// Continuous-series keys (ES:CONT) and anything else not naming a month are left out.
const contractKey = /^([A-Z0-9]+):(\d{4}(?:0[1-9]|1[0-2]))$/;

/** The cache's rows gathered per root: roots with the most days first, each root's newest contract first. */
export function storedHistorySummary(rows: readonly StoredHistoryRow[]): StoredRoot[] {
  const roots = new Map<
    string,
    { days: number; contracts: StoredRoot["contracts"][number][]; firstDay: string; lastDay: string }
  >();
  for (const r of rows) {
    const m = contractKey.exec(r.contract);
    if (m === null || !(r.days > 0)) continue;
    const [, root, contractMonth] = m;
    let acc = roots.get(root);
    if (acc === undefined)
      roots.set(root, (acc = { days: 0, contracts: [], firstDay: r.firstDay, lastDay: r.lastDay }));
    acc.days += r.days;
    acc.contracts.push({ code: displayContractCode(root, contractMonth), contractMonth, days: r.days });
    if (r.firstDay < acc.firstDay) acc.firstDay = r.firstDay;
    if (r.lastDay > acc.lastDay) acc.lastDay = r.lastDay;
  }
  const out: StoredRoot[] = [];
  for (const [root, acc] of roots) {
    acc.contracts.sort((a, b) => (a.contractMonth < b.contractMonth ? 1 : a.contractMonth > b.contractMonth ? -1 : 0));
    out.push({ root, ...acc });
  }
  return out.sort((a, b) => b.days - a.days || (a.root < b.root ? -1 : a.root > b.root ? 1 : 0));
}

/** "ES: 30 days (ESM6 20, ESH6 10)"; a single contract is named without its count. */
export function storedHistoryLine(root: StoredRoot): string {
  const list =
    root.contracts.length === 1 ? root.contracts[0].code : root.contracts.map((c) => `${c.code} ${c.days}`).join(", ");
  return `${root.root}: ${root.days} ${root.days === 1 ? "day" : "days"} (${list})`;
}
