// Analysis knobs: one flat record of thresholds for the reads, and the readers
// that turn it into each read's options. A knob that is absent leaves the
// consumer on its own coded default, so the record may be empty.

/** Knob id -> finite number; an absent id means the consumer's default applies. */
export type KnobValues = Readonly<Record<string, number>>;

export interface KnobDefinition {
  readonly id: string;
  readonly min: number;
  readonly max: number;
}

/** The knobs a user calibration may set, with their bounds. No knob is calibratable yet. */
export const knobTable: readonly KnobDefinition[] = [];

/** Local-storage key of the user calibration (a store envelope of knob id -> number). */
export const calibrationKey = "tp:calibration";

/** The default each consumer applies when a knob is absent. */
export const knobDefaults = Object.freeze({
  "liq.baselineMin": 20,
  "liq.windowMin": 5,
  "liq.tempoMult": 2,
  "liq.minLetters": 8,
  "liq.minLegMin": 1,
  "liq.haltMin": 5,
  "tempo.windowMin": 5,
  "tempo.minSample": 4,
  "tempo.hysteresis": 1,
  "tempo.shrinkMin": 3,
  "read.evidenceLetters": 2,
  "read.weakStackMin": 3,
  "read.rotEdgeLetters": 1,
  "read.rotEdgeReleaseLetters": 2,
  "read.singlesFreshTpo": 2,
  "read.singlesRevertLetters": 1,
  "read.pushawayLetters": 3,
} as const);

export type KnobId = keyof typeof knobDefaults;

/**
 * Reads the user calibration through `readStored` (the store reader, answering
 * the unwrapped value or null): for each knob of the table a stored finite number
 * is kept, clamped to the knob's bounds; everything else is ignored.
 */
export function readCalibration(
  readStored: (key: string) => unknown,
  table: readonly KnobDefinition[] = knobTable,
): KnobValues {
  let stored: unknown;
  try {
    stored = readStored(calibrationKey);
  } catch {
    return {};
  }
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return {};
  const record = stored as Record<string, unknown>;
  const out: Record<string, number> = {};
  for (const def of table) {
    if (!Object.prototype.hasOwnProperty.call(record, def.id)) continue;
    const v = record[def.id];
    if (typeof v !== "number" || !Number.isFinite(v)) continue;
    out[def.id] = Math.min(def.max, Math.max(def.min, v));
  }
  return out;
}

function pick<F extends string>(values: KnobValues, fields: Readonly<Record<F, string>>): Partial<Record<F, number>> {
  const out: Partial<Record<F, number>> = {};
  for (const field of Object.keys(fields) as F[]) {
    const v = values[fields[field]];
    if (typeof v === "number") out[field] = v;
  }
  return out;
}

export interface LiqKnobs {
  readonly baselineMin?: number;
  readonly windowMin?: number;
  readonly tempoMult?: number;
  readonly minLetters?: number;
  readonly minLegMin?: number;
  readonly haltMin?: number;
}

export interface TempoKnobs {
  readonly windowMin?: number;
  readonly minSample?: number;
  readonly hysteresis?: number;
  readonly shrinkMin?: number;
}

export interface ReadKnobs {
  readonly evidenceLetters?: number;
  readonly weakStackMin?: number;
  readonly rotEdgeLetters?: number;
  readonly rotEdgeReleaseLetters?: number;
  readonly singlesFreshTpo?: number;
  readonly singlesRevertLetters?: number;
  readonly pushawayLetters?: number;
}

const LIQ_FIELDS = {
  baselineMin: "liq.baselineMin",
  windowMin: "liq.windowMin",
  tempoMult: "liq.tempoMult",
  minLetters: "liq.minLetters",
  minLegMin: "liq.minLegMin",
  haltMin: "liq.haltMin",
} as const;

const TEMPO_FIELDS = {
  windowMin: "tempo.windowMin",
  minSample: "tempo.minSample",
  hysteresis: "tempo.hysteresis",
  shrinkMin: "tempo.shrinkMin",
} as const;

const READ_FIELDS = {
  evidenceLetters: "read.evidenceLetters",
  weakStackMin: "read.weakStackMin",
  rotEdgeLetters: "read.rotEdgeLetters",
  rotEdgeReleaseLetters: "read.rotEdgeReleaseLetters",
  singlesFreshTpo: "read.singlesFreshTpo",
  singlesRevertLetters: "read.singlesRevertLetters",
  pushawayLetters: "read.pushawayLetters",
} as const;

/** Options of the liquidation and halt detector; absent knobs stay absent. */
export function liqKnobsOf(values: KnobValues): LiqKnobs {
  return pick(values, LIQ_FIELDS);
}

/** Options of the tempo read; absent knobs stay absent. */
export function tempoKnobsOf(values: KnobValues): TempoKnobs {
  return pick(values, TEMPO_FIELDS);
}

/** Options of the other reads; absent knobs stay absent. */
export function readKnobsOf(values: KnobValues): ReadKnobs {
  return pick(values, READ_FIELDS);
}
