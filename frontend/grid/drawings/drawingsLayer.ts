// The drawings layer of one chart cell: the interaction state machine, the scene
// the cell hands over and the painting of the drawings canvas, behind the few
// calls the cell's controller makes (scene, paint, press, move, release). The
// canvas is painted when the scene, the drawings or the interaction change, never
// for a crosshair movement.
//
// Pure: no React, no DOM (pictures come through an injected getter).

import type { DrawingScene } from "./drawingScene";
import { DrawingInteraction, type DrawingInputs, type InteractionDeps, type PressResult } from "./interaction";
import { paintGridDrawings } from "./paintDrawings";
import type { DrawingCanvas, LoadedPicture } from "./toolDef";

/** What the cell's controller calls. */
export interface DrawingLayerHost {
  setScene(scene: DrawingScene | null): void;
  paint(ctx: DrawingCanvas): void;
  press(x: number, y: number): PressResult;
  /** Pointer movement; answers whether the canvas needs painting. */
  move(x: number, y: number): boolean;
  release(): boolean;
  doubleClick(x: number, y: number): boolean;
  /** Set by the controller: paints the drawings canvas now. */
  onPaintRequest: (() => void) | null;
}

export interface LayerDeps extends InteractionDeps {
  readonly getImage: (src: string, onLoad: () => void) => LoadedPicture | null;
}

export class GridDrawingsLayer implements DrawingLayerHost {
  readonly interaction: DrawingInteraction;
  onPaintRequest: (() => void) | null = null;
  private scene: DrawingScene | null = null;
  private sceneListeners = new Set<() => void>();
  private sceneVersion = 0;
  /** Paints done, for tests and benchmarks (a crosshair move must add none). */
  paints = 0;

  constructor(private readonly deps: LayerDeps) {
    this.interaction = new DrawingInteraction(deps);
    this.interaction.subscribe(() => this.requestPaint());
  }

  setInputs(next: DrawingInputs): void {
    const prev = this.interaction.currentInputs;
    this.interaction.setInputs(next);
    if (
      prev.drawings !== next.drawings ||
      prev.hideAll !== next.hideAll ||
      prev.lockAll !== next.lockAll ||
      prev.tool !== next.tool
    ) {
      this.requestPaint();
    }
  }

  requestPaint(): void {
    this.onPaintRequest?.();
  }

  setScene(scene: DrawingScene | null): void {
    if (scene === this.scene) return;
    this.scene = scene;
    this.interaction.setScene(scene);
    // The style bar and the editor follow the drawing through pans and zooms.
    const s = this.interaction.getSnapshot();
    if (s.selectedId !== null || s.editor !== null) {
      this.sceneVersion++;
      for (const l of this.sceneListeners) l();
    }
  }

  get currentScene(): DrawingScene | null {
    return this.scene;
  }

  subscribeScene = (l: () => void): (() => void) => {
    this.sceneListeners.add(l);
    return () => this.sceneListeners.delete(l);
  };

  getSceneVersion = (): number => this.sceneVersion;

  paint(ctx: DrawingCanvas): void {
    const scene = this.scene;
    if (!scene) return;
    const i = this.interaction;
    const inputs = i.currentInputs;
    this.paints++;
    paintGridDrawings(ctx, {
      scene,
      drawings: i.paintList(),
      selectedId: i.getSnapshot().selectedId,
      hideAll: inputs.hideAll,
      lockAll: inputs.lockAll,
      getImage: (src) => this.deps.getImage(src, () => this.requestPaint()),
    });
  }

  press(x: number, y: number): PressResult {
    return this.interaction.press(x, y);
  }

  move(x: number, y: number): boolean {
    return this.interaction.move(x, y);
  }

  release(): boolean {
    return this.interaction.release();
  }

  doubleClick(x: number, y: number): boolean {
    return this.interaction.doubleClick(x, y);
  }
}
