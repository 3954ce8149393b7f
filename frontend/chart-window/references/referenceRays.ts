// The chart's reference rays, family by family, from what the trackers left
// open: where each ray starts (the column of its day and set), its colours, its
// label and what it stands for (`meta`, from which the swept references come).
// Pure; the chart's reference builder calls these when one of their inputs changed.

import type { LvnRef, SinglePrintRef } from "../../analytics/carriedRefs";
import type { Profile } from "../../analytics/profile";
import type { SetGap, SetGapMode } from "../../analytics/setGaps";
import {
  joinWithAnd,
  labelIfNotLatest,
  latestEndTime,
  reversalCardLines,
  revisitedExtremeLines,
  type RefCluster,
  type Reference,
} from "../../analytics/weakRefs";
import type { ProfileGroup, ProfileGroupColumn } from "../../chart/layout";
import type { GapMark, RayMeta, ReferenceRay } from "../../chart/paint/overlays";
import { adaptColor } from "../../chart/themes";
import { formatPrice } from "../../market/format";
import type { NakedVpoc, VpocDay } from "./nakedVpocs";
import type { WeakStackRef } from "../reads/chartReads";

/** The grey base colour of every generated ray but the naked VPOCs and gap fills. */
export const refBaseColor = "#9aa0a6";
export const gapFillBaseColor = "#ffffff";
const nakedVpocFallback = "#ff8c42";

/** A column of the multi view as the references find it. */
export interface IndexedColumn {
  readonly group: ProfileGroup;
  readonly col: ProfileGroupColumn;
  /** The column's own end: its end time, else its profile's last period end, else 0. */
  readonly endTime: number;
}

export interface ColumnIndex {
  /** Day date (M/D/YY) -> set id -> column. */
  readonly byDate: ReadonlyMap<string, ReadonlyMap<string, IndexedColumn>>;
  /** The latest period end over every column: set names stay off the labels of sets that reach it. */
  readonly newestEnd: number;
}

/** The setId of a column: its set id, else its profile's label, else empty. */
export function columnSetId(col: ProfileGroupColumn): string {
  return col.setId ?? col.profile.label ?? "";
}

export function columnEnd(col: ProfileGroupColumn): number {
  if (typeof col.endTime === "number" && Number.isFinite(col.endTime)) return col.endTime;
  return latestEndTime(col.profile.periods);
}

export function columnIndexOf(groups: readonly ProfileGroup[]): ColumnIndex {
  const byDate = new Map<string, Map<string, IndexedColumn>>();
  let newestEnd = 0;
  for (const group of groups) {
    if (group.composite || group.date === undefined) continue;
    let day = byDate.get(group.date);
    if (day === undefined) byDate.set(group.date, (day = new Map()));
    for (const col of group.cols) {
      const endTime = columnEnd(col);
      if (endTime > newestEnd) newestEnd = endTime;
      const id = columnSetId(col);
      if (!day.has(id)) day.set(id, { group, col, endTime });
    }
  }
  return { byDate, newestEnd };
}

/** What every family's colours and labels read besides its references. */
export interface RayLook {
  readonly lineColors: Readonly<Record<string, string>>;
  readonly textColors: Readonly<Record<string, string>>;
  /** The theme's up and down colours (already in the chart's mode). */
  readonly up: string;
  readonly down: string;
  readonly mode: string;
  /** Profile-set id -> name. */
  readonly setNames: ReadonlyMap<string, string>;
}

/** Label parts joined by single blanks, empty parts left out. */
export function joinLabel(parts: readonly (string | undefined | null)[]): string {
  return parts.filter((p): p is string => typeof p === "string" && p.trim() !== "").join(" ");
}

const priceText = (price: number, profile: Profile) => formatPrice(price, profile.config.pricePrecision);
const rowOf = (profile: Profile) => profile.config.tickSize * Math.max(1, profile.config.ticksPerLevel);

/** The set's name while the column ends before the newest end, else nothing. */
function setLabel(look: RayLook, ix: ColumnIndex, at: IndexedColumn, setId: string): string {
  return labelIfNotLatest(look.setNames.get(setId) ?? at.col.profile.label ?? "", at.endTime, ix.newestEnd);
}

function find(ix: ColumnIndex, date: string, setId: string): IndexedColumn | undefined {
  return ix.byDate.get(date)?.get(setId);
}

/** A colour entry of the reference maps in the chart's mode (absent: the fallback). */
function entry(map: Readonly<Record<string, string>>, key: string, fallback: string, mode: string): string {
  const v = map[key];
  return adaptColor(typeof v === "string" && v !== "" ? v : fallback, mode);
}

/** The text colour of a family whose entry may be "auto": up for highs, down for lows. */
function autoText(look: RayLook, key: string, up: boolean): string {
  const v = look.textColors[key];
  if (v === "auto" || v === undefined) return up ? look.up : look.down;
  return adaptColor(v, look.mode);
}

function meta(kind: RayMeta["kind"], side: RayMeta["side"], letter: number, date: string, setId: string): RayMeta {
  return { kind, side, letter, originDate: date, setId };
}

// ---------------------------------------------------------------------------
// Naked VPOCs

/** The naked-VPOC rule's input day, with the columns it came from. */
export interface VpocSourceDay extends VpocDay {
  readonly group: ProfileGroup;
  readonly cols: readonly ProfileGroupColumn[];
}

export interface VirginLook {
  readonly lineWidth: number;
  readonly lineStyle: "solid" | "dashed" | "dotted";
}

/** One ray per naked VPOC, at its price, in its column's colour (or the virgin colours when not "set"). */
export function virginRays(
  nakeds: readonly NakedVpoc[],
  days: readonly VpocSourceDay[],
  look: RayLook,
  virgin: VirginLook,
): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const n of nakeds) {
    const day = days[n.dayIndex];
    const col = day?.cols[n.setIndex];
    if (col === undefined) continue;
    const profile = col.profile;
    const color = col.color ?? nakedVpocFallback;
    const line = look.lineColors.virgin;
    const text = look.textColors.virgin;
    const date = day.group.date ?? day.group.label;
    out.push({
      originProfile: profile,
      price: n.price,
      color,
      lineColor: line === "set" || line === undefined ? color : adaptColor(line, look.mode),
      lineWidth: virgin.lineWidth,
      ...(virgin.lineStyle === "solid" ? {} : { dash: virgin.lineStyle }),
      textColor: text === "set" || text === undefined ? color : adaptColor(text, look.mode),
      label: `${date} ${profile.label ?? ""} Naked VPOC ${priceText(n.price, profile)}`.replace(/\s+/g, " ").trim(),
      meta: meta("virgin", "vpoc", rowOf(profile), day.group.date ?? "", day.columns[n.setIndex].setId),
    });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Weak, poor and session-extreme references

/** "Weak A & B Highs", "Weak ×8 Highs", "Weak C High". */
export function weakWording(periods: readonly string[], side: "high" | "low"): string {
  const n = periods.length;
  const letters = n > 6 ? `×${n}` : joinWithAnd(periods.filter((p) => p !== ""));
  const word = side === "high" ? "High" : "Low";
  return joinLabel(["Weak", letters, `${word}${n > 1 ? "s" : ""}`]);
}

export function weakRays(clusters: readonly RefCluster[], ix: ColumnIndex, look: RayLook): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const c of clusters) {
    const at = find(ix, c.date, c.setId);
    if (at === undefined) continue;
    const profile = at.col.profile;
    const high = c.type === "high";
    const linePrice = Number.isFinite(c.ownPrice) ? c.ownPrice : c.anchor;
    out.push({
      originProfile: profile,
      price: c.anchor,
      linePrice,
      color: refBaseColor,
      lineColor: entry(look.lineColors, high ? "weakHigh" : "weakLow", refBaseColor, look.mode),
      textColor: autoText(look, "weak", high),
      label: joinLabel([
        c.date,
        setLabel(look, ix, at, c.setId),
        weakWording(c.periods, c.type),
        priceText(linePrice, profile),
      ]),
      cardLines: reversalCardLines(c),
      meta: meta("weak", c.type, rowOf(profile), c.date, c.setId),
    });
  }
  return out;
}

/** The weak references the chart shows, as stacks: each one's anchor and how many periods turned there. */
export function weakStacksOf(clusters: readonly RefCluster[], ix: ColumnIndex): WeakStackRef[] {
  const out: WeakStackRef[] = [];
  for (const c of clusters)
    if (Number.isFinite(c.anchor) && find(ix, c.date, c.setId) !== undefined)
      out.push({ anchor: c.anchor, periods: c.periods.length });
  return out;
}

export function poorRays(refs: readonly Reference[], ix: ColumnIndex, look: RayLook): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const r of refs) {
    const at = find(ix, r.date, r.setId);
    if (at === undefined) continue;
    const profile = at.col.profile;
    const high = r.type === "high";
    out.push({
      originProfile: profile,
      price: r.anchor,
      color: refBaseColor,
      lineColor: entry(look.lineColors, high ? "poorHigh" : "poorLow", refBaseColor, look.mode),
      textColor: autoText(look, "poor", high),
      label: joinLabel([
        r.date,
        setLabel(look, ix, at, r.setId),
        high ? "Poor High" : "Poor Low",
        priceText(r.anchor, profile),
      ]),
      cardLines: revisitedExtremeLines(r.type),
      meta: meta("poor", r.type, r.letter, r.date, r.setId),
    });
  }
  return out;
}

export function sessionHiLoRays(refs: readonly Reference[], ix: ColumnIndex, look: RayLook): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const r of refs) {
    const at = find(ix, r.date, r.setId);
    if (at === undefined) continue;
    const profile = at.col.profile;
    out.push({
      originProfile: profile,
      price: r.anchor,
      color: refBaseColor,
      lineColor: entry(look.lineColors, "sessionhilo", refBaseColor, look.mode),
      textColor: entry(look.textColors, "sessionhilo", refBaseColor, look.mode),
      // The origin profile's label always: a session's own high reads as that session's.
      label: joinLabel([r.date, profile.label, r.type === "high" ? "High" : "Low", priceText(r.anchor, profile)]),
      meta: meta("sessionhilo", r.type, r.letter, r.date, r.setId),
    });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Single prints and low-volume nodes

export function singlePrintRays(refs: readonly SinglePrintRef[], ix: ColumnIndex, look: RayLook): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const r of refs) {
    const at = find(ix, r.date, r.setId);
    if (at === undefined) continue;
    const profile = at.col.profile;
    out.push({
      originProfile: profile,
      price: r.anchor,
      color: refBaseColor,
      lineColor: entry(look.lineColors, "singleprint", refBaseColor, look.mode),
      textColor: entry(look.textColors, "singleprint", refBaseColor, look.mode),
      label: joinLabel([
        r.date,
        setLabel(look, ix, at, r.setId),
        `Base of ${r.letter} Single Prints ${r.dir === "up" ? "Up" : "Down"}`,
        priceText(r.anchor, profile),
      ]),
      meta: meta("singleprint", r.dir === "up" ? "spUp" : "spDown", rowOf(profile), r.date, r.setId),
    });
  }
  return out;
}

export function lvnRays(refs: readonly LvnRef[], ix: ColumnIndex, look: RayLook): ReferenceRay[] {
  const out: ReferenceRay[] = [];
  for (const r of refs) {
    const at = find(ix, r.date, r.setId);
    if (at === undefined) continue;
    const profile = at.col.profile;
    const kind = r.kind === "interior" ? "Interior" : "Edge";
    out.push({
      originProfile: profile,
      price: r.anchor,
      color: refBaseColor,
      lineColor: entry(look.lineColors, "lvn", refBaseColor, look.mode),
      textColor: entry(look.textColors, "lvn", refBaseColor, look.mode),
      label: `${r.date} ${profile.label ?? ""} ${kind} LVN ${priceText(r.anchor, profile)}`.replace(/\s+/g, " ").trim(),
      meta: meta("lvn", "lvn", rowOf(profile), r.date, r.setId),
    });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Gaps

/** A gap with the column it starts from. */
export interface PlacedGap {
  readonly gap: SetGap;
  readonly at: IndexedColumn;
  /** [date, set name, "Gap"/"True Gap", "Up"/"Down"]: the parts its labels share. */
  readonly head: readonly string[];
}

export function placeGaps(gaps: readonly SetGap[], ix: ColumnIndex, look: RayLook, mode: SetGapMode): PlacedGap[] {
  const out: PlacedGap[] = [];
  for (const gap of gaps) {
    const at = find(ix, gap.date, gap.setId);
    if (at === undefined) continue;
    out.push({
      gap,
      at,
      head: [gap.date, setLabel(look, ix, at, gap.setId), mode === "true" ? "True Gap" : "Gap"],
    });
  }
  return out;
}

const dirWord = (g: SetGap) => (g.dir === "up" ? "Up" : "Down");

/** The gap boxes; labelled only while no fill ray carries the label. */
export function gapBoxes(placed: readonly PlacedGap[], includeRay: boolean): GapMark[] {
  return placed.map(({ gap, at, head }) => {
    const box: GapMark = { originProfile: at.col.profile, dir: gap.dir, top: gap.top, bottom: gap.bottom };
    if (includeRay) return box;
    return { ...box, label: joinLabel([...head, dirWord(gap), priceText(gap.fillLevel, at.col.profile)]) };
  });
}

/**
 * The fill rays at the gaps' fill levels. With the automatic text colour an up
 * gap's label takes the down colour: it says where a move down fills the gap.
 */
export function gapFillRays(placed: readonly PlacedGap[], look: RayLook, mode: SetGapMode): ReferenceRay[] {
  return placed
    .filter(({ gap }) => Number.isFinite(gap.fillLevel))
    .map(({ gap, at, head }) => {
      const profile = at.col.profile;
      return {
        originProfile: profile,
        price: gap.fillLevel,
        color: gapFillBaseColor,
        lineColor: entry(look.lineColors, "gap", gapFillBaseColor, look.mode),
        textColor: autoText(look, "gap", gap.dir === "down"),
        label: joinLabel([
          head[0],
          head[1],
          mode === "true" ? "True Gap Fill" : "Gap Fill",
          priceText(gap.fillLevel, profile),
        ]),
      };
    });
}
