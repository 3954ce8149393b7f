// Confluence: price zones where several references lie within a few ticks of
// each other. Distinct kinds at one price are independent evidence, so zones
// with more kinds rank first.

import { PRICE_EPSILON } from "./profileUnits";

export type ConfluenceKind = "virgin" | "poor" | "singleprint" | "gap" | "lvn" | "weak" | "sessionhilo" | "weekly";

/** Short label of each reference kind. */
export const confluenceKindLabels: Readonly<Record<ConfluenceKind, string>> = Object.freeze({
  virgin: "nVPOC",
  poor: "poor",
  singleprint: "singles",
  gap: "gap",
  lvn: "LVN",
  weak: "weak",
  sessionhilo: "session H/L",
  weekly: "weekly VA",
});

export interface ConfluenceRef {
  readonly key: string;
  readonly kind: ConfluenceKind | string;
  readonly price: number;
  readonly label: string;
}

export interface ConfluenceCluster {
  readonly key: string;
  readonly lo: number;
  readonly hi: number;
  readonly center: number;
  /** In price order. */
  readonly members: readonly ConfluenceRef[];
  /** Distinct member kinds, sorted. */
  readonly kinds: readonly string[];
  readonly side: "above" | "below" | "at";
  readonly distance: number;
  readonly distanceTicks: number;
}

export interface ConfluenceReport {
  readonly clusters: readonly ConfluenceCluster[];
  /** References with a finite price. */
  readonly totalLevels: number;
}

export interface ConfluenceOptions {
  /** Neighbours at most this many ticks apart join (4). */
  readonly tolTicks?: number;
  readonly maxClusters?: number;
}

export const confluenceHint =
  "References stacking within 4 ticks. More distinct kinds = more independent evidence at one price.";

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** The price with the given decimals (clamped to 0..100; 2 when not a number). */
function fixed(price: number, decimals: number): string {
  return price.toFixed(isNum(decimals) ? Math.min(100, Math.max(0, Math.floor(decimals))) : 2);
}

/** The djb2 hash of the text's UTF-16 code units as an unsigned 32-bit number, written in base 36. */
export function djb2Base36(text: string): string {
  let h = 5381;
  // h x 33 + code stays below 2^39, exact in a double, before it is cut to 32 bits.
  for (let i = 0; i < text.length; i++) h = (h * 33 + text.charCodeAt(i)) >>> 0;
  return h.toString(36);
}

/** Zones of at least two references each within `tolTicks` ticks of the next, best first. */
export function confluenceClusters(
  refs: readonly ConfluenceRef[],
  price: number,
  tickSize: number,
  options: ConfluenceOptions = {},
): ConfluenceReport {
  const tolTicks = isNum(options.tolTicks) ? options.tolTicks : 4;
  const maxClusters = isNum(options.maxClusters) ? Math.max(0, Math.floor(options.maxClusters)) : 5;
  const tick = isNum(tickSize) ? Math.max(tickSize, 0.000000001) : 0.000000001;
  const sorted = refs.filter((r) => r != null && isNum(r.price)).sort((a, b) => a.price - b.price);
  // Four ticks of 0.01 come out a hair above 0.04 in floats; they still join.
  const reach = tolTicks * tick + PRICE_EPSILON;

  const clusters: ConfluenceCluster[] = [];
  let start = 0;
  for (let i = 1; i <= sorted.length; i++) {
    if (i < sorted.length && sorted[i].price - sorted[i - 1].price <= reach) continue;
    if (i - start >= 2) clusters.push(clusterOf(sorted.slice(start, i), price, tick));
    start = i;
  }
  clusters.sort(
    (a, b) => b.kinds.length - a.kinds.length || b.members.length - a.members.length || a.distance - b.distance,
  );
  return { clusters: clusters.slice(0, maxClusters), totalLevels: sorted.length };
}

function clusterOf(members: ConfluenceRef[], price: number, tick: number): ConfluenceCluster {
  const lo = members[0].price;
  const hi = members[members.length - 1].price;
  const side = !isNum(price) ? "at" : price < lo ? "above" : price > hi ? "below" : "at";
  const distance = side === "above" ? lo - price : side === "below" ? price - hi : 0;
  const keys = members.map((m) => m.key).sort();
  return {
    key: "cluster:" + djb2Base36(keys.join("|")),
    lo,
    hi,
    center: (lo + hi) / 2,
    members,
    kinds: [...new Set(members.map((m) => m.kind))].sort(),
    side,
    distance,
    distanceTicks: Math.round(distance / tick),
  };
}

/** "4510.25" or "4510.25–4511.00". */
export function confluenceRange(cluster: Pick<ConfluenceCluster, "lo" | "hi">, decimals: number): string {
  const lo = fixed(cluster.lo, decimals);
  return cluster.lo === cluster.hi ? lo : `${lo}\u2013${fixed(cluster.hi, decimals)}`;
}

/** "Confluence 4510.25–4511.00 (3 refs, 2 kinds)". */
export function confluenceLabel(
  cluster: Pick<ConfluenceCluster, "lo" | "hi" | "members" | "kinds">,
  decimals: number,
): string {
  const kinds = cluster.kinds.length;
  return `Confluence ${confluenceRange(cluster, decimals)} (${cluster.members.length} refs, ${kinds} kind${kinds === 1 ? "" : "s"})`;
}

const MAGNET_KINDS: Readonly<Record<string, ConfluenceKind>> = Object.freeze({
  vpoc: "virgin",
  poorHigh: "poor",
  poorLow: "poor",
  gap: "gap",
  lvnInterior: "lvn",
  lvnEdge: "lvn",
});

/**
 * The magnets as confluence references: a VPOC is a virgin POC, poor highs and
 * lows are poor, LVN anchors are LVNs; a POC that is not also the VPOC is left
 * out. Key "conf:" + kind + ":" + price, label the kind's short label and the price.
 */
export function magnetConfluenceRefs(
  magnets: readonly { readonly kinds: readonly string[]; readonly price: number }[],
  decimals: number,
): ConfluenceRef[] {
  const out: ConfluenceRef[] = [];
  for (const m of magnets) {
    const kind = m.kinds.map((k) => MAGNET_KINDS[k]).find((k) => k !== undefined);
    if (kind === undefined || !isNum(m.price)) continue;
    out.push({
      key: `conf:${kind}:${m.price}`,
      kind,
      price: m.price,
      label: `${confluenceKindLabels[kind]} ${fixed(m.price, decimals)}`,
    });
  }
  return out;
}
