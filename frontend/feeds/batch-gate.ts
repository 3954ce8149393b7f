// The batch gate in front of a live trade tape: each (re)subscription draws a new
// generation, the core echoes it in every trade batch, and only batches of the
// current generation are let through. Batches still in flight for a stream that was
// stopped or replaced, or belonging to another window or an earlier run, are
// refused and counted.

/** Generations of one gate step by one from a base that is a multiple of this plus 1. */
export const generationStride = 1_048_576; // 2^20
/** Largest multiplier of the stride: bases stay below 2^51, exact integers in JSON. */
export const maxBaseMultiplier = 2_147_483_647; // 2^31 - 1

export interface BatchGate {
  readonly base: number;
  /** Generations drawn so far. */
  seq: number;
  /** The one generation let through; 0 = none. */
  accepted: number;
  droppedBatches: number;
  droppedTrades: number;
}

/** A uniform whole number in 0 .. 2^31 - 1. */
function randomMultiplier(): number {
  const c = globalThis.crypto;
  if (c !== undefined && typeof c.getRandomValues === "function") {
    return c.getRandomValues(new Uint32Array(1))[0] >>> 1;
  }
  return Math.floor(Math.random() * (maxBaseMultiplier + 1));
}

/** 1 + k x 2^20 for a uniformly drawn k: two windows or two runs almost never share a base. */
export function drawGenerationBase(multiplier: () => number = randomMultiplier): number {
  const k = multiplier();
  if (!Number.isInteger(k) || k < 0 || k > maxBaseMultiplier) {
    throw new RangeError(`A generation base multiplier must be a whole number in 0..${maxBaseMultiplier}.`);
  }
  return 1 + k * generationStride;
}

/** A new gate that accepts nothing yet; `base` fixes the base instead of drawing it. */
export function createBatchGate(base?: number): BatchGate {
  const b = base === undefined ? drawGenerationBase() : base;
  if (!Number.isSafeInteger(b) || b < 0)
    throw new RangeError("A generation base must be a whole number of at least 0.");
  return { base: b, seq: 0, accepted: 0, droppedBatches: 0, droppedTrades: 0 };
}

/** Opens the gate to a new generation (and only to it); answers that generation. */
export function nextGeneration(gate: BatchGate): number {
  gate.seq += 1;
  gate.accepted = gate.base + gate.seq;
  return gate.accepted;
}

/** Afterwards no batch is accepted until the next `nextGeneration`. */
export function closeBatchGate(gate: BatchGate): void {
  gate.accepted = 0;
}

/** True when the batch belongs to the current generation; otherwise counts it as dropped. */
export function acceptBatch(gate: BatchGate, generation: unknown, tradeCount: number): boolean {
  if (gate.accepted !== 0 && generation === gate.accepted) return true;
  gate.droppedBatches += 1;
  if (Number.isFinite(tradeCount) && tradeCount > 0) gate.droppedTrades += Math.floor(tradeCount);
  return false;
}
