// The undo history of a chart's two drawing lists: snapshots of both lists, the
// index of the one shown, and the time of the last recorded change. Changes that
// come less than 500 ms apart at the newest snapshot (a drag, a burst of typing)
// merge into one step. Pure: the caller hands in the clock's reading.

import type { TpoDrawing } from "../tpoDrawing";

export interface DrawingSnapshot {
  readonly level: readonly TpoDrawing[];
  readonly chart: readonly TpoDrawing[];
}

/** Changes closer than this merge into the newest step. */
export const HISTORY_MERGE_MS = 500;
/** Snapshots kept, the loaded state included. */
export const HISTORY_LIMIT = 80;

export class DrawingHistory {
  private snaps: DrawingSnapshot[];
  private at = 0;
  private lastMs = 0;
  private skipNext = true;

  constructor(start: DrawingSnapshot) {
    this.snaps = [start];
  }

  get snapshots(): readonly DrawingSnapshot[] {
    return this.snaps;
  }

  get index(): number {
    return this.at;
  }

  get lastChangeMs(): number {
    return this.lastMs;
  }

  /** On while the next change is one the history made itself (a load, an undo, a redo). */
  get skip(): boolean {
    return this.skipNext;
  }

  get canUndo(): boolean {
    return this.at > 0;
  }

  get canRedo(): boolean {
    return this.at < this.snaps.length - 1;
  }

  /** Starts again from one snapshot (a load or a change from another chart), skip flag on. */
  reset(start: DrawingSnapshot): void {
    this.snaps = [start];
    this.at = 0;
    this.lastMs = 0;
    this.skipNext = true;
  }

  /** Records the lists after a change; with the skip flag on the flag is only cleared. */
  record(snap: DrawingSnapshot, nowMs: number): void {
    if (this.skipNext) {
      this.skipNext = false;
      return;
    }
    const newest = this.at === this.snaps.length - 1;
    if (newest && nowMs - this.lastMs < HISTORY_MERGE_MS) {
      this.snaps[this.at] = snap;
    } else {
      this.snaps = this.snaps.slice(0, this.at + 1);
      this.snaps.push(snap);
      this.at = this.snaps.length - 1;
      if (this.snaps.length > HISTORY_LIMIT) {
        this.snaps.shift();
        this.at -= 1;
      }
    }
    this.lastMs = nowMs;
  }

  /** One step back: the snapshot to restore, or null at the oldest. */
  undo(): DrawingSnapshot | null {
    if (this.at <= 0) return null;
    this.at -= 1;
    this.skipNext = true;
    return this.snaps[this.at];
  }

  /** One step forward: the snapshot to restore, or null at the newest. */
  redo(): DrawingSnapshot | null {
    if (this.at >= this.snaps.length - 1) return null;
    this.at += 1;
    this.skipNext = true;
    return this.snaps[this.at];
  }
}
