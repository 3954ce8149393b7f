// The SVG layer over the TPO canvas: shows the chart's drawings and turns pointer
// gestures into new drawings, selections, moves, point drags, text edits and
// deletions, and runs the measure band. Only its active parts catch the pointer
// (hit areas, handles, the delete badge, the creation and measure targets and the
// readout's close cross); everywhere else the pointer reaches the canvas beneath.
// The rules live in chart/drawings/ (gestures, pins, shapes, measure).

import {
  useCallback,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from "react";
import { isTextTool, tpoToolKind } from "../../chart/drawTools";
import {
  chartPointAt,
  clickDrawing,
  completeDraft,
  draggedPoints,
  endDraft,
  moveDraft,
  movedPoints,
  repinAll,
  startDraft,
  type Draft,
} from "../../chart/drawings/gestures";
import { dayCounter } from "../../chart/drawings/labels";
import {
  keepsBand,
  measureRead,
  measureReadoutBox,
  measureTexts,
  type MeasureBand,
} from "../../chart/drawings/measure";
import { layoutPinIndex, pinnedPoint, ShownDrawings } from "../../chart/drawings/pins";
import type { ShapeView } from "../../chart/drawings/shapes";
import type { DrawingPatch } from "../../chart/drawings/edits";
import type { ProfileLayout, TpoCamera } from "../../chart/layout";
import type { Plot } from "../../chart/paint/frame";
import type { ChartTheme } from "../../chart/themes";
import { chartDrawingId, type TpoDrawing, type TpoDrawingPoint } from "../../chart/tpoDrawing";
import { TpoDrawingShape, type ShapeHandlers } from "./TpoDrawingShape";
import "./drawings.css";

export interface TpoDrawingLayerProps {
  readonly width: number;
  readonly height: number;
  readonly camera: TpoCamera;
  readonly pricePx: number;
  readonly plot: Plot;
  readonly tickSize: number;
  readonly precision: number;
  readonly theme: ChartTheme;
  readonly tool: string;
  readonly color: string;
  /** The chart list without hidden drawings. */
  readonly drawings: readonly TpoDrawing[];
  readonly selectedId?: string | null;
  readonly layout?: ProfileLayout;
  readonly labelPx: number;
  readonly measureMode: boolean;
  /** A change of this counter clears the measure band. */
  readonly clearMeasure: number;
  readonly measureSide: "left" | "right";
  readonly measurePlace: "above" | "below";
  readonly onCreate: (d: TpoDrawing) => void;
  readonly onUpdate: (id: string, patch: DrawingPatch) => void;
  readonly onSelect: (id: string | null) => void;
  readonly onDelete: (id: string) => void;
  readonly onToolDone: () => void;
  readonly onMeasureEnd: () => void;
  readonly onDrawingContext: (id: string, clientX: number, clientY: number) => void;
}

/** A pointer travel under this many px is a click. */
const CLICK_PX = 4;

type Gesture =
  | { readonly kind: "draft" }
  | {
      readonly kind: "move";
      readonly id: string;
      readonly x: number;
      readonly y: number;
      /** The shown points at the press, which the move shifts. */
      readonly start: readonly TpoDrawingPoint[];
      /** The stored points, put back when a press on a text turns out a click. */
      readonly stored: readonly TpoDrawingPoint[];
      lastX: number;
      lastY: number;
      travel: number;
      moved: boolean;
    }
  | { readonly kind: "handle"; readonly id: string; readonly index: number; readonly shown: readonly TpoDrawingPoint[] }
  | { readonly kind: "measure" };

interface InlineEdit {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  /** The text before editing: an empty one removes the drawing on Escape. */
  readonly before: string;
  readonly selectAll: boolean;
}

/** Whether a key comes from a place where the user types. */
function fromTypingPlace(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

function capture(e: PointerEvent<Element>): void {
  try {
    e.currentTarget.setPointerCapture(e.pointerId);
  } catch {
    // A refused capture only means the canvas may see the same pointer.
  }
}

export function TpoDrawingLayer(props: TpoDrawingLayerProps) {
  const { camera, pricePx, plot, theme, tickSize, precision, layout, labelPx, drawings, tool } = props;
  const svgRef = useRef<SVGSVGElement>(null);
  const clipId = `vm-draw-clip-${useId().replace(/:/g, "")}`;
  const latest = useRef(props);
  latest.current = props;

  const index = useMemo(() => (layout === undefined ? undefined : layoutPinIndex(layout)), [layout]);
  const [shownDrawings] = useState(() => new ShownDrawings());
  const shown = useMemo(() => shownDrawings.of(drawings, index), [shownDrawings, drawings, index]);
  const days = useMemo(
    () => (layout === undefined ? undefined : dayCounter(layout.groupSpans.filter((s) => !s.comp))),
    [layout],
  );
  const view = useMemo<ShapeView>(
    () => ({
      toScreen: (p) => ({ x: p.xf * camera.scale + camera.tx, y: -p.price * pricePx * camera.scale + camera.ty }),
      plotLeft: plot.left,
      plotRight: plot.right,
      theme,
      precision,
      tickSize,
      days,
      labelPx,
    }),
    [camera, pricePx, plot.left, plot.right, theme, precision, tickSize, days, labelPx],
  );
  const geo = useRef({ view, index, shown });
  geo.current = { view, index, shown };

  const [draft, setDraft] = useState<Draft | null>(null);
  const draftRef = useRef(draft);
  draftRef.current = draft;
  const [band, setBand] = useState<MeasureBand | null>(null);
  const [edit, setEdit] = useState<InlineEdit | null>(null);
  const [editText, setEditText] = useState("");
  const editRef = useRef(edit);
  editRef.current = edit;
  const gesture = useRef<Gesture | null>(null);

  // A change of the tool drops the draft, and the band with it; so does a clear.
  useEffect(() => {
    setDraft(null);
    setBand(null);
  }, [tool, props.clearMeasure]);

  /** The chart point under a client position: world x and the tick-rounded price, pinned. */
  const pointAt = useCallback((clientX: number, clientY: number): TpoDrawingPoint => {
    const r = svgRef.current?.getBoundingClientRect();
    const p = latest.current;
    const at = chartPointAt(clientX - (r?.left ?? 0), clientY - (r?.top ?? 0), p.camera, p.pricePx, p.tickSize);
    return pinnedPoint(at.xf, at.price, geo.current.index);
  }, []);

  const openEdit = useCallback((d: TpoDrawing, selectAll: boolean) => {
    const at = geo.current.view.toScreen(d.points[0]);
    setEditText(d.text ?? "");
    setEdit({ id: d.id, x: at.x, y: at.y, before: d.text ?? "", selectAll });
  }, []);

  // ---- gestures that keep the pointer: moves and ups arrive at the captured element
  // and bubble to the window, where one listener serves them all.
  useEffect(() => {
    const onMove = (e: globalThis.PointerEvent) => {
      const g = gesture.current;
      if (g === null) return;
      const p = latest.current;
      if (g.kind === "draft") {
        const d = draftRef.current;
        if (d !== null && d.phase !== "height") setDraft(moveDraft(d, pointAt(e.clientX, e.clientY)));
      } else if (g.kind === "move") {
        g.travel += Math.hypot(e.clientX - g.lastX, e.clientY - g.lastY);
        g.lastX = e.clientX;
        g.lastY = e.clientY;
        g.moved = true;
        const points = movedPoints(g.start, e.clientX - g.x, e.clientY - g.y, p.camera, p.pricePx, geo.current.index);
        p.onUpdate(g.id, { points });
      } else if (g.kind === "handle") {
        const to = pointAt(e.clientX, e.clientY);
        p.onUpdate(g.id, { points: draggedPoints(g.shown, g.index, to, geo.current.index) });
      } else {
        const price = pointAt(e.clientX, e.clientY).price;
        setBand((b) => (b === null ? b : { p1: b.p1, p2: price }));
      }
    };
    const onUp = () => {
      const g = gesture.current;
      if (g === null) return;
      gesture.current = null;
      const p = latest.current;
      if (g.kind === "draft") {
        const d = draftRef.current;
        if (d === null) return;
        const { camera: cam, pricePx: px } = p;
        const end = endDraft(d, (a, b) => Math.hypot((a.xf - b.xf) * cam.scale, (a.price - b.price) * px * cam.scale));
        if (end.kind === "height") {
          setDraft(end.draft);
          return;
        }
        setDraft(null);
        if (end.kind === "create") p.onCreate(end.drawing);
        p.onToolDone();
      } else if (g.kind === "move") {
        if (g.travel >= CLICK_PX) return;
        const d = p.drawings.find((x) => x.id === g.id);
        if (d === undefined || !isTextTool(d.tool)) return;
        if (g.moved) p.onUpdate(g.id, { points: g.stored.slice() });
        openEdit({ ...d, points: g.stored }, false);
      } else if (g.kind === "measure") {
        setBand((b) => (b !== null && keepsBand(b, p.tickSize) ? b : null));
        p.onMeasureEnd();
      }
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, [pointAt, openEdit]);

  // Delete and Backspace remove the selected drawing of this list, unless typed into a field.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Delete" && e.key !== "Backspace") return;
      const p = latest.current;
      const id = p.selectedId;
      if (id == null || fromTypingPlace(e.target) || !p.drawings.some((d) => d.id === id)) return;
      // A chart in a tab that is not shown keeps its selection but takes no keys.
      if ((svgRef.current?.getClientRects().length ?? 0) === 0) return;
      e.preventDefault();
      p.onDelete(id);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // ---- creating

  const onCreateDown = (e: PointerEvent<SVGRectElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    const p = latest.current;
    const at = pointAt(e.clientX, e.clientY);
    const d = draftRef.current;
    if (d !== null && d.phase === "height") {
      setDraft(null);
      p.onCreate(completeDraft(d, at));
      p.onToolDone();
      return;
    }
    const kind = tpoToolKind(p.tool);
    const id = chartDrawingId();
    if (kind === "point" || kind === "text") {
      const made = clickDrawing({ id, tool: p.tool, point: at, color: p.color, precision: p.precision });
      p.onCreate(made);
      if (kind === "text") openEdit(made, true);
      else p.onToolDone();
      return;
    }
    if (kind !== "segment" && kind !== "free") return;
    capture(e);
    gesture.current = { kind: "draft" };
    setDraft(startDraft({ id, tool: p.tool, point: at, color: p.color }));
  };

  const onCreateHover = (e: PointerEvent<SVGRectElement>) => {
    const d = draftRef.current;
    if (d !== null && d.phase === "height" && gesture.current === null)
      setDraft(moveDraft(d, pointAt(e.clientX, e.clientY)));
  };

  // ---- selecting and editing (stable, so unchanged shapes are not drawn again)

  const handlers = useMemo<ShapeHandlers>(
    () => ({
      onBodyDown: (id, e) => {
        const p = latest.current;
        const d = geo.current.shown.find((x) => x.id === id);
        const stored = p.drawings.find((x) => x.id === id);
        if (d === undefined || stored === undefined) return;
        e.stopPropagation();
        if (e.button === 2) {
          p.onSelect(id);
          return;
        }
        if (e.button !== 0 || d.locked === true) return;
        p.onSelect(id);
        capture(e);
        gesture.current = {
          kind: "move",
          id,
          x: e.clientX,
          y: e.clientY,
          start: d.points,
          stored: stored.points,
          lastX: e.clientX,
          lastY: e.clientY,
          travel: 0,
          moved: false,
        };
      },
      onHandleDown: (id, i, e) => {
        const p = latest.current;
        const d = geo.current.shown.find((x) => x.id === id);
        if (d === undefined) return;
        e.stopPropagation();
        if (e.button === 2) {
          p.onSelect(id);
          return;
        }
        if (e.button !== 0 || d.locked === true) return;
        p.onSelect(id);
        capture(e);
        gesture.current = { kind: "handle", id, index: i, shown: d.points };
      },
      onDoubleClick: (id, e) => {
        const d = geo.current.shown.find((x) => x.id === id);
        e.stopPropagation();
        if (d !== undefined && isTextTool(d.tool)) openEdit(d, false);
      },
      onContextMenu: (id, e: MouseEvent<SVGElement>) => {
        e.preventDefault();
        e.stopPropagation();
        gesture.current = null;
        const p = latest.current;
        p.onSelect(id);
        p.onDrawingContext(id, e.clientX, e.clientY);
      },
    }),
    [openEdit],
  );

  // ---- the inline text edit

  const inputRef = useRef<HTMLInputElement>(null);
  const focusedOnce = useRef(false);
  useEffect(() => {
    if (edit === null) return;
    focusedOnce.current = false;
    const frame = requestAnimationFrame(() => {
      const input = inputRef.current;
      if (input === null) return;
      focusedOnce.current = true;
      input.focus();
      if (edit.selectAll) input.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [edit]);

  const closeEdit = (save: boolean) => {
    const open = editRef.current;
    if (open === null) return;
    editRef.current = null;
    setEdit(null);
    const p = latest.current;
    const d = geo.current.shown.find((x) => x.id === open.id);
    if (save) {
      const text = editText.trim();
      if (text === "") p.onDelete(open.id);
      else if (d !== undefined) p.onUpdate(open.id, { text, points: repinAll(d.points, geo.current.index) });
    } else if (open.before === "") {
      p.onDelete(open.id);
    }
    p.onToolDone();
  };

  const onEditKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      closeEdit(true);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      closeEdit(false);
    }
  };

  // ---- the measure band

  const onMeasureDown = (e: PointerEvent<SVGRectElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    capture(e);
    const price = pointAt(e.clientX, e.clientY).price;
    gesture.current = { kind: "measure" };
    setBand({ p1: price, p2: price });
  };

  const interactive = tool === "cursor" && !props.measureMode;
  const creating = tool !== "cursor" && tool !== "hline" && edit === null && !props.measureMode;
  const selected = props.selectedId ?? null;
  const selectedShown = selected === null ? undefined : shown.find((d) => d.id === selected);
  const badge = selectedShown !== undefined && interactive ? view.toScreen(selectedShown.points[0]) : undefined;
  const plotW = plot.right - plot.left;
  const plotH = plot.bottom - plot.top;

  return (
    <>
      <svg
        ref={svgRef}
        data-testid="tpo-drawing-layer"
        width={props.width}
        height={props.height}
        className="vm-drawing-layer"
        pointerEvents="none"
      >
        <defs>
          <clipPath id={clipId}>
            <rect x={plot.left} y={plot.top} width={Math.max(0, plotW)} height={Math.max(0, plotH)} />
          </clipPath>
        </defs>
        <g clipPath={`url(#${clipId})`}>
          {shown.map((d) => (
            <TpoDrawingShape
              key={d.id}
              drawing={d}
              view={view}
              selected={d.id === selected}
              interactive={interactive}
              handlers={handlers}
            />
          ))}
          {draft !== null && <TpoDrawingShape drawing={draft.drawing} view={view} selected interactive={false} draft />}
          {badge !== undefined && (
            <g
              data-testid="drawing-delete"
              role="button"
              aria-label="Delete drawing"
              pointerEvents="all"
              style={{ cursor: "pointer" }}
              onPointerDown={(e) => {
                e.stopPropagation();
                if (e.button === 0) props.onDelete(selected!);
              }}
            >
              <circle cx={badge.x} cy={badge.y - 16} r={7} fill={theme.panel} stroke={theme.border} />
              <path
                d={`M${badge.x - 3} ${badge.y - 19} L${badge.x + 3} ${badge.y - 13} M${badge.x + 3} ${badge.y - 19} L${badge.x - 3} ${badge.y - 13}`}
                stroke={theme.down}
                strokeWidth={1.5}
              />
            </g>
          )}
          {band !== null && <MeasureBandView band={band} layer={props} onClose={() => setBand(null)} />}
          {creating && (
            <rect
              data-testid="drawing-create-target"
              x={plot.left}
              y={plot.top}
              width={Math.max(0, plotW)}
              height={Math.max(0, plotH)}
              fill="transparent"
              pointerEvents="all"
              style={{ cursor: "crosshair" }}
              onPointerDown={onCreateDown}
              onPointerMove={onCreateHover}
            />
          )}
          {props.measureMode && (
            <rect
              data-testid="measure-target"
              x={plot.left}
              y={plot.top}
              width={Math.max(0, plotW)}
              height={Math.max(0, plotH)}
              fill="transparent"
              pointerEvents="all"
              style={{ cursor: "crosshair" }}
              onPointerDown={onMeasureDown}
            />
          )}
        </g>
      </svg>
      {edit !== null && (
        <input
          ref={inputRef}
          type="text"
          className="vm-drawing-edit"
          aria-label="Drawing text"
          placeholder="Type, Enter to save…"
          value={editText}
          style={{ left: edit.x, top: edit.y - 10 }}
          onChange={(e) => setEditText(e.target.value)}
          onKeyDown={onEditKey}
          onPointerDown={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
          onBlur={(e) => {
            // A blur before the first focus (the field appearing) only focuses it again.
            if (!focusedOnce.current) e.currentTarget.focus();
            else closeEdit(true);
          }}
        />
      )}
    </>
  );
}

function MeasureBandView({
  band,
  layer,
  onClose,
}: {
  band: MeasureBand;
  layer: TpoDrawingLayerProps;
  onClose: () => void;
}) {
  const { camera, pricePx, plot, theme, tickSize, precision } = layer;
  const y = (price: number) => -price * pricePx * camera.scale + camera.ty;
  const y1 = y(band.p1);
  const y2 = y(band.p2);
  const read = measureRead(band, tickSize);
  const color = read.up ? theme.up : theme.down;
  const [first, second] = measureTexts(band, read, precision);
  const top = Math.min(y1, y2);
  const bottom = Math.max(y1, y2);
  const box = measureReadoutBox({
    labelPx: layer.labelPx,
    side: layer.measureSide,
    place: layer.measurePlace,
    bandTop: top,
    bandBottom: bottom,
    plot,
  });
  return (
    <g data-testid="measure-band" data-ticks={read.ticks}>
      <rect
        x={plot.left}
        y={top}
        width={plot.right - plot.left}
        height={bottom - top}
        fill={color}
        fillOpacity={0.1}
        pointerEvents="none"
      />
      <line x1={plot.left} x2={plot.right} y1={y1} y2={y1} stroke={color} strokeDasharray="4 3" strokeWidth={1} />
      <line x1={plot.left} x2={plot.right} y1={y2} y2={y2} stroke={color} strokeWidth={1} />
      <g transform={`translate(${box.x} ${box.y}) scale(${box.s})`}>
        <rect width={150} height={40} rx={3} fill={theme.bg} fillOpacity={0.82} stroke={color} strokeWidth={0.5} />
        <text x={8} y={16} fontSize={11} fontFamily="monospace" fill={theme.text}>
          {first}
        </text>
        <text x={8} y={31} fontSize={11} fontFamily="monospace" fill={color}>
          {second}
        </text>
        <g
          data-testid="measure-close"
          role="button"
          aria-label="Clear measurement"
          pointerEvents="all"
          style={{ cursor: "pointer" }}
          onPointerDown={(e) => {
            e.stopPropagation();
            onClose();
          }}
        >
          <rect x={134} y={2} width={14} height={14} fill="transparent" />
          <path d="M138 6 L144 12 M144 6 L138 12" stroke={theme.textMuted} strokeWidth={1.2} />
        </g>
      </g>
    </g>
  );
}
