// Balance areas ("brackets"): runs of consecutive completed sessions whose value
// areas overlap, so that the market rotates between two edges. Finds them, keeps
// the tests of their edges (a look beyond an edge that was turned back, the break
// that ended a bracket by acceptance outside it), places the current price in the
// active bracket, writes its chip and sentence, counts how edge tests resolved,
// and fades older brackets for drawing.

import type { RateRow } from "./baseRates";
import { PRICE_EPSILON } from "./profileUnits";

/** One completed session, oldest first; sessions without a finite value area are left out by the caller. */
export interface BalanceDay {
  /** Session key. */
  readonly day: string;
  readonly val: number;
  readonly vah: number;
  readonly low: number;
  readonly high: number;
  readonly close: number;
}

export interface BalanceKnobs {
  /** Share of a session's own value width that must overlap the bracket's value to join. */
  readonly overlapMin: number;
  /** Members a bracket needs to count. */
  readonly minDays: number;
  /** How near an edge (in letters) a session must trade to test it. */
  readonly testTolLetters: number;
}

export const balanceKnobs: BalanceKnobs = Object.freeze({ overlapMin: 0.25, minDays: 2, testTolLetters: 1 });

/** The knobs plus the row height (tick size x ticks per row), which the caller supplies. */
export type BalanceSettings = Partial<BalanceKnobs> & { readonly letterSize: number };

export type BracketSide = "top" | "bottom";

export interface BracketTest {
  readonly day: string;
  readonly side: BracketSide;
  readonly outcome: "rejected" | "broke";
}

export interface Bracket {
  /** The first member's day. */
  readonly id: string;
  readonly days: readonly string[];
  /** Lowest VAL and highest VAH of the members that joined by value. */
  readonly valueLow: number;
  readonly valueHigh: number;
  /** Lowest low and highest high of all members. */
  readonly priceLow: number;
  readonly priceHigh: number;
  readonly tests: readonly BracketTest[];
  readonly closedBy: "acceptance-above" | "acceptance-below" | null;
}

export interface BalanceResult {
  /** Closed brackets in order, then the active one. */
  readonly brackets: readonly Bracket[];
  readonly active: Bracket | null;
  /** A session that failed to join and waits for the next one to decide. */
  readonly pendingFailDay: string | null;
  /**
   * Completed sessions from the break day of the last closed bracket (inclusive)
   * to the last completed session; 0 without a closed bracket.
   */
  readonly daysOut: number;
}

export interface BracketRef {
  readonly priceLow: number;
  readonly priceHigh: number;
  readonly valueLow: number;
  readonly valueHigh: number;
  /** Member count. */
  readonly days: number;
}

export type BalancePositionWord = "poking-above" | "poking-below" | "upper" | "lower" | "middle";

export type BalancePosition =
  | { readonly kind: "none" }
  | {
      readonly kind: "initiative";
      readonly side: "above" | "below";
      readonly daysOutWithToday: number;
      readonly ref: BracketRef;
    }
  | {
      readonly kind: "balance";
      readonly bracketId: string;
      readonly days: number;
      readonly daysWithToday: number;
      readonly priceLow: number;
      readonly priceHigh: number;
      readonly valueLow: number;
      readonly valueHigh: number;
      readonly position: BalancePositionWord;
      readonly price: number | null;
      readonly topTests: number;
      readonly bottomTests: number;
      readonly lastLook: { readonly day: string; readonly side: BracketSide } | null;
      readonly unconfirmedShift: boolean;
    };

/** One statistic: {id, group, label, hits, n, pct}, pct not a number when n is 0. */
export type BracketStatRow = RateRow;

export type BracketShowChoice = "current" | "plus1" | "plus2" | "plus3" | "all";

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

interface Settings extends BalanceKnobs {
  readonly letterSize: number;
}

function settingsOf(s: BalanceSettings): Settings {
  const num = (v: number | undefined, d: number) => (isNum(v) ? v : d);
  return {
    overlapMin: num(s.overlapMin, balanceKnobs.overlapMin),
    minDays: num(s.minDays, balanceKnobs.minDays),
    testTolLetters: num(s.testTolLetters, balanceKnobs.testTolLetters),
    letterSize: isNum(s.letterSize) && s.letterSize > 0 ? s.letterSize : 0.25,
  };
}

interface Building {
  readonly id: string;
  readonly days: string[];
  valueLow: number;
  valueHigh: number;
  priceLow: number;
  priceHigh: number;
  readonly tests: BracketTest[];
}

function startFrom(s: BalanceDay): Building {
  return { id: s.day, days: [s.day], valueLow: s.val, valueHigh: s.vah, priceLow: s.low, priceHigh: s.high, tests: [] };
}

function addTest(b: Building, test: BracketTest): void {
  // One test per day and side: the first recorded stands.
  if (!b.tests.some((t) => t.day === test.day && t.side === test.side)) b.tests.push(test);
}

function freeze(b: Building, closedBy: Bracket["closedBy"]): Bracket {
  return {
    id: b.id,
    days: b.days.slice(),
    valueLow: b.valueLow,
    valueHigh: b.valueHigh,
    priceLow: b.priceLow,
    priceHigh: b.priceHigh,
    tests: b.tests.slice(),
    closedBy,
  };
}

type Relation = "joins" | "partial-fail" | "fully-outside";

function relate(s: BalanceDay, b: Building, k: Settings): Relation {
  if (s.val > b.valueHigh || s.vah < b.valueLow) return "fully-outside";
  const overlap = Math.max(0, Math.min(s.vah, b.valueHigh) - Math.max(s.val, b.valueLow));
  const width = s.vah - s.val > 0 ? s.vah - s.val : k.letterSize;
  // The slack keeps a share of exactly the minimum on prices without an exact binary form.
  return overlap / width >= k.overlapMin - PRICE_EPSILON ? "joins" : "partial-fail";
}

function sideOf(s: BalanceDay, b: Building): BracketSide {
  return (s.val + s.vah) / 2 >= (b.valueLow + b.valueHigh) / 2 ? "top" : "bottom";
}

/** The brackets of the completed sessions, oldest first. */
export function findBalanceAreas(days: readonly BalanceDay[], settings: BalanceSettings): BalanceResult {
  const k = settingsOf(settings);
  const tolerance = k.testTolLetters * k.letterSize;
  const brackets: Bracket[] = [];
  let current: Building | null = null;
  let pending: BalanceDay | null = null;
  let pendingIndex = -1;
  let breakAt = -1;

  const join = (b: Building, s: BalanceDay) => {
    if (b.days.length >= k.minDays) {
      if (s.high >= b.priceHigh - tolerance - PRICE_EPSILON)
        addTest(b, { day: s.day, side: "top", outcome: "rejected" });
      if (s.low <= b.priceLow + tolerance + PRICE_EPSILON)
        addTest(b, { day: s.day, side: "bottom", outcome: "rejected" });
    }
    b.days.push(s.day);
    b.valueLow = Math.min(b.valueLow, s.val);
    b.valueHigh = Math.max(b.valueHigh, s.vah);
    b.priceLow = Math.min(b.priceLow, s.low);
    b.priceHigh = Math.max(b.priceHigh, s.high);
  };

  const close = (b: Building, at: BalanceDay, atIndex: number, side: BracketSide) => {
    if (b.days.length < k.minDays) return; // too short to be a bracket: dropped
    addTest(b, { day: at.day, side, outcome: "broke" });
    brackets.push(freeze(b, side === "top" ? "acceptance-above" : "acceptance-below"));
    breakAt = atIndex;
  };

  const step = (s: BalanceDay, index: number) => {
    if (current === null) {
      current = startFrom(s);
      return;
    }
    const b: Building = current;
    if (pending !== null) {
      const p: BalanceDay = pending;
      pending = null;
      if (relate(s, b, k) === "joins") {
        // The pending session was a look beyond an edge that the market turned back.
        addTest(b, { day: p.day, side: sideOf(p, b), outcome: "rejected" });
        b.days.push(p.day);
        b.priceLow = Math.min(b.priceLow, p.low);
        b.priceHigh = Math.max(b.priceHigh, p.high);
        join(b, s);
      } else {
        close(b, p, pendingIndex, sideOf(s, b));
        current = startFrom(p);
        step(s, index);
      }
      return;
    }
    const relation = relate(s, b, k);
    if (relation === "joins") join(b, s);
    else if (relation === "fully-outside") {
      close(b, s, index, sideOf(s, b));
      current = startFrom(s);
    } else {
      pending = s;
      pendingIndex = index;
    }
  };

  days.forEach((s, i) => {
    if (s != null) step(s, i);
  });

  let active: Bracket | null = null;
  const last = current as Building | null;
  if (last !== null && last.days.length >= k.minDays) {
    active = freeze(last, null);
    brackets.push(active);
  }
  return {
    brackets,
    active,
    pendingFailDay: (pending as BalanceDay | null)?.day ?? null,
    daysOut: breakAt < 0 ? 0 : days.length - breakAt,
  };
}

/** Where the price sits against the active bracket, or the initiative after the last one closed. */
export function bracketPosition(result: BalanceResult, today: boolean, price?: number | null): BalancePosition {
  const b = result.active;
  if (b !== null) {
    const third = (b.valueHigh - b.valueLow) / 3;
    let position: BalancePositionWord = "middle";
    if (isNum(price)) {
      if (price > b.valueHigh) position = "poking-above";
      else if (price < b.valueLow) position = "poking-below";
      else if (price >= b.valueHigh - third) position = "upper";
      else if (price <= b.valueLow + third) position = "lower";
    }
    let lastLook: { day: string; side: BracketSide } | null = null;
    for (const t of b.tests) if (t.outcome === "rejected") lastLook = { day: t.day, side: t.side };
    return {
      kind: "balance",
      bracketId: b.id,
      days: b.days.length,
      daysWithToday: b.days.length + (today ? 1 : 0),
      priceLow: b.priceLow,
      priceHigh: b.priceHigh,
      valueLow: b.valueLow,
      valueHigh: b.valueHigh,
      position,
      price: isNum(price) ? price : null,
      topTests: b.tests.filter((t) => t.side === "top").length,
      bottomTests: b.tests.filter((t) => t.side === "bottom").length,
      lastLook,
      unconfirmedShift: result.pendingFailDay !== null,
    };
  }
  const closed = result.brackets[result.brackets.length - 1];
  if (closed !== undefined && closed.closedBy !== null) {
    const out = isNum(result.daysOut) && result.daysOut > 0 ? result.daysOut : 1;
    return {
      kind: "initiative",
      side: closed.closedBy === "acceptance-above" ? "above" : "below",
      daysOutWithToday: out + (today ? 1 : 0),
      ref: {
        priceLow: closed.priceLow,
        priceHigh: closed.priceHigh,
        valueLow: closed.valueLow,
        valueHigh: closed.valueHigh,
        days: closed.days.length,
      },
    };
  }
  return { kind: "none" };
}

const POSITION_WORDS: Readonly<Record<BalancePositionWord, string>> = Object.freeze({
  "poking-above": "poking above",
  "poking-below": "poking below",
  upper: "upper third",
  lower: "lower third",
  middle: "middle",
});

type Fmt = (value: number) => string;

/** The short chip of the balance position; null without one. */
export function balanceChip(position: BalancePosition, price: Fmt, day: (key: string) => string): string | null {
  if (position.kind === "none") return null;
  if (position.kind === "initiative") {
    const { ref } = position;
    return (
      `Initiative · day ${position.daysOutWithToday} ${position.side} the ${ref.days}-day balance area ` +
      `${price(ref.valueLow)}-${price(ref.valueHigh)}`
    );
  }
  const parts = [
    `Balance area · day ${position.daysWithToday}`,
    `${price(position.valueLow)}-${price(position.valueHigh)}`,
    POSITION_WORDS[position.position],
  ];
  if (position.topTests + position.bottomTests > 0) {
    const counts: string[] = [];
    if (position.topTests > 0) counts.push(`${position.topTests} top`);
    if (position.bottomTests > 0) counts.push(`${position.bottomTests} bottom`);
    parts.push(`tests: ${counts.join(", ")}`);
  }
  if (position.lastLook !== null) {
    parts.push(
      `looked ${position.lastLook.side === "top" ? "above" : "below"} ${day(position.lastLook.day)} and failed`,
    );
  }
  if (position.unconfirmedShift) parts.push("value shift unconfirmed");
  return parts.join(" · ");
}

/** The panel's sentence on the balance position; null without one. */
export function balanceSentence(position: BalancePosition, price: Fmt): string | null {
  if (position.kind === "none") return null;
  if (position.kind === "initiative") {
    return `Day ${position.daysOutWithToday} of initiative trade ${position.side} the prior ${position.ref.days}-day balance area.`;
  }
  const name = `${position.days}-day ${price(position.valueLow)}-${price(position.valueHigh)} balance area`;
  const p = position.price;
  if (p !== null && p < position.priceLow) return `Broke out to the downside of the ${name}.`;
  if (p !== null && p > position.priceHigh) return `Broke out to the upside of the ${name}.`;
  const tests = position.topTests + position.bottomTests;
  const note = tests > 0 ? ` Its edges have turned back ${tests} test${tests === 1 ? "" : "s"} so far.` : "";
  if (position.position === "poking-above" || position.position === "poking-below") {
    return `Attempting to break out of the ${name}.${note}`;
  }
  return `Inside the ${name}; historically responsive conditions at the edges.${note}`;
}

interface Tally {
  hits: number;
  n: number;
}

function row(id: string, group: string, label: string, t: Tally): BracketStatRow {
  return { id, group, label, hits: t.hits, n: t.n, pct: t.n > 0 ? t.hits / t.n : NaN };
}

const ORDINALS = ["1st", "2nd", "3rd or later"] as const;

/** How edge tests resolved over the brackets of the given sessions. */
export function bracketStats(
  days: readonly BalanceDay[],
  settings: BalanceSettings,
): { brackets: number; rows: BracketStatRow[] } {
  const k = settingsOf(settings);
  const tolerance = k.testTolLetters * k.letterSize;
  const { brackets } = findBalanceAreas(days, settings);
  const indexOf = new Map<string, number>();
  days.forEach((d, i) => {
    if (d != null && !indexOf.has(d.day)) indexOf.set(d.day, i);
  });
  const mid = (d: BalanceDay) => (d.val + d.vah) / 2;

  const order: Tally[] = [0, 1, 2].map(() => ({ hits: 0, n: 0 }));
  const lookFail: Tally = { hits: 0, n: 0 };
  const follow: Tally = { hits: 0, n: 0 };
  for (const b of brackets) {
    for (const side of ["top", "bottom"] as const) {
      b.tests
        .filter((t) => t.side === side)
        .forEach((t, i) => {
          const bucket = order[Math.min(i, 2)];
          bucket.n++;
          if (t.outcome === "broke") bucket.hits++;
        });
    }

    const broke = b.tests.find((t) => t.outcome === "broke");
    const brokeSide = b.closedBy === "acceptance-above" ? "top" : b.closedBy === "acceptance-below" ? "bottom" : null;
    const sessions = broke === undefined ? b.days : [...b.days, broke.day];
    for (const look of b.tests) {
      if (look.outcome !== "rejected") continue;
      const from = indexOf.get(look.day) ?? Infinity;
      const oppositeTraded = sessions.some((key) => {
        const i = indexOf.get(key);
        if (i === undefined || i <= from) return false;
        const d = days[i];
        return look.side === "top"
          ? d.low <= b.priceLow + tolerance + PRICE_EPSILON
          : d.high >= b.priceHigh - tolerance - PRICE_EPSILON;
      });
      if (oppositeTraded || (brokeSide !== null && brokeSide !== look.side)) {
        lookFail.hits++;
        lookFail.n++;
      } else if (brokeSide === look.side) {
        lookFail.n++;
      }
    }

    if (broke !== undefined && brokeSide !== null) {
      const i = indexOf.get(broke.day);
      if (i !== undefined && i < days.length - 1) {
        follow.n++;
        const after = mid(days[i + 1]);
        const at = mid(days[i]);
        if (brokeSide === "top" ? after > at : after < at) follow.hits++;
      }
    }
  }

  const rows: BracketStatRow[] = order.map((t, i) =>
    row(`bracket-test-${i + 1}-broke`, "Bracket edge tests", `the ${ORDINALS[i]} test of an edge broke the bracket`, t),
  );
  rows.push(
    row(
      "bracket-lookfail-opposite",
      "After a failed look at a bracket edge",
      "the opposite edge traded before that edge broke",
      lookFail,
    ),
    row(
      "bracket-acceptance-follow",
      "After acceptance outside a bracket",
      "value migrated further the next session",
      follow,
    ),
  );
  return { brackets: brackets.length, rows };
}

const SHOW_COUNTS: Readonly<Record<string, number>> = Object.freeze({ current: 1, plus1: 2, plus2: 3, plus3: 4 });

/** The last brackets a show choice keeps: 1 ("current") to 4 ("plus3"), or all. */
export function recentBrackets<T>(brackets: readonly T[], choice: BracketShowChoice | string): T[] {
  const n = SHOW_COUNTS[choice];
  return n === undefined ? brackets.slice() : brackets.slice(Math.max(0, brackets.length - n));
}

/** Fade factor of a drawn bracket: 1 when active or without fading, else 0.6 per closed rank, at least 0.15. */
export function bracketFade(o: {
  readonly active: boolean;
  readonly fade: boolean;
  readonly closedRank: number;
}): number {
  if (o.active || !o.fade) return 1;
  const rank = isNum(o.closedRank) ? Math.max(0, o.closedRank) : 0;
  return Math.max(0.15, Math.pow(0.6, rank));
}

/** Fill opacity of a drawn bracket: the setting for the active one, half of it for a closed one, faded. */
export function bracketAlpha(o: {
  readonly live: number;
  readonly active: boolean;
  readonly fade: boolean;
  readonly closedRank: number;
}): number {
  return (o.active ? o.live : o.live / 2) * bracketFade(o);
}
