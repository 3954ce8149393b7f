// A chart's own lines and zones and its held references per ticker, with the
// level-set export and import. Plain module: storage, the download, the clock and
// the toast come in as deps; `useLevelsStore` wraps it for a chart window.

import type { LevelLine } from "../analytics/levelLines";
import {
  exportLevelSet,
  levelExportMessage,
  levelImportMessage,
  levelSetFileName,
  mergeByKey,
  mergeLevelSet,
  normalizeManualLines,
  normalizeManualZones,
  parseLevelSet,
  renameVirginVpoc,
  type HeldReference,
  type ManualZone,
} from "./prefs/levelSets";
import { readStore, tickerStoreKey } from "../store/stores";
import type { ToastFn } from "../shell/ui/toast";
import type { Ref } from "./alerts-engine";
import { saveTickerValue, type TickerWriter } from "./user-stores";

export interface LevelsStoreDeps {
  symbolKey: () => string;
  storeToken: string;
  toast: ToastFn;
  now: () => number;
  download: (fileName: string, text: string, type: string) => void;
  read?: (key: string) => unknown;
  write?: TickerWriter;
  onChange?: () => void;
}

type Update<T> = T | ((prev: T) => T);
const apply = <T>(prev: T, next: Update<T>): T => (typeof next === "function" ? (next as (p: T) => T)(prev) : next);

/** The stored lines and zones of a root (an older store kept the lines alone, as a list). */
export function readRefs(v: unknown): { lines: LevelLine[]; zones: ManualZone[] } {
  if (Array.isArray(v)) return { lines: normalizeManualLines(v), zones: [] };
  if (v && typeof v === "object") {
    const rec = v as { lines?: unknown; zones?: unknown };
    return { lines: normalizeManualLines(rec.lines), zones: normalizeManualZones(rec.zones) };
  }
  return { lines: [], zones: [] };
}

export class LevelsStore {
  holdLevels: boolean;
  carryLevels: boolean;
  heldLevels: readonly HeldReference[] = [];
  manualLines: LevelLine[] = [];
  manualZones: ManualZone[] = [];
  readonly refsSkipSaveRef: Ref<boolean> = { current: false };
  readonly heldSkipSaveRef: Ref<boolean> = { current: false };
  private root: string | null = null;

  constructor(
    private readonly deps: LevelsStoreDeps,
    initialHoldLevels = false,
    initialCarryLevels = false,
  ) {
    this.holdLevels = initialHoldLevels;
    this.carryLevels = initialCarryLevels;
  }

  private read(key: string): unknown {
    try {
      return (this.deps.read ?? readStore)(key);
    } catch {
      return null;
    }
  }

  private changed(): void {
    this.deps.onChange?.();
  }

  /** Reads the root's lines, zones and held references; a switch with carrying on brings the held ones along. */
  load(root: string | null): void {
    const previousRoot = this.root;
    const previousHeld = this.heldLevels;
    this.root = root;
    this.reloadRefs();
    let held = root ? this.readHeld(root) : [];
    if (previousRoot && root && previousRoot !== root && this.carryLevels && previousHeld.length > 0) {
      held = mergeByKey(held, previousHeld);
    }
    this.heldLevels = held;
    this.heldSkipSaveRef.current = true;
    this.saveHeld();
    this.changed();
  }

  private readHeld(root: string): readonly HeldReference[] {
    const v = this.read(tickerStoreKey("held", root));
    return Array.isArray(v) ? renameVirginVpoc(v as HeldReference[]) : [];
  }

  reloadRefs(): void {
    const refs = this.root ? readRefs(this.read(tickerStoreKey("refs", this.root))) : { lines: [], zones: [] };
    this.manualLines = refs.lines;
    this.manualZones = refs.zones;
    this.refsSkipSaveRef.current = true;
    this.saveRefs();
    this.changed();
  }

  reloadHeld(): void {
    this.heldLevels = this.root ? this.readHeld(this.root) : [];
    this.heldSkipSaveRef.current = true;
    this.saveHeld();
    this.changed();
  }

  private saveRefs(): void {
    if (this.refsSkipSaveRef.current) {
      this.refsSkipSaveRef.current = false;
      return;
    }
    if (!this.root) return;
    const value = { lines: this.manualLines, zones: this.manualZones };
    saveTickerValue(
      tickerStoreKey("refs", this.root),
      value,
      this.deps.storeToken,
      this.deps.toast,
      "Lines and zones",
      this.deps.write,
    );
  }

  private saveHeld(): void {
    if (this.heldSkipSaveRef.current) {
      this.heldSkipSaveRef.current = false;
      return;
    }
    if (!this.root) return;
    const { storeToken, toast, write } = this.deps;
    saveTickerValue(tickerStoreKey("held", this.root), this.heldLevels, storeToken, toast, "Held references", write);
  }

  setManualLines(next: Update<LevelLine[]>): void {
    this.manualLines = apply(this.manualLines, next);
    this.saveRefs();
    this.changed();
  }

  setManualZones(next: Update<ManualZone[]>): void {
    this.manualZones = apply(this.manualZones, next);
    this.saveRefs();
    this.changed();
  }

  setHeldLevels(next: Update<readonly HeldReference[]>): void {
    const held = apply(this.heldLevels, next);
    if (held === this.heldLevels) return;
    this.heldLevels = held;
    this.saveHeld();
    this.changed();
  }

  setHoldLevels(on: boolean): void {
    this.holdLevels = on;
    this.changed();
  }

  setCarryLevels(on: boolean): void {
    this.carryLevels = on;
    this.changed();
  }

  exportLevelSet(): void {
    const lines = this.manualLines;
    const zones = this.manualZones;
    if (lines.length === 0 && zones.length === 0) {
      this.deps.toast("No lines or zones to export yet", "error");
      return;
    }
    const now = this.deps.now();
    const symbol = this.deps.symbolKey();
    this.deps.download(levelSetFileName(symbol, now), exportLevelSet(symbol, lines, zones, now), "application/json");
    this.deps.toast(levelExportMessage(lines.length, zones.length), "success");
  }

  async importLevelSetFile(file: Blob): Promise<void> {
    let text: string;
    try {
      text = await file.text();
    } catch {
      this.deps.toast("Could not read that file", "error");
      return;
    }
    const parsed = parseLevelSet(text);
    if (!parsed.ok) {
      this.deps.toast(parsed.error, "error");
      return;
    }
    const merged = mergeLevelSet(this.manualLines, this.manualZones, parsed.set, this.deps.now());
    if (merged.addedLines > 0) this.setManualLines(merged.lines);
    if (merged.addedZones > 0) this.setManualZones(merged.zones);
    const message = levelImportMessage(merged);
    this.deps.toast(message.text, message.tone);
  }
}
