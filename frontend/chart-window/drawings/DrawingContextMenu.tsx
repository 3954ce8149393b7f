// The menu of one drawing, opened by a right click on it: its colour, its text (for
// the text tools), its style controls, and the removal of it or of every drawing.
// Kept inside the window; a click or right click outside it, or Escape, closes it.

import { useEffect } from "react";
import { drawingMenuPlace } from "../../chart/drawings/editorCaps";
import type { DrawingPatch } from "../../chart/drawings/edits";
import { isTextTool, toolLabel } from "../../chart/drawTools";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { ColorPicker } from "../canvas/ColorPicker";
import { DrawingStyleEditor } from "./DrawingStyleEditor";
import "./drawings.css";

export interface DrawingContextMenuProps {
  readonly drawing: TpoDrawing;
  /** The pointer, client pixels. */
  readonly x: number;
  readonly y: number;
  readonly onUpdate: (patch: DrawingPatch) => void;
  readonly onRemove: () => void;
  readonly onRemoveAll: () => void;
  readonly onClose: () => void;
}

export function DrawingContextMenu({
  drawing: d,
  x,
  y,
  onUpdate,
  onRemove,
  onRemoveAll,
  onClose,
}: DrawingContextMenuProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  const name = toolLabel(d.tool);
  const at = drawingMenuPlace(x, y, window.innerWidth, window.innerHeight);
  return (
    <>
      <div
        className="vm-draw-backdrop"
        data-testid="drawing-menu-backdrop"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        className="vm-draw-menu"
        role="menu"
        aria-label={`${name} drawing`}
        style={{ left: at.left, top: at.top }}
        onContextMenu={(e) => e.preventDefault()}
      >
        <div className="vm-draw-menu-head">{name}</div>
        <div className="vm-style-row">
          <span className="vm-style-label">Color</span>
          <ColorPicker value={d.color} label="Color" title="Colour" onPick={(color) => onUpdate({ color })} />
        </div>
        {isTextTool(d.tool) && (
          <div className="vm-style-row">
            <span className="vm-style-label">Text</span>
            <input
              type="text"
              className="vm-style-text"
              aria-label="Text"
              placeholder={name}
              value={d.text ?? ""}
              onChange={(e) => onUpdate({ text: e.target.value })}
            />
          </div>
        )}
        <DrawingStyleEditor drawing={d} onUpdate={onUpdate} />
        <hr />
        <button
          type="button"
          role="menuitem"
          className="vm-draw-menu-action"
          onClick={() => {
            onRemove();
            onClose();
          }}
        >
          Remove drawing
        </button>
        <button
          type="button"
          role="menuitem"
          className="vm-draw-menu-action vm-draw-menu-danger"
          onClick={() => {
            onRemoveAll();
            onClose();
          }}
        >
          Remove all drawings
        </button>
      </div>
    </>
  );
}
