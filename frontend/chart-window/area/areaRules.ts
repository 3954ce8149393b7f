// The rules of the chart area and what floats over the window: where the chart's
// context menu opens, which loading notice shows and how long a dismissal lasts,
// when the explicit price range is dropped, and which dropped file imports.
// Pure.

import type { LoadingProgress } from "../loadingStage";

// ---------------------------------------------------------------------------
// The chart context menu

export const chartMenuWidth = 224;

/** The menu's corner for a right-click at (x, y), kept inside a window of that size. */
export function chartMenuPlace(x: number, y: number, width: number, height: number): { left: number; top: number } {
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, Math.max(lo, hi)));
  return { left: clamp(x, 4, width - 232), top: clamp(y, 4, height - 190) };
}

// ---------------------------------------------------------------------------
// Loading notices

/** The operations behind the notices, each with a counter that moves when it starts again. */
export interface NoticeInputs {
  /** The tick feed's load progress; the counter moves at each Databento or Rithmic live start. */
  readonly tick: { readonly progress: LoadingProgress | null; readonly starts: number };
  /** A running history load; the counter moves at each new load. */
  readonly history: {
    readonly running: boolean;
    readonly root: string;
    readonly done: number;
    readonly total: number;
    readonly leftMs: number | null;
    readonly loads: number;
  };
  /** The IB connection: its phase, its connect counter, the hook's connect hint and the failure's guidance. */
  readonly ib: {
    readonly connecting: boolean;
    readonly connects: number;
    readonly hint: string | null;
    /** The doctor probe's verdict title while IB is down and a probe exists. */
    readonly probeTitle: string | null;
    readonly failed: boolean;
    /** The title of the failed connect's guidance, inside the desktop shell on the IB feed, not live. */
    readonly failureTitle: string | null;
  };
}

export type NoticeId = "tick" | "history" | "connecting" | "hint" | "failure";

/** What a dismissal remembers: the counter of the operation it hid (the failure: that it is hidden). */
export interface NoticeDismissals {
  readonly tick: number | null;
  readonly history: number | null;
  readonly connecting: number | null;
  readonly failure: boolean;
}

export const noDismissals: NoticeDismissals = Object.freeze({
  tick: null,
  history: null,
  connecting: null,
  failure: false,
});

export interface LoadingNotice {
  readonly id: NoticeId;
  readonly progress: LoadingProgress;
  readonly notice?: string;
  /** "Stop", "Open Connection Doctor" or "Open Connections". */
  readonly action?: "Stop" | "Open Connection Doctor" | "Open Connections";
}

/** The first notice whose rule matches and that is not dismissed; null when none. */
export function loadingNoticeOf(input: NoticeInputs, dismissed: NoticeDismissals): LoadingNotice | null {
  const { tick, history, ib } = input;
  // A dismissed notice does not match its rule: the next one may.
  if (tick.progress !== null && dismissed.tick !== tick.starts) return { id: "tick", progress: tick.progress };
  if (history.running && dismissed.history !== history.loads) {
    return {
      id: "history",
      progress: {
        stage: "history",
        root: history.root,
        done: history.done,
        total: history.total,
        ...(history.leftMs !== null ? { leftMs: history.leftMs } : {}),
      },
      action: "Stop",
    };
  }
  if (ib.connecting && ib.hint === null && dismissed.connecting !== ib.connects) {
    return { id: "connecting", progress: { stage: "ib" } };
  }
  if (ib.hint !== null) {
    const notice = ib.probeTitle !== null ? `${ib.probeTitle}.` : ib.hint;
    return { id: "hint", progress: { stage: "ib" }, notice, action: "Open Connection Doctor" };
  }
  if (ib.failed && ib.failureTitle !== null && !dismissed.failure) {
    return { id: "failure", progress: { stage: "ib" }, notice: `${ib.failureTitle}.`, action: "Open Connections" };
  }
  return null;
}

/** The dismissals after the notice was closed (the hint's own dismissal drops the hint instead). */
export function dismissNotice(d: NoticeDismissals, id: NoticeId, input: NoticeInputs): NoticeDismissals {
  switch (id) {
    case "tick":
      return { ...d, tick: input.tick.starts };
    case "history":
      return { ...d, history: input.history.loads };
    case "connecting":
      return { ...d, connecting: input.ib.connects };
    case "failure":
      return { ...d, failure: true };
    case "hint":
      return d;
  }
}

// ---------------------------------------------------------------------------
// The explicit price range

export interface RangeResetKeys {
  readonly view: string;
  readonly dataset: unknown;
  readonly focusIndex: number;
  readonly showComposite: boolean;
}

/** The range goes back to automatic when the view, the dataset, the focus index or `showComposite` change. */
export function rangeResetDue(before: RangeResetKeys, now: RangeResetKeys): boolean {
  return (
    before.view !== now.view ||
    before.dataset !== now.dataset ||
    before.focusIndex !== now.focusIndex ||
    before.showComposite !== now.showComposite
  );
}

/** Reset-zoom drops the range too, outside the composite view and without a day group. */
export function resetZoomDropsRange(view: string, dayGroups: number): boolean {
  return view !== "composite" && dayGroups === 0;
}

// ---------------------------------------------------------------------------
// Dropped files

/** Of the files dropped on the chart, the first is imported; none when the drop carried no file. */
export function firstDroppedFile<F>(files: ArrayLike<F> | null | undefined): F | null {
  return files != null && files.length > 0 ? files[0] : null;
}
