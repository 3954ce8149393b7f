// The small bar over a profile whose expanded part was just switched from its
// context menu: keep the change or put the profile back. Its clicks stay off the
// chart underneath.

import type { SyntheticEvent } from "react";

export interface ExpandKeepBarProps {
  /** Centre x and top y within the chart. */
  readonly x: number;
  readonly y: number;
  readonly onKeep: () => void;
  readonly onUndo: () => void;
}

const stop = (e: SyntheticEvent) => e.stopPropagation();

const buttonStyle = {
  font: "600 11px Inter, system-ui, sans-serif",
  padding: "2px 9px",
  borderRadius: 4,
  border: "1px solid var(--color-swell, #2a3647)",
  background: "var(--color-hull, #161e2b)",
  color: "var(--color-fog, #d6deea)",
  cursor: "pointer",
} as const;

export function ExpandKeepBar({ x, y, onKeep, onUndo }: ExpandKeepBarProps) {
  return (
    <div
      data-testid="tpo-keep-bar"
      onPointerDown={stop}
      onPointerUp={stop}
      onDoubleClick={stop}
      onContextMenu={stop}
      onWheel={stop}
      style={{
        position: "absolute",
        left: x,
        top: y,
        transform: "translateX(-50%)",
        display: "flex",
        gap: 4,
        padding: 3,
        borderRadius: 6,
        background: "var(--color-deck, #10151d)",
        border: "1px solid var(--color-swell, #2a3647)",
        zIndex: 8,
      }}
    >
      <button type="button" style={buttonStyle} title="Keep this profile as it is now" onClick={onKeep}>
        Keep
      </button>
      <button type="button" style={buttonStyle} title="Put this profile back the way it was" onClick={onUndo}>
        Undo
      </button>
    </div>
  );
}
