// Level-set files (a chart's own lines and zones as JSON, to move between charts
// and computers), and the held references a chart keeps after their session:
// carrying them to another ticker and dropping the ones later trading repaired.
//
// Labels and notes read from a file are the user's text, shown with React text and
// canvas fillText only; nothing here or downstream treats them as markup.

import { autoLevelColors } from "../../analytics/carriedRefs";
import type { LevelLine } from "../../analytics/levelLines";

export const levelSetFormat = "vellamont-levels@1";
export const levelSetMaxLines = 200;
export const levelSetMaxZones = 50;
export const levelLabelMaxChars = 60;
export const levelNoteMaxChars = 500;

export interface ManualZone {
  id: string;
  top: number;
  bottom: number;
  label: string;
  color: string;
  source: "manual";
  note?: string;
}

export interface LevelSetLine {
  price: number;
  label: string;
  color: string;
  style: "solid" | "dashed";
  note?: string;
}

export interface LevelSetZone {
  top: number;
  bottom: number;
  label: string;
  color: string;
  note?: string;
}

export interface LevelSet {
  format: typeof levelSetFormat;
  symbol: string;
  exportedAt: string;
  lines: LevelSetLine[];
  zones: LevelSetZone[];
}

/** A reference kept after its session; `letter` is its row height in price. */
export interface HeldReference {
  key: string;
  side: string;
  anchor: number;
  letter: number;
  originTs: number;
  label: string;
  [field: string]: unknown;
}

const colourPattern = /^#[0-9a-fA-F]{6}$/;

function cleanColour(v: unknown): string {
  return typeof v === "string" && colourPattern.test(v) ? v : autoLevelColors.custom;
}

function cleanLabel(v: unknown, empty: string): string {
  const t = typeof v === "string" ? v.trim().slice(0, levelLabelMaxChars) : "";
  return t === "" ? empty : t;
}

function cleanNote(v: unknown): string | undefined {
  const t = typeof v === "string" ? v.trim().slice(0, levelNoteMaxChars) : "";
  return t === "" ? undefined : t;
}

function withNote<T extends object>(rec: T, note: string | undefined): T & { note?: string } {
  return note === undefined ? rec : { ...rec, note };
}

// ---------------------------------------------------------------------------
// Export

export function exportLevelSet(
  symbol: string,
  lines: readonly LevelLine[],
  zones: readonly ManualZone[],
  at: number = Date.now(),
): string {
  const set: LevelSet = {
    format: levelSetFormat,
    symbol,
    exportedAt: new Date(at).toISOString(),
    lines: lines
      .filter((l) => l.source === "manual" && Number.isFinite(l.price))
      .slice(0, levelSetMaxLines)
      .map((l) =>
        withNote(
          {
            price: l.price,
            label: cleanLabel(l.label, "Line"),
            color: cleanColour(l.color),
            style: l.style === "dashed" ? ("dashed" as const) : ("solid" as const),
          },
          cleanNote(l.note),
        ),
      ),
    zones: zones
      .filter((z) => z.source === "manual" && Number.isFinite(z.top) && Number.isFinite(z.bottom))
      .slice(0, levelSetMaxZones)
      .map((z) =>
        withNote(
          {
            top: Math.max(z.top, z.bottom),
            bottom: Math.min(z.top, z.bottom),
            label: cleanLabel(z.label, "Zone"),
            color: cleanColour(z.color),
          },
          cleanNote(z.note),
        ),
      ),
  };
  return JSON.stringify(set, null, 2);
}

/** "vellamont-levels-ES-2026-01-06.json": the ticker made safe for a file name and the UTC date. */
export function levelSetFileName(symbol: string, at: number = Date.now()): string {
  const safe = symbol.replace(/[^A-Za-z0-9_.-]+/g, "_").slice(0, 20) || "levels";
  return `vellamont-levels-${safe}-${new Date(at).toISOString().slice(0, 10)}.json`;
}

// ---------------------------------------------------------------------------
// Reading a file

export type ParsedLevelSet = { ok: true; set: LevelSet } | { ok: false; error: string };

const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;
const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

export function parseLevelSet(text: string): ParsedLevelSet {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { ok: false, error: "Not a readable file (invalid JSON)." };
  }
  if (!isRecord(data)) return { ok: false, error: "Not a level-set file." };
  if (data.format !== levelSetFormat) return { ok: false, error: "Not a Vellamont level-set file." };
  const lines: LevelSetLine[] = [];
  for (const e of Array.isArray(data.lines) ? data.lines : []) {
    if (lines.length >= levelSetMaxLines) break;
    if (!isRecord(e) || !positive(e.price)) continue;
    const line = {
      price: e.price,
      label: cleanLabel(e.label, "Line"),
      color: cleanColour(e.color),
      style: e.style === "dashed" ? ("dashed" as const) : ("solid" as const),
    };
    lines.push(withNote(line, cleanNote(e.note)));
  }
  const zones: LevelSetZone[] = [];
  for (const e of Array.isArray(data.zones) ? data.zones : []) {
    if (zones.length >= levelSetMaxZones) break;
    if (!isRecord(e) || !positive(e.top) || !positive(e.bottom)) continue;
    const zone = {
      top: Math.max(e.top, e.bottom),
      bottom: Math.min(e.top, e.bottom),
      label: cleanLabel(e.label, "Zone"),
      color: cleanColour(e.color),
    };
    zones.push(withNote(zone, cleanNote(e.note)));
  }
  if (lines.length === 0 && zones.length === 0) return { ok: false, error: "The file has no usable levels." };
  const symbol = (typeof data.symbol === "string" ? data.symbol.trim() : "").slice(0, 32) || "unknown";
  const exportedAt = (typeof data.exportedAt === "string" ? data.exportedAt : "").slice(0, 40);
  return { ok: true, set: { format: levelSetFormat, symbol, exportedAt, lines, zones } };
}

// ---------------------------------------------------------------------------
// A chart's own lists as stored or carried by a look

const idOf = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

/**
 * A chart's manual lines read from a stored list or a look by the file's rules for
 * one line (a positive price, a label of at most 60 characters, a colour "#rrggbb",
 * solid or dashed, a note of at most 500), keeping what the chart gave them: the id
 * (one made from the position when it has none; the first of a repeated id wins),
 * the kind and the time made. Entries that are not lines are left out; anything but
 * a list reads as no lines.
 */
export function normalizeManualLines(value: unknown): LevelLine[] {
  if (!Array.isArray(value)) return [];
  const out: LevelLine[] = [];
  const seen = new Set<string>();
  value.forEach((e: unknown, i) => {
    if (!isRecord(e) || !positive(e.price)) return;
    const id = idOf(e.id) ?? `m:stored:${i}`;
    if (seen.has(id)) return;
    seen.add(id);
    const line: LevelLine = {
      id,
      price: e.price,
      label: cleanLabel(e.label, "Line"),
      color: cleanColour(e.color),
      style: e.style === "dashed" ? "dashed" : "solid",
      source: "manual",
      kind: typeof e.kind === "string" && e.kind !== "" ? e.kind : "custom",
      ...(typeof e.createdAt === "number" && Number.isFinite(e.createdAt) ? { createdAt: e.createdAt } : {}),
    };
    out.push(withNote(line, cleanNote(e.note)));
  });
  return out;
}

/** A chart's manual zones read the same way: positive edges (top the higher), label "Zone" when empty. */
export function normalizeManualZones(value: unknown): ManualZone[] {
  if (!Array.isArray(value)) return [];
  const out: ManualZone[] = [];
  const seen = new Set<string>();
  value.forEach((e: unknown, i) => {
    if (!isRecord(e) || !positive(e.top) || !positive(e.bottom)) return;
    const id = idOf(e.id) ?? `z:stored:${i}`;
    if (seen.has(id)) return;
    seen.add(id);
    const zone: ManualZone = {
      id,
      top: Math.max(e.top, e.bottom),
      bottom: Math.min(e.top, e.bottom),
      label: cleanLabel(e.label, "Zone"),
      color: cleanColour(e.color),
      source: "manual",
    };
    out.push(withNote(zone, cleanNote(e.note)));
  });
  return out;
}

// ---------------------------------------------------------------------------
// Merging a file into a chart

export interface LevelSetMerge {
  lines: LevelLine[];
  zones: ManualZone[];
  addedLines: number;
  addedZones: number;
  /** Levels already on the chart (or twice in the file). */
  skipped: number;
  /** Lines and zones left out for want of room (200 lines, 50 zones), counted apart from the duplicates. */
  overLineLimit: number;
  overZoneLimit: number;
}

const sameLabel = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function mergeLevelSet(
  lines: readonly LevelLine[],
  zones: readonly ManualZone[],
  set: LevelSet,
  now: number,
  tolerance = 1e-9,
): LevelSetMerge {
  const outLines = [...lines];
  const outZones = [...zones];
  let seq = 0;
  let skipped = 0;
  let overLineLimit = 0;
  let overZoneLimit = 0;
  let addedLines = 0;
  let addedZones = 0;
  const lineRoom = Math.max(0, levelSetMaxLines - lines.length);
  const zoneRoom = Math.max(0, levelSetMaxZones - zones.length);
  for (const l of set.lines) {
    if (outLines.some((o) => Math.abs(o.price - l.price) <= tolerance && sameLabel(o.label, l.label))) skipped++;
    else if (addedLines >= lineRoom) overLineLimit++;
    else {
      seq++;
      const line: LevelLine = {
        id: `m:${now}:${seq}`,
        price: l.price,
        label: l.label,
        color: l.color,
        style: l.style,
        source: "manual",
        kind: "custom",
        createdAt: now,
      };
      outLines.push(l.note === undefined ? line : { ...line, note: l.note });
      addedLines++;
    }
  }
  for (const z of set.zones) {
    const dup = outZones.some(
      (o) =>
        Math.abs(Math.max(o.top, o.bottom) - z.top) <= tolerance &&
        Math.abs(Math.min(o.top, o.bottom) - z.bottom) <= tolerance &&
        sameLabel(o.label, z.label),
    );
    if (dup) skipped++;
    else if (addedZones >= zoneRoom) overZoneLimit++;
    else {
      seq++;
      const zone: ManualZone = {
        id: `z:${now}:${seq}`,
        top: z.top,
        bottom: z.bottom,
        label: z.label,
        color: z.color,
        source: "manual",
      };
      outZones.push(z.note === undefined ? zone : { ...zone, note: z.note });
      addedZones++;
    }
  }
  return { lines: outLines, zones: outZones, addedLines, addedZones, skipped, overLineLimit, overZoneLimit };
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The toast of an import: its text and tone. */
export function levelImportMessage(m: LevelSetMerge): { text: string; tone: "info" | "success" | "error" } {
  const added = m.addedLines + m.addedZones;
  const notes: string[] = [];
  if (m.skipped > 0) notes.push(`${m.skipped} already present`);
  if (m.overLineLimit > 0) notes.push(`${m.overLineLimit} over the ${levelSetMaxLines}-line limit`);
  if (m.overZoneLimit > 0) notes.push(`${m.overZoneLimit} over the ${levelSetMaxZones}-zone limit`);
  const tail = notes.length > 0 ? ` (${notes.join(", ")})` : "";
  if (added > 0) return { text: `Imported ${plural(added, "level")}${tail}`, tone: "success" };
  // A full chart is not "nothing new": say what was left out and why.
  if (m.overLineLimit + m.overZoneLimit > 0) return { text: `Nothing imported${tail}`, tone: "error" };
  return { text: "Nothing new: every level in the file is already on the chart", tone: "info" };
}

/** The export toast: "Saved 3 lines and 1 zone to Downloads". */
export function levelExportMessage(lines: number, zones: number): string {
  return `Saved ${plural(lines, "line")}${zones > 0 ? ` and ${plural(zones, "zone")}` : ""} to Downloads`;
}

// ---------------------------------------------------------------------------
// Held references

/**
 * A chart reference as the alerts engine sweeps it and as held levels keep it
 * (`key` is `refKey` of its kind, set, side and anchor).
 */
export interface SweepRef extends HeldReference {
  kind: string;
  textColor: string;
  lineColor: string;
}

/** "<kind>|<setId>|<side>|<price to 4 decimals>": one reference, however often it is generated. */
export function refKey(kind: string, setId: string, side: string, price: number): string {
  return `${kind}|${setId}|${side}|${price.toFixed(4)}`;
}

/** `list` followed by the entries of `incoming` whose key is new to it (the first of a repeated key wins); `list` itself when none is. */
export function mergeByKey<T extends { key: string }>(list: readonly T[], incoming: readonly T[]): readonly T[] {
  const keys = new Set(list.map((e) => e.key));
  const fresh = incoming.filter((e) => {
    if (keys.has(e.key)) return false;
    keys.add(e.key);
    return true;
  });
  return fresh.length === 0 ? list : [...list, ...fresh];
}

export function renameVirginVpoc<T extends { label: string }>(list: readonly T[]): readonly T[] {
  if (!list.some((e) => typeof e.label === "string" && e.label.includes("Virgin VPOC"))) return list;
  return list.map((e) =>
    typeof e.label === "string" && e.label.includes("Virgin VPOC")
      ? { ...e, label: e.label.replace("Virgin VPOC", "Naked VPOC") }
      : e,
  );
}

export interface HeldBar {
  ts: number;
  high: number;
  low: number;
}

const EPS = 1e-9;

function repairs(ref: HeldReference, bar: HeldBar): boolean {
  const r = 2 * ref.letter;
  switch (ref.side) {
    case "high":
      return bar.high >= ref.anchor + r - EPS;
    case "low":
      return bar.low <= ref.anchor - r + EPS;
    case "vpoc":
    case "lvn":
      return bar.low <= ref.anchor + EPS && bar.high >= ref.anchor - EPS;
    case "spDown":
    case "gapDown":
      return bar.high >= ref.anchor - EPS;
    case "spUp":
    case "gapUp":
      return bar.low <= ref.anchor + EPS;
    default:
      return false;
  }
}

/** Index of the first bar later than ts (bars ascending by ts). */
function firstLaterBar(bars: readonly HeldBar[], ts: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].ts > ts) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

function repairedAfter(ref: HeldReference, bars: readonly HeldBar[], from: number): boolean {
  for (let i = firstLaterBar(bars, from); i < bars.length; i++) if (repairs(ref, bars[i])) return true;
  return false;
}

/** The held references no bar later than their origin repaired; the same list when none is dropped. */
export function pruneRepairedHeld<T extends HeldReference>(held: readonly T[], bars: readonly HeldBar[]): readonly T[] {
  const kept = held.filter((ref) => !Number.isFinite(ref.originTs) || !repairedAfter(ref, bars, ref.originTs));
  return kept.length === held.length ? held : kept;
}

/**
 * `pruneRepairedHeld` for a live chart: each reference remembers the time of the
 * newest bar it was checked against, and an update looks only at bars newer than
 * that. Bars are ascending by time; a bar list that was cut or rebuilt (its newest
 * bar older than a reference's last check) is checked again from the origin.
 */
export class HeldPruner {
  private checked = new Map<string, number>();

  prune<T extends HeldReference>(held: readonly T[], bars: readonly HeldBar[]): readonly T[] {
    const newest = bars.length > 0 ? bars[bars.length - 1].ts : -Infinity;
    const next = new Map<string, number>();
    const kept = held.filter((ref) => {
      if (!Number.isFinite(ref.originTs)) return true;
      const last = this.checked.get(ref.key);
      // The bar at the last check may have grown since (the live minute), so it is read again.
      const from = last !== undefined && last <= newest ? Math.max(last - 1, ref.originTs) : ref.originTs;
      if (repairedAfter(ref, bars, from)) return false;
      next.set(ref.key, Math.max(newest, ref.originTs));
      return true;
    });
    this.checked = next;
    return kept.length === held.length ? held : kept;
  }
}
