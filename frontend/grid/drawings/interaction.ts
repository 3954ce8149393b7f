// The drawing interaction of one chart cell as a plain state machine: pointer
// presses, moves and releases, double-clicks, keys, the text editor and picture
// drops come in; the selection, the draft being made or changed, and whole new
// drawing lists (one per stored change) come out. The cell feeds it screen
// positions and the current scene; nothing here touches the DOM.
//
// Pure: no React, no DOM.

import { isSafePictureSrc, type GridDrawing, type GridDrawingPoint, type GridDrawingStyle } from "./gridDrawing";
import { freehandTools, gridTextTools, gridToolDef, drawingAnchors, newGridDrawing } from "./gridDrawingTools";
import { sceneMaths, type DrawingScene, type SceneMaths } from "./drawingScene";
import { removeDrawing, replaceDrawing } from "./listOps";
import type { MagnetMode } from "./palette";
import { handlePickPx } from "./primitives";
import { applyTableButton, setTableCell, tableButtonAt, tableCellAt, tableCellRect } from "./table";

export interface DrawingInputs {
  readonly tool: string;
  readonly magnet: MagnetMode;
  readonly lockAll: boolean;
  readonly hideAll: boolean;
  readonly stayInMode: boolean;
  readonly drawings: readonly GridDrawing[];
}

export interface InteractionDeps {
  readonly now: () => number;
  /** Every stored change: the whole new list. */
  readonly onDrawingsChange: (list: readonly GridDrawing[]) => void;
  /** A creation finished: the rail goes back to the cursor (unless "stay in drawing mode"). */
  readonly onToolDone: () => void;
  /** A press on this chart: the other charts of the grid drop their selection. */
  readonly onClaim?: () => void;
}

export const weakMagnetPx = 10;
export const polylineEndPx = 8;
export const polylineEndMs = 350;
export const freehandStepPx = 2;
export const editorGraceMs = 350;
export const pictureBoxPx = 200;

type Gesture =
  | { kind: "place" }
  | { kind: "freehand"; lastX: number; lastY: number }
  | { kind: "point"; index: number }
  | { kind: "body"; slot: number; price: number; points: readonly GridDrawingPoint[] };

interface Pending {
  readonly needed: number;
  /** Points fixed so far. */
  placed: number;
  readonly variable: boolean;
  lastAt: number;
  lastX: number;
  lastY: number;
}

export interface TextEditorState {
  readonly id: string;
  /** The table cell being edited, or null for a text drawing. */
  readonly cell: number | null;
  readonly text: string;
  readonly openedAt: number;
}

export type PressResult = "handled" | "pan" | "none";

export interface InteractionSnapshot {
  readonly selectedId: string | null;
  readonly draft: GridDrawing | null;
  readonly editor: TextEditorState | null;
  /** A click-by-click placement is under way. */
  readonly placing: boolean;
}

const samePoint = (a: GridDrawingPoint, b: GridDrawingPoint) => a.time === b.time && a.price === b.price;

export class DrawingInteraction {
  private inputs: DrawingInputs = {
    tool: "cursor",
    magnet: "off",
    lockAll: false,
    hideAll: false,
    stayInMode: false,
    drawings: [],
  };
  /** The list as last stored by us or given by the cell, whichever is newer. */
  private list: readonly GridDrawing[] = [];
  private scene: DrawingScene | null = null;
  private selectedId: string | null = null;
  private draft: GridDrawing | null = null;
  private pending: Pending | null = null;
  private gesture: Gesture | null = null;
  private editor: TextEditorState | null = null;
  private snap: InteractionSnapshot = { selectedId: null, draft: null, editor: null, placing: false };
  private listeners = new Set<() => void>();

  constructor(private readonly deps: InteractionDeps) {}

  // -------------------------------------------------------------------------
  // State for painters and the component

  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  getSnapshot = (): InteractionSnapshot => this.snap;

  private changed(): void {
    const s = this.snap;
    if (
      s.selectedId === this.selectedId &&
      s.draft === this.draft &&
      s.editor === this.editor &&
      s.placing === (this.pending !== null)
    ) {
      return;
    }
    this.snap = { selectedId: this.selectedId, draft: this.draft, editor: this.editor, placing: this.pending !== null };
    for (const l of this.listeners) l();
  }

  get drawings(): readonly GridDrawing[] {
    return this.list;
  }

  get currentInputs(): DrawingInputs {
    return this.inputs;
  }

  setInputs(next: DrawingInputs): void {
    const prev = this.inputs;
    this.inputs = next;
    if (next.drawings !== prev.drawings) this.list = next.drawings;
    // A change of tool abandons a placement under way.
    if (
      next.tool !== prev.tool &&
      (this.pending || this.gesture?.kind === "place" || this.gesture?.kind === "freehand")
    ) {
      this.pending = null;
      this.gesture = null;
      this.draft = null;
    }
    if (this.selectedId && !this.list.some((d) => d.id === this.selectedId)) this.selectedId = null;
    if (this.editor && !this.list.some((d) => d.id === this.editor!.id)) this.editor = null;
    this.changed();
  }

  setScene(scene: DrawingScene | null): void {
    this.scene = scene;
  }

  /** Another chart of the grid took a press. */
  clearSelection(): void {
    if (this.selectedId === null && !this.pending) return;
    this.selectedId = null;
    this.cancelPlacement();
    this.changed();
  }

  select(id: string | null): void {
    this.selectedId = id;
    this.changed();
  }

  /** The drawing that is selected, as it stands (the draft while it is being changed). */
  selected(): GridDrawing | null {
    if (!this.selectedId) return null;
    if (this.draft?.id === this.selectedId) return this.draft;
    return this.list.find((d) => d.id === this.selectedId) ?? null;
  }

  /** The drawings as painted: the draft in place of its stored version, or added when new. */
  paintList(): readonly GridDrawing[] {
    const d = this.draft;
    if (!d) return this.list;
    let found = false;
    const out = this.list.map((x) => {
      if (x.id !== d.id) return x;
      found = true;
      return d;
    });
    return found ? out : [...out, d];
  }

  // -------------------------------------------------------------------------
  // Stored changes

  private store(list: readonly GridDrawing[]): void {
    if (list === this.list) return;
    this.list = list;
    this.deps.onDrawingsChange(list);
  }

  private toolDone(): void {
    if (!this.inputs.stayInMode) this.deps.onToolDone();
  }

  private storeNew(d: GridDrawing): void {
    this.draft = null;
    this.store([...this.list, d]);
    this.selectedId = d.id;
  }

  // -------------------------------------------------------------------------
  // Points

  private canDraw(m: SceneMaths | null): m is SceneMaths {
    return !!m && !!this.scene && this.scene.timeAligned && m.bars.length > 0 && !this.inputs.hideAll;
  }

  /** The drawing point under the pointer, with the magnet. */
  pointAt(x: number, y: number, magnet = true): GridDrawingPoint {
    const m = sceneMaths(this.scene!);
    const slot = m.slotUnder(x);
    let price = m.priceAt(y);
    const bar = slot < m.bars.length ? m.bars[slot] : undefined;
    const mode = this.inputs.magnet;
    if (magnet && mode !== "off" && bar) {
      let best = NaN;
      let bestPx = Infinity;
      for (const p of [bar.open, bar.high, bar.low, bar.close]) {
        const dist = Math.abs(m.projection.y(p) - y);
        if (dist < bestPx) {
          bestPx = dist;
          best = p;
        }
      }
      if (mode === "strong" || bestPx <= weakMagnetPx) price = best;
    }
    return { time: m.timeOfSlot(slot), price };
  }

  private hitTop(x: number, y: number, m: SceneMaths): GridDrawing | null {
    for (let i = this.list.length - 1; i >= 0; i--) {
      const d = this.list[i];
      if (d.hidden || d.locked) continue;
      const def = gridToolDef(d.tool);
      if (!def || (def.points === "variable" ? d.points.length < 2 : d.points.length !== def.points)) continue;
      if (def.hitTest(d, x, y, m.projection, m.bounds, m)) return d;
    }
    return null;
  }

  private editable(d: GridDrawing | null): d is GridDrawing {
    return !!d && !d.hidden && !d.locked;
  }

  // -------------------------------------------------------------------------
  // Pointer

  press(x: number, y: number): PressResult {
    const m = this.scene ? sceneMaths(this.scene) : null;
    const tool = this.inputs.tool;
    if (!m) return "none";
    if (!this.canDraw(m)) return tool === "cursor" ? "pan" : "none";
    this.deps.onClaim?.();
    if (tool === "cursor") return this.pressCursor(x, y, m);
    if (tool === "eraser") {
      if (this.inputs.lockAll) return "none";
      const hit = this.hitTop(x, y, m);
      if (hit) {
        this.selectedId = null;
        this.store(removeDrawing(this.list, hit.id));
        this.changed();
      }
      return "handled";
    }
    const def = gridToolDef(tool);
    if (!def || tool === "image" || tool === "stickerbmp" || !m.inPlot(x, y)) return "none";
    const now = this.deps.now();
    const p = this.pending;
    if (p && this.draft) {
      this.clickPending(p, x, y, now);
      this.changed();
      return "handled";
    }
    const pt = this.pointAt(x, y);
    if (freehandTools.has(tool)) {
      this.draft = newGridDrawing(tool, [pt], undefined, now);
      this.gesture = { kind: "freehand", lastX: x, lastY: y };
    } else if (def.points === "variable") {
      this.draft = newGridDrawing(tool, [pt, pt], undefined, now);
      this.pending = { needed: Infinity, placed: 1, variable: true, lastAt: now, lastX: x, lastY: y };
    } else if (def.points === 1) {
      const d = newGridDrawing(tool, [pt], undefined, now);
      this.storeNew(gridTextTools.has(tool) ? { ...d, text: "" } : d);
      if (tool === "table") this.editor = { id: d.id, cell: 0, text: "", openedAt: now };
      else if (gridTextTools.has(tool)) this.editor = { id: d.id, cell: null, text: "", openedAt: now };
      this.toolDone();
    } else if (def.points >= 3) {
      this.draft = newGridDrawing(
        tool,
        Array.from({ length: def.points }, () => pt),
        undefined,
        now,
      );
      this.pending = { needed: def.points, placed: 1, variable: false, lastAt: now, lastX: x, lastY: y };
    } else {
      this.draft = newGridDrawing(tool, [pt, pt], undefined, now);
      this.gesture = { kind: "place" };
    }
    this.changed();
    return "handled";
  }

  private pressCursor(x: number, y: number, m: SceneMaths): PressResult {
    if (this.inputs.lockAll) {
      this.selectedId = null;
      this.changed();
      return "pan";
    }
    const sel = this.selected();
    if (this.editable(sel)) {
      if (sel.tool === "table" && sel.table) {
        const corner = { x: m.projection.x(sel.points[0].time), y: m.projection.y(sel.points[0].price) };
        const button = tableButtonAt(sel.table, corner, x, y);
        if (button) {
          const table = applyTableButton(sel.table, button.kind);
          if (table !== sel.table) this.store(replaceDrawing(this.list, { ...sel, table }));
          return "handled";
        }
      }
      const anchors = drawingAnchors(sel);
      for (let i = anchors.length - 1; i >= 0; i--) {
        const a = anchors[i];
        if (Math.hypot(m.projection.x(a.time) - x, m.projection.y(a.price) - y) <= handlePickPx) {
          this.draft = { ...sel, points: sel.points.slice() };
          this.gesture = { kind: "point", index: i };
          this.changed();
          return "handled";
        }
      }
    }
    const hit = this.hitTop(x, y, m);
    if (!hit) {
      this.selectedId = null;
      this.changed();
      return "pan";
    }
    this.selectedId = hit.id;
    this.draft = hit;
    this.gesture = { kind: "body", slot: m.slotUnder(x), price: m.priceAt(y), points: hit.points };
    this.changed();
    return "handled";
  }

  private clickPending(p: Pending, x: number, y: number, now: number): void {
    const d = this.draft!;
    if (p.variable) {
      const quick = now - p.lastAt <= polylineEndMs && Math.hypot(x - p.lastX, y - p.lastY) <= polylineEndPx;
      if (quick) {
        const fixed = d.points.slice(0, -1);
        this.pending = null;
        this.draft = null;
        if (d.points.length >= 3) this.storeNew({ ...d, points: fixed });
        this.toolDone();
        return;
      }
      const pt = this.pointAt(x, y);
      const pts = d.points.slice(0, -1);
      pts.push(pt, pt);
      this.draft = { ...d, points: pts };
      p.placed += 1;
    } else {
      const pt = this.pointAt(x, y);
      const pts = d.points.slice();
      pts[p.placed] = pt;
      for (let i = p.placed + 1; i < pts.length; i++) pts[i] = pt;
      this.draft = { ...d, points: pts };
      p.placed += 1;
      if (p.placed >= p.needed) {
        this.pending = null;
        this.storeNew(this.draft);
        this.toolDone();
        return;
      }
    }
    p.lastAt = now;
    p.lastX = x;
    p.lastY = y;
  }

  /** Pointer movement; answers whether the drawings changed (a repaint is due). */
  move(x: number, y: number): boolean {
    if (!this.scene) return false;
    const m = sceneMaths(this.scene);
    const d = this.draft;
    const g = this.gesture;
    if (this.pending && d) {
      const pts = d.points.slice();
      const i = this.pending.variable ? pts.length - 1 : this.pending.placed;
      const pt = this.pointAt(x, y);
      if (!this.pending.variable) for (let k = i; k < pts.length; k++) pts[k] = pt;
      else pts[i] = pt;
      this.draft = { ...d, points: pts };
      this.changed();
      return true;
    }
    if (!g || !d) return false;
    if (g.kind === "place") {
      this.draft = { ...d, points: [d.points[0], this.pointAt(x, y)] };
    } else if (g.kind === "freehand") {
      if (Math.hypot(x - g.lastX, y - g.lastY) <= freehandStepPx) return false;
      this.gesture = { kind: "freehand", lastX: x, lastY: y };
      this.draft = { ...d, points: [...d.points, this.pointAt(x, y)] };
    } else if (g.kind === "point") {
      const pts = d.points.slice();
      pts[g.index] = this.pointAt(x, y);
      this.draft = { ...d, points: pts };
    } else {
      const dSlots = m.slotUnder(x) - g.slot;
      const dPrice = m.priceAt(y) - g.price;
      this.draft = {
        ...d,
        points: g.points.map((p) => ({
          time: m.timeOfSlot(Math.max(0, Math.min(m.lastSlot, Math.round(m.slotOfTime(p.time) + dSlots)))),
          price: p.price + dPrice,
        })),
      };
    }
    this.changed();
    return true;
  }

  /** The button went up; answers whether the drawings changed. */
  release(): boolean {
    const g = this.gesture;
    const d = this.draft;
    if (!g) return false;
    this.gesture = null;
    if (!d) return false;
    if (g.kind === "place") {
      this.draft = null;
      if (!samePoint(d.points[0], d.points[1])) this.storeNew(d);
      this.toolDone();
    } else if (g.kind === "freehand") {
      this.draft = null;
      if (d.points.length >= 2) this.storeNew(d);
      this.toolDone();
    } else {
      this.draft = null;
      const stored = this.list.find((x) => x.id === d.id);
      // A press without movement leaves the drawing as it was: no change, no undo step.
      if (stored && stored.points.some((p, i) => !samePoint(p, d.points[i]))) this.store(replaceDrawing(this.list, d));
      this.selectedId = d.id;
    }
    this.changed();
    return true;
  }

  get holding(): boolean {
    return this.gesture !== null;
  }

  /** A double-click with the cursor on a table opens the editor on the cell under the pointer. */
  doubleClick(x: number, y: number): boolean {
    if (!this.scene || this.inputs.tool !== "cursor" || this.inputs.lockAll) return false;
    const m = sceneMaths(this.scene);
    if (!this.canDraw(m)) return false;
    const hit = this.hitTop(x, y, m);
    if (!hit || hit.tool !== "table" || !hit.table) return false;
    const corner = { x: m.projection.x(hit.points[0].time), y: m.projection.y(hit.points[0].price) };
    const cell = tableCellAt(hit.table, corner, x, y);
    if (cell < 0) return false;
    this.selectedId = hit.id;
    this.editor = { id: hit.id, cell, text: hit.table.cells[cell], openedAt: this.deps.now() };
    this.changed();
    return true;
  }

  // -------------------------------------------------------------------------
  // Keys

  private cancelPlacement(): void {
    if (this.pending || this.gesture?.kind === "place" || this.gesture?.kind === "freehand") {
      this.pending = null;
      this.gesture = null;
      this.draft = null;
    }
  }

  /** Delete, Backspace and Escape while this chart has a selection or a placement; answers whether it acted. */
  key(key: string): boolean {
    if (key === "Escape") {
      if (!this.pending && !this.selectedId && !this.draft) return false;
      this.cancelPlacement();
      this.selectedId = null;
      this.changed();
      return true;
    }
    if (key === "Delete" || key === "Backspace") {
      const sel = this.selected();
      if (!sel || this.inputs.lockAll || sel.locked) return false;
      this.selectedId = null;
      this.store(removeDrawing(this.list, sel.id));
      this.changed();
      return true;
    }
    return false;
  }

  // -------------------------------------------------------------------------
  // Style bar and object tree

  applyStyle(part: Partial<GridDrawingStyle>): void {
    const sel = this.selected();
    if (!sel) return;
    const style = { ...sel.style, ...part };
    if (style.color === sel.style.color && style.width === sel.style.width && style.dash === sel.style.dash) return;
    this.store(replaceDrawing(this.list, { ...sel, style }));
    this.changed();
  }

  deleteSelected(): void {
    const sel = this.selected();
    if (!sel) return;
    this.selectedId = null;
    this.store(removeDrawing(this.list, sel.id));
    this.changed();
  }

  /** The object tree's edits: a whole new list. */
  replaceList(list: readonly GridDrawing[]): void {
    this.store(list);
    if (this.selectedId && !list.some((d) => d.id === this.selectedId)) this.selectedId = null;
    this.changed();
  }

  // -------------------------------------------------------------------------
  // Text editor

  setEditorText(text: string): void {
    if (!this.editor) return;
    this.editor = { ...this.editor, text };
    this.changed();
  }

  commitEditor(): void {
    const e = this.editor;
    if (!e) return;
    this.editor = null;
    const d = this.list.find((x) => x.id === e.id);
    const text = e.text.trim();
    if (d) {
      if (e.cell !== null) {
        if (d.table) {
          const table = setTableCell(d.table, e.cell, text);
          if (table !== d.table) this.store(replaceDrawing(this.list, { ...d, table }));
        }
      } else if (text) {
        if (text !== d.text) this.store(replaceDrawing(this.list, { ...d, text }));
      } else {
        if (this.selectedId === d.id) this.selectedId = null;
        this.store(removeDrawing(this.list, d.id));
      }
    }
    this.changed();
  }

  cancelEditor(): void {
    const e = this.editor;
    if (!e) return;
    this.editor = null;
    const d = this.list.find((x) => x.id === e.id);
    if (d && e.cell === null && !d.text) {
      if (this.selectedId === d.id) this.selectedId = null;
      this.store(removeDrawing(this.list, d.id));
    }
    this.changed();
  }

  /** The editor lost the focus: it commits, except just after opening, when it answers true to take the focus back. */
  editorBlur(): boolean {
    const e = this.editor;
    if (!e) return false;
    if (this.deps.now() - e.openedAt < editorGraceMs) return true;
    this.commitEditor();
    return false;
  }

  /** Where the editor sits over the chart (CSS pixels), or null without one. */
  editorBox(): { left: number; top: number; width?: number; height?: number; placeholder?: string } | null {
    const e = this.editor;
    if (!e || !this.scene) return null;
    const d = this.list.find((x) => x.id === e.id);
    if (!d) return null;
    const m = sceneMaths(this.scene);
    const g = this.scene.geometry;
    const x = m.projection.x(d.points[0].time);
    const y = m.projection.y(d.points[0].price);
    if (e.cell !== null && d.table) {
      const r = tableCellRect(d.table, { x, y }, e.cell);
      const left = Math.max(g.plotLeft, Math.min(g.plotRight - 93, r.x + 1));
      const top = Math.max(g.plotTop, Math.min(g.plotBottom - 19, r.y + 2));
      return { left, top, width: 93, height: 19 };
    }
    const left = Math.max(g.plotLeft, Math.min(g.plotRight - 90, x));
    const top = Math.max(g.plotTop, Math.min(g.plotBottom - 12, y)) - 10;
    return { left, top, placeholder: "text…" };
  }

  // -------------------------------------------------------------------------
  // Pictures

  /**
   * Places a dropped picture (already scaled for storage) at a drop position. Only a
   * picture a stored layout may keep is placed, so what is drawn is what reads back.
   */
  placePicture(src: string, width: number, height: number, x: number, y: number): boolean {
    if (!this.scene || !isSafePictureSrc(src)) return false;
    const m = sceneMaths(this.scene);
    if (!this.canDraw(m)) return false;
    const now = this.deps.now();
    let d: GridDrawing;
    if (this.inputs.tool === "stickerbmp") {
      d = { ...newGridDrawing("stickerbmp", [this.pointAt(x, y, false)], undefined, now), src };
    } else {
      const box = placedPictureSize(width, height);
      const a = this.pointAt(x - box.width / 2, y - box.height / 2, false);
      const b = this.pointAt(x + box.width / 2, y + box.height / 2, false);
      d = { ...newGridDrawing("image", [a, b], undefined, now), src };
    }
    this.storeNew(d);
    this.toolDone();
    this.changed();
    return true;
  }

  /** The style bar's place: the selected drawing's first anchor, when the bar shows. */
  styleBarAnchor(): { x: number; y: number } | null {
    const sel = this.selected();
    const i = this.inputs;
    if (!sel || !this.scene || sel.hidden || sel.locked || i.hideAll || i.lockAll || this.editor) return null;
    const a = drawingAnchors(sel)[0] ?? sel.points[0];
    if (!a) return null;
    const m = sceneMaths(this.scene);
    const g = this.scene.geometry;
    return {
      x: Math.max(g.plotLeft + 4, Math.min(g.plotRight - 4, m.projection.x(a.time))),
      y: Math.max(g.plotTop + 4, Math.min(g.plotBottom - 4, m.projection.y(a.price))),
    };
  }
}

/** A picture's box on the chart: its size scaled down to fit 200 × 200 px, never enlarged. */
export function placedPictureSize(width: number, height: number): { width: number; height: number } {
  const k = Math.min(1, pictureBoxPx / Math.max(1, width), pictureBoxPx / Math.max(1, height));
  return { width: Math.max(1, width * k), height: Math.max(1, height * k) };
}
