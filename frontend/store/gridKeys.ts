// Where a grid window keeps its state and its feed.

export function gridStateKey(label: string): string {
  return `tp:grid:${label}`;
}

/** Holds the plain feed id ("ib", "databento" or "rithmic"), no store envelope. */
export function gridFeedKey(label: string): string {
  return `tp:grid-feed:${label}`;
}
