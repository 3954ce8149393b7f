// The shape of one tab in the strip: its width from the label and its outline.

export const tabHeight = 28;
export const tabMinWidth = 108;
export const tabMaxWidth = 200;
/** Room for the side curves, the padding and the close button. */
export const tabLabelAllowance = 50;

/** The label's natural width plus the allowance, kept within 108..200 px. */
export function tabWidth(labelWidth: number): number {
  if (!Number.isFinite(labelWidth) || labelWidth <= 0) return tabMinWidth;
  return Math.min(tabMaxWidth, Math.max(tabMinWidth, labelWidth + tabLabelAllowance));
}

/** The outline of a tab w px wide: flared feet at the bottom, rounded shoulders at the top. */
export function tabOutlinePath(w: number): string {
  return [
    "M 0 27",
    "Q 9 27 9 20",
    "L 9 12",
    "Q 9 2 19 2",
    `L ${w - 19} 2`,
    `Q ${w - 9} 2 ${w - 9} 12`,
    `L ${w - 9} 20`,
    `Q ${w - 9} 27 ${w} 27`,
  ].join(" ");
}
