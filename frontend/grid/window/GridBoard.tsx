import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
} from "react";
import type { TimeWindow } from "../cell/plot/view";
import type { MatchRequest } from "../cell/plot/viewTracker";
import type { GridCellState, GridLayout } from "./gridLayout";
import { GridCell, type GridDrawingState } from "./GridCell";
import type { GridWindowAction } from "./gridWindowState";

export interface GridBoardProps {
  layout: GridLayout;
  dispatch: (action: GridWindowAction) => void;
  maximisedId: string | null;
  onToggleMax: (id: string) => void;
  csvNames: readonly string[];
  onRemoveCsv: (name: string) => void;
  drawing: GridDrawingState;
  onToolDone: () => void;
}

/** The gutter between neighbouring tracks, in CSS pixels. */
export const gridGutterPx = 6;
/** The smallest share a track keeps of the pair a divider splits. */
export const minTrackFr = 0.2;

interface Pending {
  readonly request: MatchRequest;
  readonly ids: ReadonlySet<string>;
}

/** A divider's new pair of fractions: the first moves by the travelled pixels and stays 0.2 inside their sum. */
export function dividerFractions(
  startA: number,
  startB: number,
  travelledPx: number,
  pxPerFr: number,
): [number, number] {
  const sum = startA + startB;
  const moved = pxPerFr > 0 ? startA + travelledPx / pxPerFr : startA;
  const a = Math.min(sum - minTrackFr, Math.max(minTrackFr, moved));
  return [a, sum - a];
}

const template = (fr: readonly number[]) => fr.map((f) => `minmax(0, ${f}fr)`).join(` ${gridGutterPx}px `);

/** The board of cells: tracks with draggable gutters, one maximised cell, and match-all. */
export function GridBoard(props: GridBoardProps) {
  const { layout, dispatch, maximisedId, onToggleMax, csvNames, onRemoveCsv, drawing, onToolDone } = props;
  const boardRef = useRef<HTMLDivElement>(null);
  const seq = useRef(0);
  const [pending, setPending] = useState<Pending | null>(null);
  const multi = layout.cells.length > 1;
  const maxIndex = maximisedId === null ? -1 : layout.cells.findIndex((c) => c.id === maximisedId);
  // The cells' callbacks stay the same across layout changes, so that a change of
  // one cell re-renders that cell only.
  const layoutRef = useRef(layout);
  useEffect(() => {
    layoutRef.current = layout;
  }, [layout]);

  const onMatchAll = useCallback(
    (index: number, window: TimeWindow | null) => {
      const cells = layoutRef.current.cells;
      const source = cells[index];
      if (source === undefined) return;
      seq.current += 1;
      dispatch({ type: "matchAll", index });
      const ids = new Set(cells.filter((_, i) => i !== index).map((c) => c.id));
      setPending({ request: { seq: seq.current, tf: source.timeframe, kind: source.type, window }, ids });
    },
    [dispatch],
  );

  const onMatched = useCallback((id: string, done: number) => {
    setPending((p) => {
      if (p === null || p.request.seq !== done || !p.ids.has(id)) return p;
      const ids = new Set(p.ids);
      ids.delete(id);
      return ids.size === 0 ? null : { request: p.request, ids };
    });
  }, []);

  const startDrag = (e: ReactPointerEvent<HTMLDivElement>, axis: "col" | "row", k: number) => {
    if (e.button !== 0 || boardRef.current === null) return;
    e.preventDefault();
    const box = boardRef.current.getBoundingClientRect();
    const fr = axis === "col" ? layout.colFr : layout.rowFr;
    const size = axis === "col" ? box.width : box.height;
    const sum = fr.reduce((s, f) => s + f, 0);
    const pxPerFr = (size - (fr.length - 1) * gridGutterPx) / sum;
    const start = axis === "col" ? e.clientX : e.clientY;
    const [a0, b0] = [fr[k], fr[k + 1]];
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const move = (ev: PointerEvent) => {
      const travelled = (axis === "col" ? ev.clientX : ev.clientY) - start;
      const [a, b] = dividerFractions(a0, b0, travelled, pxPerFr);
      const next = [...fr];
      next[k] = a;
      next[k + 1] = b;
      dispatch(axis === "col" ? { type: "setTracks", colFr: next } : { type: "setTracks", rowFr: next });
    };
    const end = (ev: PointerEvent) => {
      if (target.hasPointerCapture?.(ev.pointerId)) target.releasePointerCapture(ev.pointerId);
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", end);
      target.removeEventListener("pointercancel", end);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", end);
    target.addEventListener("pointercancel", end);
  };

  const cellView = (c: GridCellState, index: number, maximised: boolean, style: CSSProperties) => (
    <div key={c.id} className="vm-grid-slot" style={style} data-slot={index}>
      <GridCell
        cell={c}
        index={index}
        dispatch={dispatch}
        onToggleMax={onToggleMax}
        maximised={maximised}
        multi={multi}
        csvNames={csvNames}
        onRemoveCsv={onRemoveCsv}
        drawing={drawing}
        onToolDone={onToolDone}
        onMatchAll={onMatchAll}
        matchTo={pending !== null && pending.ids.has(c.id) ? pending.request : null}
        onMatched={onMatched}
      />
    </div>
  );

  if (maxIndex >= 0) {
    return (
      <div
        ref={boardRef}
        className="vm-grid-board"
        data-maximised="true"
        style={{ gridTemplate: "minmax(0, 1fr) / minmax(0, 1fr)" }}
      >
        {cellView(layout.cells[maxIndex], maxIndex, true, { gridRow: 1, gridColumn: 1 })}
      </div>
    );
  }

  return (
    <div
      ref={boardRef}
      className="vm-grid-board"
      data-rows={layout.rows}
      data-cols={layout.cols}
      style={{ gridTemplateColumns: template(layout.colFr), gridTemplateRows: template(layout.rowFr) }}
    >
      {layout.cells.map((c, i) => {
        const r = Math.floor(i / layout.cols);
        const col = i % layout.cols;
        return cellView(c, i, false, { gridRow: 2 * r + 1, gridColumn: 2 * col + 1 });
      })}
      {layout.colFr.slice(1).map((_, k) => (
        <div
          key={`c${k}`}
          className="vm-grid-gutter vm-grid-gutter-col"
          role="separator"
          aria-orientation="vertical"
          aria-label={`Resize columns ${k + 1} and ${k + 2}`}
          data-gutter={`col-${k}`}
          style={{ gridColumn: 2 * k + 2, gridRow: "1 / -1" }}
          onPointerDown={(e) => startDrag(e, "col", k)}
        />
      ))}
      {layout.rowFr.slice(1).map((_, k) => (
        <div
          key={`r${k}`}
          className="vm-grid-gutter vm-grid-gutter-row"
          role="separator"
          aria-orientation="horizontal"
          aria-label={`Resize rows ${k + 1} and ${k + 2}`}
          data-gutter={`row-${k}`}
          style={{ gridRow: 2 * k + 2, gridColumn: "1 / -1" }}
          onPointerDown={(e) => startDrag(e, "row", k)}
        />
      ))}
    </div>
  );
}
