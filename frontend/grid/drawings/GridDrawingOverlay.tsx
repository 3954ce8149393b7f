import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import type { ChartGeometry } from "../cell/plot/geometry";
import { downscalePlacedImage } from "./downscale";
import { DrawingStyleBar } from "./DrawingStyleBar";
import { GridDrawingsLayer } from "./drawingsLayer";
import type { GridDrawing } from "./gridDrawing";
import { ObjectTree } from "./ObjectTree";
import type { MagnetMode } from "./palette";
import { cachedPicture } from "./pictureCache";
import { RailIcon } from "./railIcons";
import { claimSelection, joinSelectionBus } from "./selectionBus";
import "./drawings.css";

export interface GridDrawingProps {
  tool?: string;
  magnet?: MagnetMode;
  lockAll?: boolean;
  hideAll?: boolean;
  stayInMode?: boolean;
  onToolDone?: () => void;
  drawings?: readonly GridDrawing[];
  onDrawingsChange?: (drawings: readonly GridDrawing[]) => void;
  /** The grid is the front tab: only then do keys reach its drawings. */
  active?: boolean;
}

/** The part of the cell's controller the drawings layer plugs into. */
export interface DrawingLayerSlot {
  setDrawingLayer(layer: GridDrawingsLayer | null): void;
  doubleClick(x: number, y: number): boolean;
}

const noDrawings: readonly GridDrawing[] = [];

const isTextField = (t: EventTarget | null) =>
  t instanceof HTMLElement && (t.isContentEditable || /^(INPUT|SELECT|TEXTAREA)$/.test(t.tagName));

/**
 * The drawings layer of a chart cell: made once, fed the rail's switches and the
 * cell's drawings, plugged into the cell's controller, and given the keys, the
 * double-clicks and the picture drops of the chart element.
 */
export function useGridDrawingLayer(
  slot: DrawingLayerSlot,
  root: RefObject<HTMLDivElement | null>,
  p: GridDrawingProps,
): GridDrawingsLayer {
  // Callbacks change on every render of the cell; the layer reads the latest through this ref.
  const latest = useRef(p);
  latest.current = p;
  const [layer] = useState(
    () =>
      new GridDrawingsLayer({
        now: () => Date.now(),
        onDrawingsChange: (list) => latest.current.onDrawingsChange?.(list),
        onToolDone: () => latest.current.onToolDone?.(),
        onClaim: () => claimSelection(layer),
        getImage: (src, onLoad) => cachedPicture(src, onLoad),
      }),
  );

  useLayoutEffect(() => {
    layer.setInputs({
      tool: p.tool ?? "cursor",
      magnet: p.magnet ?? "off",
      lockAll: p.lockAll ?? false,
      hideAll: p.hideAll ?? false,
      stayInMode: p.stayInMode ?? false,
      drawings: p.drawings ?? noDrawings,
    });
  }, [layer, p.tool, p.magnet, p.lockAll, p.hideAll, p.stayInMode, p.drawings]);

  useLayoutEffect(() => {
    slot.setDrawingLayer(layer);
    return () => slot.setDrawingLayer(null);
  }, [slot, layer]);

  useEffect(() => joinSelectionBus(layer, () => layer.interaction.clearSelection()), [layer]);

  const active = p.active ?? true;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (isTextField(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key !== "Delete" && e.key !== "Backspace" && e.key !== "Escape") return;
      if (layer.interaction.key(e.key)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [layer, active]);

  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const local = (e: MouseEvent) => {
      const r = el.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const onDbl = (e: MouseEvent) => {
      if ((e.target as Element).closest("[data-chart-control]")) return;
      const q = local(e);
      if (slot.doubleClick(q.x, q.y)) e.preventDefault();
    };
    const imageOf = (dt: DataTransfer | null) => {
      if (!dt) return null;
      for (const f of Array.from(dt.files)) if (f.type.startsWith("image/")) return f;
      return null;
    };
    const carriesImage = (dt: DataTransfer | null) =>
      !!dt && Array.from(dt.items).some((i) => i.kind === "file" && i.type.startsWith("image/"));
    const onOver = (e: DragEvent) => {
      if (carriesImage(e.dataTransfer)) e.preventDefault();
    };
    const onDrop = (e: DragEvent) => {
      const file = imageOf(e.dataTransfer);
      if (!file) return;
      // A picture is the chart's; the cell around it sees the drop only to end its
      // drag highlight (it loads CSV files, never pictures).
      e.preventDefault();
      const q = local(e);
      void downscalePlacedImage(file).then((pic) => {
        if (pic) layer.interaction.placePicture(pic.src, pic.width, pic.height, q.x, q.y);
      });
    };
    el.addEventListener("dblclick", onDbl);
    el.addEventListener("dragover", onOver);
    el.addEventListener("drop", onDrop);
    return () => {
      el.removeEventListener("dblclick", onDbl);
      el.removeEventListener("dragover", onOver);
      el.removeEventListener("drop", onDrop);
    };
  }, [slot, layer, root]);

  return layer;
}

const editorFocusDelay = (fn: () => void) => requestAnimationFrame(fn);

/** The controls over a chart's drawings: the layers button and object tree, the style bar, the text editor. */
export function DrawingOverlay({ layer, geometry }: { layer: GridDrawingsLayer; geometry: ChartGeometry }) {
  const i = layer.interaction;
  const snap = useSyncExternalStore(i.subscribe, i.getSnapshot);
  useSyncExternalStore(layer.subscribeScene, layer.getSceneVersion);
  const [treeOpen, setTreeOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const inputs = i.currentInputs;
  const list = i.drawings;
  const selected = i.selected();
  const bar = i.styleBarAnchor();
  const editorBox = i.editorBox();
  const editorId = snap.editor ? `${snap.editor.id}:${snap.editor.cell ?? "t"}:${snap.editor.openedAt}` : null;

  useEffect(() => {
    if (!editorId) return;
    const h = editorFocusDelay(() => input.current?.focus());
    return () => cancelAnimationFrame(h);
  }, [editorId]);

  const stop = (e: React.SyntheticEvent) => e.stopPropagation();
  const g = geometry;
  return (
    <>
      {list.length > 0 ? (
        <button
          type="button"
          className={`vm-draw-layers${treeOpen ? " vm-draw-layers-open" : ""}`}
          data-chart-control=""
          title="Drawings"
          aria-label="Drawings"
          aria-expanded={treeOpen}
          style={{ left: g.plotRight - 28, top: g.plotTop + 6 }}
          onPointerDown={stop}
          onDoubleClick={stop}
          onClick={() => setTreeOpen((o) => !o)}
        >
          <RailIcon name="layers" size={14} />
        </button>
      ) : null}
      {treeOpen && list.length > 0 ? (
        <ObjectTree
          drawings={list}
          selectedId={snap.selectedId}
          onSelect={(id) => i.select(id)}
          onChange={(next) => i.replaceList(next)}
          onClose={() => setTreeOpen(false)}
          left={Math.max(g.plotLeft + 2, g.plotRight - 240)}
          top={g.plotTop + 30}
        />
      ) : null}
      {bar && selected && !inputs.hideAll ? (
        <DrawingStyleBar
          drawing={selected}
          x={bar.x}
          y={bar.y}
          onStyle={(part) => i.applyStyle(part)}
          onDelete={() => i.deleteSelected()}
        />
      ) : null}
      {snap.editor && editorBox ? (
        <input
          ref={input}
          className="vm-draw-editor"
          data-chart-control=""
          aria-label={snap.editor.cell !== null ? "Table cell" : "Drawing text"}
          placeholder={editorBox.placeholder}
          value={snap.editor.text}
          style={{
            left: editorBox.left,
            top: editorBox.top,
            width: editorBox.width,
            height: editorBox.height,
          }}
          onPointerDown={stop}
          onDoubleClick={stop}
          onChange={(e) => i.setEditorText(e.target.value)}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") i.commitEditor();
            else if (e.key === "Escape") i.cancelEditor();
          }}
          onBlur={() => {
            if (i.editorBlur()) editorFocusDelay(() => input.current?.focus());
          }}
        />
      ) : null}
    </>
  );
}
