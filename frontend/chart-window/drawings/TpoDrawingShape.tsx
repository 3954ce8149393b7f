// One drawing of the drawing layer in SVG: its shapes and texts, its invisible hit
// area and, while selected, its handles. The geometry is `shapeParts`; this view
// only turns it into elements and hands the pointer to the layer.

import { memo, type MouseEvent, type PointerEvent } from "react";
import { drawingFont } from "../../chart/drawings/labels";
import { handlePoints, hitArea, shapeParts, type ShapeEl, type ShapeView } from "../../chart/drawings/shapes";
import type { TpoDrawing } from "../../chart/tpoDrawing";

export interface ShapeHandlers {
  readonly onBodyDown: (id: string, e: PointerEvent<SVGElement>) => void;
  readonly onHandleDown: (id: string, index: number, e: PointerEvent<SVGElement>) => void;
  readonly onDoubleClick: (id: string, e: MouseEvent<SVGElement>) => void;
  readonly onContextMenu: (id: string, e: MouseEvent<SVGElement>) => void;
}

export interface TpoDrawingShapeProps {
  readonly drawing: TpoDrawing;
  readonly view: ShapeView;
  readonly selected: boolean;
  /** True only while the tool is the cursor. */
  readonly interactive: boolean;
  readonly handlers?: ShapeHandlers;
  /** A drawing still being made (not in the list yet). */
  readonly draft?: boolean;
}

function El({ el }: { el: ShapeEl }) {
  switch (el.t) {
    case "line":
      return (
        <line
          x1={el.x1}
          y1={el.y1}
          x2={el.x2}
          y2={el.y2}
          stroke={el.stroke}
          strokeWidth={el.width}
          strokeDasharray={el.dash}
          opacity={el.opacity}
        />
      );
    case "path":
      return (
        <path
          d={el.d}
          fill="none"
          stroke={el.stroke}
          strokeWidth={el.width}
          strokeDasharray={el.dash}
          opacity={el.opacity}
          strokeLinecap={el.round ? "round" : undefined}
          strokeLinejoin={el.round ? "round" : undefined}
        />
      );
    case "rect":
      return (
        <rect
          x={el.x}
          y={el.y}
          width={Math.max(0, el.w)}
          height={Math.max(0, el.h)}
          rx={el.rx}
          fill={el.fill}
          fillOpacity={el.fillOpacity}
          stroke={el.stroke}
          strokeWidth={el.stroke !== undefined ? el.width : undefined}
          strokeDasharray={el.dash}
        />
      );
    case "polygon":
      return (
        <polygon
          points={el.points}
          fill={el.fill}
          fillOpacity={el.fillOpacity}
          stroke={el.stroke}
          strokeWidth={el.width}
          strokeDasharray={el.dash}
        />
      );
    case "circle":
      return <circle cx={el.cx} cy={el.cy} r={el.r} fill={el.fill} />;
    case "text":
      return (
        <text
          x={el.x}
          y={el.y}
          fontSize={el.size}
          fontFamily={drawingFont}
          fontWeight={el.bold ? "bold" : undefined}
          textAnchor={el.anchor}
          fill={el.fill}
        >
          {el.text}
        </text>
      );
  }
}

function TpoDrawingShapeView({ drawing, view, selected, interactive, handlers, draft }: TpoDrawingShapeProps) {
  const parts = shapeParts(drawing, view);
  const hit = interactive ? hitArea(drawing, view) : null;
  const locked = drawing.locked === true;
  const id = drawing.id;
  const hitEvents =
    handlers === undefined
      ? {}
      : {
          onPointerDown: (e: PointerEvent<SVGElement>) => handlers.onBodyDown(id, e),
          onDoubleClick: (e: MouseEvent<SVGElement>) => handlers.onDoubleClick(id, e),
          onContextMenu: (e: MouseEvent<SVGElement>) => handlers.onContextMenu(id, e),
        };
  const cursor = locked ? "default" : "move";
  return (
    <g
      data-drawing-id={id}
      data-tool={drawing.tool}
      data-selected={selected ? "true" : undefined}
      data-draft={draft ? "" : undefined}
    >
      <g pointerEvents="none">
        {parts.map((el, i) => (
          <El key={i} el={el} />
        ))}
      </g>
      {hit !== null && hit.t === "line" && (
        <line
          data-hit=""
          x1={hit.x1}
          y1={hit.y1}
          x2={hit.x2}
          y2={hit.y2}
          stroke="transparent"
          strokeWidth={10}
          pointerEvents="stroke"
          style={{ cursor }}
          {...hitEvents}
        />
      )}
      {hit !== null && hit.t === "polyline" && (
        <polyline
          data-hit=""
          points={hit.points}
          fill="none"
          stroke="transparent"
          strokeWidth={12}
          pointerEvents="stroke"
          style={{ cursor }}
          {...hitEvents}
        />
      )}
      {hit !== null && hit.t === "rect" && (
        <rect
          data-hit=""
          x={hit.x}
          y={hit.y}
          width={hit.w}
          height={hit.h}
          fill="transparent"
          pointerEvents="all"
          style={{ cursor }}
          {...hitEvents}
        />
      )}
      {selected &&
        interactive &&
        handlePoints(drawing, view).map((p, i) => (
          <circle
            key={i}
            data-handle={i}
            cx={p.x}
            cy={p.y}
            r={4}
            fill={view.theme.bg}
            stroke={drawing.color}
            strokeWidth={1.5}
            pointerEvents="all"
            style={{ cursor: "grab" }}
            onPointerDown={handlers === undefined ? undefined : (e) => handlers.onHandleDown(id, i, e)}
            onContextMenu={handlers === undefined ? undefined : (e) => handlers.onContextMenu(id, e)}
          />
        ))}
    </g>
  );
}

/** Unchanged drawings (same record, view and state) are not drawn again. */
export const TpoDrawingShape = memo(TpoDrawingShapeView);
