// The table drawing's model: its edits (each gives a new table, or the same one
// when nothing changes), the cells' geometry on screen and the add and remove
// buttons of a selected table.
//
// Pure: no React, no DOM.

import { newGridTable, tableColsMax, tableRowsMax, type GridTable } from "./gridDrawing";
import type { ScreenPoint } from "./toolDef";

export { newGridTable };

export const tableCellWidth = 96;
export const tableCellHeight = 24;
export const tableButtonSize = 15;

export function setTableCell(t: GridTable, index: number, text: string): GridTable {
  if (!Number.isInteger(index) || index < 0 || index >= t.cells.length || t.cells[index] === text) return t;
  const cells = t.cells.slice();
  cells[index] = text;
  return { ...t, cells };
}

export function addTableRow(t: GridTable): GridTable {
  if (t.rows >= tableRowsMax) return t;
  return { ...t, rows: t.rows + 1, cells: [...t.cells, ...Array.from({ length: t.cols }, () => "")] };
}

export function removeTableRow(t: GridTable): GridTable {
  if (t.rows <= 1) return t;
  return { ...t, rows: t.rows - 1, cells: t.cells.slice(0, (t.rows - 1) * t.cols) };
}

export function addTableColumn(t: GridTable): GridTable {
  if (t.cols >= tableColsMax) return t;
  const cells: string[] = [];
  for (let r = 0; r < t.rows; r++) cells.push(...t.cells.slice(r * t.cols, (r + 1) * t.cols), "");
  return { ...t, cols: t.cols + 1, cells };
}

export function removeTableColumn(t: GridTable): GridTable {
  if (t.cols <= 1) return t;
  const cells: string[] = [];
  for (let r = 0; r < t.rows; r++) cells.push(...t.cells.slice(r * t.cols, (r + 1) * t.cols - 1));
  return { ...t, cols: t.cols - 1, cells };
}

export interface CellRect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** The whole table's box from its corner. */
export const tableRect = (t: GridTable, corner: ScreenPoint): CellRect => ({
  x: corner.x,
  y: corner.y,
  w: t.cols * tableCellWidth,
  h: t.rows * tableCellHeight,
});

export function tableCellRect(t: GridTable, corner: ScreenPoint, index: number): CellRect {
  const r = Math.floor(index / t.cols);
  const c = index % t.cols;
  return { x: corner.x + c * tableCellWidth, y: corner.y + r * tableCellHeight, w: tableCellWidth, h: tableCellHeight };
}

/** The cell index under a screen point, −1 outside. */
export function tableCellAt(t: GridTable, corner: ScreenPoint, x: number, y: number): number {
  const c = Math.floor((x - corner.x) / tableCellWidth);
  const r = Math.floor((y - corner.y) / tableCellHeight);
  if (c < 0 || r < 0 || c >= t.cols || r >= t.rows) return -1;
  return r * t.cols + c;
}

export type TableButtonKind = "addColumn" | "removeColumn" | "addRow" | "removeRow";

export interface TableButton {
  readonly kind: TableButtonKind;
  readonly x: number;
  readonly y: number;
  readonly label: "+" | "−";
}

/** The 15 px buttons 5 px outside the table, each only while its edit can be made. */
export function tableButtons(t: GridTable, corner: ScreenPoint): TableButton[] {
  const b = tableRect(t, corner);
  const right = b.x + b.w;
  const bottom = b.y + b.h;
  const midX = b.x + b.w / 2;
  const midY = b.y + b.h / 2;
  const out: TableButton[] = [];
  if (t.cols < tableColsMax) out.push({ kind: "addColumn", x: right + 5, y: midY - 16, label: "+" });
  if (t.cols > 1) out.push({ kind: "removeColumn", x: right + 5, y: midY + 1, label: "−" });
  if (t.rows < tableRowsMax) out.push({ kind: "addRow", x: midX - 16, y: bottom + 5, label: "+" });
  if (t.rows > 1) out.push({ kind: "removeRow", x: midX + 1, y: bottom + 5, label: "−" });
  return out;
}

export function tableButtonAt(t: GridTable, corner: ScreenPoint, x: number, y: number): TableButton | null {
  return (
    tableButtons(t, corner).find(
      (b) => x >= b.x && x <= b.x + tableButtonSize && y >= b.y && y <= b.y + tableButtonSize,
    ) ?? null
  );
}

export function applyTableButton(t: GridTable, kind: TableButtonKind): GridTable {
  if (kind === "addColumn") return addTableColumn(t);
  if (kind === "removeColumn") return removeTableColumn(t);
  if (kind === "addRow") return addTableRow(t);
  return removeTableRow(t);
}
