// Where tooltips and help cards go, as pure functions of the anchor's box and the
// window width, so the clamping rules are tested without a layout engine.

export interface AnchorBox {
  left: number;
  top: number;
  width: number;
  bottom: number;
}

export interface Placement {
  /** Horizontal centre of the bubble, in window pixels. */
  left: number;
  /** Top edge when below, bottom edge when above. */
  top: number;
  above: boolean;
}

export const tooltipEdgeGap = 8;
export const tooltipFlipBelowPx = 48;
export const helpCardWidth = 300;
export const helpCardEdgeGap = 8;
export const helpCardBelowPx = 150;

function clamp(x: number, lo: number, hi: number): number {
  // When the window is too narrow for both limits, keep the left edge visible.
  return Math.max(lo, Math.min(x, hi));
}

/** A tooltip sits above its control unless the control is within 48 px of the top. */
export function placeTooltip(box: AnchorBox, bubbleWidth: number, windowWidth: number): Placement {
  const half = bubbleWidth / 2;
  const left = clamp(box.left + box.width / 2, half + tooltipEdgeGap, windowWidth - half - tooltipEdgeGap);
  const above = box.top > tooltipFlipBelowPx;
  return { left, above, top: above ? box.top - tooltipEdgeGap : box.bottom + tooltipEdgeGap };
}

/** A help card sits below its control when the control is near the top, else above. */
export function placeHelpCard(box: AnchorBox, windowWidth: number): Placement {
  const margin = helpCardWidth / 2 + helpCardEdgeGap;
  const left = clamp(box.left + box.width / 2, margin, windowWidth - margin);
  const above = !(box.top < helpCardBelowPx);
  return { left, above, top: above ? box.top - helpCardEdgeGap : box.bottom + helpCardEdgeGap };
}

export function boxOf(el: Element): AnchorBox {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, bottom: r.bottom };
}
