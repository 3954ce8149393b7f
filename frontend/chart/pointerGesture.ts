// A press on the TPO canvas from pointer-down to pointer-up, as a small state
// machine: it tells the canvas whether to place a level, pan, turn auto-centre
// off, preview a dragged level drawing or commit it. Positions are canvas pixels;
// prices come from the canvas's own snapping. Pure: no DOM.

import { isDrag } from "./camera";

export interface PressStart {
  readonly x: number;
  readonly y: number;
  /** The level drawing under the pointer when level dragging is possible. */
  readonly levelId?: string;
  /** Its first point's price (a release there changes nothing). */
  readonly levelPrice?: number;
}

export interface MoveStep {
  /** Pan the camera by this much (every move of a press that holds no level). */
  readonly pan?: { readonly dx: number; readonly dy: number };
  /** The press just became a drag while auto-centre was on (and no level is held). */
  readonly autoCenterOff?: boolean;
  /** The dragged level's preview should follow the pointer's y. */
  readonly previewAtY?: number;
}

export interface ReleaseStep {
  /** Commit the held level drawing at this price. */
  readonly commit?: { readonly id: string; readonly price: number };
}

export class PointerGesture {
  private press: (PressStart & { lastX: number; lastY: number; drag: boolean }) | null = null;
  private previewPrice: number | undefined;

  get pressed(): boolean {
    return this.press !== null;
  }

  /** Pressed and moved more than 4 px. */
  get dragging(): boolean {
    return this.press?.drag === true;
  }

  get heldLevel(): string | undefined {
    return this.press?.levelId;
  }

  down(start: PressStart): void {
    this.press = { ...start, lastX: start.x, lastY: start.y, drag: false };
    this.previewPrice = undefined;
  }

  move(x: number, y: number, autoCenter: boolean): MoveStep {
    const p = this.press;
    if (p === null) return {};
    let autoCenterOff = false;
    if (!p.drag && isDrag(x - p.x, y - p.y)) {
      p.drag = true;
      autoCenterOff = autoCenter && p.levelId === undefined;
    }
    const dx = x - p.lastX;
    const dy = y - p.lastY;
    p.lastX = x;
    p.lastY = y;
    if (p.levelId !== undefined) return p.drag ? { previewAtY: y } : {};
    return { pan: dx !== 0 || dy !== 0 ? { dx, dy } : undefined, autoCenterOff: autoCenterOff || undefined };
  }

  /** The snapped price the preview shows (kept for the release). */
  setPreview(price: number): void {
    this.previewPrice = price;
  }

  /**
   * Ends the press. A held level is committed unless the gesture was cancelled,
   * the drawing is gone, or the preview price equals its own price.
   */
  up(cancelled: boolean, stillThere: (id: string) => boolean): ReleaseStep {
    const p = this.press;
    const preview = this.previewPrice;
    this.press = null;
    this.previewPrice = undefined;
    if (p === null || p.levelId === undefined || cancelled || preview === undefined) return {};
    if (!stillThere(p.levelId) || preview === p.levelPrice) return {};
    return { commit: { id: p.levelId, price: preview } };
  }
}
