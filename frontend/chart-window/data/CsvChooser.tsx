// The chart's hidden CSV file chooser, opened by the Data tab, the empty state and the menu.

import type { ChartDataTools } from "./useChartData";

export function CsvChooser({ tools }: { tools: ChartDataTools }) {
  return (
    <input
      ref={tools.chooser.ref}
      type="file"
      accept=".csv,text/csv"
      hidden
      aria-hidden="true"
      tabIndex={-1}
      data-csv-chooser=""
      onChange={tools.chooser.onChange}
    />
  );
}
