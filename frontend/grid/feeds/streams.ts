// The grid's live trade streams: subscribing a symbol on Databento or Rithmic (or
// adopting the subscription another chart already holds), the feed's complaint
// about a symbol, and the Rithmic generation gate that decides which batches may
// reach the history cache: only those of subscriptions the running session lists,
// and never those of a practice system.

import { tradingDayKey } from "../../analytics/exchangeTime";
import type { Trade } from "../../analytics/types";
import type { InvokeFn } from "../../core/core";
import {
  catalogEntry,
  databentoRawSymbol,
  storeKeyOf,
  symbolFeedRestriction,
  tradingDayStartMs,
} from "../../market/contracts";
import { errorText } from "../../feeds/ib-requests";
import { isPracticeSystem, runningSystemName } from "../../feeds/presence";
import type { StreamAnswer } from "./feedHub";
import { gridContractOf } from "./gridContracts";

/** Generations are 1 .. 2^48: exact in JSON and never 0 (0 means "none"). */
export const generationRange = 2 ** 48;

interface SubRecord {
  symbol?: unknown;
  exchange?: unknown;
  storeKey?: unknown;
  generation?: unknown;
  rejected?: unknown;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function subsOf(status: unknown): SubRecord[] {
  return isObject(status) && Array.isArray(status.subs) ? (status.subs.filter(isObject) as SubRecord[]) : [];
}

/** True when the text names the word whole: no upper-case letter or digit right before or after it. */
export function namesWhole(text: string, word: string): boolean {
  if (word === "") return false;
  const edge = (c: string | undefined) => c !== undefined && /[A-Z0-9]/.test(c);
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
    if (!edge(text[at - 1]) && !edge(text[at + word.length])) return true;
  }
  return false;
}

/** The generations of the running session's subscriptions; none for a practice or unnamed system. */
export function rithmicGateOf(status: unknown): Set<number> {
  const gate = new Set<number>();
  const system = runningSystemName(status);
  if (system === null || isPracticeSystem(system)) return gate;
  for (const s of subsOf(status)) if (typeof s.generation === "number") gate.add(s.generation);
  return gate;
}

export interface StreamDeps {
  invoke: InvokeFn;
  now(): number;
  random(): number;
  /** The Rithmic trade accumulator's fold. */
  foldRithmic(storeKey: string, tag: string, trades: readonly Trade[]): void;
}

export function createGridStreams(deps: StreamDeps) {
  let gate = new Set<number>();

  function noteRithmicStatus(status: unknown): void {
    gate = rithmicGateOf(status);
  }

  function isSavableRithmicGeneration(generation: number | undefined): boolean {
    return typeof generation === "number" && gate.has(generation);
  }

  async function refreshRithmicGate(): Promise<void> {
    try {
      noteRithmicStatus(await deps.invoke<unknown>("rth_live_status"));
    } catch {
      gate = new Set();
    }
  }

  /** Only batches the gate accepts at the moment they arrive are written. */
  function foldRithmicTrades(storeKey: string, tag: string, trades: readonly Trade[], generation: number): void {
    if (isSavableRithmicGeneration(generation)) deps.foldRithmic(storeKey, tag, trades);
  }

  const drawGeneration = () => 1 + Math.floor(deps.random() * generationRange);

  function answerOf(
    answer: unknown,
    match: (s: SubRecord) => boolean,
    storeKey: string,
    drawn: number,
  ): Extract<StreamAnswer, { created: boolean }> {
    const a = isObject(answer) ? answer : {};
    const created = a.created === true;
    const subs = subsOf(a.status);
    const sub = subs.find(match) ?? subs.find((s) => s.storeKey === storeKey);
    const generation = typeof sub?.generation === "number" ? sub.generation : created ? drawn : null;
    return { created, generation, storeKey: typeof sub?.storeKey === "string" ? sub.storeKey : storeKey };
  }

  async function gridDbSubscribe(symbol: string): Promise<StreamAnswer> {
    const now = deps.now();
    const c = gridContractOf(symbol, now);
    if (c === null) return { error: `Unknown contract: ${symbol}` };
    const generation = drawGeneration();
    const storeKey = storeKeyOf(c.symbol, c.contractMonth);
    const dbSymbol = databentoRawSymbol(c.datedCode, now);
    try {
      const answer = await deps.invoke<unknown>("db_live_subscribe", {
        symbol: dbSymbol,
        storeKey,
        generation,
        replayStartMs: tradingDayStartMs(tradingDayKey(now)),
      });
      return answerOf(answer, (s) => s.symbol === dbSymbol, storeKey, generation);
    } catch (e) {
      return { error: errorText(e, "Databento did not subscribe the symbol.") };
    }
  }

  async function gridRthSubscribe(symbol: string): Promise<StreamAnswer> {
    const restriction = symbolFeedRestriction(symbol, "rithmic");
    if (restriction !== null) return { error: restriction };
    const c = gridContractOf(symbol, deps.now());
    if (c === null) return { error: `Unknown contract: ${symbol}` };
    const exchange = catalogEntry(c.symbol)?.exchange;
    if (exchange === undefined) return { error: `No exchange for ${c.symbol}` };
    const generation = drawGeneration();
    const storeKey = storeKeyOf(c.symbol, c.contractMonth);
    try {
      const answer = await deps.invoke<unknown>("rth_live_subscribe", {
        symbol: c.datedCode,
        exchange,
        storeKey,
        generation,
      });
      noteRithmicStatus(isObject(answer) ? answer.status : null);
      return answerOf(answer, (s) => s.symbol === c.datedCode && s.exchange === exchange, storeKey, generation);
    } catch (e) {
      return { error: errorText(e, "Rithmic did not subscribe the symbol.") };
    }
  }

  async function gridDbStatus(symbol: string): Promise<string | null> {
    const now = deps.now();
    const c = gridContractOf(symbol, now);
    if (c === null) return null;
    try {
      const status = await deps.invoke<unknown>("db_live_status");
      const text = isObject(status) && typeof status.lastError === "string" ? status.lastError.trim() : "";
      if (text === "" || !namesWhole(text, databentoRawSymbol(c.datedCode, now))) return null;
      return text.replace(/^Gateway:\s*/, "");
    } catch {
      return null;
    }
  }

  async function gridRthStatus(symbol: string): Promise<string | null> {
    const c = gridContractOf(symbol, deps.now());
    if (c === null) return null;
    const exchange = catalogEntry(c.symbol)?.exchange;
    try {
      const status = await deps.invoke<unknown>("rth_live_status");
      noteRithmicStatus(status);
      const sub = subsOf(status).find(
        (s) => s.symbol === c.datedCode && (exchange === undefined || s.exchange === exchange),
      );
      const rejected = typeof sub?.rejected === "string" ? sub.rejected.trim() : "";
      if (rejected !== "") return `refused ${c.datedCode} (${rejected})`;
      const text = isObject(status) && typeof status.lastError === "string" ? status.lastError.trim() : "";
      return text !== "" && namesWhole(text, c.datedCode) ? text : null;
    } catch {
      return null;
    }
  }

  return {
    gridDbSubscribe,
    gridRthSubscribe,
    gridDbStatus,
    gridRthStatus,
    noteRithmicStatus,
    isSavableRithmicGeneration,
    refreshRithmicGate,
    foldRithmicTrades,
  };
}

export type GridStreams = ReturnType<typeof createGridStreams>;
