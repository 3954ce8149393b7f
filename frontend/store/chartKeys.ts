// Where a chart keeps its preferences.

/** "tp:prefs" for the chart labelled "main", else "tp:prefs:" + label. */
export function chartPrefsKey(label: string): string {
  return label === "main" ? "tp:prefs" : `tp:prefs:${label}`;
}
