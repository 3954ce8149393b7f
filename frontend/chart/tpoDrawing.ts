// The record of one drawing on the TPO chart, as stored per contract root: level
// lines (tool "hline", painted by the canvas) and every other drawing (shown by the
// drawing layer over the canvas). Record types only.

/** How a point follows its day column when the layout changes. */
export interface SessionPin {
  readonly date: string;
  readonly ddx: number;
  readonly setId?: string;
  readonly dx?: number;
}

export interface TpoDrawingPoint {
  /** World x of the TPO canvas (0 for level drawings, which have no x). */
  readonly xf: number;
  readonly price: number;
  readonly pin?: SessionPin;
}

export interface TpoDrawing {
  readonly id: string;
  readonly tool: string;
  readonly points: readonly TpoDrawingPoint[];
  /** "#rrggbb" stroke colour. */
  readonly color: string;
  readonly width?: number;
  readonly dash?: boolean;
  readonly fillColor?: string;
  readonly fillOpacity?: number;
  readonly text?: string;
  readonly fontSize?: number;
  readonly labelSide?: "left" | "right";
  readonly labelPlace?: "above" | "below";
  readonly labelStats?: boolean;
  readonly labelPrice?: boolean;
  readonly hidden?: boolean;
  readonly locked?: boolean;
}
