// The grid-live page's core: the browser tests' fake core, answering what a
// grid window on the Databento lane asks: the history cache's stored minutes
// (each root's 124,200 as packed days, as the cache's SELECT answers them),
// Databento running, a subscription per root with its generation, and nothing
// else connected. Imported first, so it is in place before any program module runs.
import type { Bar } from "../../frontend/analytics/types";
import { installFakeCore } from "../../frontend/core/testing/fakeCore";

/** Store key -> the root's minutes, filled by the page before the grid mounts. */
export const storedMinutes = new Map<string, readonly Bar[]>();
/** Store key -> the generation of its live subscription. */
export const subscribed = new Map<string, number>();

const DAY = 86_400_000;

function packedDays(bars: readonly Bar[], from: number, to: number): { pv: string }[] {
  const rows: { pv: string }[] = [];
  let day = -1;
  let parts: string[] = [];
  for (const b of bars) {
    if (b.time < from || b.time > to) continue;
    const d = Math.floor(b.time / DAY);
    if (d !== day && parts.length > 0) {
      rows.push({ pv: parts.join(";") });
      parts = [];
    }
    day = d;
    parts.push(`${b.time},${b.open},${b.high},${b.low},${b.close},${b.volume}`);
  }
  if (parts.length > 0) rows.push({ pv: parts.join(";") });
  return rows;
}

export const fake = installFakeCore(window, {
  label: "main",
  answers: {
    ib_direct_status: { connected: false },
    rth_live_status: { running: false },
    db_live_status: { running: true, connected: true },
    "plugin:sql|load": (args: { db: string }) => args.db,
    "plugin:sql|execute": { rowsAffected: 0, lastInsertId: 0 },
    "plugin:sql|select": (args: { query: string; values: unknown[] }) => {
      if (args.query.startsWith("PRAGMA journal_mode")) return [{ journal_mode: "wal" }];
      // Minutes stored from trades: the root's own contract holds them all.
      if (
        args.query.includes("FROM bars") &&
        args.query.includes("group_concat") &&
        args.values[1] === "grid-tick-1m"
      ) {
        const [key, , from, to] = args.values as [string, string, number, number];
        return packedDays(storedMinutes.get(key) ?? [], from, to);
      }
      return [];
    },
    db_live_subscribe: (args: { storeKey: string; generation: number }) => {
      subscribed.set(args.storeKey, args.generation);
      return { created: true };
    },
  },
});
