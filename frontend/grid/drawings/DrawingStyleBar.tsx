import type { GridDrawing, GridDrawingDash, GridDrawingStyle } from "./gridDrawing";
import "./drawings.css";

export const styleSwatches = ["#e8b04b", "#35c5d8", "#c77dff", "#3ecf8e", "#f0556f", "#d6deea", "#8a97ab"] as const;
export const styleWidths = [1, 1.5, 2.5] as const;
export const styleDashes: readonly GridDrawingDash[] = ["solid", "dashed", "dotted"];
const sampleThickness = [1, 2, 3];
const sampleDash: Record<GridDrawingDash, string | undefined> = { solid: undefined, dashed: "5 3", dotted: "1 3" };

export interface DrawingStyleBarProps {
  drawing: GridDrawing;
  x: number;
  y: number;
  onStyle: (part: Partial<GridDrawingStyle>) => void;
  onDelete: () => void;
}

/** The floating bar over a selected drawing: colour, width, dash and delete; each choice sends only its part. */
export function DrawingStyleBar({ drawing, x, y, onStyle, onDelete }: DrawingStyleBarProps) {
  const s = drawing.style;
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();
  return (
    <div
      className="vm-draw-stylebar"
      role="toolbar"
      aria-label="Drawing style"
      data-chart-control=""
      style={{ left: x, top: Math.max(4, y - 44) }}
      onPointerDown={stop}
      onDoubleClick={stop}
    >
      {styleSwatches.map((c) => (
        <button
          key={c}
          type="button"
          className="vm-draw-swatch"
          title={c}
          aria-label={`Color ${c}`}
          aria-pressed={c.toLowerCase() === s.color.toLowerCase()}
          style={{ background: c }}
          onClick={() => onStyle({ color: c })}
        />
      ))}
      <input
        type="color"
        className="vm-draw-custom"
        title="Custom color"
        aria-label="Custom color"
        value={/^#[0-9a-f]{6}$/i.test(s.color) ? s.color : "#e8b04b"}
        onChange={(e) => onStyle({ color: e.target.value })}
      />
      <span className="vm-draw-stylebar-sep" />
      {styleWidths.map((w, k) => (
        <button
          key={w}
          type="button"
          className="vm-draw-sample"
          title={`Width ${w}`}
          aria-label={`Width ${w}`}
          aria-pressed={Math.abs(w - s.width) <= 0.01}
          onClick={() => onStyle({ width: w })}
        >
          <svg width="18" height="10" aria-hidden="true">
            <line x1="1" y1="5" x2="17" y2="5" stroke="currentColor" strokeWidth={sampleThickness[k]} />
          </svg>
        </button>
      ))}
      <span className="vm-draw-stylebar-sep" />
      {styleDashes.map((d) => (
        <button
          key={d}
          type="button"
          className="vm-draw-sample"
          title={d}
          aria-label={d}
          aria-pressed={d === s.dash}
          onClick={() => onStyle({ dash: d })}
        >
          <svg width="18" height="10" aria-hidden="true">
            <line
              x1="1"
              y1="5"
              x2="17"
              y2="5"
              stroke="currentColor"
              strokeWidth={1.5}
              strokeDasharray={sampleDash[d]}
            />
          </svg>
        </button>
      ))}
      <span className="vm-draw-stylebar-sep" />
      <button
        type="button"
        className="vm-draw-sample"
        title="Delete (Del)"
        aria-label="Delete drawing"
        onClick={onDelete}
      >
        ✕
      </button>
    </div>
  );
}
