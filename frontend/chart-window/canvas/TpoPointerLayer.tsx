// The SVG over the TPO canvas that follows the pointer: the crosshair with its
// price tag, the hover text of the row under the pointer, and the synced
// crosshair of another window. It never catches the pointer and never makes the
// canvas repaint.

import type { Plot } from "../../chart/paint/frame";
import { crosshairTag, hoverTextBox, syncGhostBox } from "../../chart/hoverText";
import type { ChartTheme } from "../../chart/themes";

const GHOST = "#8ab4ff";

export interface CrosshairView {
  /** Screen y of the snapped price, and the pointer's x (a vertical line when set). */
  readonly y: number;
  readonly x?: number;
  readonly priceText: string;
  readonly color: string;
  readonly hoverText?: string;
  readonly pointerX: number;
}

export interface TpoPointerLayerProps {
  readonly width: number;
  readonly height: number;
  readonly plot: Plot;
  readonly axisWidth: number;
  readonly k: number;
  readonly theme: ChartTheme;
  readonly monoFont: string;
  readonly crosshair?: CrosshairView;
  readonly ghost?: { readonly y: number; readonly label: string };
}

export function TpoPointerLayer({
  width,
  height,
  plot,
  axisWidth,
  k,
  theme,
  monoFont,
  crosshair,
  ghost,
}: TpoPointerLayerProps) {
  if (crosshair === undefined && ghost === undefined) return null;
  return (
    <svg
      data-testid="tpo-pointer-layer"
      width={width}
      height={height}
      style={{ position: "absolute", left: 0, top: 0, pointerEvents: "none" }}
    >
      {ghost !== undefined && <Ghost plot={plot} theme={theme} y={ghost.y} label={ghost.label} />}
      {crosshair !== undefined && (
        <Crosshair c={crosshair} plot={plot} axisWidth={axisWidth} k={k} theme={theme} monoFont={monoFont} />
      )}
    </svg>
  );
}

function Crosshair({
  c,
  plot,
  axisWidth,
  k,
  theme,
  monoFont,
}: {
  c: CrosshairView;
  plot: Plot;
  axisWidth: number;
  k: number;
  theme: ChartTheme;
  monoFont: string;
}) {
  const tag = crosshairTag(c.y, plot, axisWidth, k);
  const box = c.hoverText !== undefined ? hoverTextBox(c.hoverText, c.pointerX, c.y, plot) : undefined;
  return (
    <g data-testid="tpo-crosshair" data-price={c.priceText}>
      <line
        x1={plot.left}
        x2={plot.right}
        y1={c.y}
        y2={c.y}
        stroke={c.color}
        strokeWidth={1}
        strokeDasharray="2 3"
        opacity={0.6}
      />
      {c.x !== undefined && (
        <line
          x1={c.x}
          x2={c.x}
          y1={plot.top}
          y2={plot.bottom}
          stroke={c.color}
          strokeWidth={1}
          strokeDasharray="2 3"
          opacity={0.6}
        />
      )}
      <rect x={tag.x} y={tag.y} width={tag.w} height={tag.h} rx={2} fill={c.color} />
      <text x={tag.textX} y={tag.textY} fontSize={tag.font} fontWeight="bold" fontFamily={monoFont} fill={theme.bg}>
        {c.priceText}
      </text>
      {box !== undefined && (
        <g data-testid="tpo-hover-text">
          <rect
            x={box.x}
            y={box.y}
            width={box.w}
            height={box.h}
            rx={4}
            fill={theme.bg}
            fillOpacity={0.92}
            stroke={theme.axis}
          />
          <text x={box.x + 7} y={box.y + 12.5} fontSize={10} fontFamily="monospace" fill={theme.text}>
            {c.hoverText}
          </text>
        </g>
      )}
    </g>
  );
}

function Ghost({ plot, theme, y, label }: { plot: Plot; theme: ChartTheme; y: number; label: string }) {
  const box = syncGhostBox(label, y, plot);
  return (
    <g data-testid="tpo-sync-ghost">
      <line
        x1={plot.left}
        x2={plot.right}
        y1={y}
        y2={y}
        stroke={GHOST}
        strokeWidth={1}
        strokeDasharray="6 4"
        opacity={0.75}
      />
      <rect
        x={box.x}
        y={box.y}
        width={box.w}
        height={box.h}
        rx={3}
        fill={theme.bg}
        fillOpacity={0.88}
        stroke={GHOST}
        strokeWidth={0.5}
      />
      <text x={box.x + 6} y={box.y + 10.5} fontSize={9.5} fill={GHOST}>
        {label}
      </text>
    </g>
  );
}
