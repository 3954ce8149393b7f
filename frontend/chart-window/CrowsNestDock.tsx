// The insights dock on the right: a grip to resize it, its head and the panel.

import { useEffect, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { Icon } from "../shell/icons/Icon";
import { IconButton } from "../shell/ui/IconButton";
import { Tooltip } from "../shell/ui/Tooltip";
import { dockResetWidth, dragDockWidth } from "./header";
import "./frame.css";

export interface CrowsNestDockProps {
  /** The stored width in the dock's own zoomed units. */
  width: number;
  zoom: number;
  onWidth: (width: number) => void;
  onHide: () => void;
  children?: ReactNode;
}

interface Drag {
  pointer: number;
  x: number;
  width: number;
  userSelect: string;
}

export function CrowsNestDock({ width, zoom, onWidth, onHide, children }: CrowsNestDockProps) {
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const drag = useRef<Drag | null>(null);
  const widthRef = useRef(dragWidth);
  widthRef.current = dragWidth;
  const onWidthRef = useRef(onWidth);
  onWidthRef.current = onWidth;

  // Ends a drag however it ends: the page's text selection comes back and the width is kept.
  const end = () => {
    const d = drag.current;
    if (d === null) return;
    drag.current = null;
    document.body.style.userSelect = d.userSelect;
    if (widthRef.current !== null) onWidthRef.current(widthRef.current);
    setDragWidth(null);
  };
  const endRef = useRef(end);
  endRef.current = end;
  useEffect(() => {
    const onBlur = () => endRef.current();
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("blur", onBlur);
      endRef.current();
    };
  }, []);

  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { pointer: e.pointerId, x: e.clientX, width, userSelect: document.body.style.userSelect };
    document.body.style.userSelect = "none";
    setDragWidth(width);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d === null || e.pointerId !== d.pointer) return;
    // The pointer moves in screen pixels; the width is in the dock's zoomed units.
    setDragWidth(dragDockWidth(d.width, d.x / zoom, e.clientX / zoom));
  };

  const shown = dragWidth ?? width;
  return (
    <aside
      className="vm-dock"
      aria-label="Zare’v Udiv"
      data-dock-width={shown}
      style={{ width: shown * zoom, flex: `0 0 ${shown * zoom}px` }}
    >
      <Tooltip text="Drag to resize the Zare’v Udiv. Double-click resets.">
        <div
          className="vm-dock-grip"
          role="separator"
          aria-orientation="vertical"
          aria-label="Resize the Zare’v Udiv"
          onPointerDown={down}
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={end}
          onLostPointerCapture={end}
          onDoubleClick={() => onWidth(dockResetWidth)}
        />
      </Tooltip>
      <div className="vm-dock-inner" style={{ zoom }}>
        <div className="vm-dock-head">
          <Icon name="crows-nest" size={20} className="vm-gold" />
          <span className="vm-dock-title">Zare’v Udiv</span>
          <IconButton icon="panel-right" label="Hide insights (])" onClick={onHide} />
        </div>
        <div className="vm-dock-body">{children}</div>
      </div>
    </aside>
  );
}
