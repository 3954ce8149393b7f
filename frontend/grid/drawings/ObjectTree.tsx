import { useRef, useState } from "react";
import type { GridDrawing } from "./gridDrawing";
import { moveDrawingTo, removeDrawing, reorderDrawing, setDrawingFlag } from "./listOps";
import { dropIndex, dropSlot, drawingLabel } from "./objectTreeLabel";
import { RailIcon } from "./railIcons";
import "./drawings.css";

export interface ObjectTreeProps {
  drawings: readonly GridDrawing[];
  selectedId: string | null;
  onSelect: (id: string | null) => void;
  onChange: (list: readonly GridDrawing[]) => void;
  onClose: () => void;
  left: number;
  top: number;
}

const edgePx = 16;
const scrollStepPx = 6;

/** The list of a chart's drawings, topmost first: select, reorder, hide, lock and delete. */
export function ObjectTree({ drawings, selectedId, onSelect, onChange, onClose, left, top }: ObjectTreeProps) {
  const list = useRef<HTMLUListElement>(null);
  const [drag, setDrag] = useState<{ row: number; slot: number } | null>(null);
  const rows = drawings.slice().reverse();
  const count = rows.length;
  const change = (next: readonly GridDrawing[]) => {
    if (next !== drawings) onChange(next);
  };
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();

  const slotAt = (clientY: number) => {
    const items = list.current ? Array.from(list.current.querySelectorAll<HTMLElement>("[data-tree-row]")) : [];
    return dropSlot(
      items.map((el) => {
        const r = el.getBoundingClientRect();
        return r.top + r.height / 2;
      }),
      clientY,
    );
  };

  const onGripMove = (e: React.PointerEvent) => {
    if (!drag) return;
    const el = list.current;
    if (el) {
      const r = el.getBoundingClientRect();
      if (e.clientY < r.top + edgePx) el.scrollTop -= scrollStepPx;
      else if (e.clientY > r.bottom - edgePx) el.scrollTop += scrollStepPx;
    }
    const slot = slotAt(e.clientY);
    if (slot !== drag.slot) setDrag({ row: drag.row, slot });
  };

  const onGripUp = (e: React.PointerEvent) => {
    if (!drag) return;
    const target = e.currentTarget as Element;
    if (target.hasPointerCapture?.(e.pointerId)) target.releasePointerCapture(e.pointerId);
    const d = rows[drag.row];
    setDrag(null);
    if (d) change(moveDrawingTo(drawings, d.id, dropIndex(drag.slot, drag.row, count)));
  };

  return (
    <div
      className="vm-draw-tree"
      role="dialog"
      aria-label="Drawings"
      data-chart-control=""
      style={{ left, top }}
      onPointerDown={stop}
      onDoubleClick={stop}
      onWheel={stop}
    >
      <div className="vm-draw-tree-head">
        <span className="vm-draw-tree-title">Drawings</span>
        <span className="vm-draw-tree-count">{count}</span>
        <button type="button" className="vm-draw-tree-close" title="Close" aria-label="Close" onClick={onClose}>
          ✕
        </button>
      </div>
      <ul ref={list} className="vm-draw-tree-list">
        {rows.map((d, i) => {
          const label = drawingLabel(d);
          const mark = drag && drag.slot === i ? " vm-draw-tree-drop-before" : "";
          const after = drag && i === count - 1 && drag.slot >= count ? " vm-draw-tree-drop-after" : "";
          return (
            <li
              key={d.id}
              data-tree-row=""
              data-drawing-id={d.id}
              className={`vm-draw-tree-row${d.id === selectedId ? " vm-draw-tree-row-selected" : ""}${
                drag?.row === i ? " vm-draw-tree-row-dragged" : ""
              }${mark}${after}`}
              aria-selected={d.id === selectedId}
            >
              <span
                className="vm-draw-tree-grip"
                title="Drag to reorder"
                aria-label="Drag to reorder"
                role="button"
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  e.preventDefault();
                  e.currentTarget.setPointerCapture?.(e.pointerId);
                  setDrag({ row: i, slot: i });
                }}
                onPointerMove={onGripMove}
                onPointerUp={onGripUp}
                onPointerCancel={onGripUp}
              >
                ⋮⋮
              </span>
              <button
                type="button"
                className={`vm-draw-tree-pick${d.hidden ? " vm-draw-tree-pick-hidden" : ""}`}
                onClick={() => onSelect(d.id === selectedId ? null : d.id)}
              >
                <span className="vm-draw-tree-swatch" style={{ background: d.style.color }} />
                <span className="vm-draw-tree-label">{label}</span>
              </button>
              <button
                type="button"
                className="vm-draw-tree-act"
                title="Move up (toward front)"
                aria-label="Move up"
                disabled={i === 0}
                onClick={() => change(reorderDrawing(drawings, d.id, "forward"))}
              >
                ↑
              </button>
              <button
                type="button"
                className="vm-draw-tree-act"
                title="Move down (toward back)"
                aria-label="Move down"
                disabled={i === count - 1}
                onClick={() => change(reorderDrawing(drawings, d.id, "backward"))}
              >
                ↓
              </button>
              <button
                type="button"
                className="vm-draw-tree-act"
                title={d.hidden ? "Show" : "Hide"}
                aria-label={d.hidden ? "Show" : "Hide"}
                onClick={() => change(setDrawingFlag(drawings, d.id, "hidden", !d.hidden))}
              >
                <RailIcon name={d.hidden ? "eyeOff" : "eye"} size={12} />
              </button>
              <button
                type="button"
                className="vm-draw-tree-act"
                title={d.locked ? "Unlock" : "Lock"}
                aria-label={d.locked ? "Unlock" : "Lock"}
                onClick={() => change(setDrawingFlag(drawings, d.id, "locked", !d.locked))}
              >
                <RailIcon name={d.locked ? "lock" : "unlock"} size={12} />
              </button>
              <button
                type="button"
                className="vm-draw-tree-act"
                title="Delete"
                aria-label="Delete"
                onClick={() => {
                  if (d.id === selectedId) onSelect(null);
                  change(removeDrawing(drawings, d.id));
                }}
              >
                ✕
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
