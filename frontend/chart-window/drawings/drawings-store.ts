// A chart's two drawing lists for the root it shows, with their storage, the undo
// history and the drawing state that lives only while the chart is open (the
// selection, the tool, the measure mode, the hide-all switch, the open drawing
// menu). Plain module: storage, the clock and the toast come in as deps;
// `useChartDrawings` wraps it for a chart window.

import { defaultLabelPlacement, tpoToolColor } from "../../chart/drawTools";
import {
  addChart,
  addLevel,
  deleteIn,
  recolorIn,
  toggleHiddenIn,
  updateIn,
  type DrawingLists,
  type DrawingPatch,
} from "../../chart/drawings/edits";
import { DrawingHistory } from "../../chart/drawings/history";
import {
  droppedDrawingsText,
  levelDrawingId,
  normalizeTpoDrawings,
  parseTpoDrawings,
  type TpoDrawing,
} from "../../chart/tpoDrawing";
import { readStoreText, tickerStoreKey, writeTickerStoreChecked, type TickerWriteResult } from "../../store/stores";
import type { ToastFn } from "../../shell/ui/toast";

export interface DrawingMenuAt {
  readonly id: string;
  readonly x: number;
  readonly y: number;
}

export interface DrawingsState extends DrawingLists {
  readonly root: string | null;
  readonly selected: string | null;
  /** The current tool ("cursor" while measuring). */
  readonly tool: string;
  readonly measure: boolean;
  /** Counts the requests to clear the measure band. */
  readonly measureClears: number;
  readonly allHidden: boolean;
  readonly menu: DrawingMenuAt | null;
  readonly canUndo: boolean;
  readonly canRedo: boolean;
}

export interface DrawingsStoreDeps {
  /** The chart's writer identity: its own announcements are not read back. */
  readonly token: string;
  readonly toast: ToastFn;
  readonly now?: () => number;
  readonly random?: () => number;
  readonly read?: (key: string) => string | null;
  readonly write?: (key: string, text: string, from: string) => TickerWriteResult;
  /**
   * Runs the pending writes later (by default at the next animation frame): a drag
   * patches the list on every pointer move, and the list is written once a frame,
   * the last state of a gesture included. Answers a cancel.
   */
  readonly schedule?: (flush: () => void) => () => void;
}

/** The next animation frame, or 100 ms when frames do not come (a hidden page). */
function nextFrameOrSoon(flush: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    flush();
  };
  const timer = setTimeout(run, 100);
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : null;
  return () => {
    done = true;
    clearTimeout(timer);
    if (frame !== null) cancelAnimationFrame(frame);
  };
}

const empty: readonly TpoDrawing[] = Object.freeze([]);

/** The toast of a refused write. */
export function drawingsNotSavedText(root: string): string {
  return `Drawings for ${root} could not be saved: storage is full.`;
}

export class ChartDrawingsStore {
  private state: DrawingsState = {
    root: null,
    level: empty,
    chart: empty,
    selected: null,
    tool: "cursor",
    measure: false,
    measureClears: 0,
    allHidden: false,
    menu: null,
    canUndo: false,
    canRedo: false,
  };
  private readonly history = new DrawingHistory({ level: empty, chart: empty });
  private readonly listeners = new Set<() => void>();
  // A refused write is told once, and again only after a write went through.
  private failureTold = false;
  // Bad stored records are told once per root shown: a reload after another chart's
  // write finds the same records and says nothing more.
  private droppedTold = false;
  // The lists waiting to be written, each with the root it belongs to.
  private readonly pending = new Map<"draw" | "cdraw", { root: string; list: readonly TpoDrawing[] }>();
  private cancelFlush: (() => void) | null = null;

  constructor(private readonly deps: DrawingsStoreDeps) {}

  get token(): string {
    return this.deps.token;
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): DrawingsState => this.state;

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private set(patch: Partial<DrawingsState>): void {
    this.state = {
      ...this.state,
      ...patch,
      canUndo: this.history.canUndo,
      canRedo: this.history.canRedo,
    };
    for (const l of this.listeners) l();
  }

  private readLists(root: string): DrawingLists {
    const read = this.deps.read ?? readStoreText;
    const level = parseTpoDrawings(read(tickerStoreKey("draw", root)), "level");
    const chart = parseTpoDrawings(read(tickerStoreKey("cdraw", root)), "chart");
    const dropped = level.dropped + chart.dropped;
    if (dropped > 0 && !this.droppedTold) {
      this.droppedTold = true;
      this.deps.toast(droppedDrawingsText(dropped), "error");
    }
    return { level: level.drawings, chart: chart.drawings };
  }

  /**
   * Shows the lists of a root (at start and on a change of root): the selection
   * cleared, the history started again from them. Loading never writes back.
   */
  load(root: string | null): void {
    if (root === this.state.root) return;
    // What waits to be written belongs to the root shown until now.
    this.flush();
    this.droppedTold = false;
    const lists = root === null ? { level: empty, chart: empty } : this.readLists(root);
    this.history.reset(lists);
    this.history.record(lists, this.now());
    this.set({ root, ...lists, selected: null, menu: null });
  }

  /** Reads the lists again after another chart wrote them; the selection stays. */
  reload(): void {
    const root = this.state.root;
    if (root === null) return;
    // An edit of ours still waiting is written first, so that it is not lost.
    this.flush();
    const lists = this.readLists(root);
    this.history.reset(lists);
    this.history.record(lists, this.now());
    this.set(lists);
  }

  private write(kind: "draw" | "cdraw", list: readonly TpoDrawing[]): void {
    const root = this.state.root;
    if (root === null) return;
    this.pending.set(kind, { root, list });
    if (this.cancelFlush !== null) return;
    let ran = false;
    const cancel = (this.deps.schedule ?? nextFrameOrSoon)(() => {
      ran = true;
      this.cancelFlush = null;
      this.flush();
    });
    // A scheduler may run the writes at once; then nothing is left to cancel.
    if (!ran) this.cancelFlush = cancel;
  }

  /** Writes what waits to be written now (at a change of root, when the page goes away). */
  flush(): void {
    this.cancelFlush?.();
    this.cancelFlush = null;
    const write = this.deps.write ?? writeTickerStoreChecked;
    for (const [kind, { root, list }] of this.pending) {
      const r = write(tickerStoreKey(kind, root), JSON.stringify(list), this.deps.token);
      if (r.ok) {
        this.failureTold = false;
      } else if (!this.failureTold) {
        this.failureTold = true;
        this.deps.toast(drawingsNotSavedText(root), "error");
      }
    }
    this.pending.clear();
  }

  /** The lists after an edit: the changed ones written, the change recorded. */
  private change(next: DrawingLists, extra: Partial<DrawingsState> = {}): void {
    const before = this.state;
    if (next.level === before.level && next.chart === before.chart) {
      if (Object.keys(extra).length > 0) this.set(extra);
      return;
    }
    if (next.level !== before.level) this.write("draw", next.level);
    if (next.chart !== before.chart) this.write("cdraw", next.chart);
    this.history.record({ level: next.level, chart: next.chart }, this.now());
    this.set({ level: next.level, chart: next.chart, ...extra });
  }

  private lists(): DrawingLists {
    return { level: this.state.level, chart: this.state.chart };
  }

  // ---- edits

  addLevelDrawing(d: TpoDrawing): void {
    this.change(addLevel(this.lists(), d), { selected: d.id });
  }

  addChartDrawing(d: TpoDrawing): void {
    this.change(addChart(this.lists(), d), { selected: d.id });
  }

  updateDrawing(id: string, patch: DrawingPatch): void {
    this.change(updateIn(this.lists(), id, patch));
  }

  deleteDrawing(id: string): void {
    const menu = this.state.menu?.id === id ? null : this.state.menu;
    this.change(deleteIn(this.lists(), id), { selected: null, menu });
  }

  toggleDrawingHidden(id: string): void {
    this.change(toggleHiddenIn(this.lists(), id));
  }

  recolorDrawing(id: string, color: string): void {
    this.change(recolorIn(this.lists(), id, color));
  }

  clearDrawings(): void {
    const { level, chart } = this.state;
    this.change(
      { level: level.length === 0 ? level : empty, chart: chart.length === 0 ? chart : empty },
      {
        selected: null,
        menu: null,
      },
    );
  }

  /** Both lists replaced by those of an applied look (a workspace, a preset); each read as a stored list is. */
  replaceDrawings(look: { drawings?: unknown; cameraDrawings?: unknown }): void {
    const lists = this.lists();
    let dropped = 0;
    let level = lists.level;
    let chart = lists.chart;
    if (look.drawings !== undefined) {
      const r = normalizeTpoDrawings(look.drawings, "level");
      level = r.drawings;
      dropped += r.dropped;
    }
    if (look.cameraDrawings !== undefined) {
      const r = normalizeTpoDrawings(look.cameraDrawings, "chart");
      chart = r.drawings;
      dropped += r.dropped;
    }
    if (dropped > 0) this.deps.toast(droppedDrawingsText(dropped), "error");
    this.change({ level, chart }, { selected: null, menu: null });
  }

  private restore(lists: DrawingLists | null): void {
    if (lists === null) return;
    if (lists.level !== this.state.level) this.write("draw", lists.level);
    if (lists.chart !== this.state.chart) this.write("cdraw", lists.chart);
    // The restore is a change of the lists like any other: the history's skip flag takes it.
    this.history.record(lists, this.now());
    this.set({ level: lists.level, chart: lists.chart, selected: null, menu: null });
  }

  undoDrawing(): void {
    this.restore(this.history.undo());
  }

  redoDrawing(): void {
    this.restore(this.history.redo());
  }

  // ---- tools and selection

  selectDrawTool(tool: string): void {
    if (tool === "measure") this.set({ selected: null, measure: true, tool: "cursor" });
    else this.set({ selected: null, measure: false, tool });
  }

  select(id: string | null): void {
    if (id !== this.state.selected) this.set({ selected: id });
  }

  /** A finished (or failed) creation: the tool returns to the cursor. */
  toolDone(): void {
    if (this.state.tool !== "cursor") this.set({ tool: "cursor" });
  }

  measureEnd(): void {
    if (this.state.measure) this.set({ measure: false });
  }

  clearMeasure(): void {
    this.set({ measureClears: this.state.measureClears + 1 });
  }

  setAllHidden(allHidden: boolean): void {
    if (allHidden !== this.state.allHidden) this.set({ allHidden });
  }

  /** A click of the hline tool: a new level line at the price; the tool returns to the cursor. */
  placeLevelAt(price: number): void {
    if (this.state.tool !== "hline" || !Number.isFinite(price)) return;
    this.addLevelDrawing({
      id: levelDrawingId(this.now(), this.deps.random),
      tool: "hline",
      points: [{ xf: 0, price }],
      color: tpoToolColor("hline"),
      ...defaultLabelPlacement("hline"),
    });
    this.set({ tool: "cursor" });
  }

  openDrawingMenu(id: string, x: number, y: number): void {
    this.set({ menu: { id, x, y }, selected: id });
  }

  closeDrawingMenu(): void {
    if (this.state.menu !== null) this.set({ menu: null });
  }
}
