// Where a chart keeps its preferences and under which owner it holds live streams.

/** "tp:prefs" for the chart labelled "main", else "tp:prefs:" + label. */
export function chartPrefsKey(label: string): string {
  return label === "main" ? "tp:prefs" : `tp:prefs:${label}`;
}

/** The chart's own label when it is the window's, else window label + "/" + label. */
export function chartOwner(windowLabel: string, label: string): string {
  return label === windowLabel ? label : `${windowLabel}/${label}`;
}
