// What the stats and levels tabs decide on their own: row order and grouping,
// the sample thresholds, and the texts of each row. The records themselves are
// computed by the analytics; these rules only arrange and word them.

import {
  confluenceKindLabels,
  formatRate,
  percentFromSamples,
  smallHistorySessions,
  type AnalogCandidate,
  type AnalogReport,
  type ConfluenceCluster,
  type Magnet,
  type MagnetKind,
  type MagnetLadder,
  type Profile,
  type RateRow,
} from "../../analytics";
import { formatPrice, formatVolume } from "../../market/format";

/** A balance map of fewer brackets than this is a small sample. */
export const smallBracketCount = 3;

const prefixOrder = ["after-", "poor-", "vpoc-"];

function prefixClass(id: string): number {
  const i = prefixOrder.findIndex((p) => id.startsWith(p));
  return i < 0 ? prefixOrder.length : i;
}

export interface RateGroup {
  group: string;
  rows: RateRow[];
}

/** Rows by id prefix (after-, poor-, vpoc-, then the rest), keeping the given
 *  order inside each class, then grouped by first appearance of the group. */
export function orderRateRows(rows: readonly RateRow[]): RateGroup[] {
  // Array.prototype.sort is stable, so equal classes keep the given order.
  const sorted = [...rows].sort((a, b) => prefixClass(a.id) - prefixClass(b.id));
  const groups: RateGroup[] = [];
  const byName = new Map<string, RateGroup>();
  for (const row of sorted) {
    let g = byName.get(row.group);
    if (!g) {
      g = { group: row.group, rows: [] };
      byName.set(row.group, g);
      groups.push(g);
    }
    g.rows.push(row);
  }
  return groups;
}

export interface RateRowView {
  small: boolean;
  /** "Small sample, treat with care" for a small sample, else null. */
  title: string | null;
  /** The percentage with its "%" from 10 cases up, else null. */
  percent: string | null;
  /** "7/10" beside the percentage, or "3 of 5" alone. */
  count: string;
  /** Width of the gold bar in percent of the row (at least 2), or null for no bar. */
  barPct: number | null;
}

export function rateRowView(row: RateRow): RateRowView {
  const small = row.n < smallHistorySessions;
  const shown = row.n >= percentFromSamples;
  const pct = Number.isNaN(row.pct) ? 0 : Math.round(row.pct * 100);
  return {
    small,
    title: small ? "Small sample, treat with care" : null,
    percent: shown ? `${pct}%` : null,
    count: shown ? `${row.hits}/${row.n}` : `${row.hits} of ${row.n}`,
    barPct: shown ? Math.max(2, pct) : null,
  };
}

export function whatNextLines(sessions: number): { intro: string; small: string | null } {
  return {
    intro: `Base rates from the ${sessions} loaded sessions. History, not a signal.`,
    small: sessions < smallHistorySessions ? "Small history: load more sessions before trusting these numbers." : null,
  };
}

export function balanceMapLines(brackets: number): { intro: string; small: string | null } {
  return {
    intro: `Base rates from ${brackets} ${brackets === 1 ? "bracket" : "brackets"} in the loaded window. History, not a signal.`,
    small: brackets < smallBracketCount ? "Small sample: load more history before trusting these numbers." : null,
  };
}

const lowerFirst = (s: string) => s.charAt(0).toLowerCase() + s.slice(1);

export function analogNextText(a: AnalogCandidate, p: number): string {
  const next = a.next;
  if (!next) return "Nothing after it in the loaded history";
  const word = next.dir === "up" ? "closed higher" : next.dir === "down" ? "closed lower" : "closed flat";
  const pts = `${next.closePts >= 0 ? "+" : ""}${formatPrice(next.closePts, p)}`;
  return `Next: ${word} (${pts}) · ${lowerFirst(next.migrationText)}`;
}

export function analogIntro(r: AnalogReport): string {
  return `The ${r.analogs.length} most similar of ${r.candidates} loaded sessions, matched on profile shape. History, not a signal.`;
}

/** The aggregate line, or null when fewer than two analogs have a next day. */
export function analogAggregateText(r: AnalogReport): string | null {
  if (r.analogs.filter((a) => a.next).length < 2) return null;
  const { n, closedHigher, closedLower, closedFlat } = r.agg;
  const flat = closedFlat > 0 ? `, ${closedFlat} flat` : "";
  return `After these days: ${closedHigher} of ${n} closed higher next session, ${closedLower} lower${flat}.`;
}

export const analogLabel = (a: AnalogCandidate) => a.label ?? `Session ${a.index + 1}`;

export const magnetKindLabels: Readonly<Record<MagnetKind, string>> = Object.freeze({
  poc: "nPOC",
  vpoc: "nVPOC",
  poorHigh: "Poor high",
  poorLow: "Poor low",
  gap: "Gap fill",
  lvnInterior: "Interior LVN",
  lvnEdge: "Edge LVN",
});

export const magnetKindsText = (m: Magnet) => m.kinds.map((k) => magnetKindLabels[k]).join(" · ");

export function isFirstInPath(m: Magnet, ladder: MagnetLadder): boolean {
  const f = ladder.firstInPath;
  return !!f && f.side === m.side && f.price === m.price;
}

export interface MagnetRowView {
  /** The line's label when the row is clicked. */
  lineLabel: string;
  title: string | null;
  kinds: string;
  price: string;
  distance: string;
  firstInPath: boolean;
  /** The right-hand text after "first in path · ". */
  tail: string;
  inCluster: boolean;
}

export function magnetRowView(m: Magnet, ladder: MagnetLadder, p: number): MagnetRowView {
  const first = isFirstInPath(m, ladder);
  const kinds = magnetKindsText(m);
  const inCluster = m.cluster !== undefined;
  const titles: string[] = [];
  if (first) titles.push("First weakness in path: the nearest unrepaired level in the direction of travel");
  if (inCluster) titles.push("Confluence: stacks with another untested level within 4 ticks");
  if (m.evidence > 0)
    titles.push(
      `Evidence ${m.evidence}: period extremes stopped within a letter of this level across the loaded history`,
    );
  if (m.weakStack)
    titles.push(`Weak stack ${m.weakStack}: ${m.weakStack} weak references stack within a letter of this level`);
  let tail = m.ageSessions === 0 ? "today" : `${m.ageSessions}d`;
  if (m.originLabel) tail += ` · ${m.originLabel}`;
  if (m.evidence > 0) tail += ` · evidence ${m.evidence}`;
  if (m.weakStack) tail += ` · weak stack ${m.weakStack}`;
  return {
    lineLabel: kinds + (m.originLabel ? ` ${m.originLabel}` : ""),
    title: titles.length ? titles.join(". ") : null,
    kinds,
    price: formatPrice(m.price, p),
    distance: `${m.side === "above" ? "+" : "-"}${formatPrice(m.distance, p)} · ${m.distanceTicks}t`,
    firstInPath: first,
    tail,
    inCluster,
  };
}

/** The magnet map's rows top to bottom: levels above farthest first, the
 *  divider at the reference price, levels below nearest first. Null when the
 *  ladder is empty and the map is not shown. */
export function magnetMapRows(
  ladder: MagnetLadder,
): { above: Magnet[]; below: Magnet[]; moreAbove: string | null; moreBelow: string | null } | null {
  if (ladder.above.length === 0 && ladder.below.length === 0) return null;
  return {
    above: [...ladder.above].reverse(),
    below: [...ladder.below],
    moreAbove: ladder.moreAbove > 0 ? `+${ladder.moreAbove} more above` : null,
    moreBelow: ladder.moreBelow > 0 ? `+${ladder.moreBelow} more below` : null,
  };
}

export interface ClusterView {
  range: string;
  lineLabel: string;
  count: string;
  kinds: string;
}

const kindLabel = (kind: string) => (confluenceKindLabels as Record<string, string>)[kind] ?? kind;

export function clusterView(c: ConfluenceCluster, p: number): ClusterView {
  const lo = formatPrice(c.lo, p);
  const hi = formatPrice(c.hi, p);
  const range = lo === hi ? lo : `${lo}–${hi}`;
  const where = c.side === "at" ? "at price" : `${c.distanceTicks}t ${c.side}`;
  return {
    range,
    lineLabel: `Confluence ${range}`,
    count: `${c.members.length} refs · ${c.kinds.length} ${c.kinds.length === 1 ? "kind" : "kinds"}`,
    kinds: `${c.kinds.map(kindLabel).join(" + ")} · ${where}`,
  };
}

export interface BalanceAreaBox {
  areaHigh: number;
  areaLow: number;
  rangeHigh: number;
  rangeLow: number;
}

export interface BalanceLevelRow {
  label: string;
  price: number;
  extreme: boolean;
}

/** The balance-area rows, edges first, then the price extremes; empty when
 *  neither area exists. */
export function balanceAreaRows(areas: { current?: BalanceAreaBox | null; previous?: BalanceAreaBox | null }): {
  edges: BalanceLevelRow[];
  extremes: BalanceLevelRow[];
} {
  const { current, previous } = areas;
  const edges: BalanceLevelRow[] = [];
  const extremes: BalanceLevelRow[] = [];
  if (current) {
    edges.push({ label: "Current balance area high", price: current.areaHigh, extreme: false });
    edges.push({ label: "Current balance area low", price: current.areaLow, extreme: false });
  }
  if (previous) {
    edges.push({ label: "Previous balance area high", price: previous.areaHigh, extreme: false });
    edges.push({ label: "Previous balance area low", price: previous.areaLow, extreme: false });
  }
  if (current) {
    extremes.push({ label: "Upper balance range price extreme", price: current.rangeHigh, extreme: true });
    extremes.push({ label: "Lower balance range price extreme", price: current.rangeLow, extreme: true });
  }
  if (previous) {
    extremes.push({ label: "Previous upper balance range price extreme", price: previous.rangeHigh, extreme: true });
    extremes.push({ label: "Previous lower balance range price extreme", price: previous.rangeLow, extreme: true });
  }
  return { edges, extremes };
}

export interface SparkBar {
  y: number;
  height: number;
  width: number;
}

/** Horizontal bars of a shape sparkline, bin 0 at the bottom; empty bins
 *  draw nothing. */
export function sparklineBars(bins: readonly number[], w: number, h: number): SparkBar[] {
  if (bins.length === 0) return [];
  const step = h / bins.length;
  const height = Math.max(0.75, step - 0.4);
  // A floor keeps an all-zero profile from dividing by zero.
  const max = Math.max(1e-9, ...bins.filter((b) => Number.isFinite(b)));
  const bars: SparkBar[] = [];
  bins.forEach((b, i) => {
    if (!(b > 0)) return;
    bars.push({ y: h - (i + 1) * step, height, width: Math.max(1, (b / max) * w) });
  });
  return bars;
}

/** The odds lines under the magnet map, one per row that has cases. */
export const magnetOddsLines = (odds: readonly RateRow[]): string[] =>
  odds.filter((r) => r.n > 0).map((r) => `${r.group}: ${r.label} ${formatRate(r.hits, r.n)}`);

export const weakStackHint =
  "Weak stack counts the weak references converging at a level. A lone weak reference is no magnet; a stack pulls, and the pull compounds with each added member.";

export const hasWeakStack = (ladder: MagnetLadder) => [...ladder.above, ...ladder.below].some((m) => !!m.weakStack);

/** Mean and population standard deviation of the periods' ranges (the sum
 *  of squared differences over the count, not count - 1: the periods are the
 *  whole session, not a sample of it); both 0 without periods. */
export function periodRangeSpread(periods: readonly { high: number; low: number }[]): { mean: number; spread: number } {
  if (periods.length === 0) return { mean: 0, spread: 0 };
  const ranges = periods.map((x) => x.high - x.low);
  const mean = ranges.reduce((a, b) => a + b, 0) / ranges.length;
  const squares = ranges.reduce((a, r) => a + (r - mean) ** 2, 0);
  return { mean, spread: Math.sqrt(squares / ranges.length) };
}

/** The share of the session's volume (or TPOs) inside the value area, in percent. */
export function valueAreaCapture(
  profile: Pick<Profile, "valueAreaVolume" | "totalVolume" | "valueAreaTpo" | "totalTpo">,
  metric: string,
): number {
  const [part, whole] =
    metric === "volume" ? [profile.valueAreaVolume, profile.totalVolume] : [profile.valueAreaTpo, profile.totalTpo];
  return whole > 0 ? (part / whole) * 100 : 0;
}

export interface KeyValue {
  k: string;
  v: string;
}

export interface SessionStatsView {
  heading: string;
  auction: KeyValue[];
  value: KeyValue[];
  /** Null in the composite view. */
  balance: KeyValue[] | null;
  periods: { letter: string; high: string; low: string; range: string; volume: string }[];
}

export function sessionStatsView(profile: Profile, p: number, metric: string, isComposite: boolean): SessionStatsView {
  const price = (v: number) => formatPrice(v, p);
  const { mean, spread } = periodRangeSpread(profile.periods);
  return {
    heading: isComposite ? "Composite" : "Current session",
    auction: [
      { k: "Open", v: price(profile.open) },
      { k: "VWAP", v: price(profile.vwap) },
    ],
    value: [
      { k: "TPOC", v: price(profile.tpoc) },
      { k: "VPOC", v: price(profile.vpoc) },
      { k: "VAH", v: price(profile.vah) },
      { k: "VAL", v: price(profile.val) },
      { k: "VA capture", v: `${valueAreaCapture(profile, metric).toFixed(1)}%` },
    ],
    balance: isComposite
      ? null
      : [
          { k: "IB", v: `${price(profile.ibLow)}–${price(profile.ibHigh)}` },
          { k: "Range", v: price(profile.rangeHigh - profile.rangeLow) },
          { k: "Periods", v: String(profile.periods.length) },
          { k: "Mean period", v: price(mean) },
          { k: "Std period", v: price(spread) },
        ],
    periods: profile.periods.map((x) => ({
      letter: x.letter,
      high: price(x.high),
      low: price(x.low),
      range: price(x.high - x.low),
      volume: formatVolume(x.volume),
    })),
  };
}
