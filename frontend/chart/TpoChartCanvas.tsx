// The TPO chart's canvas: fills its container, follows its size and the device
// pixel ratio, and repaints through the view whenever an input changes (never on
// a timer). The camera and the paint live in `TpoView`.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { FillTextPainter } from "./paint/text";
import type { PaintContext } from "./paint/context";
import { defaultChartFonts } from "./paint/context";
import type { TpoCamera } from "./layout";
import type { PaintResult } from "./paint/paintProfiles";
import { TpoView, type TpoViewInputs } from "./tpoView";

/** What one paint drew: its size, its result (none without day groups) and the camera it used. */
export interface PaintInfo {
  readonly width: number;
  readonly height: number;
  readonly dpr: number;
  readonly result: PaintResult | null;
  readonly camera: TpoCamera | null;
}

export interface TpoChartCanvasProps extends TpoViewInputs {
  /** "multi" or "composite": which chart of the window this is (the camera is remembered under it). */
  readonly camKey?: string;
  /** The clock of the paint (the live close box); the wall clock by default. */
  readonly now?: () => number;
  /** Called after every paint (tests and the desktop check read it). */
  readonly onPaint?: (info: PaintInfo) => void;
}

interface Size {
  readonly width: number;
  readonly height: number;
}

/** The inputs of the view, besides the fonts. */
const viewInputKeys = [
  "groups",
  "profiles",
  "composite",
  "options",
  "theme",
  "datasetKey",
  "frameDay",
  "camCmd",
  "currentPrice",
  "vwapView",
  "gaps",
  "ibCone",
  "references",
  "zones",
  "viewMin",
  "viewMax",
] as const satisfies readonly (keyof TpoViewInputs)[];

/** The family the letters and numbers are drawn in; its load triggers one repaint. */
function fontSpec(family: string): string {
  return `12px ${family}`;
}

export function TpoChartCanvas(props: TpoChartCanvasProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [dpr, setDpr] = useState(() => (typeof window === "undefined" ? 1 : window.devicePixelRatio || 1));
  const [fontEpoch, setFontEpoch] = useState(0);
  const textRef = useRef<FillTextPainter | null>(null);
  const viewRef = useRef<TpoView | null>(null);
  if (viewRef.current === null) {
    textRef.current = new FillTextPainter();
    viewRef.current = new TpoView(textRef.current, props.camKey, props.datasetKey, props.camCmd);
  }

  useLayoutEffect(() => {
    const el = wrapRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const next = { width: Math.floor(r.width), height: Math.floor(r.height) };
      setSize((prev) => (prev.width === next.width && prev.height === next.height ? prev : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    // The ratio changes when the window moves to another screen or the page zooms.
    if (typeof window.matchMedia !== "function") return;
    const mq = window.matchMedia(`(resolution: ${dpr}dppx)`);
    const onChange = () => setDpr(window.devicePixelRatio || 1);
    mq.addEventListener?.("change", onChange);
    return () => mq.removeEventListener?.("change", onChange);
  }, [dpr]);

  const fonts = props.fonts ?? defaultChartFonts;
  useEffect(() => {
    const set = typeof document === "undefined" ? undefined : document.fonts;
    if (!set || typeof set.load !== "function") return;
    let live = true;
    Promise.all([set.load(fontSpec(fonts.mono)), set.load(`bold ${fontSpec(fonts.sans)}`)])
      .then(() => {
        if (!live) return;
        textRef.current?.reset();
        setFontEpoch((n) => n + 1);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [fonts.mono, fonts.sans]);

  // Every input the painter reads, in a fixed order: the paint runs again exactly
  // when one of them changes.
  const inputs = viewInputKeys.map((k) => props[k]);
  const { now, onPaint } = props;

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const view = viewRef.current;
    if (!canvas || !view || size.width <= 0 || size.height <= 0) return;
    const bw = Math.floor(size.width * dpr);
    const bh = Math.floor(size.height * dpr);
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const ctx = canvas.getContext("2d", { alpha: false });
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const picked: Record<string, unknown> = { fonts };
    for (const k of viewInputKeys) picked[k] = props[k];
    const result = view.paint(
      ctx as unknown as PaintContext,
      picked as unknown as TpoViewInputs,
      { width: size.width, height: size.height, dpr },
      (now ?? Date.now)(),
    );
    onPaint?.({ width: size.width, height: size.height, dpr, result, camera: view.currentCamera });
    // The inputs are listed through viewInputKeys; `props` itself is new at every render.
  }, [...inputs, fonts, now, onPaint, size, dpr, fontEpoch]);

  return (
    <div ref={wrapRef} style={{ position: "relative", width: "100%", height: "100%", overflow: "hidden" }}>
      <canvas
        ref={canvasRef}
        data-testid="tpo-canvas"
        style={{ display: "block", width: `${size.width}px`, height: `${size.height}px` }}
      />
    </div>
  );
}
