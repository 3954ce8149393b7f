// The compass: the location reads of the moment condensed into a long and a
// short score, each classed "edge", "neutral" or "extended", with the factors
// that produced it. It favours longs low in the structure and shorts high in it,
// and withholds a counter-trend edge while a trend runs or the day elongates.

import type { BalancePosition } from "./balanceAreas";

export type CompassClass = "edge" | "neutral" | "extended";

export interface CompassInput {
  /** The last price, else the latest session's close. */
  readonly price: number;
  /** Value area of the latest session, when VAH > VAL. */
  readonly developingVa?: { readonly vah: number; readonly val: number } | null;
  /** Value area of the session before it, when VAH > VAL. */
  readonly priorVa?: { readonly vah: number; readonly val: number } | null;
  /** The latest session with data is not the last session (the current one has no bars yet). */
  readonly overnight?: boolean;
  readonly bracket: BalancePosition;
  readonly ib?: { readonly high: number; readonly low: number; readonly complete: boolean } | null;
  /** IB extension statistics (stretches in IB widths). */
  readonly cone?: { readonly upStretch: number; readonly downStretch: number } | null;
  readonly dayRange?: { readonly high: number; readonly low: number } | null;
  /** Confluence cluster centers. */
  readonly clusters?: readonly { readonly price: number }[];
  /** Every magnet of the ladder, above and below. */
  readonly magnets?: readonly { readonly price: number }[];
  /** Direction of a running trend in the latest session. */
  readonly otfDir?: "up" | "down" | null;
  /** Direction of an elongating (trend) day while live, replaying or reviewing. */
  readonly elongationDir?: "up" | "down" | null;
  /** Minute of the day in exchange time (0 .. 1439). */
  readonly minuteEt?: number | null;
}

export interface CompassFactor {
  readonly id: string;
  readonly text: string;
  readonly contribution: number;
}

export interface CompassSide {
  readonly side: "long" | "short";
  readonly class: CompassClass;
  readonly score: number;
  readonly factors: readonly CompassFactor[];
}

export interface CompassRead {
  readonly long: CompassSide;
  readonly short: CompassSide;
}

/** What a journal entry keeps of the compass. */
export interface CompassSnapshot {
  readonly long: CompassClass;
  readonly short: CompassClass;
  /** At most two texts. */
  readonly factors: readonly string[];
}

export const compassWeights = Object.freeze({
  todayValue: 1,
  priorValue: 0.5,
  bracket: 1.25,
  ibExtension: 0.75,
  confluence: 0.75,
  magnets: 0.5,
  trend: 0.5,
  phase: -0.25,
  classThreshold: 1,
  proximityReach: 0.35,
});

const W = compassWeights;

const BRACKET_POSITIONS: Readonly<Record<string, { weight: number; text: string }>> = Object.freeze({
  lower: { weight: 1, text: "lower third of the balance" },
  middle: { weight: 0, text: "middle of the balance" },
  upper: { weight: -1, text: "upper third of the balance" },
  "poking-below": { weight: 1.25, text: "poking below the balance, unaccepted" },
  "poking-above": { weight: -1.25, text: "poking above the balance, unaccepted" },
});

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function factor(id: string, text: string, contribution: number): CompassFactor {
  // No -0: a factor that weighs nothing reads the same on both sides.
  return { id, text, contribution: contribution === 0 ? 0 : contribution };
}

function valueFactor(
  id: string,
  name: string,
  weight: number,
  va: CompassInput["developingVa"],
  price: number,
): CompassFactor {
  if (va == null || !isNum(va.vah) || !isNum(va.val) || !(va.vah > va.val) || !isNum(price)) {
    return factor(id, `${name}: no value area to read`, 0);
  }
  const mid = (va.vah + va.val) / 2;
  const half = (va.vah - va.val) / 2;
  const position = Math.min(1, Math.max(-1, (mid - price) / half));
  const words =
    price > va.vah
      ? "above value"
      : price < va.val
        ? "below value"
        : price > mid
          ? "upper half of value"
          : price < mid
            ? "lower half of value"
            : "at the value mid";
  return factor(id, `${name}: ${words}`, weight * position);
}

function bracketFactor(b: BalancePosition): CompassFactor {
  if (b.kind === "initiative") return factor("bracket", `Balance map: initiative trade ${b.side} the prior balance`, 0);
  if (b.kind === "balance") {
    const p = BRACKET_POSITIONS[b.position];
    if (p !== undefined) return factor("bracket", `Balance map: ${p.text}`, W.bracket * p.weight);
  }
  return factor("bracket", "Balance map: no bracket to read", 0);
}

function ibFactor(input: CompassInput): CompassFactor {
  const { ib, cone, price } = input;
  if (ib == null || !ib.complete || !(ib.high > ib.low) || cone == null || !isNum(price)) {
    return factor("ib-extension", "IB extension: no read (needs a completed IB and history)", 0);
  }
  const width = ib.high - ib.low;
  const side = price > ib.high ? "above" : price < ib.low ? "below" : null;
  if (side === null) return factor("ib-extension", "IB extension: inside the initial balance", 0);
  const extension = side === "above" ? (price - ib.high) / width : (ib.low - price) / width;
  const stretch = side === "above" ? cone.upStretch : cone.downStretch;
  const ratio = stretch > 0 ? Math.min(1, Math.max(0, extension / stretch)) : 0;
  return factor(
    "ib-extension",
    `IB extension: ${extension.toFixed(2)}x ${side} the IB (stretch ${Number(stretch).toFixed(2)}x)`,
    (side === "above" ? -W.ibExtension : W.ibExtension) * ratio,
  );
}

/** Closeness of the nearest item strictly above and strictly below the price: 1 at the price, 0 at the reach. */
function nearestCloseness(items: readonly { readonly price: number }[], price: number, reach: number) {
  let above = Infinity;
  let below = Infinity;
  for (const it of items) {
    if (!isNum(it?.price)) continue;
    if (it.price > price) above = Math.min(above, it.price - price);
    else if (it.price < price) below = Math.min(below, price - it.price);
  }
  const closeness = (d: number) => (reach > 0 && isNum(d) ? Math.max(0, 1 - d / reach) : 0);
  return { above: closeness(above), below: closeness(below) };
}

/** The factor of the nearest items above and below: weight x (closeness on the favoured side - on the other). */
function proximityFactor(
  items: readonly { readonly price: number }[] | undefined,
  price: number,
  reach: number,
  weight: number,
  favoured: "above" | "below",
  texts: { id: string; none: string; above: string; below: string; neither: string },
): CompassFactor {
  if (items === undefined || items.length === 0 || !isNum(reach)) return factor(texts.id, texts.none, 0);
  const c = nearestCloseness(items, price, reach);
  const text = c.above > c.below ? texts.above : c.below > c.above ? texts.below : texts.neither;
  const lean = favoured === "above" ? c.above - c.below : c.below - c.above;
  return factor(texts.id, text, weight * lean);
}

function phaseFactor(minute: number | null | undefined): CompassFactor {
  if (!isNum(minute)) return factor("phase", "Session phase: unknown", 0);
  if (minute < 570) return factor("phase", "Pre-open: structure not formed yet", W.phase);
  if (minute < 630) return factor("phase", "Initial balance still forming", W.phase);
  if (minute >= 960) return factor("phase", "Overnight session: reading against the prior RTH structure", W.phase);
  if (minute >= 900) return factor("phase", "Last hour: location decays fast", W.phase);
  return factor("phase", "Midday: structure established", 0);
}

/** The compass factors from the long side's point of view, in their fixed order. */
export function valuePositionFactors(input: CompassInput): CompassFactor[] {
  const { price } = input;
  const overnight = input.overnight === true;
  const out: CompassFactor[] = [
    valueFactor(
      "value-position",
      overnight ? "Prior RTH value" : "Today's value",
      W.todayValue,
      input.developingVa,
      price,
    ),
    valueFactor(
      "prior-value-position",
      overnight ? "Value two sessions back" : "Prior session's value",
      W.priorValue,
      input.priorVa,
      price,
    ),
    bracketFactor(input.bracket),
    ibFactor(input),
  ];

  const range = input.dayRange;
  const reach = range != null && range.high > range.low ? W.proximityReach * (range.high - range.low) : NaN;
  const readable = isNum(reach) && isNum(price);

  // Support below and a magnet overhead favour a long; the short side mirrors them.
  out.push(
    proximityFactor(input.clusters, price, readable ? reach : NaN, W.confluence, "below", {
      id: "confluence",
      none: "Confluence: no clusters to read",
      below: "Confluence: nearest shelf sits below",
      above: "Confluence: nearest shelf sits overhead",
      neither: "Confluence: no shelf nearby",
    }),
    proximityFactor(input.magnets, price, readable ? reach : NaN, W.magnets, "above", {
      id: "magnets",
      none: "Magnets: none to read",
      below: "Magnets: nearest untested level is below",
      above: "Magnets: nearest untested level is above",
      neither: "Magnets: none nearby",
    }),
  );

  out.push(
    input.otfDir === "up"
      ? factor("otf", "Trend up is active", W.trend)
      : input.otfDir === "down"
        ? factor("otf", "Trend down is active", -W.trend)
        : factor("otf", "No trend active", 0),
  );
  out.push(phaseFactor(input.minuteEt));
  return out;
}

function classOf(score: number): CompassClass {
  return score >= W.classThreshold ? "edge" : score <= -W.classThreshold ? "extended" : "neutral";
}

function sum(factors: readonly CompassFactor[]): number {
  let s = 0;
  for (const f of factors) s += f.contribution;
  return s;
}

const TREND_VETO = "trend-veto";
const ELONGATION_VETO = "elongation-veto";

/** The long and short reads, with the trend and elongation vetoes applied to the classes (never the scores). */
export function computeCompass(input: CompassInput): CompassRead {
  const longFactors = valuePositionFactors(input);
  // The phase penalty weighs on both sides alike.
  const shortFactors = longFactors.map((f) =>
    f.id === "phase" || f.contribution === 0 ? f : { ...f, contribution: -f.contribution },
  );
  const longScore = sum(longFactors);
  const shortScore = sum(shortFactors);
  let longClass = classOf(longScore);
  let shortClass = classOf(shortScore);

  if (input.otfDir === "up" && shortClass === "edge") {
    shortClass = "neutral";
    shortFactors.push(factor(TREND_VETO, "Trend up in force: counter-trend edge withheld until cessation", 0));
  } else if (input.otfDir === "down" && longClass === "edge") {
    longClass = "neutral";
    longFactors.push(factor(TREND_VETO, "Trend down in force: counter-trend edge withheld until cessation", 0));
  }
  if (input.elongationDir === "up" && shortClass === "edge") {
    shortClass = "neutral";
    shortFactors.push(
      factor(ELONGATION_VETO, "Elongated day up: counter-trend edge withheld while it reads Range-Extension", 0),
    );
  } else if (input.elongationDir === "down" && longClass === "edge") {
    longClass = "neutral";
    longFactors.push(
      factor(ELONGATION_VETO, "Elongated day down: counter-trend edge withheld while it reads Range-Extension", 0),
    );
  }
  return {
    long: { side: "long", class: longClass, score: longScore, factors: longFactors },
    short: { side: "short", class: shortClass, score: shortScore, factors: shortFactors },
  };
}

/** The snapshot kept with a journal entry: both classes and the two texts that matter most. */
export function compassVeto(read: CompassRead): CompassSnapshot {
  const every = [...read.long.factors, ...read.short.factors];
  const veto = every.find((f) => f.id === TREND_VETO) ?? every.find((f) => f.id === ELONGATION_VETO);
  const strongest = read.long.factors
    .filter((f) => f.id !== TREND_VETO && f.id !== ELONGATION_VETO && f.contribution !== 0)
    .sort((a, b) => Math.abs(b.contribution) - Math.abs(a.contribution));
  const factors =
    veto !== undefined
      ? [...strongest.slice(0, 1).map((f) => f.text), veto.text]
      : strongest.slice(0, 2).map((f) => f.text);
  return { long: read.long.class, short: read.short.class, factors };
}
